// zantor-list: what is on a tape image before it is loaded: the BASIC listing, the machine
// code disassembled, the rest as a hex dump.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tape/htp_reader.h"
#include "tape/listing_json.h"
#include "tape/listing_text.h"
#include "tape/memory_map.h"

namespace {

// Printed with fputs, not as a format, so a percent sign in it needs no doubling.
const char kUsage[] =
    "Usage: zantor-list [OPTIONS] FILE.htp...\n"
    "Shows what Homelab tape images (.htp) hold: each program's name, blocks and memory\n"
    "map (address ranges, the autostart vector at $4002, the entry point), then per block\n"
    "its BASIC listing (a block loaded at $4016), its Z80 disassembly (the block the entry\n"
    "point lies in) or a hex dump. BASIC blocks are checked: line numbers rising, every\n"
    "line ended, the end marker present, the end pointer at $4018 right.\n"
    "BASIC text is UTF-8; the accented letters of the Homelab character set are shown as\n"
    "letters, every other byte a string holds that has no character as {XX} (its hex\n"
    "code), so that the listing reads back to the same bytes.\n"
    "A file that ends after its last block's data (no checksum, no end byte) is read\n"
    "with a warning.\n"
    "\n"
    "Options:\n"
    "  --format text|bas|json\n"
    "                 text: everything above (the default); bas: the BASIC lines alone,\n"
    "                 NUMBER TEXT, as a .bas file holds them; json: all of it as JSON\n"
    "  --machine auto|2|3\n"
    "                 the BASIC of Homelab 2 or 3; auto finds it from the tokens used,\n"
    "                 Homelab 2 when none tells (auto)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 every file listed; 3 every file listed but a BASIC block has a\n"
    "structure problem or an unknown token; 1 a file could not be read or is not an\n"
    "HTP file (1 wins over 3); 2 usage error.\n";

enum class Format { Text, Bas, Json };

// What Parse makes of the command line. An empty machine stands for auto and is handed as it is to
// AnalyseProgram.
struct Options {
    Format format = Format::Text;
    std::optional<zantor::HomelabMachine> machine;
    std::vector<std::string> files;
    int exitNow = -1;  // help, version or a usage error: exit with this
};

// Prints to stderr and gives back the status, which Parse stores in exitNow; that also ends its
// loop.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "zantor-list: %s\nTry 'zantor-list --help'.\n", message.c_str());
    return 2;
}

// The value of --name VALUE or --name=VALUE at argv[i], advancing i past it.
std::optional<std::string_view> Value(int argc, char** argv, int& i, std::string_view name) {
    // Relies on Named having matched first: a longer argument then has '=' right after the name.
    // "--format=" gives an empty value, not a missing one, so it is refused as an unknown format.
    const std::string_view arg = argv[i];
    if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
    if (i + 1 >= argc) return std::nullopt;
    return argv[++i];
}

