#pragma once
// The fused stages of clean_list.cpp, for its pieces: the raw segmentation, the first four
// clean-up stages and the first two noise passes, each handing the runs it leaves to the next
// as they come, and the compact store at the end. Used by clean_list.cpp only.

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "decoder/clean_list.h"

namespace zantor::clean {

// Calls f(k) for every k in [0, len) where dirs[k + 1] differs from dirs[k], in order, until
// f returns true; returns whether it did.
template <typename F>
inline bool ForEachChange(const int8_t* dirs, int64_t len, F&& f) {
    int64_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= len; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dirs + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dirs + k + 1));
        unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFF;
        while (mask) {
            if (f(k + __builtin_ctz(mask))) return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; k < len; ++k) {
        if (dirs[k + 1] != dirs[k] && f(k)) return true;
    }
    return false;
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

inline bool operator==(const Run& a, const Run& b) {
    return a.start == b.start && a.end == b.end && a.startLevel == b.startLevel &&
           a.endLevel == b.endLevel && a.dir == b.dir;
}

// The runs a stage holds back, waiting for those after them, in order.
struct Waiting {
    Run runs[4];
    int n = 0;
    void Add(const Run& r) { runs[n++] = r; }
    bool operator==(const Waiting& o) const {
        return n == o.n && std::equal(runs, runs + n, o.runs);
    }
};

// A noise spike: a record shorter than NoiseMaxLen whose levels lie less than NoiseMaxDiff
// apart. It and the record after it go into the record before, which then ends where that one
// ends, at the further level of its own direction.
inline bool IsNoiseSpike(int32_t len, int32_t levelDiff, int32_t maxLen, int32_t maxDiff) {
    return len < maxLen && std::abs(levelDiff) < maxDiff;
}
inline uint8_t JoinedEndLevel(int8_t dir, uint8_t endLevel, uint8_t afterEndLevel) {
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
    bool contiguous() const { return contiguous_; }
    int32_t lastEnd() const { return lastEnd_; }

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

// A noise pass (IsNoiseSpike), as the list is built. A record is looked at once three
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
    // Looks at every record it can first, so that what it holds and what it counted no
    // longer depend on where a batch ended.
    void Hold(Waiting& w) {
        Pass();
        if (passed_ > 0) w.Add(held_);
        for (int64_t k = 0; k < size_; ++k) w.Add(batch_[k]);
    }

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
    void Hold(Waiting& w) const {
        if (have_) w.Add(joined_);
    }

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
    void Hold(Waiting& w) const {
        if (bIndex_ >= 1) w.Add(a_);
        if (bIndex_ >= 0) w.Add(b_);
    }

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
    void Hold(Waiting& w) const {
        for (unsigned k = 0; k < qn_; ++k) w.Add(q_[(head_ + k) & 3]);
    }

  private:
    Next& next_;
    Run q_[4];
    unsigned head_ = 0, qn_ = 0;
    int64_t received_ = 0;
};

// The raw segmentation: a run ends where the direction of the step changes. The steps'
// directions are worked out a block at a time, and only the change points are visited.
// The run in progress is handed on whole, built in registers.
class Segmenter {
  public:
    // The run in progress starts flat at sample from.
    Segmenter(const uint8_t* s, int64_t from)
        : s_(s), wStart_(static_cast<int32_t>(from)), wStartLevel_(s[from]) {}

    // The steps into samples [from, to). Once a run has been handed on at a sample at or
    // after watch.next (the first sample of the next run), watch(i) is asked whether to stop;
    // returns the sample it stopped at, or to. Every so many samples, stop() is asked too.
    template <typename Next, typename Watch, typename Stop>
    int64_t Steps(int64_t from, int64_t to, Next& next, Watch& watch, Stop&& stop) {
        constexpr int64_t kBlock = 4096;
        int8_t dirs[kBlock + 1];
        int64_t stoppedAt = to;
        int32_t wStart = wStart_;
        uint8_t wStartLevel = wStartLevel_;
        int8_t wDir = wDir_;
        const uint8_t* s = s_;
        int blocks = 0;
        for (int64_t base = from; base < to; base += kBlock) {
            if (blocks++ % 64 == 0 && stop()) {
                stoppedAt = base;
                break;
            }
            const int64_t len = std::min(kBlock, to - base);
            const uint8_t* cur = s + base;
            dirs[0] = wDir;
            for (int64_t k = 0; k < len; ++k) {
                dirs[k + 1] = static_cast<int8_t>((cur[k] > cur[k - 1]) - (cur[k] < cur[k - 1]));
            }
            const auto change = [&](int64_t k) {
                const int64_t i = base + k;  // the first sample of the new run
                next(Run{wStart, static_cast<int32_t>(i - 1), wStartLevel, s[i - 1], wDir});
                wDir = dirs[k + 1];
                wStart = static_cast<int32_t>(i);
                wStartLevel = s[i];
                return i;
            };
            // Only a block that holds a watched sample looks at each change's place.
            if (watch.next >= base + len) {
                ForEachChange(dirs, len, [&](int64_t k) {
                    change(k);
                    return false;
                });
            } else if (ForEachChange(dirs, len, [&](int64_t k) {
                           const int64_t i = change(k);
                           return i >= watch.next && watch(i);
                       })) {
                stoppedAt = -1;  // stopped inside the block, at a change
                break;
            }
        }
        wStart_ = wStart;
        wStartLevel_ = wStartLevel;
        wDir_ = wDir;
        return stoppedAt < 0 ? wStart : stoppedAt;
    }

