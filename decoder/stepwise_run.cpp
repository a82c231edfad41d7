// The run stage by stage over whole segment arrays, as the stages are documented: the
// reference the fused run is checked against. Built only into tests and fuzz targets.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>

#include "decoder/bit_rules.h"
#include "decoder/conversion.h"

namespace zantor {

void Conversion::ProcessTapeStepwise() {
    EmitStage(Stage::Start);
    EmitStage(Stage::Segmentation);
    StepwiseStages();
}

void Conversion::StepwiseStages() {
    BuildSegments(true);
    AllocateSegments();
    BuildSegments(false);
    EmitCount(Stage::Segmentation, SegCount);

    EmitStage(Stage::MergeMonotone);
    MergeMonotoneRuns();
    EmitProgress();
    EmitCount(Stage::MergeMonotone, SegCount);

    EmitStage(Stage::SpreadFlat);
    SpreadFlatSegments();

    EmitStage(Stage::DropFlat);
    DropFlatSegments();
    EmitCount(Stage::DropFlat, SegCount);

    EmitStage(Stage::MergeSameDirection);
    MergeSameDirection();
    EmitCount(Stage::MergeSameDirection, SegCount);

    MeasureSegments();

    NoisePasses([this] { return RemoveNoiseSpikes(); });

    DetectPrograms();
    EmitStage(Stage::Done);

    SegBuf = {};
    SegTmp = {};
}

std::vector<Segment> Conversion::StepwiseCleanList() {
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
    std::vector<Segment> out(SegBuf.begin(), SegBuf.begin() + SegCount);
    SegBuf = {};
    SegTmp = {};
    return out;
}

// ---------------------------------------------------------------------------
// Segmentation

void Conversion::BuildSegments(bool CountOnly) {
    SegCount = 0;
    const int64_t n = Samples.SampleCount;
    // An empty recording has no first sample to start from: it yields no record.
    if (n == 0) return;
    const uint8_t* s = Samples.data();
    Segment* out = CountOnly ? nullptr : SegBuf.data();
    int64_t count = 0;
    auto store = [&] {
        if (out) out[count] = WorkSeg;
        ++count;
    };

    WorkSeg.StartPos = 0;
    WorkSeg.EndPos = 0;
    WorkSeg.StartLevel = s[0];
    WorkSeg.EndLevel = s[0];
    WorkSeg.Direction = 0;
    store();
    for (int64_t i = 1; i < n; ++i) {
        int8_t dir = s[i] > s[i - 1] ? 1 : (s[i] < s[i - 1] ? -1 : 0);
        if (dir == WorkSeg.Direction) {
            WorkSeg.EndPos = static_cast<int32_t>(i);
            WorkSeg.EndLevel = s[i];
        } else {
            store();
            WorkSeg.Direction = dir;
            WorkSeg.StartPos = WorkSeg.EndPos = static_cast<int32_t>(i);
            WorkSeg.StartLevel = WorkSeg.EndLevel = s[i];
        }
    }
    store();
    // N samples give at most N + 1 records; only a recording of 2^31 - 1 samples could
    // pass the 32-bit count, and its arrays could never be had anyway.
    if (count > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    SegCount = static_cast<int32_t>(count);
}

void Conversion::AllocateSegments() {
    SegBuf = std::vector<Segment>(static_cast<size_t>(SegCount));
    SegTmp = std::vector<Segment>(static_cast<size_t>(SegCount));
}

// ---------------------------------------------------------------------------
// Clean-up

void Conversion::MergeMonotoneRuns() {
    const int32_t n = SegCount;
    int32_t i = 0;
    int32_t o = 0;
    // The last three records are never examined as a start, and are not copied: intended.
    while (i < n - 3) {
        const Segment& a = SegBuf[i];
        if (a.Direction != 0 && SegBuf[i + 1].Direction == 0 &&
            SegBuf[i + 2].Direction == a.Direction) {
            WorkSeg.Direction = a.Direction;
            WorkSeg.StartPos = a.StartPos;
            WorkSeg.StartLevel = a.StartLevel;
            WorkSeg.EndPos = SegBuf[i + 2].EndPos;
            WorkSeg.EndLevel = SegBuf[i + 2].EndLevel;
            i += 2;
        } else {
            WorkSeg = a;
        }
        SegTmp[o++] = WorkSeg;
        ++i;
    }
    SegCount = o;
}

void Conversion::SpreadFlatSegments() {
    const int32_t n = SegCount;
    for (int32_t i = 1; i <= n - 2; ++i) {
        if (SegTmp[i].Direction != 0) continue;
        int64_t m = (static_cast<int64_t>(SegTmp[i].StartPos) + SegTmp[i].EndPos) / 2;
        SegTmp[i - 1].EndPos = static_cast<int32_t>(m);
        SegTmp[i + 1].StartPos = static_cast<int32_t>(m + 1);
    }
}

void Conversion::DropFlatSegments() {
    const int32_t n = SegCount;
    int32_t o = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (SegTmp[i].Direction != 0) SegBuf[o++] = SegTmp[i];
    }
    SegCount = o;
}

void Conversion::MergeSameDirection() {
    const int32_t n = SegCount;
    if (n <= 0) {
        SegCount = 0;
        return;
    }
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (SegBuf[i].Direction == SegBuf[k].Direction) {
            SegBuf[k].EndPos = SegBuf[i].EndPos;
            SegBuf[k].EndLevel = SegBuf[i].EndLevel;
        } else {
            SegBuf[++k] = SegBuf[i];
        }
    }
    SegCount = k + 1;
}

