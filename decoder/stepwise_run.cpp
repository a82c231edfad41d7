/*
 * Turns samples into slope records and hunts programs in them stage by stage, over whole arrays.
 * The records cross between two arrays: segmentation fills SegBuf, the monotone merge writes
 * SegTmp, flats are spread there, and dropping them leads back to SegBuf, where the later stages
 * leave their result. SegCount tells how many records are valid, as ProcessTape's vectors keep
 * their segmentation size. Lengths and level differences exist only after measuring, which the
 * noise passes and sweeps rely on. Detection then gets the cleaned list for its turbo search, the
 * sweeps and the noise-tolerant pass.
 */
#include "decoder/stepwise_run.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "decoder/bit_rules.h"
#include "decoder/stage_events.h"

namespace zantor {

// ---------------------------------------------------------------------------
// Segmentation

int32_t BuildSegments(const SampleBuffer& samples, Segment* out) {
    const int64_t n = samples.SampleCount;
    // An empty recording has no first sample to start from: it yields no record.
    if (n == 0) return 0;
    const uint8_t* s = samples.data();
    int64_t count = 0;
    Segment WorkSeg{};
    // Without out this only counts, so a first call gives the size and a second, over the same
    // samples, fills exactly that many records.
    auto store = [&] {
        if (out) out[count] = WorkSeg;
        ++count;
    };

    WorkSeg.StartPos = 0;
    WorkSeg.EndPos = 0;
    WorkSeg.StartLevel = s[0];
    WorkSeg.EndLevel = s[0];
    WorkSeg.Direction = 0;
    // The opening record is stored here and again when a change of direction or the end closes it:
    // that is the one record beyond N.
    store();
    for (int64_t i = 1; i < n; ++i) {
        int8_t dir = s[i] > s[i - 1] ? 1 : (s[i] < s[i - 1] ? -1 : 0);
        if (dir == WorkSeg.Direction) {
            WorkSeg.EndPos = static_cast<int32_t>(i);
            WorkSeg.EndLevel = s[i];
        } else {
            store();
            // A record begins at the first sample past the turn: 10, 20, 30 gives a rise from 20
            // to 30, and a slope of one sample starts and ends at the same place.
            WorkSeg.Direction = dir;
            WorkSeg.StartPos = WorkSeg.EndPos = static_cast<int32_t>(i);
            WorkSeg.StartLevel = WorkSeg.EndLevel = s[i];
        }
    }
    store();
    // N samples give at most N + 1 records; only a recording of 2^31 - 1 samples could
    // pass the 32-bit count, and its arrays could never be had anyway.
    if (count > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    return static_cast<int32_t>(count);
}

// ---------------------------------------------------------------------------
// Clean-up

int32_t MergeMonotoneRuns(const Segment* segBuf, int32_t n, Segment* segTmp) {
    int32_t i = 0;
    int32_t o = 0;
    Segment WorkSeg{};
    // The bound keeps i + 2 inside the array; fewer than four records leave none.
    while (i < n - 3) {
        const Segment& a = segBuf[i];
        if (a.Direction != 0 && segBuf[i + 1].Direction == 0 &&
            segBuf[i + 2].Direction == a.Direction) {
            WorkSeg.Direction = a.Direction;
            WorkSeg.StartPos = a.StartPos;
            WorkSeg.StartLevel = a.StartLevel;
            WorkSeg.EndPos = segBuf[i + 2].EndPos;
            WorkSeg.EndLevel = segBuf[i + 2].EndLevel;
            // With the ++i below, the next start is the record after the merged three. In up,
            // flat, up, flat, up only the first three merge here; the last up joins them in
            // MergeSameDirection, once the second flat is dropped.
            i += 2;
        } else {
            WorkSeg = a;
        }
        segTmp[o++] = WorkSeg;
        ++i;
    }
    return o;
}

void SpreadFlatSegments(Segment* segTmp, int32_t n) {
    for (int32_t i = 1; i <= n - 2; ++i) {
        if (segTmp[i].Direction != 0) continue;
        // A flat from 10 to 15 gives m = 12: the record before now ends at 12, the one after
        // starts at 13. Levels stay as they are, since only time is shared out. The sum is taken
        // in 64 bits because two positions may pass 32.
        int64_t m = (static_cast<int64_t>(segTmp[i].StartPos) + segTmp[i].EndPos) / 2;
        segTmp[i - 1].EndPos = static_cast<int32_t>(m);
        segTmp[i + 1].StartPos = static_cast<int32_t>(m + 1);
    }
}

int32_t DropFlatSegments(const Segment* segTmp, int32_t n, Segment* segBuf) {
    int32_t o = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (segTmp[i].Direction != 0) segBuf[o++] = segTmp[i];
    }
    return o;
}

// k is the last record kept and never runs ahead of i, so no unread record is overwritten. With
// the flats gone before, rises and falls alternate afterwards, which RemoveNoiseSpikes builds on.
int32_t MergeSameDirection(Segment* segBuf, int32_t n) {
    if (n <= 0) return 0;
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (segBuf[i].Direction == segBuf[k].Direction) {
            segBuf[k].EndPos = segBuf[i].EndPos;
            segBuf[k].EndLevel = segBuf[i].EndLevel;
        } else {
            segBuf[++k] = segBuf[i];
        }
    }
    return k + 1;
}

