#pragma once
// The fused stages of clean_list.cpp, for its pieces: the first four clean-up stages and the
// first two noise passes, each handing the runs it leaves to the next a batch at a time, and
// the compact store at the end. Used by clean_list.cpp only.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "decoder/clean_list.h"

namespace zantor::clean {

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

// Runs go from stage to stage a batch at a time: a stage asks the next for room for up to
// kChunk runs (Reserve), writes them there and says how many it wrote (Commit). Each stage
// works through a batch in a loop of its own, its state in locals.
constexpr int64_t kChunk = 512;
// Runs the segmentation hands in at a time at most.
constexpr int64_t kRunsIn = 1024;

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
    Run* Reserve(int64_t) { return staging_; }
    void Commit(int64_t m) {
        if (m == 0) return;
        int64_t k = count_;
        if (k == 0) {
            out_.FirstDirection = staging_[0].dir;
            lastEnd_ = staging_[0].start - 1;
        }
        // The byte stores may alias anything: what the loop keeps is held in locals.
        uint8_t* const lens = lens_;
        int32_t* const marks = marks_;
        uint8_t* const startLevels = startLevels_;
        uint8_t* const endLevels = endLevels_;
        int32_t last = lastEnd_;
        bool touching = true;
        for (int64_t i = 0; i < m; ++i, ++k) {
            const Run r = staging_[i];
            touching &= r.start == last + 1;
            if ((k & ((1 << CleanList::kMarkShift) - 1)) == 0)
                marks[k >> CleanList::kMarkShift] = r.start;
            const int32_t len = r.end - r.start;
            lens[k] = static_cast<uint8_t>(std::min<int32_t>(len, CleanList::kLongLen));
            if (len >= CleanList::kLongLen) [[unlikely]]
                out_.LongLens.emplace_back(static_cast<int32_t>(k), len);
            startLevels[k] = r.startLevel;
            endLevels[k] = r.endLevel;
            last = r.end;
        }
        lastEnd_ = last;
        contiguous_ = contiguous_ && touching;
        count_ = k;
    }
    void operator()(const Run& r) {
        *Reserve(1) = r;
        Commit(1);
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
    Run staging_[kChunk];
};

// A noise pass (IsNoiseSpike), as the list is built. A record is looked at once three
// more follow it; the record held then, and those never looked at, are dropped, as the pass
// over a whole list drops them.
template <typename Next>
class DropSpikes {
  public:
    DropSpikes(Next& next, const RecognitionSettings& settings)
        : next_(next), maxLen_(settings.NoiseMaxLen), maxDiff_(settings.NoiseMaxDiff) {}
    // Records are gathered and looked at a batch at a time, once the batch is full.
    Run* Reserve(int64_t n) {
        if (size_ + n > kCapacity) Pass();
        return batch_ + size_;
    }
    void Commit(int64_t m) { size_ += m; }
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
    // A pass leaves three records at most: room for a chunk after it.
    static constexpr int64_t kCapacity = 1024 + kChunk;

    // Looks at every record of the batch that three more follow; those that are left wait
    // at the batch's front. Kept out of line, so that the stages before keep their state in
    // registers.
    [[gnu::noinline]] void Pass() {
        int64_t c = 0;
        if (passed_ == 0 && size_ > 0) {
            held_ = batch_[0];
            c = 1;
        }
        // The record held is pointed at where it lies and joined there.
        Run* held = &held_;
        int64_t removed = 0;
        while (c + 3 < size_) {
            // A record looked at hands on one at most.
            Run* out = next_.Reserve(kChunk);
            int64_t o = 0;
            const int64_t until = std::min(size_ - 3, c + kChunk);
            // Where the last chunk had no spike, this one may have none either: then the
            // held record and all but the last go on as they are.
            if (quiet_ && !AnySpike(c, until)) {
                out[o++] = *held;
                std::copy(batch_ + c, batch_ + until - 1, out + o);
                o += until - 1 - c;
                held = &batch_[until - 1];
                c = until;
            } else {
                const int64_t before = removed;
                for (; c < until; ++c) {
                    Run& r = batch_[c];
                    if (IsNoiseSpike(r.end - r.start, r.endLevel - r.startLevel, maxLen_,
                                     maxDiff_)) {
                        const Run& after = batch_[c + 1];
                        held->end = after.end;
                        held->endLevel = JoinedEndLevel(held->dir, held->endLevel, after.endLevel);
                        ++removed;
                        ++c;
                    } else {
                        out[o++] = *held;
                        held = &r;
                    }
                }
                quiet_ = removed == before;
            }
            next_.Commit(o);
        }
        held_ = *held;
        removed_ += removed;
        // A spike takes the record after it, which three more follow too: c stays inside.
        std::copy(batch_ + c, batch_ + size_, batch_);
        passed_ += c;
        size_ -= c;
    }

