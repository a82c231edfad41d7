// zantor-convert: the window's conversion, headless, for batches and scripts.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/sample_buffer.h"
#include "decoder/settings.h"
#include "files/conversion_log.h"
#include "files/sound_input.h"
#include "files/wav_reader.h"
#include "job/convert_job.h"
#include "job/merge_takes.h"
#include "report/json_report.h"
#include "report/labels.h"
#include "report/report_files.h"
#include "report/summary.h"

namespace {

using zantor::RecognitionSettings;

const char kUsage[] =
    "Usage: zantor-convert [OPTIONS] FILE...\n"
    "Converts Homelab cassette recordings into .Htp tape images beside each recording,\n"
    "with a log named like the recording without its extension plus \"log\" (side1.wav\n"
    "gives side1log). An 8-bit mono 44100 Hz PCM WAV is read as it is; any other WAV\n"
    "(8-32 bit integer or float, extensible), W64, RF64, AIFF, FLAC or Ogg file of any\n"
    "rate and channel count is converted on loading to 8-bit mono 44100 Hz. A WAV whose\n"
    "data chunk is cut short is read as far as it goes, with a warning.\n"
    "An existing .Htp file is never replaced: the same content is left as it is, other\n"
    "content makes the new file take a numbered name (..._2.Htp); the log replaces an\n"
    "older log of the same name.\n"
    "\n"
    "Recognition settings (32-bit integers: decimal, or hex after $, x or 0x):\n"
    "%s"
    "Other options:\n"
    "  --output-dir DIR  write the .Htp files and the log into DIR (an existing folder)\n"
    "                    instead of beside each recording\n"
    "  --channel auto|left|right|mix\n"
    "               channel of a stereo recording: auto takes the one with the better\n"
    "               signal-to-noise ratio (and reads the other too for the blocks that\n"
    "               failed), mix the mean of all (auto)\n"
    "  --merge      the files are takes of one tape: each is converted (with its own\n"
    "               log) but saves nothing by itself; then the same block is matched\n"
    "               across takes by its name, start address and length, and each\n"
    "               program is saved once, beside the first take (or in --output-dir):\n"
    "               from a take that read it whole, else voted byte by byte from the\n"
    "               reads of all takes (file name ends _javitott). The summary says\n"
    "               which take each program came from.\n"
    "  --strict     only the classic slope decoder, without the noise-tolerant pass, and\n"
    "               only 8-bit mono 44100 Hz PCM WAV input, whole\n"
    "  --report     also write a JSON report beside each recording (side1.json)\n"
    "  --labels     also write an Audacity label track beside each recording\n"
    "               (side1.labels.txt; File > Import > Labels)\n"
    "  --quiet      print neither progress nor the summary; errors are still printed\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "After each recording a summary goes to stdout (UTF-8): every block whose name was\n"
    "read, with its tape time, start address, length, outcome and file, then a count.\n"
    "\n"
    "Exit status: 0 every file converted and each gave a program; 3 every file\n"
    "converted but at least one gave no program; 1 a file was refused or failed\n"
    "(1 wins over 3); 2 usage error.\n";

class StderrStatus : public zantor::StatusSink {
  public:
    StderrStatus(bool quiet, std::string prefix)
        : quiet_(quiet), tty_(isatty(STDERR_FILENO) == 1), prefix_(std::move(prefix)) {}
    ~StderrStatus() override { Finish(); }
    void ReportStatus(const std::string& text) override {
        if (quiet_) return;
        if (tty_) {
            std::fprintf(stderr, "\r\033[K%s%s", prefix_.c_str(), text.c_str());
            open_line_ = true;
        } else {
            std::fprintf(stderr, "%s%s\n", prefix_.c_str(), text.c_str());
        }
        std::fflush(stderr);
    }
    void PumpMessages() override {}
    // Ends the line a terminal was updating in place.
    void Finish() {
        if (open_line_) std::fputc('\n', stderr);
        open_line_ = false;
    }

