// The segmentation and the first four clean-up stages fused into one pass over the samples,
// the list kept compact, then the noise passes in place. Every count is the stepwise
// stages'. Each stage hands the runs it leaves to the next as they come.

#include "decoder/clean_list.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace zantor {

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

// A noise spike: a record shorter than NoiseMaxLen whose levels lie less than NoiseMaxDiff
// apart. It and the record after it go into the record before, which then ends where that one
// ends, at the further level of its own direction.
bool IsNoiseSpike(int32_t len, int32_t levelDiff, int32_t maxLen, int32_t maxDiff) {
    return len < maxLen && std::abs(levelDiff) < maxDiff;
}
uint8_t JoinedEndLevel(int8_t dir, uint8_t endLevel, uint8_t afterEndLevel) {
    return dir == -1 ? std::min(endLevel, afterEndLevel) : std::max(endLevel, afterEndLevel);
}

// Storage of the runs left, in a list sized for the most a recording can give; pages never
// written are never resident.
class Store {
  public:
    Store(CleanList& out, int64_t samples) : out_(out) {
        out.Lens.Allocate(static_cast<size_t>(samples) + 8);
        out.Marks.Allocate((static_cast<size_t>(samples) >> CleanList::kMarkShift) + 2);
        out.StartLevels.Allocate(static_cast<size_t>(samples) + 1);
        out.EndLevels.Allocate(static_cast<size_t>(samples) + 1);
        lens_ = out.Lens.data();
        marks_ = out.Marks.data();
        startLevels_ = out.StartLevels.data();
        endLevels_ = out.EndLevels.data();
    }
    void operator()(const Run& r) {
        if (count_ == 0) {
            out_.FirstDirection = r.dir;
        } else if (r.start != lastEnd_ + 1) {
            contiguous_ = false;
        }
        PutLen(out_, lens_, marks_, static_cast<int32_t>(count_), r.start, r.end - r.start);
        startLevels_[count_] = r.startLevel;
        endLevels_[count_] = r.endLevel;
        lastEnd_ = r.end;
        ++count_;
    }
    // The list's end. A flat record is shared out between its neighbours or, first or last,
    // dropped with nothing after or before it, and runs are only ever joined whole: the
    // records always touch. Should that ever fail, stop rather than read a wrong list.
    void Finish() {
        std::memset(lens_ + count_, 0, 8);  // what StartPos reads past the end is written
        out_.Records = static_cast<int32_t>(count_);
        if (!contiguous_)
            throw std::logic_error("internal error: the cleaned slope list has a gap");
    }
    int64_t count() const { return count_; }

    // Record k, starting at start, is len long.
    static void PutLen(CleanList& list, uint8_t* lens, int32_t* marks, int32_t k, int32_t start,
                       int32_t len) {
        if ((k & ((1 << CleanList::kMarkShift) - 1)) == 0)
            marks[k >> CleanList::kMarkShift] = start;
        if (len < CleanList::kLongLen) {
            lens[k] = static_cast<uint8_t>(len);
        } else {
            lens[k] = CleanList::kLongLen;
            list.LongLens.emplace_back(k, len);
        }
    }

  private:
    CleanList& out_;
    uint8_t* lens_;
    int32_t* marks_;
    uint8_t* startLevels_;
    uint8_t* endLevels_;
    int64_t count_ = 0;
    int32_t lastEnd_ = 0;
    bool contiguous_ = true;
};

// The first noise pass (IsNoiseSpike), as the list is built. A record is looked at once three
// more follow it; the record held then, and those never looked at, are dropped, as the pass
// over a whole list drops them.
template <typename Next>
class DropSpikes {
  public:
    DropSpikes(Next& next, const RecognitionSettings& settings)
        : next_(next), maxLen_(settings.NoiseMaxLen), maxDiff_(settings.NoiseMaxDiff) {}
    // Records are gathered and looked at a batch at a time, in a loop of their own.
    void operator()(const Run& r) {
        batch_[size_++] = r;
        if (size_ == kBatch) Pass();
    }
    // Everything received has come.
    void Finish() { Pass(); }
    int64_t received() const { return passed_ + size_; }
    int64_t removed() const { return removed_; }

  private:
    static constexpr int64_t kBatch = 1024;

    // Looks at every record of the batch that three more follow; those that are left wait
    // at the batch's front.
    void Pass() {
        int64_t c = 0;
        if (passed_ == 0 && size_ > 0) {
            held_ = batch_[0];
            c = 1;
        }
        Run held = held_;
        int64_t removed = 0;
        for (; c + 3 < size_; ++c) {
            const Run& r = batch_[c];
            if (IsNoiseSpike(r.end - r.start, r.endLevel - r.startLevel, maxLen_, maxDiff_)) {
                const Run& after = batch_[c + 1];
                held.end = after.end;
                held.endLevel = JoinedEndLevel(held.dir, held.endLevel, after.endLevel);
                ++removed;
                ++c;
            } else {
                next_(held);
                held = r;
            }
        }
        held_ = held;
        removed_ += removed;
        // A spike takes the record after it, which three more follow too: c stays inside.
        std::copy(batch_ + c, batch_ + size_, batch_);
        passed_ += c;
        size_ -= c;
    }

