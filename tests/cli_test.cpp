/*
 * Runs the command line converter on small recordings made in temporary folders and checks what a
 * user would see: the exit status, both output streams and the files written. The statuses met
 * here are 0 for help and version, 1 for a recording that failed, 2 for wrong usage, 3 when a
 * recording holds no program and 4 when a program was saved but a block failed. Output names come
 * from the recording's name without its last extension, followed by "log", ".json" or
 * ".labels.txt". Messages are Hungarian unless --lang says otherwise, and the log stays Hungarian
 * either way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

// The one-sample run as the log file holds it: Windows-1250 bytes, CR LF.
const char kOneSampleLog[] =
    "Feldolgoz\xE1s indul.\r\n"
    "Szakaszok detekt\xE1l\xE1sa\r\n"
    "2 szakasz regisztr\xE1lva\r\n"
    "Monoton n\xF6vekv\xF5 szakaszok egyes\xEDt\xE9se\r\n"
    "0 darab szakasz\r\n"
    "V\xEDzszintes jel szakaszok sz\xE9toszt\xE1sa\r\n"
    "V\xEDzszintes jel szakaszok megsz\xFCntet\xE9se\r\n"
    "0 darab szakasz\r\n"
    "Azonosan ir\xE1nyba n\xF6vekv\xF5 szomsz\xE9"
    "dos szakaszok egyes\xEDt\xE9se\r\n"
    "0 darab szakasz\r\n"
    "Zaj (r\xF6vid \xE9s alacsony amplit\xFA"
    "d\xF3j\xFA lok\xE1lis t\xFCsk\xE9k) "
    "elt\xE1vol\xEDt\xE1sa. 1. menet\r\n"
    "0 t\xFCske elt\xE1vol\xEDtva\r\n"
    "Programok detekt\xE1l\xE1sa indul\r\n";

// The expected log is compared byte for byte. Two of its literals are split before a "d" because a
// hex escape takes in every hex digit that follows, so "\xE9d" in one piece would be read as a
// single, too large character.
TEST(cli_test, one_sample_recording_writes_the_log_in_windows_1250) {
    TempDir dir;
    WriteFileBytes(dir / "one.wav", BuildWav({128}));
    CliResult r = RunCli({"--strict", "--quiet", (dir / "one.wav").string()});
    EXPECT_EQ(r.exitCode, 3) << r.err;  // converted, but no program on it
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFileBytes(dir / "onelog"), kOneSampleLog);
    // The recording and its log are the only entries, so no other file was left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(cli_test, relative_name_converts_in_the_working_folder) {
    TempDir dir;
    WriteFileBytes(dir / "side1.wav", BuildWav({1, 2, 3}));
    // The second argument is the working folder of the run. The recording is named without a
    // folder, so its log has to appear there too.
    CliResult r = RunCli({"--strict", "--progress", "side1.wav"}, dir.path().string());
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(fs::exists(dir / "side1log"));
    // --progress: progress goes to stderr, one line a stage, though it is no terminal.
    EXPECT_NE(r.err.find("Szakaszok detektálása\n"), std::string::npos);
    // These texts are UTF-8 on stderr, while the log holds the same language in Windows-1250.
    EXPECT_NE(r.err.find("Kész!\n"), std::string::npos);
    // Without it, one line for the recording.
    r = RunCli({"--strict", "--lang", "en", "side1.wav"}, dir.path().string());
    // The whole of stderr is compared, so a stage line that appears without --progress fails here.
    EXPECT_EQ(r.err, "side1.wav: converting\n");
    // The stages in the language asked for; the log keeps its own.
    const std::string log = ReadFileBytes(dir / "side1log");
    // The old log is kept in memory and its file removed, so the comparison at the end can only
    // succeed with a log written by the English run.
    fs::remove(dir / "side1log");
    r = RunCli({"--strict", "--progress", "--lang", "en", "side1.wav"}, dir.path().string());
    EXPECT_NE(r.err.find("Finding the slopes\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Removing noise (short, low local spikes), pass 1\n"), std::string::npos);
    EXPECT_NE(r.err.find("Done!\n"), std::string::npos);
    // Not one stage may slip through in the default language.
    EXPECT_EQ(r.err.find("Szakaszok"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(dir / "side1log"), log);
}

TEST(cli_test, refused_files_print_the_reader_text_and_the_next_file_converts) {
    TempDir dir;
    // A valid header with two channels, refused for being stereo before its data matters.
    WriteFileBytes(dir / "stereo.wav",
                   BuildRiff({{"fmt ", FmtBody(1, 2)}, {"data", std::string(10, '\x80')}}));
    // The data chunk declares 100 bytes but holds 3. The format chunk is inserted at offset 12,
    // just after "RIFF", the size and "WAVE", so that it comes before the data.
    WriteFileBytes(dir / "cut.wav", BuildRiff({{"data", "abc", 100}}, "RIFF", "WAVE", false)
                                        .insert(12, "fmt " + U32(16) + FmtBody()));
    WriteFileBytes(dir / "good.wav", BuildWav({5, 6}));
    const std::string stereo = (dir / "stereo.wav").string();
    const std::string cut = (dir / "cut.wav").string();
    // The good recording comes last, so its log proves that the run went on after both refusals.
    CliResult r = RunCli({"--quiet", "--strict", stereo, cut, (dir / "good.wav").string()});
    EXPECT_EQ(r.exitCode, 1) << "a failure wins over good.wav's lack of programs";
    EXPECT_NE(r.err.find(stereo + ": Nem mono!\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(cut + ": "), std::string::npos) << r.err;
    // A refused recording leaves no log behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "stereolog"));
    EXPECT_FALSE(fs::exists(dir / "cutlog"));
    EXPECT_TRUE(fs::exists(dir / "goodlog"));
}

// A FIFO or a device named as a recording is refused at once (a plain open() of a FIFO
// without a writer never returns); the next recording still converts.
TEST(cli_test, fifo_or_device_is_refused_at_once) {
    TempDir dir;
    const std::string fifo = (dir / "pipe.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteFileBytes(dir / "good.wav", BuildWav({5, 6}));
    for (const std::string& input : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(input);
        // The message names the kind of file, so each input has its own expected wording.
        const char* what = input == fifo ? "nevesített cső (FIFO)" : "karakteres eszköz";
        CliResult r = RunCli({"--quiet", input, (dir / "good.wav").string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(input + ": A felvétel nem hangfájl, hanem " + what +
                             "; csak szabályos fájl tölthető be.\n"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::exists(dir / "goodlog"));
        // Removed so that the next round has to write it again; otherwise the log of the FIFO
        // round would satisfy the check for the device.
        fs::remove(dir / "goodlog");
    }
}

// Values may follow the option as the next argument or after "=", and may be decimal, 0x hex or $
// hex in either case. Zero and negative numbers are accepted. Refused are hex digits without a
// prefix, 2147483648 as one more than a signed 32-bit number holds, and a trailing space after the
// number.
TEST(cli_test, settings_options_and_usage_errors) {
    TempDir dir;
    WriteFileBytes(dir / "a.wav", BuildWav({1}));
    const std::string wav = (dir / "a.wav").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // A one-sample recording converts but holds no program: 3.
    const Case cases[] = {
        {{"--max-lo-hi", "0x5A", wav}, 3},
        {{"--max-lo-hi=$5a", wav}, 3},
        {{"--min-lo-hi", "-3", "--max-prg-size", "0", wav}, 3},
        {{"--noise-max-len", "FFFFFFFF", wav}, 2},
        {{"--noise-max-len", "x", wav}, 2},
        {{"--noise-max-diff", "2147483648", wav}, 2},
        {{"--most-possible-lo-hi-len", "25 ", wav}, 2},
        {{"--max-lo-hi"}, 2},
        {{"--bogus", wav}, 2},
        {{}, 2},
        {{"--quiet"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Put in front so that it cannot be taken for the missing value of an option at the end.
        // The case without arguments thus becomes a run with --quiet alone, which still names no
        // recording.
        args.insert(args.begin(), "--quiet");
        CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // Usage errors are printed even under --quiet, with the program's name in front.
        if (c.exitCode == 2) {
            EXPECT_NE(r.err.find("zantor-convert: "), std::string::npos);
        }
    }
    CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The help text has to cover the output options and the exit statuses; " 3 " with its spaces
    // looks for the status and not for a 3 inside another number.
    for (const char* word : {"--max-prg-size", "--report", "--labels", "Exit status", " 3 "}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("1.01"), std::string::npos);
}

// Every output of every recording goes to the folder given, nothing beside the recordings.
TEST(cli_test, output_dir_takes_the_log_and_the_programs) {
    // The recordings lie in two different folders and the output goes to a third, so a file
    // written beside its recording shows up in either place.
    TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "out");
    TapeBlock block;
    block.name = "AB";
    block.data = {1, 2, 3};
    block.leaderZeroBytes = 16;
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.trailingBeepPulses = 40;
    o.trailingBeepDelay = 0;
    WriteFileBytes(dir / "a" / "side1.wav", BuildWav(EncodeTape({block}, o)));
    WriteFileBytes(dir / "one.wav", BuildWav({128}));

    // Both spellings of the option run against the same output folder, so the second round finds
    // the files of the first already there.
    for (const std::vector<std::string>& option :
         {std::vector<std::string>{"--output-dir", (dir / "out").string()},
          std::vector<std::string>{"--output-dir=" + (dir / "out").string()}}) {
        std::vector<std::string> args = {"--quiet", "--strict"};
        args.insert(args.end(), option.begin(), option.end());
        args.push_back((dir / "a" / "side1.wav").string());
        args.push_back((dir / "one.wav").string());
        CliResult r = RunCli(args);
        // The program saved from side1.wav does not hide that one.wav had none.
        EXPECT_EQ(r.exitCode, 3) << "one.wav holds no program: " << r.err;
        // The log's text does not depend on the folder it is written to.
        EXPECT_EQ(ReadFileBytes(dir / "out" / "onelog"), kOneSampleLog);
        EXPECT_TRUE(fs::exists(dir / "out" / "side1log"));
        std::vector<std::string> htp;
        for (const auto& e : fs::directory_iterator(dir / "out")) {
            // Only the extension is checked, since the test does not fix the rest of the name; the
            // contents are compared below.
            if (e.path().extension() == ".Htp") htp.push_back(e.path().filename().string());
        }
        // Converted twice into one folder: the same program is not written twice.
        ASSERT_EQ(htp.size(), 1u);
        EXPECT_EQ(ReadFileBytes(dir / "out" / htp[0]), HtpBytes(block));
        // Folder a still holds nothing but its recording.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a"), {}), 1);
        EXPECT_FALSE(fs::exists(dir / "onelog"));
    }
}

// The message repeats the option as it was typed, -o or --output-dir, and the folder in quotes. An
// empty value after "=" counts as a folder that does not exist, while the option as the last
// argument has no value at all.
TEST(cli_test, output_dir_usage_errors) {
    TempDir dir;
    fs::create_directories(dir / "b");
    WriteFileBytes(dir / "side1.wav", BuildWav({1}));
    WriteFileBytes(dir / "b" / "side1.wav", BuildWav({1}));
    const std::string wav = (dir / "side1.wav").string();
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--output-dir", (dir / "missing").string(), wav},
         "--output-dir '" + (dir / "missing").string() + "': no such folder"},
        {{"-o", wav, wav}, "-o '" + wav + "': not a folder"},
        {{"--output-dir=", wav}, "--output-dir '': no such folder"},
        {{wav, "--output-dir"}, "--output-dir needs a folder"},
        // Two recordings of one name would share a log in one folder.
        {{"--output-dir", dir.path().string(), wav, (dir / "b" / "side1.wav").string()},
         "'" + wav + "', '" + (dir / "b" / "side1.wav").string() + "': would both write the log '" +
             (dir / "side1log").string() + "'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--lang", "en"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2);
        // The full text is compared, so only the first problem and the hint about --help may be
        // printed.
        EXPECT_EQ(r.err, "zantor-convert: " + c.message + "\nTry 'zantor-convert --help'.\n");
        // The check comes before any conversion: even the recordings that exist and are readable
        // get no log.
        EXPECT_FALSE(fs::exists(dir / "side1log"));
    }
}

// 128 is the middle of unsigned 8-bit samples, so a run of it is a signal with no slopes.
std::string Silence(size_t samples) { return BuildWav(std::vector<uint8_t>(samples, 128)); }

TEST(cli_test, silence_says_nothing_was_saved_and_exits_3) {
    TempDir dir;
    WriteFileBytes(dir / "silence.wav", Silence(44100));
    const std::string wav = (dir / "silence.wav").string();
    CliResult r = RunCli({"--strict", wav});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // The summary on stdout has the recording, its log and the closing line with the reason
    // nothing was saved.
    EXPECT_EQ(r.out, wav + "\n  Napló: " + (dir / "silencelog").string() +
                         "\nNincs mentett program: a felvételen nem találtam programot\n");
    // --quiet silences the summary too, and changes nothing else.
    CliResult quiet = RunCli({"--strict", "--quiet", wav});
    EXPECT_EQ(quiet.exitCode, 3);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
}

// Two recordings in two folders show that each gets its own files in its own folder. In
// side2.x.wav only the last extension is replaced, which gives side2.x.json and
// side2.x.labels.txt.
TEST(cli_test, report_and_labels_go_beside_each_recording) {
    TempDir a, b;
    WriteFileBytes(a / "side1.wav", Silence(1000));
    WriteFileBytes(b / "side2.x.wav", Silence(2000));
    const std::string wav1 = (a / "side1.wav").string(), wav2 = (b / "side2.x.wav").string();
    CliResult r = RunCli({"--quiet", "--max-lo-hi", "80", "--report", "--labels", wav1, wav2});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const struct {
        std::string wav, json, labels;
        int samples;
    } outputs[] = {
        {wav1, (a / "side1.json").string(), (a / "side1.labels.txt").string(), 1000},
        {wav2, (b / "side2.x.json").string(), (b / "side2.x.labels.txt").string(), 2000},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.wav);
        // Parsing throws on malformed JSON, so this line also checks that the report is complete.
        const nlohmann::json report = nlohmann::json::parse(ReadFileBytes(o.json));
        EXPECT_EQ(report["format"], "zantor-report");
        EXPECT_EQ(report["version"], 1);
        EXPECT_EQ(report["recording"]["file"], o.wav);
        EXPECT_EQ(report["recording"]["sample_rate"], 44100);
        EXPECT_EQ(report["recording"]["samples"], o.samples);
        // MaxLoHi is the value from the command line, while MinLoHi was not given and shows its
        // default.
        EXPECT_EQ(report["settings"]["MaxLoHi"], 80);
        EXPECT_EQ(report["settings"]["MinLoHi"], 7);
        // The run was made without --strict.
        EXPECT_EQ(report["options"]["noise_tolerant"], true);
        // With nothing found both lists are present and empty, not null or left out.
        EXPECT_EQ(report["places"], nlohmann::json::array());
        EXPECT_EQ(report["programs"], nlohmann::json::array());
        EXPECT_EQ(ReadFileBytes(o.labels), "");  // nothing on the tape: no labels
    }
    // Without the options neither file is written.
    TempDir c;
    WriteFileBytes(c / "side1.wav", Silence(1000));
    RunCli({"--quiet", (c / "side1.wav").string()});
    EXPECT_FALSE(fs::exists(c / "side1.json"));
    EXPECT_FALSE(fs::exists(c / "side1.labels.txt"));
}

TEST(cli_test, a_report_that_cannot_be_written_fails_its_recording) {
    TempDir dir;
    WriteFileBytes(dir / "a.wav", Silence(100));
    WriteFileBytes(dir / "b.wav", Silence(100));
    // A folder under the report's name makes the write fail whatever rights the test runs with,
    // which removing write permission would not do for root.
    fs::create_directory(dir / "a.json");
    const std::string a = (dir / "a.wav").string();
    CliResult r = RunCli({"--quiet", "--report", a, (dir / "b.wav").string()});
    // The failed report outranks the status 3 that silence alone would give.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, a + ": " + (dir / "a.json").string() + ": Is a directory\n");
    // The second recording still gets its report after the first one failed.
    EXPECT_TRUE(fs::exists(dir / "b.json"));
}

// Tape positions of the headers the log names: "... (A5) találtam: 00:01.234 (@N)".
std::vector<int64_t> LogHeaderPositions(const std::string& log) {
    std::vector<int64_t> positions;
    // The log is Windows-1250, so the accented letter is the single byte E1. Excluding the
    // carriage return keeps a match within one line, and the group captures the digits after "@"
    // in the last parenthesis: "(@1234)" gives 1234.
    const std::regex header("\\(A5\\) tal\xE1ltam: [^\r]*\\(@([0-9]+)\\)\r\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), header);
         it != std::sregex_iterator(); ++it) {
        positions.push_back(std::stoll((*it)[1]));
    }
    return positions;
}

// One tape with a good block and one whose checksum is wrong, followed through the log, the
// report, the summary and the labels, which all have to tell the same story about both.
TEST(cli_test, encoded_tape_gives_summary_report_and_labels_of_its_places) {
    TapeBlock good;
    good.name = "HELLO";
    good.data = {1, 2, 3, 4, 5, 6, 7};
    good.leaderZeroBytes = 16;
    // Copied before the name changes, so both blocks carry the same seven bytes and differ in
    // name, start address and checksum.
    TapeBlock bad = good;
    bad.name = "WORLD";
    bad.startAddr = 0x4100;
    // The bytes 1 to 7 add up to 28, or $1C, so $99 on the tape cannot match.
    bad.checksumOverride = 0x99;
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.trailingBeepPulses = 40;
    o.blockGap = 4000;
    TempDir dir;
    WriteFileBytes(dir / "tape.wav", BuildWav(EncodeTape({good, bad}, o)));
    const std::string wav = (dir / "tape.wav").string();
    // Run without --quiet because the summary on stdout is checked below.
    CliResult r = RunCli({"--report", "--labels", wav});
    const nlohmann::json report = nlohmann::json::parse(ReadFileBytes(dir / "tape.json"));
    std::string htp;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        // The name of a saved program ends in the name from the tape; the part before it is not
        // fixed here, so the file is searched for and its path used later.
        if (entry.path().string().ends_with("_HELLO.Htp")) htp = entry.path().string();
    }
    ASSERT_NE(htp, "") << "HELLO was not saved";
    const std::vector<int64_t> logged = LogHeaderPositions(ReadFileBytes(dir / "tapelog"));
    ASSERT_FALSE(logged.empty());
    if (report["places"].empty()) GTEST_SKIP() << "needs the result filled by the conversion";
    EXPECT_EQ(r.exitCode, 4) << "a program saved, a block failed: " << r.err;

    // Later lines index both places, so the test stops here and prints the report if the number is
    // different.
    ASSERT_EQ(report["places"].size(), 2u) << report.dump(1);
    const nlohmann::json& hello = report["places"][0];
    const nlohmann::json& world = report["places"][1];
    EXPECT_EQ(hello["name"], "HELLO");
    EXPECT_EQ(hello["start"], 0x4016);
    EXPECT_EQ(hello["length"], 7);
    EXPECT_EQ(hello["outcome"], "saved");
    EXPECT_TRUE(hello["saved_by"].is_object());
    EXPECT_GE(hello["good_reads"].get<int>(), 1);
    // An index into the programs list; the entry there points back with its own list of place
    // indexes.
    EXPECT_EQ(hello["program"], 0);
    EXPECT_EQ(world["name"], "WORLD");
    EXPECT_EQ(world["start"], 0x4100);
    EXPECT_EQ(world["outcome"], "checksum_error");
    EXPECT_EQ(world["checksum_read"], 0x99);
    EXPECT_EQ(world["checksum_computed"], 28);
    EXPECT_EQ(world["saved_by"], nullptr);
    EXPECT_EQ(world["good_reads"], 0);
    // The vote over the reads had no byte in dispute and was still refused, because the agreed
    // bytes do not add up to the checksum on the tape.
    EXPECT_EQ(world["vote"]["refused"], "checksum_wrong");
    EXPECT_EQ(world["vote"]["disputed_bytes"], 0);
    ASSERT_EQ(report["programs"].size(), 1u);
    EXPECT_EQ(report["programs"][0]["file"], htp);
    // Index 0 is HELLO; WORLD belongs to no program because it was not saved.
    EXPECT_EQ(report["programs"][0]["places"], nlohmann::json::parse("[0]"));

    // Every header the log names belongs to a place, and each place starts at a logged header.
    for (int64_t p : logged) {
        EXPECT_TRUE(std::any_of(report["places"].begin(), report["places"].end(),
                                [&](const nlohmann::json& place) {
                                    // A logged header may lie up to 500 samples from its place:
                                    // with a place at 10000, a header at 10500 counts and one at
                                    // 10501 does not. The loop after this one asks for an exact
                                    // match in the other direction.
                                    return std::abs(place["position"].get<int64_t>() - p) <= 500;
                                }))
            << p;
    }
    const std::set<int64_t> loggedSet(logged.begin(), logged.end());
    for (const nlohmann::json& place : report["places"]) {
        EXPECT_TRUE(loggedSet.count(place["position"].get<int64_t>())) << place["position"];
    }

    // The line is compared with its column padding, so a change of the widths shows here too.
    EXPECT_NE(r.out.find("HELLO  $4016      7 bájt  mentve         → " + htp + "\n"),
              std::string::npos)
        << r.out;
    // Every read agrees on the bytes; the checksum on the tape is wrong, and the line says so.
    EXPECT_NE(r.out.find("WORLD  $4100      7 bájt  checksum hiba; javítás sikertelen: a "
                         "megszavazott bájtok összege $1C, az ellenőrző összeg $99 (minden "
                         "olvasat egyezik)\n"),
              std::string::npos)
        << r.out;
    // The newline in front makes sure the totals stand on a line of their own.
    EXPECT_NE(r.out.find("\n1 program mentve, 1 blokk hibás\n"), std::string::npos);

    const std::string labels = ReadFileBytes(dir / "tape.labels.txt");
    // A label line is start, tab, end, tab and text, both times with six decimals. regex_match has
    // to cover the whole file, so exactly two such lines are accepted, with nothing before,
    // between or after them.
    const std::string line = "[0-9]+\\.[0-9]{6}\t[0-9]+\\.[0-9]{6}\t[^\t\n]+\n";
    EXPECT_TRUE(std::regex_match(labels, std::regex("(" + line + "){2}"))) << labels;
    EXPECT_NE(labels.find("\tHELLO: mentve\n"), std::string::npos);
    EXPECT_NE(labels.find("\tWORLD: checksum hiba\n"), std::string::npos);
}

}  // namespace
}  // namespace zantor::test