namespace {

// Len is the distance between the end positions, not a count of samples: 10 to 13 gives 3.
// LevelDiff is negative for a fall, hence the absolute value in the noise test.
void Measure(Segment& s) {
    s.Len = s.EndPos - s.StartPos;
    s.LevelDiff = static_cast<int32_t>(s.EndLevel) - static_cast<int32_t>(s.StartLevel);
}

}  // namespace

void MeasureSegments(Segment* segBuf, int32_t n) {
    for (int32_t i = 0; i < n; ++i) Measure(segBuf[i]);
}

int32_t RemoveNoiseSpikes(Segment* segBuf, int32_t& n, Segment* segTmp,
                          const RecognitionSettings& settings) {
    int32_t removed = 0;
    if (n <= 0) {
        n = 0;
        return 0;
    }
    int32_t o = 0;
    // The run in hand: it grows over each spike that follows it and is stored only when a record
    // that is no spike arrives. The first record is never tested itself.
    Segment WorkSeg = segBuf[0];
    int32_t i = 1;
    while (i < n - 3) {
        const Segment& r = segBuf[i];
        if (r.Len < settings.NoiseMaxLen && std::abs(r.LevelDiff) < settings.NoiseMaxDiff) {
            const Segment& next = segBuf[i + 1];
            // The spike and the record after it, which goes the run's own way, both join the run,
            // so directions still alternate. A rise to 200 with a dip and a rise to 230 ends at
            // 230; if the second rise stops at 198, the level stays 200 while the end position
            // still moves on.
            WorkSeg.EndPos = next.EndPos;
            if (WorkSeg.Direction == -1) {
                WorkSeg.EndLevel = std::min(WorkSeg.EndLevel, next.EndLevel);
            } else {
                WorkSeg.EndLevel = std::max(WorkSeg.EndLevel, next.EndLevel);
            }
            Measure(WorkSeg);
            ++removed;
            i += 2;
        } else {
            Measure(WorkSeg);
            segTmp[o++] = WorkSeg;
            WorkSeg = r;
            ++i;
        }
    }
    // Even a pass that removes nothing shortens the list: of 10 records the first 6 are stored.
    // Four or fewer leave an empty list.
    n = o;
    std::copy(segTmp, segTmp + o, segBuf);
    return removed;
}

std::vector<Segment> StepwiseCleanList(const SampleBuffer& samples,
                                       const RecognitionSettings& settings) {
    const int32_t counted = BuildSegments(samples, nullptr);
    std::vector<Segment> segBuf(static_cast<size_t>(counted));
    std::vector<Segment> segTmp(static_cast<size_t>(counted));
    int32_t n = BuildSegments(samples, segBuf.data());
    n = MergeMonotoneRuns(segBuf.data(), n, segTmp.data());
    SpreadFlatSegments(segTmp.data(), n);
    n = DropFlatSegments(segTmp.data(), n, segBuf.data());
    n = MergeSameDirection(segBuf.data(), n);
    MeasureSegments(segBuf.data(), n);
    // The same stopping rule as RunNoisePasses; the last pass counts even when it finds no spike,
    // as it still cuts the tail.
    for (int pass = 1;
         pass <= 5 && RemoveNoiseSpikes(segBuf.data(), n, segTmp.data(), settings) > 0; ++pass) {
    }
    // DetectPrograms takes the vector's size as the record count, so the stale records past n must
    // go.
    segBuf.resize(static_cast<size_t>(n));
    return segBuf;
}

// ---------------------------------------------------------------------------
// The run

StepwiseConversion::StepwiseConversion(const SampleBuffer& samples,
                                       const RecognitionSettings& settings, TapeEventSink& events,
                                       ConversionOptions options)
    : Samples(samples),
      Settings(settings),
      events_(events),
      detection_(samples, Settings, options, events) {}

namespace {

// The cleaned list as the stepwise stages leave it in SegBuf.
class SegBufView final : public SegmentView {
  public:
    SegBufView(const std::vector<Segment>& segs, int32_t count) : segs_(segs), count_(count) {}
    int32_t Count() const override { return count_; }
    int32_t Len(int32_t i) const override { return segs_[i].Len; }
    int32_t StartPos(int32_t i) const override { return segs_[i].StartPos; }
    // Worked out from the levels, so a list whose LevelDiff was never measured serves as well.
    int32_t LevelDiff(int32_t i) const override {
        return static_cast<int32_t>(segs_[i].EndLevel) - static_cast<int32_t>(segs_[i].StartLevel);
    }

  private:
    const std::vector<Segment>& segs_;
    int32_t count_;
};

}  // namespace