    Next& next_;
    int32_t maxLen_;
    int32_t maxDiff_;
    Run batch_[kBatch];
    int64_t size_ = 0;
    int64_t passed_ = 0;  // records received before the batch's first
    Run held_{};
    int64_t removed_ = 0;
};

// Stage 4: neighbours that run the same way joined.
template <typename Next>
class JoinSameDirection {
  public:
    explicit JoinSameDirection(Next& next) : next_(next) {}
    void operator()(const Run& r) {
        ++nonFlat_;
        if (have_ && r.dir == joined_.dir) {
            joined_.end = r.end;
            joined_.endLevel = r.endLevel;
            return;
        }
        if (have_) next_(joined_);
        joined_ = r;
        have_ = true;
    }
    void Finish() {
        if (have_) next_(joined_);
    }
    int64_t received() const { return nonFlat_; }

  private:
    Next& next_;
    Run joined_{};
    bool have_ = false;
    int64_t nonFlat_ = 0;
};

// Stages 2 and 3: a flat record between two others is shared out at its midpoint, then flat
// records are dropped. a and b wait for the record after b.
template <typename Next>
class SpreadAndDropFlat {
  public:
    explicit SpreadAndDropFlat(Next& next) : next_(next) {}
    void operator()(Run c) {
        if (bIndex_ >= 1 && b_.dir == 0) {
            int64_t m = (static_cast<int64_t>(b_.start) + b_.end) / 2;
            a_.end = static_cast<int32_t>(m);
            c.start = static_cast<int32_t>(m + 1);
        }
        if (bIndex_ >= 1 && a_.dir != 0) next_(a_);
        a_ = b_;
        b_ = c;
        ++bIndex_;
    }
    // The merged list's last record is never spread.
    void Finish() {
        if (bIndex_ >= 1 && a_.dir != 0) next_(a_);
        if (bIndex_ >= 0 && b_.dir != 0) next_(b_);
    }
    int64_t received() const { return bIndex_ + 1; }

  private:
    Next& next_;
    Run a_{}, b_{};
    int64_t bIndex_ = -1;  // index of b in the merged list; a is bIndex - 1
};

// Stage 1: a rise or fall interrupted by one flat record becomes one run. A record is
// examined once three more follow it; the last three never are. A ring of four runs, so
// that no run is copied while it waits.
template <typename Next>
class MergeMonotone {
  public:
    explicit MergeMonotone(Next& next) : next_(next) {}
    void operator()(const Run& r) {
        ++received_;
        q_[(head_ + qn_++) & 3] = r;
        if (qn_ < 4) return;
        const Run& x0 = q_[head_];
        const Run& x1 = q_[(head_ + 1) & 3];
        const Run& x2 = q_[(head_ + 2) & 3];
        if (x0.dir != 0 && x1.dir == 0 && x2.dir == x0.dir) {
            Run m = x0;
            m.end = x2.end;
            m.endLevel = x2.endLevel;
            next_(m);
            head_ = (head_ + 3) & 3;
            qn_ = 1;
        } else {
            next_(x0);
            head_ = (head_ + 1) & 3;
            qn_ = 3;
        }
    }
    int64_t received() const { return received_; }

  private:
    Next& next_;
    Run q_[4];
    unsigned head_ = 0, qn_ = 0;
    int64_t received_ = 0;
};

// The raw segmentation: a run ends where the direction of the step changes. The steps'
// directions are worked out a block at a time, and only the change points are visited.
// The run in progress is kept in scalars and handed on whole, built in registers. The first
// run handed on is the zero-length flat record at sample 0.
template <typename Next>
void SegmentSamples(const uint8_t* s, int64_t n, Next& next, const CancelToken* cancel) {
    int32_t wStart = 0;
    uint8_t wStartLevel = s[0];
    int8_t wDir = 0;
    next(Run{0, 0, s[0], s[0], 0});
    constexpr int64_t kBlock = 4096;
    int8_t dirs[kBlock + 1];
    for (int64_t base = 1; base < n; base += kBlock) {
        if ((base - 1) % (kBlock << 6) == 0) ThrowIfCancelled(cancel);
        const int64_t len = std::min(kBlock, n - base);
        const uint8_t* cur = s + base;
        dirs[0] = wDir;
        for (int64_t k = 0; k < len; ++k) {
            dirs[k + 1] = static_cast<int8_t>((cur[k] > cur[k - 1]) - (cur[k] < cur[k - 1]));
        }
        ForEachChange(dirs, len, [&](int64_t k) {
            const int64_t i = base + k;  // the first sample of the new run
            next(Run{wStart, static_cast<int32_t>(i - 1), wStartLevel, s[i - 1], wDir});
            wDir = dirs[k + 1];
            wStart = static_cast<int32_t>(i);
            wStartLevel = s[i];
        });
    }
    next(Run{wStart, static_cast<int32_t>(n - 1), wStartLevel, s[n - 1], wDir});
}

}  // namespace

