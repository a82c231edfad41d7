/*
 * Pins how the paths of the JSON report and the label list are derived from a recording's path,
 * and how WriteOutputFile behaves on success and on failure. The writing tests build their paths
 * inside a TempDir and read the bytes back with ReadFileBytes.
 */
#include "output/report_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/io_error.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

TEST(report_files_test, names_beside_the_recording_by_the_log_stem_rule) {
    struct Case {
        const char* wav;
        const char* json;
        const char* labels;
    };
    // Only the last dot of the file name starts the part that is replaced, so "a.b.wav" keeps
    // "a.b". A name whose only dot comes first is left with an empty stem.
    const Case cases[] = {
        {"side1.wav", "side1.json", "side1.labels.txt"},
        {"/t/side1.WAV", "/t/side1.json", "/t/side1.labels.txt"},
        {"a.b.wav", "a.b.json", "a.b.labels.txt"},
        {"dir.x/noext", "dir.x/noext.json", "dir.x/noext.labels.txt"},  // a folder's dot
        {".hidden", ".json", ".labels.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonReportPath(c.wav), c.json);
        EXPECT_EQ(LabelsPath(c.wav), c.labels);
    }
}

TEST(report_files_test, writes_the_whole_content_and_replaces_an_older_file) {
    TempDir dir;
    const std::string path = (dir / "side1.json").string();
    // One MiB first, then six bytes: without truncation the old x's would still follow the short
    // text.
    const std::string big(1 << 20, 'x');
    WriteOutputFile(path, big);
    EXPECT_EQ(ReadFileBytes(path), big);
    WriteOutputFile(path, "short\n");
    EXPECT_EQ(ReadFileBytes(path), "short\n");
}

TEST(report_files_test, a_failure_names_the_file_and_the_reason) {
    TempDir dir;
    const std::string path = (dir / "missing" / "side1.json").string();
    try {
        WriteOutputFile(path, "{}");
        // Without this, a call that throws nothing would pass the test unnoticed.
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Path(), path);
        EXPECT_EQ(std::string(e.what()), path + ": " + std::strerror(ENOENT));
    }
    // A folder where the file should be.
    EXPECT_THROW(WriteOutputFile(dir.path().string(), "{}"), IoError);
}

}  // namespace
}  // namespace zantor::test
