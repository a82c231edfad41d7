// Micro benchmarks of the conversion's stages on one minute of realistic tape (bench/run's
// realistic-1 recording, made in memory), the cleaned slope list also on a minute of white
// noise. Counters, against wall time: samples per second, and tape_x, how many seconds of
// tape one second of work gets through.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/recording.h"
#include "decoder/clean_list.h"
#include "decoder/conversion.h"
#include "decoder/stepwise_run.h"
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

zantor::SampleBuffer InMemory(const std::vector<uint8_t>& samples) {
    zantor::SampleBuffer b;
    b.SampleCount = static_cast<uint32_t>(samples.size());
    b.SampleRate = zantor::bench::kSampleRate;
    b.Samples = std::make_unique<uint8_t[]>(samples.size());
    std::copy(samples.begin(), samples.end(), b.Samples.get());
    return b;
}

const zantor::SampleBuffer& Tape() {
    static const zantor::SampleBuffer tape = [] {
        zantor::bench::RealisticOptions o;
        o.sampleCount = 60 * zantor::bench::kSampleRate;
        std::vector<uint8_t> samples;
        zantor::bench::GenerateRealistic(
            zantor::bench::LoadPrograms(HtpFolder()), o,
            [&](const uint8_t* s, std::size_t n) { samples.insert(samples.end(), s, s + n); });
        return InMemory(samples);
    }();
    return tape;
}

// A minute of white noise: nearly every sample or two starts a run.
const zantor::SampleBuffer& Noise() {
    static const zantor::SampleBuffer noise = [] {
        std::vector<uint8_t> samples;
        zantor::bench::GenerateWhiteNoise(
            60 * zantor::bench::kSampleRate, 1,
            [&](const uint8_t* s, std::size_t n) { samples.insert(samples.end(), s, s + n); });
        return InMemory(samples);
    }();
    return noise;
}

// The outputs a run has; HTP files go into a folder of their own.
struct Outputs {
    NullLog log;
    NullStatus status;
    zantor::test::TempDir out;
    zantor::RunOutputs outputs{
        log, status, out.path(), zantor::bench::kSampleRate, ":", zantor::ConversionOptions{}};
};

// The stepwise run's arrays.
struct Arrays {
    std::vector<zantor::Segment> SegBuf;
    std::vector<zantor::Segment> SegTmp;
    int32_t SegCount = 0;
};

