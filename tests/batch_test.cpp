// The run engine's policies as the command line meets them: what keeps a batch from
// starting, and a merge that loses a take.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

std::string OneProgramTape() {
    TapeBlock block;
    block.name = "HELLO";
    block.data = {1, 2, 3, 4, 5, 6, 7};
    block.leaderZeroBytes = 16;
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.trailingBeepPulses = 40;
    return BuildWav(EncodeTape({block}, o));
}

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
        WriteFileBytes(dir / "t.wav", OneProgramTape());
        fs::copy_file(dir / "t.wav", dir / "t.flac");
        fs::create_directory_symlink(".", dir / "link");
        const CliResult r = RunCli(c.args, dir.path().string());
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
        WriteFileBytes(dir / "a.wav", OneProgramTape());
        WriteFileBytes(dir / "text.wav", "not a recording at all");
        WriteFileBytes(dir / "b.wav", OneProgramTape());
        fs::create_directory(dir / "blog");
        const CliResult r = RunCli(c.args, dir.path().string());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("nothing was merged or saved"), std::string::npos) << r.err;
        EXPECT_EQ(CountHtp(dir.path()), 0);
    }
    // The same take alone saves its program: the refusal above came from the policy.
    TempDir dir;
    WriteFileBytes(dir / "a.wav", OneProgramTape());
    const CliResult alone = RunCli({"a.wav"}, dir.path().string());
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(CountHtp(dir.path()), 1);
}

}  // namespace
}  // namespace zantor::test