  private:
    bool quiet_;
    bool tty_;
    bool open_line_ = false;
    std::string prefix_;
};

class StderrMessages : public zantor::MessageSink {
  public:
    explicit StderrMessages(std::string file) : file_(std::move(file)) {}
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", file_.c_str(), text.c_str());
        shown = true;
    }
    bool shown = false;

  private:
    std::string file_;
};

// What a recording's run leaves besides the log and the HTP files. Throws IoError.
void ShowResult(const zantor::ConversionResult& result, const std::string& file, bool quiet,
                bool report, bool labels, const std::string& outputDir) {
    if (!quiet) {
        std::fputs(zantor::SummaryText(result).c_str(), stdout);
        std::fflush(stdout);
    }
    if (report) {
        zantor::WriteOutputFile(zantor::JsonReportPath(file, outputDir),
                                zantor::JsonReportText(result), file);
    }
    if (labels) {
        zantor::WriteOutputFile(zantor::LabelsPath(file, outputDir), zantor::LabelsText(result),
                                file);
    }
}

// The merge's own notes (a fallback or numbered file name) have no log of their own.
class StderrLog : public zantor::LogSink {
  public:
    void LogLine(const std::string& text) override {
        if (!text.empty()) std::fprintf(stderr, "zantor-convert: merge: %s\n", text.c_str());
    }
};

struct SettingOption {
    const char* name;
    int32_t RecognitionSettings::*field;
    const char* help;
};
const SettingOption kSettingOptions[] = {
    {"--most-possible-lo-hi-len", &RecognitionSettings::MostPossibleLoHiLen,
     "most probable slope length, samples"},
    {"--noise-max-len", &RecognitionSettings::NoiseMaxLen, "noise spike length limit, samples"},
    {"--noise-max-diff", &RecognitionSettings::NoiseMaxDiff, "noise spike level limit"},
    {"--min-lo-hi", &RecognitionSettings::MinLoHi, "shortest valid slope, samples"},
    {"--max-lo-hi", &RecognitionSettings::MaxLoHi, "slope length counted as too long, samples"},
    {"--max-prg-size", &RecognitionSettings::MaxPrgSize, "program length limit, bytes"},
};

