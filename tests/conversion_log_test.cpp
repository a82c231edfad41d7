#include "files/conversion_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/io_error.h"
#include "support/wav_builder.h"

namespace zantor {
namespace {

class conversion_log_test : public ::testing::Test {
  protected:
    test::TempDir dir_;
    std::string wav_ = (dir_ / "side1.wav").string();
    std::string logPath_ = (dir_ / "side1log").string();
};

TEST_F(conversion_log_test, log_file_name) {
    const struct {
        const char* wav;
        const char* log;
    } cases[] = {
        {"side1.wav", "side1log"},
        {"/tapes/side1.wav", "/tapes/side1log"},
        {"/tapes/side1.WAV", "/tapes/side1log"},
        {"/tapes/side1", "/tapes/side1log"},  // no extension: nothing is lost
        {"/a.b/side1", "/a.b/side1log"},      // a dot in a folder does not count
        {"/a.b/side1.wav", "/a.b/side1log"},
        {"x.tar.wav", "x.tarlog"},         // only the last dot
        {"/tapes/.hidden", "/tapes/log"},  // a leading dot starts the extension too
        {"/tapes/side1.", "/tapes/side1log"},
        {"./side1.wav", "./side1log"},
        {"/tapes/kazetta ő.wav", "/tapes/kazetta őlog"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConversionLog::LogFileName(c.wav), c.log) << c.wav;
    }
}

TEST_F(conversion_log_test, lines_end_with_crlf_in_windows_1250) {
    ConversionLog log;
    log.Open(wav_);
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.Path(), logPath_);
    log.LogLine("Feldolgozás indul.");
    log.LogLine("");
    log.LogLine("Árvíztűrő tükörfúrógép");
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(test::ReadFileBytes(logPath_),
              "Feldolgoz\xE1s indul.\r\n"
              "\r\n"
              "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p\r\n");
}

TEST_F(conversion_log_test, empty_run_leaves_empty_file) {
    ConversionLog log;
    log.Open(wav_);
    log.Close();
    EXPECT_EQ(test::ReadFileBytes(logPath_), "");
}

TEST_F(conversion_log_test, reopening_empties_the_file) {
    {
        ConversionLog log;
        log.Open(wav_);
        log.LogLine("first run, a longer line");
        log.Close();
    }
    ConversionLog log;
    log.Open(wav_);
    log.LogLine("second");
    log.Close();
    EXPECT_EQ(test::ReadFileBytes(logPath_), "second\r\n");
}

TEST_F(conversion_log_test, destructor_closes_and_keeps_the_lines) {
    {
        ConversionLog log;
        log.Open(wav_);
        log.LogLine("kept");
    }
    EXPECT_EQ(test::ReadFileBytes(logPath_), "kept\r\n");
}

TEST_F(conversion_log_test, close_twice_is_harmless) {
    ConversionLog log;
    log.Open(wav_);
    log.Close();
    EXPECT_NO_THROW(log.Close());
}

TEST_F(conversion_log_test, open_failure_names_the_file) {
    const std::string wav = (dir_ / "missing-folder" / "side1.wav").string();
    const std::string path = (dir_ / "missing-folder" / "side1log").string();
    ConversionLog log;
    try {
        log.Open(wav);
        FAIL() << "no IoError";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Path(), path);
        EXPECT_EQ(std::string(e.what()), path + ": " + std::strerror(ENOENT));
    }
    EXPECT_FALSE(log.IsOpen());
}

TEST_F(conversion_log_test, line_without_open_log_throws) {
    ConversionLog log;
    EXPECT_THROW(log.LogLine("x"), IoError);
}

// /dev/full accepts the open and refuses every write with ENOSPC, as a full disk does.
TEST_F(conversion_log_test, full_disk_throws_naming_the_file) {
    std::error_code ec;
    std::filesystem::create_symlink("/dev/full", logPath_, ec);
    if (ec || !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string expected = logPath_ + ": " + std::strerror(ENOSPC);

    ConversionLog log;
    log.Open(wav_);
    bool thrownByLine = false;
    const std::string line(100, 'x');
    try {
        for (int i = 0; i < 1000; ++i) log.LogLine(line);  // 100 KB: more than any buffer
    } catch (const IoError& e) {
        thrownByLine = true;
        EXPECT_EQ(std::string(e.what()), expected);
        EXPECT_EQ(e.Path(), logPath_);
    }
    EXPECT_TRUE(thrownByLine) << "a full disk must show up while lines are written";
    EXPECT_TRUE(log.IsOpen());

    try {
        log.Close();
        FAIL() << "lines were lost; Close must not report a complete file";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Path(), logPath_);
    }
    EXPECT_FALSE(log.IsOpen());
}

TEST_F(conversion_log_test, full_disk_at_close_throws) {
    std::error_code ec;
    std::filesystem::create_symlink("/dev/full", logPath_, ec);
    if (ec || !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";

    ConversionLog log;
    log.Open(wav_);
    log.LogLine("one short line stays in the buffer");
    try {
        log.Close();
        FAIL() << "no IoError";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()), logPath_ + ": " + std::strerror(ENOSPC));
    }
    EXPECT_FALSE(log.IsOpen());
}

}  // namespace
}  // namespace zantor
