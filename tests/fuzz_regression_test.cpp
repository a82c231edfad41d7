// Replays the fuzz targets' seeds and every input a fuzzer once failed on (kept in
// tests/fuzz_inputs/<target>/) through the targets' own checks, in every test build.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "support/wav_builder.h"

namespace zantor {
namespace {

namespace fs = std::filesystem;

// Takes the regular files of both folders, in whatever order the directory iterator gives. A
// folder that does not exist adds nothing, so a target without files gives an empty list; the
// tests assert against that, or their loops would pass without checking an input.
std::vector<fs::path> Inputs(const std::string& target) {
    std::vector<fs::path> files;
    for (const fs::path& folder :
         {fs::path(ZANTOR_SOURCE_DIR) / "fuzz" / "corpus" / target,
          fs::path(ZANTOR_SOURCE_DIR) / "tests" / "fuzz_inputs" / target}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.is_regular_file()) files.push_back(e.path());
        }
    }
    return files;
}

// A view into the string, not a copy: it holds while the string lives unchanged, which is why the
// callers keep the bytes in a named local.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(fuzz_regression_test, wav_reader_inputs_load_or_refuse_cleanly) {
    const auto inputs = Inputs("fuzz_wav_reader");
    ASSERT_FALSE(inputs.empty());
    test::TempDir dir;
    for (const auto& input : inputs) {
        // EXPECT_NO_THROW lets the loop go on after a failure, so the trace has to name the input
        // that caused it.
        SCOPED_TRACE(input.filename().string());
        const std::string bytes = test::ReadFileBytes(input);
        EXPECT_NO_THROW(
            fuzz::CheckWavReader(Bytes(bytes), bytes.size(), (dir / "in.wav").string()));
    }
}

TEST(fuzz_regression_test, conversion_inputs_run_and_write_only_into_their_folder) {
    const auto inputs = Inputs("fuzz_conversion");
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        // A new folder for each input, so what one conversion wrote cannot meet the next one.
        test::TempDir dir;
        fs::create_directories(dir / "root" / "out");
        const std::string bytes = test::ReadFileBytes(input);
        EXPECT_NO_THROW(fuzz::CheckConversion(Bytes(bytes), bytes.size(), dir / "root"));
    }
}

TEST(fuzz_regression_test, sound_inputs_load_or_refuse_and_convert_cleanly) {
    const auto inputs = Inputs("fuzz_sound_input");
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        test::TempDir dir;
        fs::create_directories(dir / "root" / "out");
        const std::string bytes = test::ReadFileBytes(input);
        // The input's path lies beside root, outside the folder handed over for the conversion.
        EXPECT_NO_THROW(fuzz::CheckSoundInput(Bytes(bytes), bytes.size(), (dir / "input").string(),
                                              dir / "root"));
    }
}

}  // namespace
}  // namespace zantor