// The length is tested before the character after the name is read. "--format=json" matches
// because arg[8] is '=', while "--formats" does not and ends as an unknown option.
bool Named(std::string_view arg, std::string_view name) {
    return arg == name ||
           (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

Options Parse(int argc, char** argv) {
    Options o;
    bool optionsDone = false;
    // The first argument that sets exitNow decides: "--help --bogus" prints the help and gives 0,
    // "--bogus --help" gives 2.
    for (int i = 1; i < argc && o.exitNow < 0; ++i) {
        const std::string_view arg = argv[i];
        // An empty argument is caught before arg[0] is read. A lone "-" is kept as a file name,
        // with no special meaning here.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            o.exitNow = 0;
        } else if (arg == "--version") {
            std::printf("zantor-list %s\n", ZANTOR_VERSION);
            o.exitNow = 0;
        } else if (Named(arg, "--format")) {
            const auto v = Value(argc, argv, i, "--format");
            // An empty optional equals none of these strings, so a missing value also ends in the
            // else branch, where v tells which of the two messages fits.
            if (v == "text" || v == "bas" || v == "json") {
                o.format = v == "text" ? Format::Text : v == "bas" ? Format::Bas : Format::Json;
            } else {
                o.exitNow = UsageError(v ? "'" + std::string(*v) +
                                               "' is not a format for --format (text, bas, json)"
                                         : "--format needs a value");
            }
        } else if (Named(arg, "--machine")) {
            const auto v = Value(argc, argv, i, "--machine");
            if (v == "2" || v == "3") {
                o.machine =
                    v == "2" ? zantor::HomelabMachine::Homelab2 : zantor::HomelabMachine::Homelab3;
            } else if (v != "auto") {
                o.exitNow = UsageError(v ? "'" + std::string(*v) +
                                               "' is not a machine for --machine (auto, 2, 3)"
                                         : "--machine needs a value");
            }
        } else {
            o.exitNow = UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    // The test of exitNow keeps this message from following the help, the version or an earlier
    // error. Waiting until the loop is over lets options stand after the files.
    if (o.exitNow < 0 && o.files.empty()) o.exitNow = UsageError("no HTP file given");
    return o;
}

// The blocks are kept beside the content worked out from them because the text and JSON listings
// need both.
struct Listed {
    std::vector<zantor::HtpBlock> blocks;
    zantor::ProgramContent content;
    std::vector<zantor::HtpWarning> warnings;
};

// Reads and lists one file; prints why it cannot and gives nothing then.
std::optional<Listed> ListFile(const std::string& file, const Options& options) {
    // Filled in step by step and returned only when the file was read, so the caller never sees
    // half a result.
    Listed listed;
    try {
        listed.blocks = zantor::LoadHtp(file, zantor::HtpCheck::Full, &listed.warnings);
    } catch (const zantor::HtpError& e) {
        std::fprintf(stderr, "%s: not a valid HTP file: %s\n", file.c_str(), e.what());
        return std::nullopt;
    } catch (const std::exception& e) {  // IoError names the file itself
        std::fprintf(stderr, "%s\n", e.what());
        return std::nullopt;
    }
    // Warnings go to stderr, so that the listing on stdout can be piped on undisturbed, and they
    // do not change the exit status.
    for (const zantor::HtpWarning& w : listed.warnings) {
        std::fprintf(stderr, "%s: warning: %s\n", file.c_str(), zantor::HtpWarningText(w).c_str());
    }
    listed.content = zantor::AnalyseProgram(listed.blocks, options.machine);
    return listed;
}

// The heading with the file name appears only in the text format and only with several files. The
// bas format has none, so that its output holds nothing but BASIC lines.
std::string Rendered(const std::string& file, const Listed& listed, Format format, bool several) {
    if (format == Format::Bas) return zantor::BasText(listed.content);
    const std::string text = zantor::ProgramListingText(listed.blocks, listed.content);
    return several ? "== " + file + " ==\n" + text + "\n" : text;
}

nlohmann::ordered_json FileJson(const std::string& file, const Listed& listed) {
    // The double braces make an object, not an array: a list of pairs that each begin with a
    // string is read as keys and values. An ordered_json keeps the order of insertion, so "file"
    // and "warnings" come first.
    nlohmann::ordered_json out = {{"file", file}};
    // Created even when nothing is added, so that a file without warnings shows an empty array
    // instead of null.
    out["warnings"] = nlohmann::ordered_json::array();
    for (const auto& w : listed.warnings) out["warnings"].push_back(zantor::HtpWarningText(w));
    // Puts the keys of the listing on the same level as "file" and "warnings"; a key of the same
    // name there would replace the one set here.
    out.update(zantor::ListingJson(listed.blocks, listed.content));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    // Tests for 0 as well, since help and version end the program with it.
    if (options.exitNow >= 0) return options.exitNow;
    bool failed = false, problems = false;
    // An array from the start, so that the JSON output holds an empty list when no file could be
    // read.
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const std::string& file : options.files) {
        const std::optional<Listed> listed = ListFile(file, options);
        if (!listed) {
            // The other files are still listed. The failed one is told on stderr and has no entry
            // in the JSON.
            failed = true;
            continue;
        }
        // Once set it stays set, so one BASIC block with a problem in an early file still shows in
        // the exit status.
        problems = problems || !listed->content.problems.empty();
        if (options.format == Format::Json) {
            files.push_back(FileJson(file, *listed));
        } else {
            std::fputs(Rendered(file, *listed, options.format, options.files.size() > 1).c_str(),
                       stdout);
        }
    }
    // JSON has to be one document, so it is printed after the loop, while the other formats print
    // file by file.
    if (options.format == Format::Json) {
        const nlohmann::ordered_json out = {{"version", 1}, {"files", std::move(files)}};
        std::fputs((out.dump(2) + "\n").c_str(), stdout);
    }
    // A file that failed outranks a structure problem: one unreadable file and one faulty listing
    // together give 1.
    return failed ? 1 : problems ? 3 : 0;
}
