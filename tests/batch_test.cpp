// The run engine's policies as the command line meets them: what keeps a batch from
// starting, and a merge that loses a take.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

int CountHtp(const fs::path& dir) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".Htp") ++n;
    }
    return n;
}

// Refused before any work: nothing is written, not even the first recording's log.
TEST(batch_test, refusals_before_any_work) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {"one folder spelt two ways", {"t.wav", "./t.flac"}, "would both write the log"},
        {"a folder and its link", {"t.wav", "link/t.flac"}, "would both write the log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFileBytes(dir / "t.wav", HelloWav());
        fs::copy_file(dir / "t.wav", dir / "t.flac");
        fs::create_directory_symlink(".", dir / "link");
        std::vector<std::string> args = {"--lang", "en"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunCli(args, dir.path().string());
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "tlog"));
        EXPECT_EQ(CountHtp(dir.path()), 0);
    }
}

// A merge whose take cannot be loaded or converted saves nothing, says so and exits 1.
TEST(batch_test, a_merge_that_loses_a_take_saves_nothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"the second take is missing", {"--merge", "a.wav", "missing.wav"}},
        {"the first take is missing", {"--merge", "missing.wav", "a.wav"}},
        {"a take is not a recording", {"--merge", "a.wav", "text.wav"}},
        {"a take's log name is a folder", {"--merge", "a.wav", "b.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFileBytes(dir / "a.wav", HelloWav());
        WriteFileBytes(dir / "text.wav", "not a recording at all");
        WriteFileBytes(dir / "b.wav", HelloWav());
        fs::create_directory(dir / "blog");
        std::vector<std::string> args = {"--lang", "en"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = RunCli(args, dir.path().string());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("nothing was merged or saved"), std::string::npos) << r.err;
        EXPECT_EQ(CountHtp(dir.path()), 0);
    }
    // The same take alone saves its program: the refusal above came from the policy.
    TempDir dir;
    WriteFileBytes(dir / "a.wav", HelloWav());
    const CliResult alone = RunCli({"a.wav"}, dir.path().string());
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(CountHtp(dir.path()), 1);
}

// Ctrl-C, kill and a closed terminal stop the run: no temporary file stays, the log says the
// run was stopped, and the exit status is 128 + the signal.
TEST(batch_test, a_signal_stops_the_run_cleanly) {
    TempDir dir;
    // Ten minutes of noise: its conversion lasts far longer than the test waits to signal.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(10 * 60 * 44100);
    for (uint8_t& s : noise) s = static_cast<uint8_t>(random());
    WriteFileBytes(dir / "noise.wav", BuildWav(noise));
    const std::vector<std::pair<int, int>> cases = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& [signal, status] : cases) {
        SCOPED_TRACE(strsignal(signal));
        bool sent = false;
        // Once the log is being written, the run is under way.
        const CliResult r =
            RunProgram(ZANTOR_CONVERT_EXE, {"--lang", "en", "-q", (dir / "noise.wav").string()}, "",
                       SignalWhenWriting(dir.path(), signal, sent));
        ASSERT_TRUE(sent);
        EXPECT_EQ(r.killedBy, 0) << "ended by the signal itself, not by its handling";
        EXPECT_EQ(r.exitCode, status) << r.err;
        EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
        EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"noise.wav", "noiselog"}));
        const std::string log = ReadFileBytes(dir / "noiselog");
        EXPECT_TRUE(log.ends_with("Feldolgoz\xE1s megszak\xEDtva.\r\n")) << log;
        fs::remove(dir / "noiselog");
    }
}

}  // namespace
}  // namespace zantor::test
