/*
 * Converts each recording of the corpus in a fresh temporary folder and compares the files that
 * appear there with the ones stored in the case's expected folder. Both sides are read into maps
 * from file name to bytes, so the order in which a folder is listed does not matter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "support/run_cli.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(ZANTOR_SOURCE_DIR) / "tests" / "corpus";

std::map<std::string, std::string> Files(const fs::path& dir, const std::string& skip = "") {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name != skip) out[name] = ReadFileBytes(e.path());
    }
    return out;
}

// Each case: a recording, the options it is converted with, and every file the conversion
// must write, byte for byte.
TEST(corpus_test, every_case_converts_to_its_expected_files) {
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        const fs::path dir = entry.path();
        // Entries without a recording, such as generate.cpp, are no cases.
        if (!fs::exists(dir / "recording.wav")) continue;
        ++cases;
        TempDir work;
        // Outputs land beside the recording, so a copy keeps them out of the corpus.
        fs::copy_file(dir / "recording.wav", work / "recording.wav");
        std::vector<std::string> args = {"--quiet"};
        std::istringstream lines(ReadFileBytes(dir / "args"));
        // One argument per line: "--max-prg-size\n0x40\n" gives two.
        for (std::string line; std::getline(lines, line);) args.push_back(line);
        args.push_back((work / "recording.wav").string());
        RunCli(args);

        std::map<std::string, std::string> expected = Files(dir / "expected");
        std::map<std::string, std::string> written = Files(work.path(), "recording.wav");
        for (const auto& [name, bytes] : expected) {
            auto it = written.find(name);
            if (it == written.end()) {
                ADD_FAILURE() << dir.filename() << ": " << name << " not written";
            } else {
                // EXPECT_TRUE keeps the raw bytes out of the failure message.
                EXPECT_TRUE(it->second == bytes) << dir.filename() << ": " << name << " differs";
            }
        }
        // The loop above finds missing and differing files; only this one finds extra ones.
        for (const auto& [name, bytes] : written) {
            EXPECT_TRUE(expected.count(name)) << dir.filename() << ": unexpected " << name;
        }
    }
    // An empty corpus would otherwise pass; generate.cpp writes four cases.
    EXPECT_GE(cases, 4);
}

}  // namespace
}  // namespace zantor::test
