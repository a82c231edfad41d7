/*
 * Turns the blocks of real tape files into a synthetic recording, runs the conversion over it and
 * demands the same bytes back. RoundTrip puts all blocks of one tape file into a single recording,
 * so finding the borders between programs is tested as well. The parameterised test repeats this
 * for each file in the folder, once per combination of signal shape, noise and decoder option.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/conversion_harness.h"
#include "support/tape_encoder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

const fs::path kHtpDir = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "htp";

struct Variant {
    const char* what;
    Shape shape;
    double noiseSigma;
    bool noiseTolerant;
};

// Every file the conversion wrote: name by content.
std::map<std::string, std::string> Written(const fs::path& dir) {
    // Keyed by content because the comparison doesn't depend on the names the conversion chose.
    // Files with equal bytes share one entry, so the size counts distinct contents.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out[ReadFileBytes(e.path())] = e.path().filename().string();
    }
    return out;
}

void RoundTrip(const Variant& v, const fs::path& htp) {
    std::vector<TapeBlock> blocks = ReadHtpFile(htp);
    std::vector<std::string> expected;
    for (TapeBlock& b : blocks) {
        // Each block as a program of its own.
        b.leaderZeroBytes = 256;
        // The loop changes the blocks in place and before HtpBytes is called, so the expected
        // bytes and the encoded tape carry the same leader and end byte.
        b.endByte = 0;
        expected.push_back(HtpBytes(b));
    }
    EncodeOptions o = DefaultOptions(v.shape);
    o.noiseSigma = v.noiseSigma;
    // A fixed seed keeps the noise the same from run to run, so a failure can be repeated.
    o.seed = 7;
    o.blockGap = 3000;
    o.trailingBeepPulses = 40;
    ConversionOptions options;
    options.NoiseTolerant = v.noiseTolerant;
    Harness h(EncodeTape(blocks, o), {}, options);
    h.Run();
    std::map<std::string, std::string> written = Written(h.dir.path());
    // The count catches surplus output, which the loop below can't see, as it only looks for each
    // expected block.
    EXPECT_EQ(written.size(), expected.size()) << v.what << ": " << htp.filename();
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_TRUE(written.count(expected[k]))
            << v.what << ": " << htp.filename() << " block " << k << " (" << blocks[k].name
            << ") missing or different";
    }
    EXPECT_EQ(h.conv->Found().size(), blocks.size()) << v.what << ": " << htp.filename();
}

class round_trip_test : public testing::TestWithParam<Variant> {};

TEST_P(round_trip_test, every_real_program_comes_back_byte_identical) {
    if (!fs::is_directory(kHtpDir)) GTEST_SKIP() << "no " << kHtpDir;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(kHtpDir)) files.push_back(e.path());
    // An absent folder skips the test, but an empty one fails it; otherwise the loop would pass
    // without trying a tape.
    ASSERT_FALSE(files.empty());
    for (const fs::path& f : files) RoundTrip(GetParam(), f);
}

INSTANTIATE_TEST_SUITE_P(
    shapes, round_trip_test,
    testing::Values(Variant{"pulse", Shape::Homelab2Pulse, 0, false},
                    Variant{"square", Shape::Square, 0, false},
                    // The slope decoder loses sine tapes from about two levels of noise on,
                    // and flat-topped or pulse tapes already at one.
                    Variant{"sine with noise", Shape::Sine, 1, false},
                    // The pulse shape with noise needs the noise-tolerant pass.
                    Variant{"pulse with noise", Shape::Homelab2Pulse, 1, true}),
    [](const testing::TestParamInfo<Variant>& info) {
        // GoogleTest allows only letters, digits and underscores here, so "pulse with noise"
        // becomes "pulse_with_noise". The names must stay distinct after this replacement.
        std::string name = info.param.what;
        for (char& c : name) {
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace zantor::test
