// zantor-convert as a Unix user meets it: its short options, standard input, files that can be
// no recordings, the language of its messages and the UTF-8 copy of the log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/win1250.h"
#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

// Named once, in the language asked for, without the reader's words; the next file converts.
TEST(convert_command_test, files_that_can_be_no_recordings) {
    TempDir dir;
    WriteFileBytes(dir / "empty.wav", "");
    WriteFileBytes(dir / "good.wav", HelloWav());
    fs::create_directory(dir / "folder.wav");
    struct Case {
        const char* file;
        const char* lang;
        const char* said;
    };
    const Case cases[] = {
        {"nosuch.wav", "en", "nosuch.wav: no such file\n"},
        {"nosuch.wav", "hu", "nosuch.wav: nincs ilyen fájl\n"},
        {"empty.wav", "en", "empty.wav: the file is empty\n"},
        {"empty.wav", "hu", "empty.wav: a fájl üres\n"},
        {"folder.wav", "en", "folder.wav: a folder, not a recording\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.lang);
        // The files are named relative to the folder given as the second argument, so the expected
        // messages can hold the bare name with no temporary path in front.
        const CliResult r =
            RunCli({"-q", "--lang", c.lang, c.file, "good.wav"}, dir.path().string());
        // One unusable file makes the whole run exit with 1, even though good.wav after it
        // converts.
        EXPECT_EQ(r.exitCode, 1);
        // Comparing the whole stream also proves that the message comes once and that good.wav
        // adds nothing under -q.
        EXPECT_EQ(r.err, c.said);
        EXPECT_TRUE(fs::exists(dir / "goodlog"));
        // Without this the log of one case would satisfy the existence check of the next, as all
        // cases share the folder.
        fs::remove(dir / "goodlog");
    }
}

TEST(convert_command_test, usage_errors_in_either_language) {
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {{"--lang", "en"}, "zantor-convert: no recording given\nTry 'zantor-convert --help'.\n"},
        {{"--lang=hu"}, "zantor-convert: nincs megadva felvétel\nSúgó: zantor-convert --help\n"},
        {{"--lang", "xx", "a.wav"}, "--lang 'xx': "},  // in the system's language
        {{"--lang"}, "--lang"},
        {{"--lang", "en", "-", "-"}, "standard input can be read only once"},
        {{"--lang", "en", "-", "a.wav"}, "standard input with other recordings needs -o DIR"},
        {{"--lang", "en", "-x", "a.wav"}, "unknown option '-x'"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.said;
        // A search for part of the text, because the message for 'xx' comes in the system's
        // language and only its start is known here.
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

TEST(convert_command_test, short_options) {
    TempDir dir, out;
    WriteFileBytes(dir / "side1.wav", HelloWav());
    const CliResult version = RunCli({"-V"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("zantor-convert ") + ZANTOR_VERSION + "\n");
    // -o is --output-dir, -q is --quiet.
    const CliResult r = RunCli({"-q", "-o", out.path().string(), (dir / "side1.wav").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Joined, so one comparison shows that both streams stayed silent.
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_TRUE(fs::exists(out / "side1log"));
    EXPECT_FALSE(fs::exists(dir / "side1log"));
}

// "-" reads the recording from standard input: it is "stdin", its files in the current folder.
TEST(convert_command_test, a_recording_from_standard_input) {
    TempDir dir;
    WriteFileBytes(dir / "tape.bin", HelloWav());
    // A shell does the redirections. The cd comes first, so tape.bin, out.txt, err.txt and the
    // converter's own files all land in the temporary folder; && keeps the converter from running
    // elsewhere if the cd fails.
    const std::string command = "cd '" + dir.path().string() + "' && '" + ZANTOR_CONVERT_EXE +
                                "' --lang en - < tape.bin > out.txt 2> err.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(dir / "err.txt");
    EXPECT_TRUE(fs::exists(dir / "stdinlog"));
    const std::string out = ReadFileBytes(dir / "out.txt");
    EXPECT_TRUE(out.starts_with("stdin\n  Log: ./stdinlog\n")) << out;
    EXPECT_NE(out.find("\n1 program saved, 0 blocks failed\n"), std::string::npos) << out;
    int htp = 0;
    // The folder also holds the tape, the log and both redirected streams, so only names ending in
    // .Htp count; each comparison adds 0 or 1.
    for (const auto& e : fs::directory_iterator(dir.path())) htp += e.path().extension() == ".Htp";
    EXPECT_EQ(htp, 1);
}

TEST(convert_command_test, the_log_also_in_utf8) {
    TempDir dir;
    WriteFileBytes(dir / "side1.wav", HelloWav());
    const CliResult r = RunCli({"-q", "--log-utf8", (dir / "side1.wav").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string classic = ReadFileBytes(dir / "side1log");
    const std::string utf8 = ReadFileBytes(dir / "side1log.txt");
    // The expected text is derived from the classic log of the same run: decoded from
    // Windows-1250, then stripped of every CR. "Feldolgoz\xE1s indul.\r\n" becomes "Feldolgozás
    // indul.\n", with á now two bytes long.
    std::string expected = Win1250ToUtf8(classic);
    std::erase(expected, '\r');
    EXPECT_EQ(utf8, expected);
    // The equality above would also hold for two empty logs; a known line with an accented letter
    // rules that out.
    EXPECT_NE(utf8.find("Feldolgozás indul.\n"), std::string::npos);
    // Only CR was erased from the expected text, so a tab or escape character in the classic log
    // would pass the equality and be caught here.
    EXPECT_EQ(utf8.find_first_of(std::string("\r\t\x1B", 3)), std::string::npos);
    // Without the option only the classic log is written.
    fs::remove(dir / "side1log.txt");
    // The copy from the first run had to be removed before this one, or it would be taken for a
    // new file.
    RunCli({"-q", (dir / "side1.wav").string()});
    EXPECT_FALSE(fs::exists(dir / "side1log.txt"));
}

}  // namespace
}  // namespace zantor::test
