// zantor_bench_convert: one conversion, as zantor-convert runs it, with the time of each
// stage taken from the status reports.
//
//   zantor_bench_convert [--strict] [--timeline] FILE.wav
//
// Prints "name seconds" lines: load, segmentation, cleanup, detection, noise_tolerant,
// finish (after "Kész!": freeing and closing the log), total (the conversion without the
// load). A stage whose status never came is printed as "-".

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/sample_buffer.h"
#include "core/settings.h"
#include "input/sound_input.h"
#include "job/convert_job.h"

namespace {

using Clock = std::chrono::steady_clock;

// The time and text of one status report. main also makes two marks of its own with empty text, so
// the start and end of the run can be measured by the same code as a reported stage.
struct Mark {
    Clock::time_point at;
    std::string text;
};

// Keeps the reports in the order they come. Nothing is printed while the conversion runs, so
// console output does not add to the measured times.
class TimingStatus : public zantor::StatusSink {
  public:
    // The clock is read before the text is copied, since braced initializers are evaluated left to
    // right.
    void ReportStatus(const std::string& text) override { marks.push_back({Clock::now(), text}); }
    void PumpMessages() override {}
    std::vector<Mark> marks;
};

// Messages go to stderr, which leaves stdout with the result lines alone.
class StderrMessages : public zantor::MessageSink {
  public:
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "zantor_bench_convert: %s\n", text.c_str());
    }
};

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// First mark whose text starts with prefix, or nullptr.
const Mark* Find(const std::vector<Mark>& marks, std::string_view prefix) {
    // Marks are in time order, so a status reported several times counts from its first report.
    for (const Mark& m : marks) {
        // substr stops at the end of a short text, so a text shorter than the prefix compares
        // unequal and is not read past its end.
        if (std::string_view(m.text).substr(0, prefix.size()) == prefix) return &m;
    }
    return nullptr;
}

// A stage has no end report of its own: it lasts from its status to the one that opens the next
// stage. If either mark is null the line is still printed, so the set of lines stays the same.
void PrintStage(const char* name, const Mark* from, const Mark* to) {
    if (from && to) {
        std::printf("%s %.6f\n", name, Seconds(from->at, to->at));
    } else {
        std::printf("%s -\n", name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    zantor::ConversionOptions options;
    bool timeline = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--strict") {
            options.NoiseTolerant = false;
        } else if (arg == "--timeline") {
            timeline = true;
        } else if (file.empty() && !arg.starts_with("-")) {
            // Only one file is taken. A second name, or an unknown argument starting with a dash,
            // falls through to the usage text and exit code 2.
            file = arg;
        } else {
            std::fputs("usage: zantor_bench_convert [--strict] [--timeline] FILE.wav\n", stderr);
            return 2;
        }
    }
    if (file.empty()) {
        std::fputs("usage: zantor_bench_convert [--strict] [--timeline] FILE.wav\n", stderr);
        return 2;
    }

    zantor::SampleBuffer samples;
    StderrMessages messages;
    const auto loadStart = Clock::now();
    zantor::SoundInputOptions input;
    // The loader and the conversion must run under the same rules, so both follow the one --strict
    // flag.
    input.strict = !options.NoiseTolerant;
    input.access = zantor::SampleAccess::Map;
    if (!zantor::LoadSound(file, samples, messages, input)) {
        std::fprintf(stderr, "zantor_bench_convert: %s was not loaded\n", file.c_str());
        return 1;
    }
    const auto loadEnd = Clock::now();

    TimingStatus status;
    // Taken after the load, so neither loading nor setting up the status sink counts in the total.
    const Mark start{Clock::now(), ""};
    try {
        zantor::RunConversionJob(
            samples, file, [] { return zantor::RecognitionSettings{}; }, options, status);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zantor_bench_convert: %s\n", e.what());
        return 1;
    }
    const Mark end{Clock::now(), ""};

    const auto& m = status.marks;
    // The prefixes must match the reported texts byte for byte, accents included. A changed text
    // gives no error, just a null mark and "-" in the output. The pointers found here stay valid
    // because no mark is added after this point.
    const Mark* segmentation = Find(m, "Szakaszok detektálása");
    const Mark* cleanup = Find(m, "Monoton növekvő szakaszok egyesítése");
    const Mark* detection = Find(m, "Programok kivonatolása");
    const Mark* noiseTolerant = Find(m, "Zajtűrő dekódolás");
    const Mark* done = Find(m, "Kész!");

    std::printf("samples %u\n", samples.SampleCount);
    std::printf("load %.6f\n", Seconds(loadStart, loadEnd));
    PrintStage("segmentation", segmentation, cleanup);
    PrintStage("cleanup", cleanup, detection);
    // Without a noise-tolerant pass, detection runs up to the final status; with one, it ends
    // where that pass begins.
    PrintStage("detection", detection, noiseTolerant ? noiseTolerant : done);
    PrintStage("noise_tolerant", noiseTolerant, done);
    PrintStage("finish", done, &end);
    PrintStage("total", &start, &end);
    if (timeline) {
        // Offsets count from the start of the conversion, not from the start of the load.
        for (const Mark& k : m)
            std::printf("# %10.6f %s\n", Seconds(start.at, k.at), k.text.c_str());
    }
    return 0;
}
