// The conversion run as it is used: the segmentation and the first four clean-up stages
// fused into one pass over the samples, the list kept compact, and sweeps that read one
// byte per interval while they hunt for a sync byte. Every count, line and file is the
// same as the stepwise run's.

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <limits>
#include <string>

#include "decoder/conversion.h"
#include "decoder/sweep_rules.h"

namespace zantor {

void Conversion::ProcessTape() {
    StartPulseReading();
    log_.LogLine("Feldolgozás indul.");
    log_.LogLine("Szakaszok detektálása");
    status_.ReportStatus("Szakaszok detektálása");
    int32_t counts[4];
    FellBackToStepwise = !BuildCleanList(counts);
    if (FellBackToStepwise) {
        // Not expected from any recording; the stepwise stages give the same result.
        clean_ = CleanList();
        StepwiseStages();
        return;
    }
    LogCount(counts[0], " szakasz regisztrálva");

    // The stages' work is done; each is still announced, with its count, in order.
    log_.LogLine("Monoton növekvő szakaszok egyesítése");
    status_.ReportStatus("Monoton növekvő szakaszok egyesítése");
    status_.PumpMessages();
    LogCount(counts[1], " darab szakasz");
    status_.ReportStatus("Vízszintes jel szakaszok szétosztása");
    log_.LogLine("Vízszintes jel szakaszok szétosztása");
    log_.LogLine("Vízszintes jel szakaszok megszüntetése");
    status_.ReportStatus("Vízszintes jel szakaszok megszüntetése");
    LogCount(counts[2], " darab szakasz");
    log_.LogLine("Azonosan irányba növekvő szomszédos szakaszok egyesítése");
    status_.ReportStatus("Azonosan irányba növekvő szomszédos szakaszok egyesítése");
    LogCount(counts[3], " darab szakasz");

    NoisePasses([this] { return RemoveNoiseSpikesClean(); });
    SegCount = clean_.Count();
    DetectProgramsClean();
    status_.ReportStatus("Kész!");
    clean_ = CleanList();
}

std::vector<Segment> Conversion::CleanedList(bool fused) {
    std::vector<Segment> out;
    int32_t counts[4];
    if (fused && BuildCleanList(counts)) {
        for (int pass = 1; pass <= 5 && RemoveNoiseSpikesClean() > 0; ++pass) {
        }
        for (int32_t i = 0; i < clean_.Count(); ++i) {
            Segment s{};
            s.StartPos = clean_.StartPos(i);
            s.EndPos = clean_.EndPos(i);
            s.StartLevel = clean_.StartLevels[i];
            s.EndLevel = clean_.EndLevels[i];
            s.Len = clean_.Len(i);
            s.LevelDiff = clean_.LevelDiff(i);
            s.Direction = clean_.Direction(i);
            out.push_back(s);
        }
        clean_ = CleanList();
        return out;
    }
    if (fused) return out;  // could not be held compactly: an empty list tells the caller
    BuildSegments(true);
    AllocateSegments();
    BuildSegments(false);
    MergeMonotoneRuns();
    SpreadFlatSegments();
    DropFlatSegments();
    MergeSameDirection();
    MeasureSegments();
    for (int pass = 1; pass <= 5 && RemoveNoiseSpikes() > 0; ++pass) {
    }
    out.assign(SegBuf.begin(), SegBuf.begin() + SegCount);
    SegBuf = {};
    SegTmp = {};
    return out;
}

namespace {

// Calls f(k) for every k in [0, len) where dirs[k + 1] differs from dirs[k], in order.
template <typename F>
inline void ForEachChange(const int8_t* dirs, int64_t len, F&& f) {
    int64_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= len; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dirs + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dirs + k + 1));
        unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFF;
        while (mask) {
            f(k + __builtin_ctz(mask));
            mask &= mask - 1;
        }
    }
#endif
    for (; k < len; ++k) {
        if (dirs[k + 1] != dirs[k]) f(k);
    }
}

