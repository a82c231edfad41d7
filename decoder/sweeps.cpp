// The 66 sweeps over the compact list: they hunt on one byte per interval until a sync byte,
// read an open block inline, and mode 1's run dry on a second core while mode 0's run here.
// Their events are the stepwise sweeps'.

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <memory>
#include <string>

#include "decoder/bit_rules.h"
#include "decoder/conversion.h"

namespace zantor {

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
    auto replay = [&](std::vector<SyncSpan>& spans, int sweepMode, int tolStep, int polarity) {
        withLengths(polarity, [&](const auto* lens, const auto* sums) {
            ReplaySweep(spans, lens, sums, selected[polarity], first[polarity], sweepMode, tolStep,
                        ShortLimitOf(Settings.MostPossibleLoHiLen, tolStep));
        });
    };

    // A sweep's course depends neither on FoundPrgs (only what it reports and saves does) nor, once
    // it has read a long interval, on the ShortPending it started with; and no block can
    // open before more than 64 of them. So mode 1's sweeps run dry on a second core while
    // mode 0's run here, and the blocks they found are read afterwards, in sweep order.
    // The sweeps are taken one at a time by the second core and, once mode 0 is done, by
    // this one too, so that neither waits long for the other.
    std::vector<SyncSpan> dryPlans[11][2];
    std::atomic<int> nextDry{0};
    const auto dryWork = [&] {
        // Keeps what each open block emits, so that the block need not be read again.
        struct Recorder : TapeEventSink {
            void OnEvent(const TapeEvent& e) override {
                if (!conv->spans_ || conv->spans_->empty() || !conv->spans_->back().open) return;
                std::optional<BlockRead> read;
                if (e.read) read = *e.read;
                conv->spans_->back().events.emplace_back(e, std::move(read));
            }
            Conversion* conv = nullptr;
        } recorder;
        ConversionOptions options;
        options.NoiseTolerant = false;
        options.cancel = Options.cancel;
        auto worker = std::make_unique<Conversion>(Samples, Settings, recorder, options);
        recorder.conv = worker.get();
        worker->dry_ = true;
        worker->list_ = &clean_;
        for (int job; (job = nextDry.fetch_add(1)) < 22;) {
            const int tolStep = job / 2;
            const int polarity = job % 2;
            worker->spans_ = &dryPlans[tolStep][polarity];
            worker->StartSweep(1, tolStep, polarity);
            sweep(*worker, 1, tolStep, polarity);
            worker->FinishSweep();
        }
    };
    std::future<void> dry = std::async(std::launch::async, dryWork);

    for (int sweepMode = 0; sweepMode <= 2; ++sweepMode) {
        if (sweepMode == 1) {
            dryWork();
            dry.get();
        }
        for (int tolStep = 0; tolStep <= 10; ++tolStep) {
            for (int polarity = 0; polarity <= 1; ++polarity) {
                StartSweep(sweepMode, tolStep, polarity);
                if (sweepMode == 0) {
                    sweep(*this, 0, tolStep, polarity);
                } else if (sweepMode == 1) {
                    replay(dryPlans[tolStep][polarity], 1, tolStep, polarity);
                }
                // Mode 2 reads no short interval, so it never completes a sync byte: it
                // emits nothing and saves nothing.
                FinishSweep();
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
                CountShort(ones, zeros);
                if (!pending) {
                    pending = true;
                    continue;
                }
                pending = false;
                bit = 1;
            } else if (l < maxLoHi) {
                CountLong(ones, zeros);
                pending = false;
                bit = 0;
            } else {
                shift = 0;
                zeros = 0;
                ones = 0;
                continue;
            }
            const uint32_t next = (shift * 2 + static_cast<uint32_t>(bit)) & 0xFF;
            if (CompletesSync(zeros, next)) {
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
    // invalid one, whose events and end-of-tape rule need the exact length, and a lone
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
            CountShort(p.OneCount, p.ZeroCount);
            if (!pending) {
                pending = true;
                ++j;
                continue;
            }
            bit = 1;
        } else {
            CountLong(p.OneCount, p.ZeroCount);
            bit = 0;
        }
        pending = false;
        ++j;
        p.CurByte = static_cast<uint8_t>(p.CurByte * 2 + bit);
        if (++p.BitCount == 8) {
            p.BitCount = 0;
            lastPos_ = L.StartPos(i);
            ParseBlockByte(p.CurByte);
        }
    }
    shortPending_ = pending;
    return j;
}

template <typename T>
void Conversion::ReplaySweep(std::vector<SyncSpan>& spans, const T* len, const T* sum,
                             int32_t count, int32_t first, int sweepMode, int tolStep,
                             int32_t shortLimit) {
    // Between blocks a sweep only hunts, silently; a block runs its course whatever
    // FoundPrgs holds, which decides only whether it is a duplicate. So each block the dry
    // sweep found opens here from the state the hunt had when its sync byte completed,
    // and emits what the dry sweep saw it emit. Only a block to be saved is read again,
    // for its bytes.
    for (SyncSpan& span : spans) {
        CurPrg.SyncShift = span.shift;
        CurPrg.ZeroCount = span.zeros;
        CurPrg.OneCount = span.ones;
        shortPending_ = span.pending;
        HandleBit(span.bit, list_->StartPos(first + 2 * span.j));
        if (span.saves && !CurPrg.Duplicate) {
            OpenBlock(len, sum, count, first, span.j + 1, sweepMode, tolStep, shortLimit);
            continue;
        }
        // A duplicate emits what the block emitted, as a duplicate: its writers report no
        // more than its checksum error, and a good end is no new program.
        const bool duplicate = CurPrg.Duplicate;
        for (auto& [recorded, read] : span.events) {
            TapeEvent& e = recorded;
            BlockRead copy;
            if (read) {
                copy = std::move(*read);  // each span is replayed once
                if (duplicate) {
                    copy.duplicate = true;
                    copy.data.clear();  // as a block met again reads it
                    if (copy.outcome == BlockOutcome::Saved) copy.outcome = BlockOutcome::Duplicate;
                }
                e.read = &copy;
            }
            e.duplicate = duplicate;
            Emit(e);
        }
        ResetCurPrg();
    }
}

}  // namespace zantor