void SetCounters(benchmark::State& state, const zantor::SampleBuffer& recording = Tape()) {
    const double samples = recording.SampleCount;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples));
    state.counters["tape_x"] = benchmark::Counter(samples / zantor::bench::kSampleRate,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// The clean-up stages in the order the stepwise run takes them; the last one is the spike
// removal repeated as the run repeats it.
constexpr int kCleanupStages = 6;
const char* const kCleanupNames[kCleanupStages] = {
    "MergeMonotoneRuns",  "SpreadFlatSegments", "DropFlatSegments",
    "MergeSameDirection", "MeasureSegments",    "RemoveNoiseSpikes x passes"};

void RunCleanupStage(Arrays& a, int stage) {
    switch (stage) {
        case 0:
            a.SegCount = zantor::MergeMonotoneRuns(a.SegBuf.data(), a.SegCount, a.SegTmp.data());
            break;
        case 1:
            zantor::SpreadFlatSegments(a.SegTmp.data(), a.SegCount);
            break;
        case 2:
            a.SegCount = zantor::DropFlatSegments(a.SegTmp.data(), a.SegCount, a.SegBuf.data());
            break;
        case 3:
            a.SegCount = zantor::MergeSameDirection(a.SegBuf.data(), a.SegCount);
            break;
        case 4:
            zantor::MeasureSegments(a.SegBuf.data(), a.SegCount);
            break;
        default:
            for (int pass = 1; pass <= 5; ++pass) {
                if (zantor::RemoveNoiseSpikes(a.SegBuf.data(), a.SegCount, a.SegTmp.data(),
                                              zantor::RecognitionSettings{}) == 0) {
                    break;
                }
            }
    }
}

void SegmentTape(Arrays& a) {
    a.SegCount = zantor::BuildSegments(Tape(), nullptr);
    a.SegBuf.assign(static_cast<size_t>(a.SegCount), zantor::Segment{});
    a.SegTmp.assign(static_cast<size_t>(a.SegCount), zantor::Segment{});
    a.SegCount = zantor::BuildSegments(Tape(), a.SegBuf.data());
}

void BM_BuildSegmentsCount(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zantor::BuildSegments(Tape(), nullptr));
    }
    SetCounters(state);
}
BENCHMARK(BM_BuildSegmentsCount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildSegmentsFill(benchmark::State& state) {
    Arrays a;
    SegmentTape(a);
    for (auto _ : state) {
        a.SegCount = zantor::BuildSegments(Tape(), a.SegBuf.data());
        benchmark::DoNotOptimize(a.SegBuf.data());
    }
    SetCounters(state);
    state.counters["segments_per_sample"] =
        static_cast<double>(a.SegCount) / static_cast<double>(Tape().SampleCount);
}
BENCHMARK(BM_BuildSegmentsFill)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each clean-up stage alone, on the list the stages before it leave.
void BM_Cleanup(benchmark::State& state) {
    const int stage = static_cast<int>(state.range(0));
    state.SetLabel(kCleanupNames[stage]);
    Arrays a;
    SegmentTape(a);
    const std::vector<zantor::Segment> segmented = a.SegBuf;
    const int32_t segCount = a.SegCount;
    for (auto _ : state) {
        state.PauseTiming();
        a.SegBuf = segmented;
        a.SegCount = segCount;
        for (int k = 0; k < stage; ++k) RunCleanupStage(a, k);
        state.ResumeTiming();
        RunCleanupStage(a, stage);
        benchmark::DoNotOptimize(a.SegCount);
    }
    SetCounters(state);
}
BENCHMARK(BM_Cleanup)
    ->DenseRange(0, kCleanupStages - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The fused clean-up (segmentation to the second noise pass, the list kept compact) on the
// realistic minute and on a minute of white noise, in one piece and in the two pieces a run
// builds it in on two threads.
void BM_BuildCleanList(benchmark::State& state) {
    const bool noise = state.range(0) != 0, pieces = state.range(1) != 0;
    const zantor::SampleBuffer& recording = noise ? Noise() : Tape();
    state.SetLabel(std::string(noise ? "white noise" : "realistic") +
                   (pieces ? ", two pieces" : ", one piece"));
    const zantor::CleanSeam seam =
        pieces ? zantor::DefaultSeam(recording.SampleCount) : zantor::CleanSeam{};
    zantor::CleanCounts counts;
    int32_t records = 0;
    for (auto _ : state) {
        const zantor::CleanList list =
            zantor::BuildCleanList(recording, zantor::RecognitionSettings{}, counts, nullptr, seam);
        records = list.Records;
        benchmark::DoNotOptimize(records);
    }
    SetCounters(state, recording);
    state.counters["segments_per_sample"] =
        static_cast<double>(counts.segmented) / static_cast<double>(recording.SampleCount);
    state.counters["records"] = records;
}
BENCHMARK(BM_BuildCleanList)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 66 sweeps record by record (and, with range 1, the noise-tolerant pass) over the
// cleaned list.
void BM_DetectPrograms(benchmark::State& state) {
    Outputs o;
    zantor::ConversionOptions options;
    options.NoiseTolerant = state.range(0) != 0;
    state.SetLabel(options.NoiseTolerant ? "sweeps + noise-tolerant pass" : "sweeps");
    const std::vector<zantor::Segment> cleaned =
        zantor::StepwiseCleanList(Tape(), zantor::RecognitionSettings{});
    zantor::StepwiseConversion c{Tape(), zantor::RecognitionSettings{}, o.outputs, options};
    for (auto _ : state) {
        c.DetectPrograms(cleaned);
        benchmark::DoNotOptimize(c.Found().size());
    }
    SetCounters(state);
    state.counters["programs"] = static_cast<double>(c.Found().size());
}
BENCHMARK(BM_DetectPrograms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole run as zantor-convert makes it, without the WAV load and the log file.
void BM_ProcessTape(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto o = std::make_unique<Outputs>();
        auto c = std::make_unique<Conversion>(Tape(), zantor::RecognitionSettings{}, o->outputs);
        state.ResumeTiming();
        c->ProcessTape();
        benchmark::DoNotOptimize(c->Found().size());
        state.PauseTiming();
        c.reset();
        o.reset();
        state.ResumeTiming();
    }
    SetCounters(state);
}
BENCHMARK(BM_ProcessTape)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