// One run on its way through the fused stages: a Segment without the fields they do not
// read, aligned so that it moves as one 16-byte word.
struct alignas(16) Run {
    int32_t start;
    int32_t end;
    uint8_t startLevel;
    uint8_t endLevel;
    int8_t dir;
};

}  // namespace

bool Conversion::BuildCleanList(int32_t counts[4]) {
    clean_ = CleanList();
    const int64_t n = Samples.SampleCount;
    if (n == 0) {
        counts[0] = counts[1] = counts[2] = counts[3] = 0;
        return true;
    }
    const uint8_t* s = Samples.data();
    CleanList& out = clean_;
    // Upper bound; pages never written are never resident.
    out.Starts.Allocate(static_cast<size_t>(n) + 2);
    out.StartLevels.Allocate(static_cast<size_t>(n) + 1);
    out.EndLevels.Allocate(static_cast<size_t>(n) + 1);
    int32_t* starts = out.Starts.data();
    uint8_t* startLevels = out.StartLevels.data();
    uint8_t* endLevels = out.EndLevels.data();

    int64_t rawCount = 0, mergedCount = 0, nonFlatCount = 0, joinedCount = 0;
    bool contiguous = true;
    int32_t lastEnd = 0;

    // Stage 4, joining neighbours that run the same way, then storage.
    Run joined{};
    bool haveJoined = false;
    auto store = [&](const Run& r) {
        if (joinedCount == 0) {
            out.FirstDirection = r.dir;
        } else if (r.start != lastEnd + 1) {
            contiguous = false;
        }
        starts[joinedCount] = r.start;
        startLevels[joinedCount] = r.startLevel;
        endLevels[joinedCount] = r.endLevel;
        lastEnd = r.end;
        ++joinedCount;
    };
    auto join = [&](const Run& r) {
        ++nonFlatCount;
        if (haveJoined && r.dir == joined.dir) {
            joined.end = r.end;
            joined.endLevel = r.endLevel;
            return;
        }
        if (haveJoined) store(joined);
        joined = r;
        haveJoined = true;
    };

    // Stages 2 and 3: a flat record between two others is shared out at its midpoint,
    // then flat records are dropped. a and b wait for the record after b.
    Run a{}, b{};
    int64_t bIndex = -1;  // index of b in the merged list; a is bIndex - 1
    auto spread = [&](Run c) {
        if (bIndex >= 1 && b.dir == 0) {
            int64_t m = (static_cast<int64_t>(b.start) + b.end) / 2;
            a.end = static_cast<int32_t>(m);
            c.start = static_cast<int32_t>(m + 1);
        }
        if (bIndex >= 1 && a.dir != 0) join(a);
        a = b;
        b = c;
        ++bIndex;
        ++mergedCount;
    };

    // Stage 1: a rise or fall interrupted by one flat record becomes one run. A record
    // is examined once three more follow it; the last three never are.
    // A ring of four runs, so that no run is copied while it waits.
    Run q[4];
    unsigned head = 0, qn = 0;
    auto merge = [&](const Run& r) {
        q[(head + qn++) & 3] = r;
        if (qn < 4) return;
        const Run& x0 = q[head];
        const Run& x1 = q[(head + 1) & 3];
        const Run& x2 = q[(head + 2) & 3];
        if (x0.dir != 0 && x1.dir == 0 && x2.dir == x0.dir) {
            Run m = x0;
            m.end = x2.end;
            m.endLevel = x2.endLevel;
            spread(m);
            head = (head + 3) & 3;
            qn = 1;
        } else {
            spread(x0);
            head = (head + 1) & 3;
            qn = 3;
        }
    };

    // The raw segmentation: a run ends where the direction of the step changes. The
    // steps' directions are worked out a block at a time, and only the change points
    // are visited.
    // The run in progress is kept in scalars and handed on whole, built in registers.
    int32_t wStart = 0;
    uint8_t wStartLevel = s[0];
    int8_t wDir = 0;
    ++rawCount;
    merge(Run{0, 0, s[0], s[0], 0});  // the zero-length flat record at sample 0
    constexpr int64_t kBlock = 4096;
    int8_t dirs[kBlock + 1];
    for (int64_t base = 1; base < n; base += kBlock) {
        const int64_t len = std::min(kBlock, n - base);
        const uint8_t* cur = s + base;
        dirs[0] = wDir;
        for (int64_t k = 0; k < len; ++k) {
            dirs[k + 1] = static_cast<int8_t>((cur[k] > cur[k - 1]) - (cur[k] < cur[k - 1]));
        }
        ForEachChange(dirs, len, [&](int64_t k) {
            const int64_t i = base + k;  // the first sample of the new run
            ++rawCount;
            merge(Run{wStart, static_cast<int32_t>(i - 1), wStartLevel, s[i - 1], wDir});
            wDir = dirs[k + 1];
            wStart = static_cast<int32_t>(i);
            wStartLevel = s[i];
        });
    }
    ++rawCount;
    merge(Run{wStart, static_cast<int32_t>(n - 1), wStartLevel, s[n - 1], wDir});

    // Flush: the merged list's last record is never spread.
    if (bIndex >= 1 && a.dir != 0) join(a);
    if (bIndex >= 0 && b.dir != 0) join(b);
    if (haveJoined) store(joined);
    if (joinedCount > 0) starts[joinedCount] = lastEnd + 1;
    out.Records = static_cast<int32_t>(joinedCount);

    if (rawCount > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    if (!contiguous) return false;
    counts[0] = static_cast<int32_t>(rawCount);
    counts[1] = static_cast<int32_t>(mergedCount);
    counts[2] = static_cast<int32_t>(nonFlatCount);
    counts[3] = static_cast<int32_t>(joinedCount);
    return true;
}

int32_t Conversion::RemoveNoiseSpikesClean() {
    SpikesRemoved = 0;
    CleanList& L = clean_;
    const int32_t n = L.Count();
    if (n <= 0) return 0;
    int32_t start = L.Starts[0], end = L.EndPos(0);
    uint8_t startLevel = L.StartLevels[0], endLevel = L.EndLevels[0];
    int8_t dir = L.Direction(0);
    int32_t o = 0;
    int32_t i = 1;
    int32_t lastEnd = 0;
    // In place: the output index stays behind the records still to be read.
    while (i < n - 3) {
        if (L.Len(i) < Settings.NoiseMaxLen && std::abs(L.LevelDiff(i)) < Settings.NoiseMaxDiff) {
            end = L.EndPos(i + 1);
            endLevel = dir == -1 ? std::min(endLevel, L.EndLevels[i + 1])
                                 : std::max(endLevel, L.EndLevels[i + 1]);
            ++SpikesRemoved;
            i += 2;
        } else {
            L.Starts[o] = start;
            L.StartLevels[o] = startLevel;
            L.EndLevels[o] = endLevel;
            lastEnd = end;
            ++o;
            start = L.Starts[i];
            end = L.EndPos(i);
            startLevel = L.StartLevels[i];
            endLevel = L.EndLevels[i];
            dir = L.Direction(i);
            ++i;
        }
    }
    if (o > 0) L.Starts[o] = lastEnd + 1;
    L.Records = o;
    return SpikesRemoved;
}

namespace {

// Interval lengths of one polarity's selected records, and for mode 1 the length plus the
// record before (whatever its direction). Lengths are clamped to what T holds, which keeps
// every comparison when all limits fit in T.
template <typename T>
void SelectedLengths(const CleanList& L, int32_t first, T* lens, T* sums) {
    const int32_t n = L.Count();
    const int64_t cap = std::numeric_limits<T>::max();
    size_t j = 0;
    for (int32_t i = first; i < n; i += 2, ++j) {
        const int64_t len = L.Len(i);
        lens[j] = static_cast<T>(std::min(len, cap));
        if (i == 0) {
            sums[j] = static_cast<T>(cap);  // the first record is never short in mode 1
        } else {
            // The stepwise sweep adds in 32 bits.
            const int64_t sum = Wrap32(len + L.Len(i - 1));
            sums[j] = static_cast<T>(std::clamp<int64_t>(sum, 0, cap));
        }
    }
}

}  // namespace

void Conversion::DetectProgramsClean() {
    DetectionStart();
    const CleanList& L = clean_;
    const int32_t n = L.Count();

    // Byte lengths are exact while every limit lies below 256; a limit at or below 0 holds
    // for no length either way.
    int64_t maxLimit = std::max<int64_t>(Settings.MinLoHi, Settings.MaxLoHi);
    bool sumsExact = true;
    for (int step = 0; step <= 10; ++step) {
        const int32_t shortLimit = ShortLimitOf(Settings.MostPossibleLoHiLen, step);
        maxLimit = std::max<int64_t>(maxLimit, shortLimit);
        maxLimit = std::max<int64_t>(maxLimit, Wrap32(2 * static_cast<int64_t>(shortLimit)));
        // A negative wrapped sum never occurs with real lengths; keep it exact anyway.
        if (Wrap32(2 * static_cast<int64_t>(shortLimit)) < 0) sumsExact = false;
    }
    const bool bytes = maxLimit <= 255 && sumsExact;

    // The levels are not read again: in bytes, each polarity's lengths and sums fit in the
    // room of one of the two level arrays, whose pages are already resident.
    uint8_t* lens8[2] = {nullptr, nullptr};
    uint8_t* sums8[2] = {nullptr, nullptr};
    BigArray<int32_t> lens32[2], sums32[2];
    int32_t selected[2];
    int32_t first[2];
    for (int polarity = 0; polarity <= 1; ++polarity) {
        const int8_t wanted = polarity == 0 ? -1 : 1;
        first[polarity] = (n > 0 && L.Direction(0) == wanted) ? 0 : 1;
        selected[polarity] = n > first[polarity] ? (n - first[polarity] + 1) / 2 : 0;
        if (n == 0) continue;
        if (bytes) {
            uint8_t* room = polarity == 0 ? clean_.StartLevels.data() : clean_.EndLevels.data();
            lens8[polarity] = room;
            sums8[polarity] = room + selected[polarity];
            SelectedLengths(L, first[polarity], lens8[polarity], sums8[polarity]);
        } else {
            lens32[polarity].Allocate(static_cast<size_t>(selected[polarity]) + 1);
            sums32[polarity].Allocate(static_cast<size_t>(selected[polarity]) + 1);
            SelectedLengths(L, first[polarity], lens32[polarity].data(), sums32[polarity].data());
        }
    }

    // Calls f(lens, sums) with polarity's arrays, in whichever width they were built.
    auto withLengths = [&](int polarity, auto&& f) {
        if (bytes) {
            f(lens8[polarity], sums8[polarity]);
        } else {
            f(lens32[polarity].data(), sums32[polarity].data());
        }
    };
    // One sweep, read for real or dry by conv (this conversion, or the dry worker).
    auto sweep = [&](Conversion& conv, int sweepMode, int tolStep, int polarity) {
        withLengths(polarity, [&](const auto* lens, const auto* sums) {
            conv.FastSweep(lens, sums, selected[polarity], first[polarity], sweepMode, tolStep,
                           ShortLimitOf(Settings.MostPossibleLoHiLen, tolStep));
        });
    };
    auto replay = [&](const std::vector<SyncSpan>& spans, int sweepMode, int tolStep,
                      int polarity) {
        withLengths(polarity, [&](const auto* lens, const auto* sums) {
            ReplaySweep(spans, lens, sums, selected[polarity], first[polarity], sweepMode,
                        tolStep, ShortLimitOf(Settings.MostPossibleLoHiLen, tolStep));
        });
    };

    // A sweep's course depends neither on FoundPrgs (only its lines and saves do) nor, once
    // it has read a long interval, on the ShortPending it started with; and no block can
    // open before more than 64 of them. So mode 1's sweeps run dry on a second core while
    // mode 0's run here, and the blocks they found are read afterwards, in sweep order.
    std::vector<SyncSpan> dryPlans[11][2];
    std::future<void> dry = std::async(std::launch::async, [&] {
        // Keeps what each open block writes, so that the block need not be read again.
        struct : LogSink, StatusSink {
            void LogLine(const std::string& text) override {
                if (conv->spans_ && !conv->spans_->empty() && conv->spans_->back().open) {
                    conv->spans_->back().lines.push_back(text);
                }
            }
            void ReportStatus(const std::string&) override {}
            void PumpMessages() override {}
            Conversion* conv = nullptr;
        } quiet;
        ConversionOptions options;
        options.NoiseTolerant = false;
        auto worker = std::make_unique<Conversion>(Samples, Settings, quiet, quiet, outputFolder_,
                                                   options, timeSeparator_);
        quiet.conv = worker.get();
        worker->dry_ = true;
        worker->list_ = &clean_;
        for (int tolStep = 0; tolStep <= 10; ++tolStep) {
            for (int polarity = 0; polarity <= 1; ++polarity) {
                worker->ResetCurPrg();
                worker->spans_ = &dryPlans[tolStep][polarity];
                sweep(*worker, 1, tolStep, polarity);
            }
        }
    });

    for (int sweepMode = 0; sweepMode <= 2; ++sweepMode) {
        if (sweepMode == 1) dry.get();
        for (int tolStep = 0; tolStep <= 10; ++tolStep) {
            for (int polarity = 0; polarity <= 1; ++polarity) {
                SweepStatus(sweepMode, tolStep, polarity);
                ResetCurPrg();
                if (sweepMode == 0) {
                    sweep(*this, 0, tolStep, polarity);
                } else if (sweepMode == 1) {
                    replay(dryPlans[tolStep][polarity], 1, tolStep, polarity);
                }
                // Mode 2 reads no short interval, so it never completes a sync byte: it
                // writes nothing and saves nothing.
            }
        }
    }
    if (Options.NoiseTolerant) NoiseTolerantPass();
}

template <typename T>
void Conversion::FastSweep(const T* len, const T* sum, int32_t count, int32_t first, int sweepMode,
                           int tolStep, int32_t shortLimit) {
    const CleanList& L = *list_;
    const int32_t minLoHi = Settings.MinLoHi;
    const int32_t maxLoHi = Settings.MaxLoHi;
    const int32_t doubleLimit = Wrap32(2 * static_cast<int64_t>(shortLimit));
    const bool modeSum = sweepMode == 1;
    bool pending = shortPending_;
    int32_t j = 0;
    while (j < count) {
        // Hunting: only the shift register and the counters change until a sync byte.
        uint32_t shift = CurPrg.SyncShift;
        int32_t zeros = CurPrg.ZeroCount;
        int32_t ones = CurPrg.OneCount;
        bool found = false;
        for (; j < count; ++j) {
            const int32_t l = len[j];
            if (l < minLoHi) {
                shift = 0;
                zeros = 0;
                ones = 0;
                continue;
            }
            int bit;
            if (modeSum ? static_cast<int32_t>(sum[j]) < doubleLimit : l < shortLimit) {
                if (++ones > 16) zeros = 0;
                if (!pending) {
                    pending = true;
                    continue;
                }
                pending = false;
                bit = 1;
            } else if (l < maxLoHi) {
                ++zeros;
                ones = 0;
                pending = false;
                bit = 0;
            } else {
                shift = 0;
                zeros = 0;
                ones = 0;
                continue;
            }
            const uint32_t next = (shift * 2 + static_cast<uint32_t>(bit)) & 0xFF;
            if (zeros > 64 && next == 0xA5) {
                if (spans_) {
                    spans_->push_back(SyncSpan{.j = j,
                                               .shift = static_cast<uint8_t>(shift),
                                               .zeros = zeros,
                                               .ones = ones,
                                               .pending = pending,
                                               .bit = bit});
                }
                CurPrg.SyncShift = static_cast<uint8_t>(shift);
                CurPrg.ZeroCount = zeros;
                CurPrg.OneCount = ones;
                shortPending_ = pending;
                HandleBit(bit, L.StartPos(first + 2 * j));
                if (spans_) spans_->back().open = true;
                ++j;
                found = true;
                break;
            }
            shift = next;
        }
        if (!found) {
            CurPrg.SyncShift = static_cast<uint8_t>(shift);
            CurPrg.ZeroCount = zeros;
            CurPrg.OneCount = ones;
            shortPending_ = pending;
            return;
        }
        j = OpenBlock(len, sum, count, first, j, sweepMode, tolStep, shortLimit);
        pending = shortPending_;
    }
    shortPending_ = pending;
}

template <typename T>
int32_t Conversion::OpenBlock(const T* len, const T* sum, int32_t count, int32_t first, int32_t j,
                              int sweepMode, int tolStep, int32_t shortLimit) {
    // A block is open. Valid intervals are counted, paired and assembled here; an
    // invalid one, whose lines and end-of-tape rule need the exact length, and a lone
    // short's diagnostic take the full way.
    const CleanList& L = *list_;
    const int32_t minLoHi = Settings.MinLoHi;
    const int32_t maxLoHi = Settings.MaxLoHi;
    const int32_t doubleLimit = Wrap32(2 * static_cast<int64_t>(shortLimit));
    const bool modeSum = sweepMode == 1;
    TPrgInfo& p = CurPrg;
    bool pending = shortPending_;
    while (j < count && p.HeaderFound) {
        const int32_t i = first + 2 * j;
        const int32_t l = len[j];
        const bool isShort = modeSum ? static_cast<int32_t>(sum[j]) < doubleLimit : l < shortLimit;
        if (l < minLoHi || (!isShort && l >= maxLoHi) ||
            (!isShort && pending && !p.Duplicate && tolStep < 5)) {
            shortPending_ = pending;
            Interval(L, i, isShort, tolStep);
            pending = shortPending_;
            ++j;
            continue;
        }
        int bit;
        if (isShort) {
            if (++p.OneCount > 16) p.ZeroCount = 0;
            if (!pending) {
                pending = true;
                ++j;
                continue;
            }
            bit = 1;
        } else {
            ++p.ZeroCount;
            p.OneCount = 0;
            bit = 0;
        }
        pending = false;
        ++j;
        p.CurByte = static_cast<uint8_t>(p.CurByte * 2 + bit);
        if (++p.BitCount == 8) {
            p.BitCount = 0;
            ParseBlockByte(p.CurByte);
        }
    }
    shortPending_ = pending;
    return j;
}

template <typename T>
void Conversion::ReplaySweep(const std::vector<SyncSpan>& spans, const T* len, const T* sum,
                             int32_t count, int32_t first, int sweepMode, int tolStep,
                             int32_t shortLimit) {
    // Between blocks a sweep only hunts, silently; a block runs its course whatever
    // FoundPrgs holds, which decides only whether it is a duplicate. So each block the dry
    // sweep found opens here from the state the hunt had when its sync byte completed,
    // and writes what the dry sweep saw it write. Only a block to be saved is read again,
    // for its bytes.
    for (const SyncSpan& span : spans) {
        CurPrg.SyncShift = span.shift;
        CurPrg.ZeroCount = span.zeros;
        CurPrg.OneCount = span.ones;
        shortPending_ = span.pending;
        HandleBit(span.bit, list_->StartPos(first + 2 * span.j));
        if (CurPrg.Duplicate) {
            // After its header a duplicate writes at most a checksum error, which ends a
            // block and so is the last line it wrote.
            if (!span.lines.empty() && span.lines.back() == kChecksumErrorLine) {
                log_.LogLine(kChecksumErrorLine);
            }
        } else if (span.saves) {
            OpenBlock(len, sum, count, first, span.j + 1, sweepMode, tolStep, shortLimit);
            continue;
        } else {
            for (const std::string& line : span.lines) log_.LogLine(line);
        }
        ResetCurPrg();
    }
}

}  // namespace zantor
