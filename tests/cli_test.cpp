#include <gtest/gtest.h>

#include <filesystem>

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

TEST(cli_test, one_sample_recording_writes_the_log_in_windows_1250) {
    TempDir dir;
    WriteFileBytes(dir / "one.wav", BuildWav({128}));
    CliResult r = RunCli({"--strict", "--quiet", (dir / "one.wav").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFileBytes(dir / "onelog"), kOneSampleLog);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(cli_test, relative_name_converts_in_the_working_folder) {
    TempDir dir;
    WriteFileBytes(dir / "side1.wav", BuildWav({1, 2, 3}));
    CliResult r = RunCli({"--strict", "side1.wav"}, dir.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "side1log"));
    // Progress goes to stderr, one line a stage when it is not a terminal.
    EXPECT_NE(r.err.find("Szakaszok detektálása\n"), std::string::npos);
    EXPECT_NE(r.err.find("Kész!\n"), std::string::npos);
}

TEST(cli_test, refused_files_print_the_reader_text_and_the_next_file_converts) {
    TempDir dir;
    WriteFileBytes(dir / "stereo.wav",
                   BuildRiff({{"fmt ", FmtBody(1, 2)}, {"data", std::string(10, '\x80')}}));
    WriteFileBytes(dir / "cut.wav", BuildRiff({{"data", "abc", 100}}, "RIFF", "WAVE", false)
                                        .insert(12, "fmt " + U32(16) + FmtBody()));
    WriteFileBytes(dir / "good.wav", BuildWav({5, 6}));
    const std::string stereo = (dir / "stereo.wav").string();
    const std::string cut = (dir / "cut.wav").string();
    CliResult r = RunCli({"--quiet", "--strict", stereo, cut, (dir / "good.wav").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(stereo + ": Nem mono!\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(cut + ": "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "stereolog"));
    EXPECT_FALSE(fs::exists(dir / "cutlog"));
    EXPECT_TRUE(fs::exists(dir / "goodlog"));
}

TEST(cli_test, settings_options_and_usage_errors) {
    TempDir dir;
    WriteFileBytes(dir / "a.wav", BuildWav({1}));
    const std::string wav = (dir / "a.wav").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"--max-lo-hi", "0x5A", wav}, 0},
        {{"--max-lo-hi=$5a", wav}, 0},
        {{"--min-lo-hi", "-3", "--max-prg-size", "0", wav}, 0},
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
        args.insert(args.begin(), "--quiet");
        CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 2) {
            EXPECT_NE(r.err.find("zantor-convert: "), std::string::npos);
        }
    }
    CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--max-prg-size"), std::string::npos);
    CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("1.01"), std::string::npos);
}


// Every output of every recording goes to the folder given, nothing beside the recordings.
TEST(cli_test, output_dir_takes_the_log_and_the_programs) {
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

    for (const std::vector<std::string>& option :
         {std::vector<std::string>{"--output-dir", (dir / "out").string()},
          std::vector<std::string>{"--output-dir=" + (dir / "out").string()}}) {
        std::vector<std::string> args = {"--quiet", "--strict"};
        args.insert(args.end(), option.begin(), option.end());
        args.push_back((dir / "a" / "side1.wav").string());
        args.push_back((dir / "one.wav").string());
        CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFileBytes(dir / "out" / "onelog"), kOneSampleLog);
        EXPECT_TRUE(fs::exists(dir / "out" / "side1log"));
        std::vector<std::string> htp;
        for (const auto& e : fs::directory_iterator(dir / "out")) {
            if (e.path().extension() == ".Htp") htp.push_back(e.path().filename().string());
        }
        // Converted twice into one folder: the same program is not written twice.
        ASSERT_EQ(htp.size(), 1u);
        EXPECT_EQ(ReadFileBytes(dir / "out" / htp[0]), HtpBytes(block));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a"), {}), 1);
        EXPECT_FALSE(fs::exists(dir / "onelog"));
    }
}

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
         "--output-dir '" + (dir / "missing").string() + "': No such file or directory"},
        {{"--output-dir", wav, wav}, "--output-dir '" + wav + "': Not a directory"},
        {{"--output-dir=", wav}, "--output-dir '': Not a directory"},
        {{wav, "--output-dir"}, "--output-dir needs a folder"},
        // Two recordings of one name would share a log in one folder.
        {{"--output-dir", dir.path().string(), wav, (dir / "b" / "side1.wav").string()},
         "'" + wav + "' and '" + (dir / "b" / "side1.wav").string() +
             "' would both write the log '" + (dir / "side1log").string() + "'"},
    };
    for (const auto& c : cases) {
        CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "zantor-convert: " + c.message + "\nTry 'zantor-convert --help'.\n");
        EXPECT_FALSE(fs::exists(dir / "side1log"));
    }
}

}  // namespace
}  // namespace zantor::test