    bool AnySpike(int64_t from, int64_t to) const {
        bool any = false;
        for (int64_t k = from; k < to; ++k) {
            const Run& r = batch_[k];
            any |= IsNoiseSpike(r.end - r.start, r.endLevel - r.startLevel, maxLen_, maxDiff_);
        }
        return any;
    }

    Next& next_;
    int32_t maxLen_;
    int32_t maxDiff_;
    bool quiet_ = true;  // the last chunk looked at had no spike
    Run batch_[kCapacity];
    int64_t size_ = 0;
    int64_t passed_ = 0;  // records received before the batch's first
    Run held_{};
    int64_t removed_ = 0;
};

// Stages 1 to 4, one after the other on each run:
// 1. A rise or fall interrupted by one flat record becomes one run. A record is examined
//    once three more follow it; the last three never are.
// 2, 3. A flat record between two others is shared out at its midpoint, then flat records
//    are dropped. a and b wait for the record after b.
// 4. Neighbours that run the same way are joined.
template <typename Next>
class FirstStages {
  public:
    static constexpr int64_t kInput = kRunsIn;

    explicit FirstStages(Next& next) : next_(next) {}
    // Room for kInput runs, to be handed in by Feed.
    Run* Space() { return queue_ + queued_; }
    void Feed(int64_t m) {
        received_ += m;
        const int64_t total = queued_ + m;
        // The runs waiting are pointed at where they lie, and changed there: a run once
        // merged is the last of the three it took, and one joined is the first.
        Run *a = &a_, *b = &b_, *joined = &joined_;
        int64_t bIndex = bIndex_, nonFlat = nonFlat_;
        bool have = have_;
        Run* out = next_.Reserve(kChunk);
        int64_t o = 0;
        int64_t h = 0;
        while (h + 3 < total) {
            if (o == kChunk) {
                next_.Commit(o);
                out = next_.Reserve(kChunk);
                o = 0;
            }
            // Where no run is flat, the runs alternate in direction and go through the
            // stages as they are, three behind.
            if (queue_[h + 1].dir != 0 && have && bIndex >= 1 && joined->dir != 0 &&
                a->dir == -joined->dir && b->dir == -a->dir && queue_[h].dir == -b->dir) {
                const int64_t until = std::min(total - 3, h + (kChunk - o));
                const int64_t from = h;
                for (; h < until && queue_[h + 1].dir == -queue_[h].dir; ++h) {
                    out[o++] = *joined;
                    joined = a;
                    a = b;
                    b = &queue_[h];
                }
                nonFlat += h - from;
                bIndex += h - from;
                if (h > from) continue;
            }
            Run* c = &queue_[h];
            const int8_t dir = c->dir;
            if (dir != 0 && queue_[h + 1].dir == 0 && queue_[h + 2].dir == dir) {
                Run& x2 = queue_[h + 2];
                x2.start = c->start;
                x2.startLevel = c->startLevel;
                x2.dir = dir;
                c = &x2;
                h += 3;
            } else {
                h += 1;
            }
            if (bIndex >= 1 && b->dir == 0) {
                const int64_t mid = (static_cast<int64_t>(b->start) + b->end) / 2;
                a->end = static_cast<int32_t>(mid);
                c->start = static_cast<int32_t>(mid + 1);
            }
            if (bIndex >= 1 && a->dir != 0) Join(a, joined, have, nonFlat, out, o);
            a = b;
            b = c;
            ++bIndex;
        }
        next_.Commit(o);
        const Run na = *a, nb = *b, nj = *joined;
        a_ = na;
        b_ = nb;
        joined_ = nj;
        std::copy(queue_ + h, queue_ + total, queue_);
        queued_ = total - h;
        bIndex_ = bIndex;
        nonFlat_ = nonFlat;
        have_ = have;
    }
    void operator()(const Run& r) {
        *Space() = r;
        Feed(1);
    }
    // The merged list's last record is never spread.
    void Finish() {
        Run* out = next_.Reserve(kChunk);
        int64_t o = 0;
        Run* joined = &joined_;
        if (bIndex_ >= 1 && a_.dir != 0) Join(&a_, joined, have_, nonFlat_, out, o);
        if (bIndex_ >= 0 && b_.dir != 0) Join(&b_, joined, have_, nonFlat_, out, o);
        if (have_) out[o++] = *joined;
        next_.Commit(o);
        joined_ = *joined;
    }
    // Records each stage received.
    int64_t received() const { return received_; }
    int64_t merged() const { return bIndex_ + 1; }
    int64_t nonFlat() const { return nonFlat_; }
    void Hold(Waiting& merge, Waiting& spread, Waiting& join) const {
        for (int64_t k = 0; k < queued_; ++k) merge.Add(queue_[k]);
        if (bIndex_ >= 1) spread.Add(a_);
        if (bIndex_ >= 0) spread.Add(b_);
        if (have_) join.Add(joined_);
    }