    // The run in progress, ending at the recording's last sample n - 1.
    template <typename Next>
    void Finish(int64_t n, Next& next) {
        next(Run{wStart_, static_cast<int32_t>(n - 1), wStartLevel_, s_[n - 1], wDir_});
    }

  private:
    const uint8_t* s_;
    int32_t wStart_;
    uint8_t wStartLevel_;
    int8_t wDir_ = 0;
};

// No sample is watched.
struct WatchNothing {
    int64_t next = std::numeric_limits<int64_t>::max();
    bool operator()(int64_t) { return false; }
};

// What the stages of a pipeline counted.
struct Tally {
    int64_t segmented = 0, merged = 0, nonFlat = 0, joined = 0, removed = 0, removed2 = 0,
            stored = 0;
    Tally operator-(const Tally& o) const {
        return {segmented - o.segmented, merged - o.merged,   nonFlat - o.nonFlat,
                joined - o.joined,       removed - o.removed, removed2 - o.removed2,
                stored - o.stored};
    }
    Tally operator+(const Tally& o) const {
        return {segmented + o.segmented, merged + o.merged,   nonFlat + o.nonFlat,
                joined + o.joined,       removed + o.removed, removed2 + o.removed2,
                stored + o.stored};
    }
};

// Every run each stage holds back. Two pipelines that hold the same runs after the same run
// boundary hand on the same records from there on, whatever they counted before.
struct PipelineState {
    Waiting merge, spread, join, spikes, spikes2;
    bool operator==(const PipelineState&) const = default;
};

// The fused stages, into a list of their own. The second noise pass is made as the list is
// built too, though it is to be made only where the first removed a spike: where the first
// removed none, the second removes none either (it looks at the same records again) and
// only holds back the list's last records, which are then put back (Close).
class Pipeline {
  public:
    // capacity: the samples the list may have to hold.
    Pipeline(CleanList& out, int64_t capacity, const RecognitionSettings& settings)
        : store_(out, capacity),
          spikes2_(store_, settings),
          spikes_(spikes2_, settings),
          join_(spikes_),
          spread_(join_),
          merge_(spread_) {}
    void operator()(const Run& r) { merge_(r); }
    // Everything has come: the last runs handed on. Returns the runs the second noise pass
    // held back.
    Waiting Finish() {
        spread_.Finish();
        join_.Finish();
        spikes_.Finish();
        spikes2_.Finish();
        Waiting tail;
        spikes2_.Hold(tail);
        return tail;
    }
    // The list closed: after the second noise pass, or after the first (tail: what Finish
    // returned).
    void Close(const Waiting* tail) {
        for (int k = 0; tail && k < tail->n; ++k) store_(tail->runs[k]);
        store_.Finish();
    }
    // Counted so far; exact only after Hold or Finish.
    Tally Counted() const {
        return {merge_.received(), spread_.received(), join_.received(), spikes_.received(),
                spikes_.removed(), spikes2_.removed(), store_.count()};
    }
    PipelineState Hold() {
        PipelineState s;
        merge_.Hold(s.merge);
        spread_.Hold(s.spread);
        join_.Hold(s.join);
        spikes_.Hold(s.spikes);
        spikes2_.Hold(s.spikes2);
        return s;
    }
    const Store& store() const { return store_; }

  private:
    using Second = DropSpikes<Store>;
    using First = DropSpikes<Second>;
    using Join = JoinSameDirection<First>;
    using Spread = SpreadAndDropFlat<Join>;
    Store store_;
    Second spikes2_;
    First spikes_;
    Join join_;
    Spread spread_;
    MergeMonotone<Spread> merge_;
};

}  // namespace zantor::clean
