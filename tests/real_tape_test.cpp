#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

const fs::path kTape = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "bombazo_a16.wav";

// A real Homelab 2 recording: its end byte is the last thing on the tape.
TEST(real_tape_test, bombazo_gives_its_program) {
    if (!fs::exists(kTape)) GTEST_SKIP() << "no " << kTape;
    for (bool strict : {true, false}) {
        TempDir dir;
        fs::copy_file(kTape, dir / "bombazo_a16.wav");
        std::vector<std::string> args = {"--quiet", (dir / "bombazo_a16.wav").string()};
        if (strict) args.insert(args.begin(), "--strict");
        CliResult r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const fs::path htp = dir / "00.03.988_BOMBAZO.Htp";
        ASSERT_TRUE(fs::exists(htp)) << (strict ? "strict" : "default");
        std::vector<TapeBlock> blocks = ReadHtpFile(htp);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].name, "BOMBAZO");
        EXPECT_EQ(blocks[0].startAddr, 0x4016);
        EXPECT_EQ(blocks[0].data.size(), 2687u);
        EXPECT_EQ(DataChecksum(blocks[0].data), 0x40);
        EXPECT_FALSE(blocks[0].checksumOverride.has_value());
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
            << "recording, log and one program";
    }
}

}  // namespace
}  // namespace zantor::test