// The usage text with each setting's default, as RecognitionSettings has it.
void PrintUsage() {
    std::string settings;
    for (const SettingOption& o : kSettingOptions) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-28s  %s (%d)\n", (std::string(o.name) + " N").c_str(),
                      o.help, RecognitionSettings{}.*(o.field));
        settings += line;
    }
    std::printf(kUsage, settings.c_str());
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "zantor-convert: %s\nTry 'zantor-convert --help'.\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    RecognitionSettings settings;
    zantor::ConversionOptions options;
    zantor::SoundInputOptions input;
    input.access = zantor::SampleAccess::Map;
    bool quiet = false;
    std::string outputDir;
    bool report = false;
    bool labels = false;
    bool merge = false;
    std::vector<std::string> files;

    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage();
            return 0;
        } else if (arg == "--version") {
            std::printf("zantor-convert %s\n", ZANTOR_VERSION);
            return 0;
        } else if (arg == "--quiet" || arg == "-q") {
            quiet = true;
        } else if (arg == "--strict") {
            options.NoiseTolerant = false;
            input.strict = true;
        } else if (arg == "--channel" || arg.starts_with("--channel=")) {
            std::string_view value;
            if (arg == "--channel") {
                if (i + 1 >= argc) return UsageError("--channel needs a value");
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--channel="));
            }
            const auto channel = zantor::ParseChannelChoice(value);
            if (!channel) {
                return UsageError("'" + std::string(value) +
                                  "' is not a channel for --channel (auto, left, right, mix)");
            }
            input.channel = *channel;
        } else if (arg == "--merge") {
            merge = true;
        } else if (arg == "--report") {
            report = true;
        } else if (arg == "--labels") {
            labels = true;
        } else {
            std::string_view name = arg;
            std::optional<std::string_view> value;
            if (auto eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
            if (name == "--output-dir") {
                if (!value) {
                    if (i + 1 >= argc) return UsageError("--output-dir needs a folder");
                    value = argv[++i];
                }
                outputDir = *value;
                std::error_code ec;
                if (outputDir.empty() || !std::filesystem::is_directory(outputDir, ec)) {
                    return UsageError("--output-dir '" + outputDir +
                                      "': " + std::strerror(ec ? ec.value() : ENOTDIR));
                }
                continue;
            }
            const SettingOption* option = nullptr;
            for (const auto& o : kSettingOptions) {
                if (name == o.name) option = &o;
            }
            if (!option) return UsageError("unknown option '" + std::string(arg) + "'");
            if (!value) {
                if (i + 1 >= argc) return UsageError(std::string(name) + " needs a value");
                value = argv[++i];
            }
            std::optional<int32_t> number = zantor::ReadSettingInt(*value);
            if (!number) {
                return UsageError("'" + std::string(*value) + "' is not a 32-bit integer for " +
                                  std::string(name));
            }
            settings.*(option->field) = *number;
        }
    }
    if (files.empty()) return UsageError("no WAV file given");
    if (merge && files.size() < 2) return UsageError("--merge needs two or more takes");
    // A log replaces the log of its name: two recordings must not share one.
    std::map<std::string, std::string> logs;
    for (const std::string& file : files) {
        std::string log = zantor::ConversionLog::LogFileName(file);
        if (!outputDir.empty()) {
            log =
                (std::filesystem::path(outputDir) / std::filesystem::path(log).filename()).string();
        }
        const auto [at, added] = logs.emplace(log, file);
        if (!added && at->second != file) {
            return UsageError("'" + at->second + "' and '" + file + "' would both write the log '" +
                              log + "'");
        }
    }

    int status = 0;
    bool someGaveNothing = false;
    zantor::SampleBuffer samples;
    // Merged takes: the results wait for the merge, which alone writes HTP files.
    std::vector<zantor::ConversionResult> takes;
    for (const std::string& file : files) {
        StderrMessages messages(file);
        zantor::ExitOnMappedReadFault(
            file +
            ": the recording shrank or could not be read during the conversion; its log "
            "is incomplete");
        zantor::SoundInputInfo loaded;
        if (!zantor::LoadSound(file, samples, messages, input, &loaded)) {
            // The classic reader is silent for a data chunk cut short or too large.
            if (!messages.shown) {
                std::fprintf(stderr, "%s: not loaded: %s\n", file.c_str(),
                             loaded.silentFailure.c_str());
            }
            status = 1;
            continue;
        }
        if (!loaded.warning.empty()) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), loaded.warning.c_str());
        }
        StderrStatus progress(quiet, files.size() > 1 ? file + ": " : std::string());
        try {
            zantor::ConversionResult result = zantor::RunConversionJob(
                samples, file, [&] { return settings; }, options, progress, outputDir, !merge);
            progress.Finish();
            if (merge) {
                ShowResult(result, file, true, report, labels, outputDir);
                takes.push_back(std::move(result));
                continue;
            }
            if (result.ProgramsSaved() == 0) someGaveNothing = true;
            ShowResult(result, file, quiet, report, labels, outputDir);
        } catch (const std::exception& e) {
            progress.Finish();
            std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
            status = 1;
        }
    }
    if (merge && !takes.empty()) {
        std::vector<const zantor::ConversionResult*> results;
        for (const auto& t : takes) results.push_back(&t);
        try {
            StderrLog log;
            const zantor::MergeResult merged =
                zantor::MergeAndSave(results, zantor::MergeFolder(files.front(), outputDir), log);
            if (!quiet) std::fputs(zantor::MergeSummaryText(merged, results).c_str(), stdout);
            if (merged.programs.empty()) someGaveNothing = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zantor-convert: merge: %s\n", e.what());
            status = 1;
        }
    }
    // A failure says more than an empty tape: scripts see the 1 first.
    if (status == 0 && someGaveNothing) status = 3;
    return status;
}