CleanList BuildCleanList(const SampleBuffer& samples, const RecognitionSettings& settings,
                         CleanCounts& counts, const CancelToken* cancel) {
    CleanList out;
    counts = {};
    const int64_t n = samples.SampleCount;
    if (n == 0) return out;
    Store store(out, n);
    DropSpikes<Store> spikes(store, settings);
    JoinSameDirection<DropSpikes<Store>> join(spikes);
    SpreadAndDropFlat<JoinSameDirection<DropSpikes<Store>>> spread(join);
    MergeMonotone<SpreadAndDropFlat<JoinSameDirection<DropSpikes<Store>>>> merge(spread);
    SegmentSamples(samples.data(), n, merge, cancel);
    spread.Finish();
    join.Finish();
    spikes.Finish();

    if (merge.received() > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    store.Finish();
    counts.segmented = static_cast<int32_t>(merge.received());
    counts.merged = static_cast<int32_t>(spread.received());
    counts.nonFlat = static_cast<int32_t>(join.received());
    counts.joined = static_cast<int32_t>(spikes.received());
    counts.firstSpikes = static_cast<int32_t>(spikes.removed());
    return out;
}

int32_t CleanList::LongLen(int32_t i) const {
    const auto at = std::lower_bound(LongLens.begin(), LongLens.end(), i,
                                     [](const auto& e, int32_t k) { return e.first < k; });
    return at->second;
}

int32_t RemoveNoiseSpikes(CleanList& L, const RecognitionSettings& settings) {
    int32_t removed = 0;
    const int32_t n = L.Count();
    if (n <= 0) return 0;
    // Read in order, so the long lengths are met in order; the list is rewritten in place
    // behind the reading, and its long lengths anew.
    std::vector<std::pair<int32_t, int32_t>> longLens = std::move(L.LongLens);
    L.LongLens.clear();
    size_t nextLong = 0;
    const auto len = [&](int32_t i) -> int32_t {
        if (L.Lens[i] != CleanList::kLongLen) return L.Lens[i];
        while (longLens[nextLong].first < i) ++nextLong;
        return longLens[nextLong].second;
    };
    int32_t start = L.Marks[0], end = start + len(0);
    int32_t at = end + 1;  // the start of record i
    uint8_t startLevel = L.StartLevels[0], endLevel = L.EndLevels[0];
    int8_t dir = L.Direction(0);
    int32_t o = 0;
    int32_t i = 1;
    // In place: the output index stays behind the records still to be read.
    while (i < n - 3) {
        const int32_t length = len(i);
        if (IsNoiseSpike(length, L.LevelDiff(i), settings.NoiseMaxLen, settings.NoiseMaxDiff)) {
            end = at + length + 1 + len(i + 1);
            at = end + 1;
            endLevel = JoinedEndLevel(dir, endLevel, L.EndLevels[i + 1]);
            ++removed;
            i += 2;
        } else {
            Store::PutLen(L, L.Lens.data(), L.Marks.data(), o, start, end - start);
            L.StartLevels[o] = startLevel;
            L.EndLevels[o] = endLevel;
            ++o;
            start = at;
            end = at + length;
            at = end + 1;
            startLevel = L.StartLevels[i];
            endLevel = L.EndLevels[i];
            dir = L.Direction(i);
            ++i;
        }
    }
    L.Records = o;
    return removed;
}

std::vector<Segment> FusedCleanList(const SampleBuffer& samples,
                                    const RecognitionSettings& settings) {
    CleanCounts counts;
    CleanList list = BuildCleanList(samples, settings, counts);
    for (int pass = 2, removed = counts.firstSpikes; pass <= 5 && removed > 0; ++pass) {
        removed = RemoveNoiseSpikes(list, settings);
    }
    std::vector<Segment> out;
    for (int32_t i = 0; i < list.Count(); ++i) {
        Segment s{};
        s.StartPos = list.StartPos(i);
        s.EndPos = list.EndPos(i);
        s.StartLevel = list.StartLevels[i];
        s.EndLevel = list.EndLevels[i];
        s.Len = list.Len(i);
        s.LevelDiff = list.LevelDiff(i);
        s.Direction = list.Direction(i);
        out.push_back(s);
    }
    return out;
}

}  // namespace zantor