  private:
    // Stage 4 on run r: joined into the run held, or the held one handed on and r held,
    // pointed at where it lies.
    static void Join(Run* r, Run*& joined, bool& have, int64_t& nonFlat, Run* out, int64_t& o) {
        ++nonFlat;
        if (have && r->dir == joined->dir) {
            joined->end = r->end;
            joined->endLevel = r->endLevel;
            return;
        }
        if (have) out[o++] = *joined;
        joined = r;
        have = true;
    }

    Next& next_;
    Run queue_[kInput + 3];  // the merge's records not yet examined, then those handed in
    int64_t queued_ = 0;
    int64_t received_ = 0;
    Run a_{}, b_{};
    int64_t bIndex_ = -1;  // index of b in the merged list; a is bIndex - 1
    Run joined_{};
    bool have_ = false;
    int64_t nonFlat_ = 0;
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
    static constexpr int64_t kInput = kRunsIn;

    // capacity: the samples the list may have to hold.
    Pipeline(CleanList& out, int64_t capacity, const RecognitionSettings& settings)
        : store_(out, capacity),
          spikes2_(store_, settings),
          spikes_(spikes2_, settings),
          first_(spikes_) {}
    void operator()(const Run& r) { first_(r); }
    // Room for kInput runs, handed in by Feed.
    Run* Space() { return first_.Space(); }
    void Feed(int64_t m) { first_.Feed(m); }
    // Everything has come: the last runs handed on. Returns the runs the second noise pass
    // held back.
    Waiting Finish() {
        first_.Finish();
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
        return {first_.received(), first_.merged(),    first_.nonFlat(), spikes_.received(),
                spikes_.removed(), spikes2_.removed(), store_.count()};
    }
    PipelineState Hold() {
        PipelineState s;
        first_.Hold(s.merge, s.spread, s.join);
        spikes_.Hold(s.spikes);
        spikes2_.Hold(s.spikes2);
        return s;
    }
    const Store& store() const { return store_; }

  private:
    using Second = DropSpikes<Store>;
    using First = DropSpikes<Second>;
    Store store_;
    Second spikes2_;
    First spikes_;
    FirstStages<First> first_;
};

}  // namespace zantor::clean