namespace zantor {

void Conversion::Interval(const SegmentView& list, int32_t i, bool isShort, int tolStep) {
    const int32_t len = list.Len(i);
    const int32_t startPos = list.StartPos(i);
    TPrgInfo& p = CurPrg;
    if (p.HeaderFound) lastPos_ = startPos;
    enum { Long, Short, Invalid } cls;
    if (len < Settings.MinLoHi) {
        cls = Invalid;
        if (p.HeaderFound) {
            EmitBlock(TapeEventKind::IntervalTooShort, len, startPos);
            EndBlock(BlockOutcome::IntervalTooShort);
        }
        ResetCurPrg();
    } else if (isShort) {
        cls = Short;
        CountShort(p.OneCount, p.ZeroCount);
    } else if (len < Settings.MaxLoHi || EndOfTapeZero(p)) {
        cls = Long;
        CountLong(p.OneCount, p.ZeroCount);
    } else {
        cls = Invalid;
        if (p.HeaderFound) {
            EmitBlock(TapeEventKind::IntervalTooLong, len, startPos);
            EndBlock(BlockOutcome::IntervalTooLong);
        }
        ResetCurPrg();
    }

    if (cls == Short && !shortPending_) {
        shortPending_ = true;
        return;
    }
    if (cls == Invalid) return;
    if (cls == Long && shortPending_ && p.HeaderFound && !p.Duplicate && tolStep < 5) {
        ++p.NonDoubleCount;
        if (p.NonDoubleCount <= 10) Emit(NonDoubleEvent(list, i));
        if (p.NonDoubleCount == 10) EmitBlock(TapeEventKind::NonDoubleStopped);
    }
    shortPending_ = false;
    HandleBit(cls == Short ? 1 : 0, startPos);
}

TapeEvent Conversion::NonDoubleEvent(const SegmentView& list, int32_t i) const {
    // Near either end of the list the missing neighbours are left out.
    TapeEvent e;
    e.kind = TapeEventKind::NonDoubleInterval;
    e.pos = list.StartPos(i);
    e.value = list.Len(i);
    const int32_t count = list.Count();
    size_t k = 0;
    for (int32_t n = i - 5; n < i; ++n) {
        if (n >= 0) e.around[k++] = list.Len(n);
    }
    e.before = static_cast<int8_t>(k);
    e.around[k++] = list.Len(i);
    for (int32_t n = i + 1; n <= i + 4 && n < count; ++n) e.around[k++] = list.Len(n);
    e.after = static_cast<int8_t>(k - e.before - 1);
    return e;
}

}  // namespace zantor
