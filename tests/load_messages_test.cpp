// The loader's refusals as the command line shows them: every one in English when English is
// asked for, and in Hungarian without the classic reader's internal words otherwise.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "input/sound_input.h"
#include "support/recorders.h"
#include "support/run_cli.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

// Searching for whole UTF-8 letters is exact, since the bytes of one character never match in the
// middle of another. Hungarian without accents passes unseen, which is why the caller also asks
// that the two texts differ.
bool HasHungarianLetter(const std::string& text) {
    for (const char* letter : {"á", "é", "í", "ó", "ö", "ő", "ú", "ü", "ű", "Á", "É"}) {
        if (text.find(letter) != std::string::npos) return true;
    }
    return false;
}

TEST(load_messages_test, every_refusal_in_either_language) {
    TempDir dir;
    const std::string data(200, '\x80');
    struct Case {
        const char* file;
        std::string bytes;  // empty: made otherwise
        bool strict;
    };
    // The strict rows include sound that is well formed but not 8-bit mono at 44100 Hz: two
    // channels, 22050 Hz or 16 bits is enough for a refusal. Without strict, the rate is refused
    // at 4000 Hz.
    const Case cases[] = {
        {"text.wav", "not a recording at all, only words", false},
        {"short.wav", "RIF", true},
        {"notriff.wav", BuildRiff({{"fmt ", FmtBody()}, {"data", data}}, "RIFX"), true},
        {"notwave.wav", BuildRiff({{"fmt ", FmtBody()}, {"data", data}}, "RIFF", "WAVX"), true},
        {"nofmt.wav", BuildRiff({{"data", data}}), true},
        {"nodata.wav", BuildRiff({{"fmt ", FmtBody()}}), true},
        {"stereo.wav", BuildRiff({{"fmt ", FmtBody(1, 2)}, {"data", data}}), true},
        {"rate.wav", BuildRiff({{"fmt ", FmtBody(1, 1, 22050)}, {"data", data}}), true},
        {"bits.wav", BuildRiff({{"fmt ", FmtBody(1, 1, 44100, 16)}, {"data", data}}), true},
        {"rate-low.wav", BuildRiff({{"fmt ", FmtBody(1, 1, 4000, 16)}, {"data", data}}), false},
        {"folder.wav", "", false},
        {"missing.wav", "", false},
    };
    // The last two rows have no bytes, so the loop writes nothing for them: one name is a folder,
    // the other does not exist.
    fs::create_directory(dir / "folder.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.bytes.empty()) WriteFileBytes(dir / c.file, c.bytes);
        SampleBuffer buffer;
        MessageRecorder messages;
        SoundInputOptions options;
        options.strict = c.strict;
        EXPECT_FALSE(LoadSound((dir / c.file).string(), buffer, messages, options));
        // Exactly one message for each refusal; the assertion also guards the index below.
        ASSERT_EQ(messages.messages.size(), 1u);
        const std::string& hungarian = messages.messages[0];
        // The loader reports in one fixed wording, and LoadMessageIn turns that into the language
        // asked for.
        const std::string english = LoadMessageIn(hungarian, Language::English);
        EXPECT_FALSE(HasHungarianLetter(english)) << english;
        EXPECT_NE(english, hungarian);
        const std::string terminal = LoadMessageIn(hungarian, Language::Hungarian);
        EXPECT_EQ(terminal.find("(exception)"), std::string::npos) << terminal;
    }
}

TEST(load_messages_test, the_classic_readers_silent_reasons_in_hungarian) {
    // The sizes 17 and 16 must survive the translation, each in its own place.
    EXPECT_EQ(LoadMessageIn("the data chunk is cut short (it declares 17 bytes, the file holds 16)",
                            Language::Hungarian),
              "az adatblokk csonka (a fejléce szerint 17 bájt, a fájlban 16)");
    // 2147483648 is 2^31, exactly 2 GiB, the smallest size this wording covers.
    const std::string english =
        "the data chunk holds 2147483648 bytes, 2 GiB or more, which the "
        "reader does not take";
    // A reason already in English comes back unchanged.
    EXPECT_EQ(LoadMessageIn(english, Language::English), english);
    EXPECT_FALSE(LoadMessageIn(english, Language::Hungarian).starts_with("the"));
}

// On the command line a refusal names its file once.
TEST(load_messages_test, a_read_error_names_its_file_once) {
    TempDir dir;
    WriteFileBytes(dir / "locked.wav", BuildWav({1, 2, 3}));
    fs::permissions(dir / "locked.wav", fs::perms::none);
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files without permission";
    const std::string file = (dir / "locked.wav").string();
    // --lang fixes the language, so the caller's locale can't change the expected text.
    const CliResult r = RunCli({"--lang", "en", "-q", file});
    EXPECT_EQ(r.exitCode, 1);
    // Comparing the whole error output, not searching in it, is what shows that the name comes
    // once and nothing else is printed.
    EXPECT_EQ(r.err, file + ": cannot be read: Permission denied\n");
}

}  // namespace
}  // namespace zantor::test
