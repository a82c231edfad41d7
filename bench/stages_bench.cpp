// Micro benchmarks of the conversion's stages on one minute of realistic tape (bench/run's
// realistic-1 recording, made in memory). Counters, against wall time: samples per second,
// and tape_x, how many seconds of tape one second of work gets through.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/recording.h"
#include "decoder/conversion.h"
#include "job/convert_job.h"
#include "support/wav_builder.h"

namespace {

using zantor::Conversion;

struct NullLog : zantor::LogSink {
    void LogLine(const std::string&) override {}
};
struct NullStatus : zantor::StatusSink {
    void ReportStatus(const std::string&) override {}
    void PumpMessages() override {}
};

std::filesystem::path HtpFolder() {
    return std::filesystem::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "htp";
}

const zantor::SampleBuffer& Tape() {
    static const zantor::SampleBuffer tape = [] {
        zantor::bench::RealisticOptions o;
        o.sampleCount = 60 * zantor::bench::kSampleRate;
        std::vector<uint8_t> samples;
        zantor::bench::GenerateRealistic(
            zantor::bench::LoadPrograms(HtpFolder()), o,
            [&](const uint8_t* s, std::size_t n) { samples.insert(samples.end(), s, s + n); });
        zantor::SampleBuffer b;
        b.SampleCount = static_cast<uint32_t>(samples.size());
        b.SampleRate = zantor::bench::kSampleRate;
        b.Samples = std::make_unique<uint8_t[]>(samples.size());
        std::copy(samples.begin(), samples.end(), b.Samples.get());
        return b;
    }();
    return tape;
}

// One conversion over the tape with the writers a run has; HTP files go into a folder of
// their own.
struct Run {
    NullLog log;
    NullStatus status;
    zantor::test::TempDir out;
    zantor::RunWriters writers{
        log, status, out.path(), zantor::bench::kSampleRate, ":", zantor::ConversionOptions{}};
    Conversion c{Tape(), zantor::RecognitionSettings{}, writers};
};

void SetCounters(benchmark::State& state) {
    const double samples = Tape().SampleCount;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples));
    state.counters["tape_x"] = benchmark::Counter(samples / zantor::bench::kSampleRate,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// The clean-up stages in the order ProcessTape runs them; the last one is the spike
// removal repeated as ProcessTape repeats it.
constexpr int kCleanupStages = 6;
const char* const kCleanupNames[kCleanupStages] = {
    "MergeMonotoneRuns",  "SpreadFlatSegments", "DropFlatSegments",
    "MergeSameDirection", "MeasureSegments",    "RemoveNoiseSpikes x passes"};

void RunCleanupStage(Conversion& c, int stage) {
    switch (stage) {
        case 0:
            c.MergeMonotoneRuns();
            break;
        case 1:
            c.SpreadFlatSegments();
            break;
        case 2:
            c.DropFlatSegments();
            break;
        case 3:
            c.MergeSameDirection();
            break;
        case 4:
            c.MeasureSegments();
            break;
        default:
            for (int pass = 1; pass <= 5; ++pass) {
                if (c.RemoveNoiseSpikes() == 0) break;
            }
    }
}

void SegmentTape(Run& r) {
    r.c.BuildSegments(true);
    r.c.AllocateSegments();
    r.c.BuildSegments(false);
}

void BM_BuildSegmentsCount(benchmark::State& state) {
    Run r;
    for (auto _ : state) {
        r.c.BuildSegments(true);
        benchmark::DoNotOptimize(r.c.SegCount);
    }
    SetCounters(state);
}
BENCHMARK(BM_BuildSegmentsCount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildSegmentsFill(benchmark::State& state) {
    Run r;
    r.c.BuildSegments(true);
    r.c.AllocateSegments();
    for (auto _ : state) {
        r.c.BuildSegments(false);
        benchmark::DoNotOptimize(r.c.SegBuf.data());
    }
    SetCounters(state);
    state.counters["segments_per_sample"] =
        static_cast<double>(r.c.SegCount) / static_cast<double>(Tape().SampleCount);
}
BENCHMARK(BM_BuildSegmentsFill)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each clean-up stage alone, on the list the stages before it leave.
void BM_Cleanup(benchmark::State& state) {
    const int stage = static_cast<int>(state.range(0));
    state.SetLabel(kCleanupNames[stage]);
    Run r;
    SegmentTape(r);
    const std::vector<zantor::Segment> segmented = r.c.SegBuf;
    const int32_t segCount = r.c.SegCount;
    for (auto _ : state) {
        state.PauseTiming();
        r.c.SegBuf = segmented;
        r.c.SegCount = segCount;
        for (int k = 0; k < stage; ++k) RunCleanupStage(r.c, k);
        state.ResumeTiming();
        RunCleanupStage(r.c, stage);
        benchmark::DoNotOptimize(r.c.SegCount);
    }
    SetCounters(state);
}
BENCHMARK(BM_Cleanup)
    ->DenseRange(0, kCleanupStages - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 66 sweeps (and, with range 1, the noise-tolerant pass) over the cleaned list.
void BM_DetectPrograms(benchmark::State& state) {
    Run r;
    r.c.Options.NoiseTolerant = state.range(0) != 0;
    state.SetLabel(r.c.Options.NoiseTolerant ? "sweeps + noise-tolerant pass" : "sweeps");
    SegmentTape(r);
    for (int k = 0; k < kCleanupStages; ++k) RunCleanupStage(r.c, k);
    for (auto _ : state) {
        r.c.DetectPrograms();
        benchmark::DoNotOptimize(r.c.FoundPrgs.size());
    }
    SetCounters(state);
    state.counters["programs"] = static_cast<double>(r.c.FoundPrgs.size());
}
BENCHMARK(BM_DetectPrograms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole run as zantor-convert makes it, without the WAV load and the log file.
void BM_ProcessTape(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto r = std::make_unique<Run>();
        state.ResumeTiming();
        r->c.ProcessTape();
        benchmark::DoNotOptimize(r->c.FoundPrgs.size());
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    SetCounters(state);
}
BENCHMARK(BM_ProcessTape)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
