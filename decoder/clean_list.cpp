// The segmentation, the first four clean-up stages and the first two noise passes fused into
// one pass over the samples (clean_stages.h), the list kept compact, then any further noise
// passes in place. Every count is the stepwise stages'. A long recording is built in two
// pieces on two threads.

#include "decoder/clean_list.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "decoder/clean_segmenter.h"
#include "decoder/clean_stages.h"

namespace zantor {

namespace {

using namespace clean;

// Recordings shorter than this are built in one piece: a thread costs more than it saves.
constexpr int64_t kMinSplit = int64_t{1} << 20;
// Samples the second piece reads before the seam, so that its stages hold what the first's
// do by then (a few runs, unless a flat stretch or a chain of spikes goes on).
constexpr int64_t kLead = int64_t{1} << 14;
// Where the two are compared: at the first run boundary at or after every kStride-th sample
// past the seam, kLooks times at most. Once the pieces hold the same runs they stay so, so
// a look now and then is enough.
constexpr int64_t kStride = 1024;
constexpr size_t kLooks = 1024;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// What the second piece held and had counted at a run boundary.
struct Look {
    int64_t pos;
    PipelineState state;
    Tally tally;
};

// The second piece: what it holds at every kStride-th sample from the seam on; tells the
// first once all are taken.
template <typename Tell>
struct Recorder {
    Pipeline& pipe;
    std::vector<Look>& looks;
    Tell& tell;
    int64_t next;
    bool operator()(int64_t i) {
        looks.push_back({i, pipe.Hold(), pipe.Counted()});
        next = i + kStride;
        if (looks.size() == kLooks) {
            next = kNever;
            tell();
        }
        return false;
    }
};

// The first piece past the seam: stops where it holds what the second held there.
struct Comparer {
    Pipeline& pipe;
    const std::vector<Look>& looks;
    size_t at = 0;
    int64_t next = kNever;
    size_t met = kLooks;
    void Aim() { next = at < looks.size() ? looks[at].pos : kNever; }
    bool operator()(int64_t i) {
        while (at < looks.size() && looks[at].pos < i) ++at;
        if (at < looks.size() && looks[at].pos == i) {
            if (pipe.Hold() == looks[at].state) {
                met = at;
                return true;
            }
            ++at;
        }
        Aim();
        return false;
    }
};

// Samples past the seam the trial runs.
constexpr int64_t kProbe = int64_t{1} << 16;

// Whether a piece started kLead before the second meets it within kProbe samples of the seam.
bool PiecesMeet(const uint8_t* s, int64_t n, const RecognitionSettings& settings, CleanSeam seam) {
    const int64_t until = std::min(n, seam.at + kProbe);
    const int64_t early = std::max<int64_t>(1, seam.from - kLead);
    const auto never = [] { return false; };
    std::vector<Look> looks;
    {
        CleanList list;
        Pipeline pipe(list, until - seam.from + 1, settings);
        Segmenter steps(s, seam.from);
        const auto nothing = [] {};
        Recorder<const decltype(nothing)> recorder{pipe, looks, nothing, seam.at};
        steps.Steps(seam.from + 1, until, pipe, recorder, never);
    }
    CleanList list;
    Pipeline pipe(list, until - early + 1, settings);
    Segmenter steps(s, early);
    WatchNothing none;
    steps.Steps(early + 1, seam.at, pipe, none, never);
    Comparer comparer{pipe, looks};
    comparer.Aim();
    steps.Steps(seam.at, until, pipe, comparer, never);
    return comparer.met != kLooks;
}

// Records of the second piece's list copied at a time, after which its pages are given
// back, so that the list is not held twice over.
constexpr int32_t kCopyRecords = 1 << 20;

// The first piece's list (first.count() records) continued with the second's from record
// from on, and then with tail. The second's list is used up.
void TakeUp(CleanList& out, const Store& first, CleanList& second, int32_t from,
            const Waiting& tail) {
    const int32_t k1 = static_cast<int32_t>(first.count());
    const int32_t m = second.Records - from;
    if (m > 0) {
        if (k1 == 0) {
            out.FirstDirection = second.Direction(from);
        } else if (out.Direction(k1) != second.Direction(from) ||
                   second.StartPos(from) != first.lastEnd() + 1) {
            throw std::logic_error("internal error: the pieces of the slope list do not meet");
        }
    }
    if (!first.contiguous())
        throw std::logic_error("internal error: the cleaned slope list has a gap");
    constexpr int32_t kMark = 1 << CleanList::kMarkShift;
    for (int32_t a = from, b; a < second.Records; a = b) {
        // Chunks end on a multiple of kCopyRecords: a start is read from the mark before it.
        b = std::min(second.Records, (a / kCopyRecords + 1) * kCopyRecords);
        const int32_t at = k1 + (a - from);
        const size_t len = static_cast<size_t>(b - a);
        std::memcpy(out.Lens.data() + at, second.Lens.data() + a, len);
        std::memcpy(out.StartLevels.data() + at, second.StartLevels.data() + a, len);
        std::memcpy(out.EndLevels.data() + at, second.EndLevels.data() + a, len);
        for (int32_t k = (at + kMark - 1) / kMark * kMark; k < at + static_cast<int32_t>(len);
             k += kMark) {
            out.Marks[k >> CleanList::kMarkShift] = second.StartPos(from + (k - k1));
        }
        ReleasePages(second.Lens.data(), static_cast<size_t>(b));
        ReleasePages(second.StartLevels.data(), static_cast<size_t>(b));
        ReleasePages(second.EndLevels.data(), static_cast<size_t>(b));
        ReleasePages(second.Marks.data(),
                     sizeof(int32_t) * static_cast<size_t>(b >> CleanList::kMarkShift));
    }
    for (const auto& [k, len] : second.LongLens) {
        if (k >= from) out.LongLens.emplace_back(k - from + k1, len);
    }
    out.Records = k1 + m;
    for (int k = 0; k < tail.n; ++k) {
        const Run& r = tail.runs[k];
        if (out.Records > 0 && r.start != out.EndPos(out.Records - 1) + 1)
            throw std::logic_error("internal error: the cleaned slope list has a gap");
        if (out.Records == 0) out.FirstDirection = r.dir;
        Store::PutLen(out, out.Lens.data(), out.Marks.data(), out.Records, r.start,
                      r.end - r.start);
        out.StartLevels[out.Records] = r.startLevel;
        out.EndLevels[out.Records] = r.endLevel;
        ++out.Records;
    }
    std::memset(out.Lens.data() + out.Records, 0, 8);
}

void Count(const Tally& t, CleanCounts& counts) {
    if (t.segmented > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    counts.segmented = static_cast<int32_t>(t.segmented);
    counts.merged = static_cast<int32_t>(t.merged);
    counts.nonFlat = static_cast<int32_t>(t.nonFlat);
    counts.joined = static_cast<int32_t>(t.joined);
    counts.firstSpikes = static_cast<int32_t>(t.removed);
    counts.secondSpikes = static_cast<int32_t>(t.removed2);
}

}  // namespace

CleanSeam DefaultSeam(int64_t samples) {
    if (samples < kMinSplit) return {};
    // The second piece reads kLead more; the first a little past the seam.
    const int64_t at = (samples + kLead) / 2;
    return {at - kLead, at};
}

CleanList BuildCleanList(const SampleBuffer& samples, const RecognitionSettings& settings,
                         CleanCounts& counts, const CancelToken* cancel) {
    return BuildCleanList(samples, settings, counts, cancel, DefaultSeam(samples.SampleCount));
}

CleanList BuildCleanList(const SampleBuffer& samples, const RecognitionSettings& settings,
                         CleanCounts& counts, const CancelToken* cancel, CleanSeam seam) {
    CleanList out;
    counts = {};
    const int64_t n = samples.SampleCount;
    if (n == 0) return out;
    const uint8_t* s = samples.data();
    const auto cancelled = [cancel] {
        ThrowIfCancelled(cancel);
        return false;
    };
    Pipeline first(out, n, settings);
    Segmenter firstSteps(s, 0);
    first(Run{0, 0, s[0], s[0], 0});  // the zero-length flat record at sample 0
    WatchNothing none;
    // The second piece's first step may differ from the whole recording's.
    if (seam.at <= 0 || seam.from < 1 || seam.at < seam.from + 2 || seam.at >= n ||
        (seam.probe && !PiecesMeet(s, n, settings, seam))) {
        firstSteps.Steps(1, n, first, none, cancelled);
        firstSteps.Finish(n, first);
        const Waiting tail = first.Finish();
        first.Close(first.Counted().removed == 0 ? &tail : nullptr);
        Count(first.Counted(), counts);
        return out;
    }

    counts.inPieces = true;
    CleanList second;
    std::vector<Look> looks;
    looks.reserve(kLooks);
    std::promise<void> lookedAll;
    std::future<void> looked = lookedAll.get_future();
    std::atomic<bool> abandon{false};
    Waiting secondTail;
    std::future<Tally> secondDone = std::async(std::launch::async, [&]() -> Tally {
        bool told = false;
        auto tell = [&] {
            if (!std::exchange(told, true)) lookedAll.set_value();
        };
        try {
            Pipeline pipe(second, n - seam.from, settings);
            Segmenter steps(s, seam.from);
            Recorder<decltype(tell)> recorder{pipe, looks, tell, seam.at};
            const int64_t end = steps.Steps(seam.from + 1, n, pipe, recorder, [&] {
                ThrowIfCancelled(cancel);
                return abandon.load(std::memory_order_relaxed);
            });
            tell();
            if (end < n) return {};
            steps.Finish(n, pipe);
            secondTail = pipe.Finish();
            pipe.Close(nullptr);
            return pipe.Counted();
        } catch (...) {
            tell();
            throw;
        }
    });
    // However the first piece ends, the second is stopped before what it uses goes.
    struct Abandon {
        std::atomic<bool>& flag;
        ~Abandon() { flag.store(true, std::memory_order_relaxed); }
    } stopSecond{abandon};

    firstSteps.Steps(1, seam.at, first, none, cancelled);
    looked.wait();
    Comparer comparer{first, looks};
    comparer.Aim();
    firstSteps.Steps(seam.at, n, first, comparer, cancelled);
    if (comparer.met == kLooks) {
        abandon.store(true, std::memory_order_relaxed);
        secondDone.wait();
        firstSteps.Finish(n, first);
        const Waiting tail = first.Finish();
        first.Close(first.Counted().removed == 0 ? &tail : nullptr);
        Count(first.Counted(), counts);
        return out;
    }
    const Tally total = first.Counted() + (secondDone.get() - looks[comparer.met].tally);
    TakeUp(out, first.store(), second, static_cast<int32_t>(looks[comparer.met].tally.stored),
           total.removed == 0 ? secondTail : Waiting{});
    Count(total, counts);
    counts.handedOver = looks[comparer.met].pos;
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
            clean::Store::PutLen(L, L.Lens.data(), L.Marks.data(), o, start, end - start);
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
    return FusedCleanList(samples, settings, DefaultSeam(samples.SampleCount), counts);
}

std::vector<Segment> FusedCleanList(const SampleBuffer& samples,
                                    const RecognitionSettings& settings, CleanSeam seam,
                                    CleanCounts& counts) {
    CleanList list = BuildCleanList(samples, settings, counts, nullptr, seam);
    for (int pass = 3, removed = counts.firstSpikes > 0 ? counts.secondSpikes : 0;
         pass <= 5 && removed > 0; ++pass) {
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
