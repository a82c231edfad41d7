#include "cli/convert_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace zantor {
namespace {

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
    "  --keep-damaged  also write each block that could not be read whole, as far as\n"
    "               it was read, as TIME_NAME_serult.Htp, with TIME_NAME_serult.mask\n"
    "               beside it listing the unsure byte offsets (never counted as saved)\n"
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

// The usage text with each setting's option, help and default from the settings table.
void PrintUsage() {
    std::string settings;
    for (const SettingInfo& info : kSettings) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-28s  %.*s (%d)\n",
                      (std::string(info.option) + " N").c_str(), static_cast<int>(info.help.size()),
                      info.help.data(), info.Default());
        settings += line;
    }
    std::printf(kUsage, settings.c_str());
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "zantor-convert: %s\nTry 'zantor-convert --help'.\n", message.c_str());
    return 2;
}

// An option's value: after '=' in the same argument, else the next argument.
class Values {
  public:
    Values(int argc, char** argv) : argc_(argc), argv_(argv) {}
    std::optional<std::string_view> Next(int& i, std::optional<std::string_view> inline_) const {
        if (inline_) return inline_;
        if (i + 1 >= argc_) return std::nullopt;
        return std::string_view(argv_[++i]);
    }

  private:
    int argc_;
    char** argv_;
};

// One option with a value; nullopt when it was taken, else the exit status of its error.
std::optional<int> ValueOption(std::string_view name, std::string_view value,
                               ConvertCommand& command) {
    BatchOptions& batch = command.batch;
    if (name == "--channel") {
        const auto channel = ParseChannelChoice(value);
        if (!channel) {
            return UsageError("'" + std::string(value) +
                              "' is not a channel for --channel (auto, left, right, mix)");
        }
        batch.input.channel = *channel;
        return std::nullopt;
    }
    if (name == "--output-dir") {
        std::error_code ec;
        if (value.empty() || !std::filesystem::is_directory(value, ec)) {
            return UsageError("--output-dir '" + std::string(value) +
                              "': " + std::strerror(ec ? ec.value() : ENOTDIR));
        }
        batch.outputDir = std::string(value);
        return std::nullopt;
    }
    for (const SettingInfo& info : kSettings) {
        if (name != info.option) continue;
        const std::optional<int32_t> number = ReadSettingInt(value);
        if (!number) {
            return UsageError("'" + std::string(value) + "' is not a 32-bit integer for " +
                              std::string(name));
        }
        batch.settings.*info.field = *number;
        return std::nullopt;
    }
    return UsageError("unknown option '" + std::string(name) + "'");
}

bool TakesValue(std::string_view name) {
    if (name == "--channel" || name == "--output-dir") return true;
    for (const SettingInfo& info : kSettings) {
        if (name == info.option) return true;
    }
    return false;
}

// One option without a value; false when name is not one.
bool FlagOption(std::string_view name, ConvertCommand& command) {
    BatchOptions& batch = command.batch;
    if (name == "--quiet" || name == "-q") {
        command.quiet = true;
    } else if (name == "--strict") {
        batch.conversion.NoiseTolerant = false;
        batch.input.strict = true;
    } else if (name == "--merge") {
        batch.merge = true;
    } else if (name == "--report") {
        batch.report = true;
    } else if (name == "--labels") {
        batch.labels = true;
    } else if (name == "--keep-damaged") {
        batch.conversion.KeepDamaged = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::optional<int> ParseConvertCommand(int argc, char** argv, ConvertCommand& command) {
    BatchOptions& batch = command.batch;
    batch.input.access = SampleAccess::Map;
    const Values values(argc, argv);
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            batch.files.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage();
            return 0;
        } else if (arg == "--version") {
            std::printf("zantor-convert %s\n", ZANTOR_VERSION);
            return 0;
        } else if (!FlagOption(arg, command)) {
            std::string_view name = arg;
            std::optional<std::string_view> inlineValue;
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
            if (!TakesValue(name)) return UsageError("unknown option '" + std::string(arg) + "'");
            const std::optional<std::string_view> value = values.Next(i, inlineValue);
            if (!value) {
                return UsageError(name == "--output-dir"
                                      ? std::string("--output-dir needs a folder")
                                      : std::string(name) + " needs a value");
            }
            if (auto error = ValueOption(name, *value, command)) return error;
        }
    }
    if (batch.files.empty()) return UsageError("no WAV file given");
    if (batch.merge && batch.files.size() < 2) {
        return UsageError("--merge needs two or more takes");
    }
    return std::nullopt;
}

}  // namespace zantor
