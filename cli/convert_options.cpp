/*
 * Turns argv into a ConvertCommand, or into an exit status when there is nothing left to run. The
 * language is settled in a pass of its own, then one loop from left to right sorts the arguments
 * into recordings, flags and options with a value, and the checks that need the whole command line
 * wait until the loop has ended. At each level nullopt means go on and a number means stop with
 * that status. The kSettings table drives the help lines, the test for a value and the assignment
 * alike, so a setting added there reaches all three.
 */
#include "cli/convert_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace zantor {
namespace {

// Doubles as the printf format of PrintUsage, which passes one argument for the single %s. A
// literal percent sign added to this text has to be written %%.
const char kUsage[] =
    "Usage: zantor-convert [OPTIONS] FILE...\n"
    "Converts Homelab cassette recordings into .Htp tape images beside each recording,\n"
    "with a log named like the recording without its extension plus \"log\" (side1.wav\n"
    "gives side1log). An 8-bit mono 44100 Hz PCM WAV is read as it is; any other WAV\n"
    "(8-32 bit integer or float, extensible), W64, RF64, AIFF, FLAC, Ogg or MP3 file of\n"
    "any rate and channel count is converted on loading to 8-bit mono 44100 Hz. A WAV\n"
    "whose data chunk is cut short is read as far as it goes, with a warning. A FILE of\n"
    "- reads the recording from standard input (named stdin; with other files, -o too).\n"
    "An existing .Htp file is never replaced: the same content is left as it is, other\n"
    "content makes the new file take a numbered name (..._2.Htp); the log replaces an\n"
    "older log of the same name.\n"
    "\n"
    "Recognition settings (32-bit integers: decimal, or hex after $, x or 0x):\n"
    "%s"
    "Other options:\n"
    "  -o, --output-dir DIR\n"
    "               write the .Htp files and the log into DIR (an existing folder)\n"
    "               instead of beside each recording\n"
    "  --channel auto|left|right|mix\n"
    "               channel of a stereo recording: auto takes the one with the better\n"
    "               signal-to-noise ratio (and reads the other too for the blocks that\n"
    "               failed), mix the mean of all (auto); left or right on a mono\n"
    "               recording gives a warning\n"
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
    "  --log-utf8   also write the log as side1log.txt: UTF-8, LF line ends, no\n"
    "               control characters (the classic log is written as always)\n"
    "  --all-headers\n"
    "               list also the headers that are no blocks of the tape (read inside\n"
    "               a block's data, or with nothing to show they are blocks); they are\n"
    "               never counted\n"
    "  --lang hu|en the language of the summary, progress, messages (the system's:\n"
    "               Hungarian unless it names another); the log stays Hungarian\n"
    "  --keep-damaged\n"
    "               also write each block that could not be read whole, as far as it\n"
    "               was read, as TIME_NAME_serult.Htp, with TIME_NAME_serult.mask beside\n"
    "               it listing the unsure byte offsets (never counted as saved)\n"
    "  --progress   progress lines on stderr even when it is no terminal (otherwise\n"
    "               one line per recording)\n"
    "  -q, --quiet  print neither progress nor the summary; errors are still printed\n"
    "  -h, --help   show this text\n"
    "  -V, --version\n"
    "               show the version\n"
    "\n"
    "After each recording a summary goes to stdout (UTF-8): every block of the tape\n"
    "whose name was read, with its tape time, start address, length, outcome and file,\n"
    "then a count.\n"
    "\n"
    "Exit status:\n"
    "  0  every recording converted, each gave programs, no block failed\n"
    "  4  every recording gave programs, but a block of the tape failed\n"
    "  3  a recording gave no program\n"
    "  1  a recording was refused or its conversion failed\n"
    "  2  usage error\n"
    "  128 + the signal when stopped by one (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP)\n"
    "Where several apply, 1 wins over 3, and 3 over 4.\n";

// The usage text with each setting's option, help and default from the settings table.
void PrintUsage() {
    std::string settings;
    for (const SettingInfo& info : kSettings) {
        // snprintf cuts a longer line to 159 characters, and its line end would go with the rest,
        // so a setting's help has to stay short enough to fit.
        char line[160];
        // The option and its " N" are padded to 28 columns: a 20-character option makes 22 and
        // gets 6 spaces, then the two of the format. The help text is passed with its length, so
        // it need not end in a zero byte.
        std::snprintf(line, sizeof line, "  %-28s  %.*s (%d)\n",
                      (std::string(info.option) + " N").c_str(), static_cast<int>(info.help.size()),
                      info.help.data(), info.Default());
        settings += line;
    }
    std::printf(kUsage, settings.c_str());
}

// Gives back the status as well as printing, so that a caller can report and leave in one return
// statement, whether it returns int or optional<int>.
int UsageError(Language l, const std::string& message) {
    std::fprintf(stderr, "zantor-convert: %s\n%s\n", message.c_str(),
                 Say(l, "Súgó: zantor-convert --help", "Try 'zantor-convert --help'."));
    return 2;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// An option's value: after '=' in the same argument, else the next argument.
class Values {
  public:
    Values(int argc, char** argv) : argc_(argc), argv_(argv) {}
    // Works on the caller's own loop index: with "-o out" i moves from "-o" to "out", and the
    // loop's ++i then goes past it, so the value is not read again as a recording. An inline value
    // leaves i alone, and "--channel=" counts as a value that is empty. The next argument is taken
    // whatever it looks like, even when it begins with a dash.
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
    const Language l = command.language;
    if (name == "--channel") {
        // The parsed choice is stored only after it has been checked, so a refused value leaves
        // the command's channel as it was.
        const auto channel = ParseChannelChoice(value);
        if (!channel) {
            return UsageError(l, "--channel " + Quoted(value) +
                                     Say(l, ": nem csatorna (auto, left, right, mix)",
                                         ": not a channel (auto, left, right, mix)"));
        }
        batch.input.channel = *channel;
        return std::nullopt;
    }
    if (name == "--lang") {
        // Taken before the other options, for their messages.
        return std::nullopt;
    }
    if (name == "--output-dir" || name == "-o") {
        // The overloads with an error code give false on a failure instead of throwing, so a path
        // that cannot be examined ends as a usage error here.
        std::error_code ec;
        if (value.empty() || !std::filesystem::is_directory(value, ec)) {
            // Only picks the wording: a path that leads to a plain file is "not a folder", while
            // an empty value or a missing path is "no such folder".
            const bool exists = !value.empty() && std::filesystem::exists(value, ec);
            return UsageError(l, std::string(name) + " " + Quoted(value) + ": " +
                                     (exists ? Say(l, "nem mappa", "not a folder")
                                             : Say(l, "nincs ilyen mappa", "no such folder")));
        }
        batch.outputDir = std::string(value);
        return std::nullopt;
    }
    // The recognition settings have no branches of their own; the table is searched for the
    // option's exact name.
    for (const SettingInfo& info : kSettings) {
        if (name != info.option) continue;
        const std::optional<int32_t> number = ReadSettingInt(value);
        if (!number) {
            return UsageError(l, std::string(name) + " " + Quoted(value) + ": " +
                                     Say(l, "nem 32 bites egész szám", "not a 32-bit integer"));
        }
        // info.field is a pointer to a member, so the table row itself says which field of
        // batch.settings the number goes into.
        batch.settings.*info.field = *number;
        return std::nullopt;
    }
    return UsageError(l, Say(l, "ismeretlen kapcsoló: ", "unknown option ") + Quoted(name));
}

// Has to agree with ValueOption. A name missing here is refused as unknown before its value is
// fetched, and a name known only here would have its value fetched and then be refused at the end
// of ValueOption.
bool TakesValue(std::string_view name) {
    if (name == "--channel" || name == "--output-dir" || name == "-o" || name == "--lang") {
        return true;
    }
    for (const SettingInfo& info : kSettings) {
        if (name == info.option) return true;
    }
    return false;
}

// One option without a value; false when name is not one.
bool FlagOption(std::string_view name, ConvertCommand& command) {
    // Names are compared whole, so a flag with a value attached, such as "--quiet=1", gives false.
    // The caller then splits it at the '=', finds that "--quiet" takes no value and refuses it.
    BatchOptions& batch = command.batch;
    if (name == "--quiet" || name == "-q") {
        command.quiet = true;
    } else if (name == "--strict") {
        // Strictness has two halves: this one turns off the noise-tolerant pass of the decoder,
        // the next limits which input formats are accepted.
        batch.conversion.NoiseTolerant = false;
        batch.input.strict = true;
    } else if (name == "--merge") {
        batch.merge = true;
    } else if (name == "--report") {
        batch.report = true;
    } else if (name == "--labels") {
        batch.labels = true;
    } else if (name == "--log-utf8") {
        batch.conversion.LogUtf8 = true;
    } else if (name == "--all-headers") {
        command.allHeaders = true;
    } else if (name == "--progress") {
        command.progress = true;
    } else if (name == "--keep-damaged") {
        batch.conversion.KeepDamaged = true;
    } else {
        return false;
    }
    return true;
}

// --lang before everything else, so that every message of the command line is in it.
std::optional<int> TakeLanguage(int argc, char** argv, ConvertCommand& command) {
    // Receives the text that was no language, for the message below.
    std::string bad;
    const std::optional<Language> language = CommandLineLanguage(argc, argv, bad);
    // Set even when --lang was wrong, because the error message itself needs a language: it then
    // comes in the system's.
    command.language = language.value_or(SystemLanguage());
    if (!language) {
        return UsageError(command.language, "--lang " + Quoted(bad) +
                                                Say(command.language, ": nem nyelv (hu, en)",
                                                    ": not a language (hu, en)"));
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> ParseConvertCommand(int argc, char** argv, ConvertCommand& command) {
    BatchOptions& batch = command.batch;
    // Fixed for the whole command; none of the options parsed here changes it.
    batch.input.access = SampleAccess::Map;
    // Has to come before the loop: an error in the first argument is already told in the language
    // that a --lang further on asks for.
    if (auto error = TakeLanguage(argc, argv, command)) return error;
    const Language l = command.language;
    // The conversion keeps its own copy of the language, so it is handed over here, once the
    // language is final.
    batch.conversion.StatusLanguage = l;
    const Values values(argc, argv);
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The test for an empty argument stands before arg[0], which may not be read on an empty
        // view. A lone "-" is a recording, and after "--" so is everything else: "-- --merge"
        // names a file called "--merge".
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            // After "--" a "-" goes into the list as an ordinary name and is not marked as
            // standard input.
            if (arg == "-" && !optionsDone) {
                if (command.standardInput) {
                    return UsageError(l, Say(l, "a szabványos bemenet csak egyszer olvasható",
                                             "standard input can be read only once"));
                }
                // Taken before the name is added, so the size is the index the entry is about to
                // get: for "a.wav - b.wav" it is 1.
                command.standardInput = batch.files.size();
            }
            batch.files.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage();
            // Leaves at once, so arguments after --help are not looked at, while an error before
            // it, or a wrong --lang anywhere, wins with status 2.
            return 0;
        } else if (arg == "--version" || arg == "-V") {
            std::printf("zantor-convert %s\n", ZANTOR_VERSION);
            return 0;
        } else if (!FlagOption(arg, command)) {
            std::string_view name = arg;
            std::optional<std::string_view> inlineValue;
            // Splits at the first '=' only, so "--output-dir=a=b" gives the folder "a=b".
            if (const auto eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
            // Asked before a value is fetched, so an unknown option does not swallow the argument
            // after it, and the message can quote the argument as it was typed.
            if (!TakesValue(name)) {
                return UsageError(l,
                                  Say(l, "ismeretlen kapcsoló: ", "unknown option ") + Quoted(arg));
            }
            const std::optional<std::string_view> value = values.Next(i, inlineValue);
            // Happens when the option is the last argument and has no '='.
            if (!value) {
                return UsageError(
                    l, std::string(name) + (name == "--output-dir" || name == "-o"
                                                ? Say(l, " után mappa kell", " needs a folder")
                                                : Say(l, " után érték kell", " needs a value")));
            }
            if (auto error = ValueOption(name, *value, command)) return error;
        }
    }
    // Checked after the loop, since options and recordings may come in any order.
    if (batch.files.empty()) {
        return UsageError(l, Say(l, "nincs megadva felvétel", "no recording given"));
    }
    // Tests whether an index is held, not its value, so "-" as the first recording (index 0)
    // counts too. Alone it needs no folder.
    if (command.standardInput && batch.files.size() > 1 && batch.outputDir.empty()) {
        return UsageError(l, Say(l,
                                 "a szabványos bemenet más felvételekkel együtt csak -o mappával "
                                 "olvasható",
                                 "standard input with other recordings needs -o DIR"));
    }
    // Counts the names as given, with "-" as one of them.
    if (batch.merge && batch.files.size() < 2) {
        return UsageError(
            l, Say(l, "a --merge legalább két felvételt kér", "--merge needs two or more takes"));
    }
    return std::nullopt;
}

}  // namespace zantor