void Conversion::MeasureSegments() {
    for (int32_t i = 0; i < SegCount; ++i) {
        Segment& s = SegBuf[i];
        s.Len = s.EndPos - s.StartPos;
        s.LevelDiff = static_cast<int32_t>(s.EndLevel) - static_cast<int32_t>(s.StartLevel);
    }
}

int32_t Conversion::RemoveNoiseSpikes() {
    SpikesRemoved = 0;
    const int32_t n = SegCount;
    if (n <= 0) {
        SegCount = 0;
        return 0;
    }
    auto measure = [](Segment& s) {
        s.Len = s.EndPos - s.StartPos;
        s.LevelDiff = static_cast<int32_t>(s.EndLevel) - static_cast<int32_t>(s.StartLevel);
    };
    int32_t o = 0;
    WorkSeg = SegBuf[0];
    int32_t i = 1;
    // The run in hand at the end and the records from i on are dropped: intended.
    while (i < n - 3) {
        const Segment& r = SegBuf[i];
        if (r.Len < Settings.NoiseMaxLen && std::abs(r.LevelDiff) < Settings.NoiseMaxDiff) {
            const Segment& next = SegBuf[i + 1];
            WorkSeg.EndPos = next.EndPos;
            if (WorkSeg.Direction == -1) {
                WorkSeg.EndLevel = std::min(WorkSeg.EndLevel, next.EndLevel);
            } else {
                WorkSeg.EndLevel = std::max(WorkSeg.EndLevel, next.EndLevel);
            }
            measure(WorkSeg);
            ++SpikesRemoved;
            i += 2;
        } else {
            measure(WorkSeg);
            SegTmp[o++] = WorkSeg;
            WorkSeg = r;
            ++i;
        }
    }
    SegCount = o;
    std::copy(SegTmp.begin(), SegTmp.begin() + o, SegBuf.begin());
    return SpikesRemoved;
}

namespace {

// The cleaned list as the stepwise stages leave it in SegBuf.
class SegBufView final : public SegmentView {
  public:
    SegBufView(const std::vector<Segment>& segs, int32_t count) : segs_(segs), count_(count) {}
    int32_t Count() const override { return count_; }
    int32_t Len(int32_t i) const override { return segs_[i].Len; }
    int32_t StartPos(int32_t i) const override { return segs_[i].StartPos; }

  private:
    const std::vector<Segment>& segs_;
    int32_t count_;
};

}  // namespace

void Conversion::DetectPrograms() {
    DetectionStart();
    for (int sweepMode = 0; sweepMode <= 2; ++sweepMode) {
        for (int tolStep = 0; tolStep <= 10; ++tolStep) {
            int32_t shortLimit = ShortLimitOf(Settings.MostPossibleLoHiLen, tolStep);
            for (int polarity = 0; polarity <= 1; ++polarity) {
                Sweep(sweepMode, tolStep, shortLimit, polarity);
            }
        }
    }
    if (Options.NoiseTolerant) NoiseTolerantPass();
}

void Conversion::Sweep(int sweepMode, int tolStep, int32_t shortLimit, int polarity) {
    StartSweep(sweepMode, tolStep, polarity);
    const int32_t doubleLimit = Wrap32(2 * static_cast<int64_t>(shortLimit));
    const SegBufView list(SegBuf, SegCount);
    for (int32_t i = 0; i < SegCount; ++i) {
        const Segment& seg = SegBuf[i];
        if (polarity == 0 && seg.Direction == 1) continue;
        if (polarity == 1 && seg.Direction == -1) continue;
        const bool isShort =
            (sweepMode == 0 && seg.Len < shortLimit) ||
            (sweepMode == 1 && i >= 1 &&
             Wrap32(static_cast<int64_t>(seg.Len) + SegBuf[i - 1].Len) < doubleLimit);
        Interval(list, i, isShort, tolStep);
    }
    FinishSweep();
}

}  // namespace zantor
