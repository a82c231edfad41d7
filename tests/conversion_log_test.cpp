#include "output/conversion_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "core/io_error.h"
#include "input/wav_reader.h"
#include "support/small_disk.h"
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

// A disk that fills up under the log: the failing line throws, Close reports the log
// incomplete, and the log under its name holds every byte the disk took, which are the
// first lines.
TEST_F(conversion_log_test, full_disk_keeps_the_lines_written_before_it) {
    test::SmallDisk disk(16 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    const std::string path = (disk / "side1log").string();
    const std::string expected = path + ": " + std::strerror(ENOSPC);

    ConversionLog log;
    log.Open(wav_, disk.path());
    EXPECT_EQ(log.Path(), path);
    std::string lines;
    bool thrownByLine = false;
    try {
        for (int i = 0; i < 1000; ++i) {  // 100 KB: more than the disk and any buffer
            const std::string line = std::to_string(i) + std::string(95, 'x');
            log.LogLine(line);
            lines += line + "\r\n";
        }
    } catch (const IoError& e) {
        thrownByLine = true;
        EXPECT_EQ(std::string(e.what()), expected);
        EXPECT_EQ(e.Path(), path);
    }
    EXPECT_TRUE(thrownByLine) << "a full disk must show up while lines are written";
    EXPECT_TRUE(log.IsOpen());
    EXPECT_THROW(log.LogLine("nothing after a gap"), IoError);

    try {
        log.Close();
        FAIL() << "lines were lost; Close must not report a complete file";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_FALSE(log.IsOpen());
    const std::string kept = test::ReadFileBytes(path);
    EXPECT_EQ(kept.size(), 16u * 1024);
    EXPECT_EQ(kept, lines.substr(0, kept.size()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 1);
}

TEST_F(conversion_log_test, full_disk_at_close_throws) {
    test::SmallDisk disk(16 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    test::WriteFileBytes(disk / "filler", std::string(16 * 1024, 'f'));

    ConversionLog log;
    log.Open(wav_, disk.path());
    log.LogLine("one short line stays in the buffer");
    try {
        log.Close();
        FAIL() << "no IoError";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()),
                  (disk / "side1log").string() + ": " + std::strerror(ENOSPC));
    }
    EXPECT_FALSE(log.IsOpen());
}

// Whatever a folder holds under the log's name is replaced by the finished log, never
// written through: the files links lead to stay as they were.
TEST_F(conversion_log_test, link_or_fifo_in_its_place_is_replaced) {
    test::TempDir outside;
    test::WriteFileBytes(outside / "kept", "kept");
    const struct {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"a link to a file", [&] { std::filesystem::create_symlink(outside / "kept", logPath_); }},
        {"a link into nowhere",
         [&] { std::filesystem::create_symlink(outside / "missing" / "x", logPath_); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(logPath_.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(logPath_);
        c.arrange();
        // Opening a FIFO for writing would wait for a reader: should it, this test would
        // hang here rather than fail, so the open is guarded.
        auto done = std::async(std::launch::async, [&] {
            ConversionLog log;
            log.Open(wav_);
            log.LogLine("new");
            log.Close();
        });
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "blocked on the FIFO";
            const int fd = ::open(logPath_.c_str(), O_RDWR | O_NONBLOCK);
            done.wait();
            if (fd >= 0) ::close(fd);
        }
        done.get();
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(logPath_)));
        EXPECT_EQ(test::ReadFileBytes(logPath_), "new\r\n");
        EXPECT_EQ(test::ReadFileBytes(outside / "kept"), "kept");
        EXPECT_FALSE(std::filesystem::exists(outside / "missing"));
    }
}

// side1.wav may itself be a link to a file named like its log; that file is the recording
// and stays, and the run does not start.
TEST_F(conversion_log_test, recording_in_its_place_is_refused_at_open) {
    test::WriteFileBytes(logPath_, "RIFF");
    std::filesystem::create_symlink(logPath_, wav_);
    ConversionLog log;
    try {
        log.Open(wav_);
        FAIL() << "no IoError";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()),
                  logPath_ + ": this is the recording being converted; it is not replaced");
    }
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(test::ReadFileBytes(logPath_), "RIFF");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

// zantor-convert ends on SIGBUS when its mapped recording shrinks: the log then takes its
// name with every line written so far, as the message promises ("its log is incomplete"),
// and the program being written at that moment leaves no temporary file behind.
TEST_F(conversion_log_test, fatal_mapped_read_fault_keeps_every_line_and_no_temporary_file) {
    EXPECT_EXIT(
        {
            ConversionLog log;
            log.Open(wav_);
            log.LogLine(std::string(20000, 'x'));  // past the buffer: on disk
            log.LogLine("still buffered");
            OutputFile program(dir_.path(), "00.01.000_HALF.Htp");
            program.Write("half a program");
            ExitOnMappedReadFault("tape.wav: shrank");
            std::raise(SIGBUS);
        },
        ::testing::ExitedWithCode(1), "tape.wav: shrank");
    EXPECT_EQ(test::ReadFileBytes(logPath_), std::string(20000, 'x') + "\r\nstill buffered\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

// Until Close the log is a temporary file: a run that cannot finish never leaves a cut
// log under the name of a good one.
TEST_F(conversion_log_test, older_log_stays_until_the_close) {
    test::WriteFileBytes(logPath_, "older run\r\n");
    ConversionLog log;
    log.Open(wav_);
    log.LogLine(std::string(20000, 'x'));  // past the buffer: on disk already
    EXPECT_EQ(test::ReadFileBytes(logPath_), "older run\r\n");
    log.Close();
    EXPECT_EQ(test::ReadFileBytes(logPath_), std::string(20000, 'x') + "\r\n");
}

}  // namespace
}  // namespace zantor