void StepwiseConversion::ProcessTape() {
    EmitStage(events_, Stage::Start);
    EmitStage(events_, Stage::Segmentation);
    Segmentation();
    CleanUp();
    RunNoisePasses(events_, [this] {
        return RemoveNoiseSpikes(SegBuf.data(), SegCount, SegTmp.data(), Settings);
    });
    detection_.Begin();
    detection_.FindTurbo(SegBufView(SegBuf, SegCount));
    // The order of the sweeps is part of the result: ShortPending carries over from one to the
    // next, and programs already found decide which later blocks are duplicates.
    for (int sweepMode = 0; sweepMode <= 2; ++sweepMode) {
        for (int tolStep = 0; tolStep <= 10; ++tolStep) {
            for (int polarity = 0; polarity <= 1; ++polarity) Sweep(sweepMode, tolStep, polarity);
        }
    }
    detection_.NoiseTolerant();
    EmitStage(events_, Stage::Done);
    SegBuf = {};
    SegTmp = {};
}

void StepwiseConversion::Segmentation() {
    SegCount = BuildSegments(Samples, nullptr);
    SegBuf = std::vector<Segment>(static_cast<size_t>(SegCount));
    SegTmp = std::vector<Segment>(static_cast<size_t>(SegCount));
    SegCount = BuildSegments(Samples, SegBuf.data());
    EmitCount(events_, Stage::Segmentation, SegCount);
}

void StepwiseConversion::CleanUp() {
    EmitStage(events_, Stage::MergeMonotone);
    SegCount = MergeMonotoneRuns(SegBuf.data(), SegCount, SegTmp.data());
    EmitProgress(events_);
    EmitCount(events_, Stage::MergeMonotone, SegCount);

    EmitStage(events_, Stage::SpreadFlat);
    SpreadFlatSegments(SegTmp.data(), SegCount);

    EmitStage(events_, Stage::DropFlat);
    SegCount = DropFlatSegments(SegTmp.data(), SegCount, SegBuf.data());
    EmitCount(events_, Stage::DropFlat, SegCount);

    EmitStage(events_, Stage::MergeSameDirection);
    SegCount = MergeSameDirection(SegBuf.data(), SegCount);
    EmitCount(events_, Stage::MergeSameDirection, SegCount);

    // Only now are the ends final, as the merge above still moves them; the noise passes test Len
    // and LevelDiff next.
    MeasureSegments(SegBuf.data(), SegCount);
}

void StepwiseConversion::DetectPrograms(const std::vector<Segment>& segments) {
    SegBuf = segments;
    SegCount = static_cast<int32_t>(segments.size());
    detection_.Begin();
    detection_.FindTurbo(SegBufView(SegBuf, SegCount));
    for (int sweepMode = 0; sweepMode <= 2; ++sweepMode) {
        for (int tolStep = 0; tolStep <= 10; ++tolStep) {
            for (int polarity = 0; polarity <= 1; ++polarity) Sweep(sweepMode, tolStep, polarity);
        }
    }
    detection_.NoiseTolerant();
    SegBuf = {};
}

void StepwiseConversion::Sweep(int sweepMode, int tolStep, int polarity) {
    SlopeSweeps& sweeps = detection_.BeginSweep(sweepMode, tolStep, polarity);
    LimitsCursor limits(detection_.Turbo(), Settings, sweepMode, tolStep);
    bool skipping = false;  // in a stretch that is not hunted
    const SegBufView list(SegBuf, SegCount);
    for (int32_t i = 0; i < SegCount; ++i) {
        const Segment& seg = SegBuf[i];
        // Polarity 0 reads the falling records, polarity 1 the rising ones.
        if (polarity == 0 && seg.Direction == 1) continue;
        if (polarity == 1 && seg.Direction == -1) continue;
        const SweepLimits l = limits.Next(i);
        if (!l.hunt) {
            skipping = true;
            // A block already open is read on through the stretch; only the hunt for a new one
            // stops.
            if (!detection_.Parser().Current().HeaderFound) continue;
        } else if (skipping) {
            skipping = false;
            // Bits from before the stretch must not join those after it into a sync byte, so the
            // hunt starts afresh unless a block is still open.
            if (!detection_.Parser().Current().HeaderFound) sweeps.ForgetHunt();
        }
        sweeps.SetLimits(l.minLoHi, l.maxLoHi);
        const int32_t shortLimit = l.shortLimit;
        const int32_t doubleLimit = Wrap32(2 * static_cast<int64_t>(shortLimit));
        // Mode 1 judges a record together with the one before it: at a limit of 12, lengths 10 and
        // 13 sum to 23, below 24, so the 13 is short here though not in mode 0. In mode 2 nothing
        // is short.
        const bool isShort =
            (sweepMode == 0 && seg.Len < shortLimit) ||
            (sweepMode == 1 && i >= 1 &&
             Wrap32(static_cast<int64_t>(seg.Len) + SegBuf[i - 1].Len) < doubleLimit);
        sweeps.Interval(list, i, isShort, tolStep);
    }
    // The limits stay in the sweeps object, so a stretch's own must not reach what runs next.
    sweeps.SetLimits(Settings.MinLoHi, Settings.MaxLoHi);
    detection_.EndSweep();
}

}  // namespace zantor
