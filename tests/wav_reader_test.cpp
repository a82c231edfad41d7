/*
 * Checks what LoadWav accepts, what it refuses and what it leaves in the buffer, by writing RIFF
 * files built in memory to a temporary folder and loading them. The parameterised tests share a
 * fixture: Load writes the bytes, LoadPath clears the recorded messages and calls LoadWav, and the
 * test then looks at the return value, the messages and the buffer. The buffer is kept between the
 * loads of a test, so leftovers of an earlier recording show. The plain tests at the end use
 * mapped access alone, one of them in a child process that is expected to exit.
 */
#include "input/wav_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/recorders.h"
#include "support/wav_builder.h"

namespace zantor {
namespace {

using test::BuildRiff;
using test::FmtBody;
using test::U16;
using test::U32;

// Middle level, both extremes and a zero byte, which must not end anything.
std::string Samples() { return std::string("\x80\x00\xFF\x7F\x81", 5); }

// A fmt chunk of the accepted kind followed by extra bytes, as WAVEFORMATEX writes it.
std::string FmtWithExtra(std::size_t extra) { return FmtBody() + std::string(extra, '\0'); }

// WAVE_FORMAT_EXTENSIBLE describing 8-bit PCM: still refused.
std::string ExtensibleBody() {
    // The length is passed because the second byte is zero: built from the bare literal, the
    // string would end after one byte.
    const std::string pcmGuid("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71",
                              16);
    // The 22 counts what follows that field: 2 + 4 + 16 bytes. With its own two bytes and the 16
    // of FmtBody the chunk is 40 bytes long, the same length as an accepted case below, so the
    // refusal comes from the format tag and not from the size.
    return FmtBody(0xFFFE) + U16(22) + U16(8) + U32(4) + pcmGuid;
}

// Every case holds for a private copy and for the mapped file alike.
class wav_reader_test : public ::testing::TestWithParam<SampleAccess> {
  protected:
    // Loads the bytes into a buffer that still holds a previous recording.
    bool Load(const std::string& bytes) {
        test::WriteFileBytes(path_, bytes);
        return LoadPath(path_);
    }
    // Clears the messages but leaves buffer_ alone: a test may load several times, and each check
    // must see the messages of the last load while the loader has to deal with the old samples
    // itself.
    bool LoadPath(const std::string& path) {
        messages_.messages.clear();
        return LoadWav(path, buffer_, messages_, GetParam());
    }
    // Puts a private copy of three samples in the buffer in the mapped runs too, so the loader
    // must drop an owned array whichever access it was asked for.
    void FillBuffer() {
        buffer_.Samples.reset(new uint8_t[3]{1, 2, 3});
        buffer_.SampleCount = 3;
        buffer_.SampleRate = 44100;
    }
    // Built from pointer and count, so zero bytes among the samples are kept. It reads through
    // data(), which serves both the copy and the mapping.
    std::string Loaded() const {
        return std::string(reinterpret_cast<const char*>(buffer_.data()), buffer_.SampleCount);
    }
    // Both holders of samples must be null, since the old recording may be in one while the load
    // was asked to use the other. SampleRate is not looked at, so nothing is promised about it
    // after a failure.
    void ExpectEmpty() const {
        EXPECT_EQ(buffer_.Samples, nullptr);
        EXPECT_EQ(buffer_.Mapped, nullptr);
        EXPECT_EQ(buffer_.SampleCount, 0u);
    }

    // Must stay above path_, whose initialiser uses it. Members are destroyed in reverse order, so
    // buffer_ also lets go of its file before the folder object ends.
    test::TempDir dir_;
    std::string path_ = (dir_ / "tape.wav").string();
    SampleBuffer buffer_;
    test::MessageRecorder messages_;
};

// Files with several defects fix the order of the checks: format tag, length of fmt, presence of
// data, channels, rate, bits. For example, 8-bit stereo at 48000 Hz must report the channels, and
// 16-bit mono at 48000 Hz the rate. A fmt body cut at 13 bytes is too short, but one cut at 14
// gets as far as its format tag.
TEST_P(wav_reader_test, refusals) {
    const std::string fmt = FmtBody();
    const std::vector<test::WavChunk> good = {{"fmt ", fmt}, {"data", Samples()}};
    // Twelve bytes, with a RIFF size of 4 that covers just "WAVE". Adding "fmt " and a U16 gives
    // six of the eight bytes a chunk header needs.
    const std::string header = "RIFF" + U32(4) + "WAVE";
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty file", "", "Fájl korrupt (tűl rövid)!"},
        {"11 bytes", "RIFF" + U32(3) + "WAV", "Fájl korrupt (tűl rövid)!"},
        {"RIFX", BuildRiff(good, "RIFX"), "Nem RIFF formátum!"},
        {"lower-case riff", BuildRiff(good, "riff"), "Nem RIFF formátum!"},
        {"AVI", BuildRiff(good, "RIFF", "AVI "), "Nem WAVE formátum!"},
        {"lower-case wave", BuildRiff(good, "RIFF", "wave"), "Nem WAVE formátum!"},
        {"no chunk at all", header, "A fájlban nem található 'fmt' chunk!"},
        {"only a LIST chunk", BuildRiff({{"LIST", "INFOISFT"}}),
         "A fájlban nem található 'fmt' chunk!"},
        {"upper-case FMT", BuildRiff({{"FMT ", fmt}, {"data", Samples()}}),
         "A fájlban nem található 'fmt' chunk!"},
        {"fmt without its blank", BuildRiff({{std::string("fmt\0", 4), fmt}}),
         "A fájlban nem található 'fmt' chunk!"},
        {"chunk header cut short", header + "fmt " + U16(16),
         "A fájlban nem található 'fmt' chunk!"},
        {"skip past the end", BuildRiff({{"LIST", "abcd", 0xFFFFFFF0}, {"fmt ", fmt}}),
         "A fájlban nem található 'fmt' chunk!"},
        {"fmt ends after 10 bytes", BuildRiff({{"fmt ", fmt.substr(0, 10)}}),
         "A 'fmt' chunk túl rövid!"},
        {"fmt ends after 13 bytes", BuildRiff({{"fmt ", fmt.substr(0, 13)}}, "RIFF", "WAVE", false),
         "A 'fmt' chunk túl rövid!"},
        {"floating point", BuildRiff({{"fmt ", FmtBody(3)}, {"data", Samples()}}),
         "Nem PCM WAV fájl"},
        {"extensible 8-bit PCM", BuildRiff({{"fmt ", ExtensibleBody()}, {"data", Samples()}}),
         "Nem PCM WAV fájl"},
        {"format tag before the missing bits", BuildRiff({{"fmt ", FmtBody(3).substr(0, 14)}}),
         "Nem PCM WAV fájl"},
        {"format tag before channels", BuildRiff({{"fmt ", FmtBody(3, 2)}, {"data", Samples()}}),
         "Nem PCM WAV fájl"},
        {"fmt ends before its bits", BuildRiff({{"fmt ", fmt.substr(0, 14)}}), "WAV fájl korrupt"},
        {"fmt declared 14", BuildRiff({{"fmt ", fmt, 14}, {"data", Samples()}}),
         "WAV fájl korrupt"},
        {"fmt declared 0", BuildRiff({{"fmt ", fmt, 0}, {"data", Samples()}}), "WAV fájl korrupt"},
        {"fmt declared 0x80000010", BuildRiff({{"fmt ", fmt, 0x80000010}, {"data", Samples()}}),
         "WAV fájl korrupt"},
        {"fmt declared 0xFFFFFFFF", BuildRiff({{"fmt ", fmt, 0xFFFFFFFF}, {"data", Samples()}}),
         "WAV fájl korrupt"},
        {"short fmt before channels",
         BuildRiff({{"fmt ", FmtBody(1, 2, 48000, 16), 14}, {"data", Samples()}}),
         "WAV fájl korrupt"},
        {"no data chunk", BuildRiff({{"fmt ", fmt}}), "A fájlban nem található 'data' chunk!"},
        {"data before fmt", BuildRiff({{"data", Samples()}, {"fmt ", fmt}}),
         "A fájlban nem található 'data' chunk!"},
        {"upper-case DATA", BuildRiff({{"fmt ", fmt}, {"DATA", Samples()}}),
         "A fájlban nem található 'data' chunk!"},
        {"data header cut short", BuildRiff({{"fmt ", fmt}}) + "data" + U16(5),
         "A fájlban nem található 'data' chunk!"},
        {"fmt extra past the end", BuildRiff({{"fmt ", fmt, 0x7FFFFFFF}}) + "data" + U32(0),
         "A fájlban nem található 'data' chunk!"},
        {"stereo without data", BuildRiff({{"fmt ", FmtBody(1, 2)}}),
         "A fájlban nem található 'data' chunk!"},
        {"8-bit stereo", BuildRiff({{"fmt ", FmtBody(1, 2)}, {"data", Samples()}}), "Nem mono!"},
        {"8-bit stereo 48000 Hz", BuildRiff({{"fmt ", FmtBody(1, 2, 48000)}, {"data", Samples()}}),
         "Nem mono!"},
        {"8-bit mono 48000 Hz", BuildRiff({{"fmt ", FmtBody(1, 1, 48000)}, {"data", Samples()}}),
         "Mintavétel nem 44100Hz!"},
        {"16-bit mono 48000 Hz",
         BuildRiff({{"fmt ", FmtBody(1, 1, 48000, 16)}, {"data", Samples()}}),
         "Mintavétel nem 44100Hz!"},
        {"16-bit mono", BuildRiff({{"fmt ", FmtBody(1, 1, 44100, 16)}, {"data", Samples()}}),
         "Nem 8 bites hangfájl!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillBuffer();
        EXPECT_FALSE(Load(c.bytes));
        // Compared as a whole list, so a second message fails the case as well as a wrong one.
        EXPECT_EQ(messages_.messages, std::vector<std::string>{c.message});
        ExpectEmpty();
    }
}

// Odd chunks take a pad byte that their size does not count: "abc" declares 3 and fills 4, and the
// next header is found only if the loader skips it. The LIST after data declares far more than the
// file holds, so going on past data would run off the end.
TEST_P(wav_reader_test, accepted_layouts) {
    const std::string samples = Samples();
    std::string noRiffSize = BuildRiff({{"fmt ", FmtBody()}, {"data", samples}});
    // Bytes 4 to 7 hold the RIFF size, right after the tag.
    noRiffSize.replace(4, 4, U32(0));
    std::string oddRates = FmtBody();
    // Tag, channels and sample rate take the first 2 + 2 + 4 bytes, so the six from offset 8 are
    // these two fields; bits per sample at 14 stay intact.
    oddRates.replace(8, 6, U32(1) + U16(7));  // ByteRate and BlockAlign are ignored
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"plain", BuildRiff({{"fmt ", FmtBody()}, {"data", samples}})},
        {"LIST chunk first",
         BuildRiff({{"LIST", "INFOISFT"}, {"fmt ", FmtBody()}, {"data", samples}})},
        {"odd chunk with pad byte before fmt",
         BuildRiff({{"junk", "abc"}, {"fmt ", FmtBody()}, {"data", samples}})},
        {"chunk between fmt and data",
         BuildRiff({{"fmt ", FmtBody()}, {"fact", U32(5)}, {"data", samples}})},
        {"odd chunk with pad byte between fmt and data",
         BuildRiff({{"fmt ", FmtBody()}, {"odd ", "12345"}, {"data", samples}})},
        {"fmt of 18 bytes", BuildRiff({{"fmt ", FmtWithExtra(2)}, {"data", samples}})},
        {"fmt of 40 bytes", BuildRiff({{"fmt ", FmtWithExtra(24)}, {"data", samples}})},
        {"fmt of 17 bytes with pad byte",
         BuildRiff({{"fmt ", FmtWithExtra(1)}, {"data", samples}})},
        {"chunks after data are not read",
         BuildRiff({{"fmt ", FmtBody()}, {"data", samples}, {"LIST", "x", 0xFFFFFFFF}})},
        {"RIFF size ignored", noRiffSize},
        {"byte rate and block align ignored", BuildRiff({{"fmt ", oddRates}, {"data", samples}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillBuffer();
        EXPECT_TRUE(Load(c.bytes));
        EXPECT_TRUE(messages_.messages.empty());
        EXPECT_EQ(buffer_.SampleCount, samples.size());
        EXPECT_EQ(buffer_.SampleRate, 44100u);
        EXPECT_EQ(Loaded(), samples);
    }
}

// Chunk headers come from a buffer of 64 KiB: headers across its edges, chunks longer than
// it, and samples that start inside it and go on past it.
TEST_P(wav_reader_test, many_and_long_chunks_around_the_read_buffer) {
    // An empty chunk is a bare header of 8 bytes. After the 12 bytes of the RIFF header, the
    // 8191st starts at 12 + 8190 * 8 = 65532 and ends at 65540, across the 65536 edge.
    const auto empties = [](int n) {
        std::vector<test::WavChunk> chunks(static_cast<std::size_t>(n), {"JUNK", ""});
        return chunks;
    };
    const auto join = [](std::vector<test::WavChunk> a, const std::vector<test::WavChunk>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::string many(40000, '\0');
    // i * 13 alone repeats every 256 bytes; the slow i / 251 term breaks that, so samples taken
    // from the wrong place in the file do not compare equal.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<char>(i * 13 + i / 251);
    const std::string few = Samples();
    // In the last case the pad body is 65488 bytes, so its chunk ends at 65508 and fmt at 65532.
    // The data header then has its tag before the 65536 edge and its size after it.
    const struct {
        const char* name;
        std::vector<test::WavChunk> chunks;
        std::string samples;
    } cases[] = {
        {"100000 empty chunks on each side of fmt",
         join(join(empties(100000), {{"fmt ", FmtBody()}}),
              join(empties(100000), {{"data", many}})),
         many},
        {"few samples after many chunks",
         join(join(empties(8191), {{"fmt ", FmtBody()}}), join(empties(3), {{"data", few}})), few},
        {"chunks longer than the buffer, odd ones padded",
         {{"big ", std::string(70000, 'x')},
          {"fmt ", FmtBody()},
          {"odd ", std::string(65535, 'y')},
          {"data", many}},
         many},
        {"data header across the buffer's edge",
         {{"pad ", std::string(65536 - 12 - 8 - 16 - 8 - 4, 'z')},
          {"fmt ", FmtBody()},
          {"data", few}},
         few},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillBuffer();
        EXPECT_TRUE(Load(BuildRiff(c.chunks)));
        EXPECT_TRUE(messages_.messages.empty());
        EXPECT_EQ(Loaded(), c.samples);
    }
}

// 768 samples, with each byte value three times, so a conversion, a sign change or a stop at some
// value would show.
TEST_P(wav_reader_test, samples_are_stored_unchanged) {
    std::vector<uint8_t> all;
    for (int round = 0; round < 3; ++round) {
        for (int v = 0; v < 256; ++v) all.push_back(static_cast<uint8_t>(v));
    }
    ASSERT_TRUE(Load(test::BuildWav(all)));
    // Must hold before the next line, which reads SampleCount bytes from the buffer.
    ASSERT_EQ(buffer_.SampleCount, all.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer_.data(), buffer_.data() + buffer_.SampleCount), all);
}

TEST_P(wav_reader_test, a_minute_of_tape) {
    std::vector<uint8_t> minute(44100 * 60);
    for (std::size_t i = 0; i < minute.size(); ++i)
        minute[i] = static_cast<uint8_t>(i * 7 + i / 300);
    ASSERT_TRUE(Load(test::BuildWav(minute)));
    // Stops the test on a wrong count, as memcmp would otherwise read past the end of a shorter
    // buffer.
    ASSERT_EQ(buffer_.SampleCount, minute.size());
    EXPECT_EQ(std::memcmp(buffer_.data(), minute.data(), minute.size()), 0);
}

// No samples is a success, not an error: the count must drop from FillBuffer's 3 to 0 without a
// message.
TEST_P(wav_reader_test, empty_data_chunk_loads) {
    FillBuffer();
    EXPECT_TRUE(Load(BuildRiff({{"fmt ", FmtBody()}, {"data", ""}})));
    EXPECT_TRUE(messages_.messages.empty());
    EXPECT_EQ(buffer_.SampleCount, 0u);
    EXPECT_EQ(buffer_.SampleRate, 44100u);
}

// Declared sizes the file cannot hold fail without a message and allocate nothing.
TEST_P(wav_reader_test, data_cut_short_fails_silently) {
    const struct {
        const char* name;
        // Wide enough for 0x80000000 and 0xFFFFFFFF, which would turn negative in 32 signed bits.
        int64_t declared;
    } cases[] = {
        {"one byte missing", 7},
        {"far more than the file", 100000},
        {"2^31", 0x80000000},
        {"2^32 - 1", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillBuffer();
        // Six bytes: an even body gets no pad byte that could make up the missing one.
        EXPECT_FALSE(Load(BuildRiff({{"fmt ", FmtBody()}, {"data", "abcdef", c.declared}})));
        // The return value is the sole sign of this failure, so a caller has to check it and not
        // wait for a message.
        EXPECT_TRUE(messages_.messages.empty());
        ExpectEmpty();
    }
}

TEST_P(wav_reader_test, missing_file_shows_the_system_error) {
    FillBuffer();
    // Not created in the fresh folder, so opening it fails with ENOENT. The old samples must go
    // even though no byte was read.
    const std::string path = (dir_ / "nincs.wav").string();
    EXPECT_FALSE(LoadPath(path));
    EXPECT_EQ(messages_.messages, std::vector<std::string>{"Hiba (exception) fájlolvasás közben: " +
                                                           path + ": " + std::strerror(ENOENT)});
    ExpectEmpty();
}

TEST_P(wav_reader_test, read_error_shows_the_system_error) {
    FillBuffer();
    // A regular file that opens but cannot be read: this process's memory from address 0.
    // (A folder, which once served here, is now refused before it is read.)
    const std::string path = "/proc/self/mem";
    EXPECT_FALSE(LoadPath(path));
    // Nothing is mapped at address 0, so the read gives EIO. Both accesses must report it alike.
    EXPECT_EQ(messages_.messages, std::vector<std::string>{"Hiba (exception) fájlolvasás közben: " +
                                                           path + ": " + std::strerror(EIO)});
    ExpectEmpty();
}

TEST_P(wav_reader_test, second_load_replaces_the_first) {
    ASSERT_TRUE(Load(test::BuildWav({1, 2, 3, 4})));
    ASSERT_TRUE(Load(test::BuildWav({9, 8})));
    // Two samples after four: a stale count or tail would make the string longer. The literal
    // works without a length because it has no zero byte.
    EXPECT_EQ(Loaded(), "\x09\x08");
}

// Here the old samples come from a real load, not from FillBuffer, so in the mapped run it is a
// mapping that must be released. The good load is repeated because the first failure has already
// emptied the buffer; the second failure comes from opening the file, not from its contents.
TEST_P(wav_reader_test, failed_load_after_a_good_one_leaves_buffer_empty) {
    ASSERT_TRUE(Load(test::BuildWav({1, 2, 3, 4})));
    EXPECT_FALSE(Load("RIFX"));
    ExpectEmpty();
    ASSERT_TRUE(Load(test::BuildWav({1, 2, 3, 4})));
    EXPECT_FALSE(LoadPath((dir_ / "nincs.wav").string()));
    ExpectEmpty();
}

INSTANTIATE_TEST_SUITE_P(access, wav_reader_test,
                         ::testing::Values(SampleAccess::Copy, SampleAccess::Map),
                         [](const auto& info) {
                             // These become the test name suffixes, which must be unique: a third
                             // access value would also be called "map" here and needs its own
                             // name.
                             return info.param == SampleAccess::Copy ? "copy" : "map";
                         });

TEST(wav_reader_mapped, is_the_file_itself_and_outlives_its_descriptor) {
    test::TempDir dir;
    const std::string path = (dir / "tape.wav").string();
    // Three pages of 4096 bytes and a bit, so the samples do not end with a page. The 251 below
    // does not divide 4096, so a page in the wrong place compares unequal.
    std::vector<uint8_t> samples(3 * 4096 + 5);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i % 251);
    test::WriteFileBytes(path, test::BuildWav(samples));
    SampleBuffer buffer;
    test::MessageRecorder messages;
    ASSERT_TRUE(LoadWav(path, buffer, messages, SampleAccess::Map));
    EXPECT_EQ(buffer.Samples, nullptr);
    // With Samples null, a mapping here shows that no private copy was made.
    ASSERT_NE(buffer.Mapped, nullptr);
    EXPECT_EQ(std::memcmp(buffer.data(), samples.data(), samples.size()), 0);
}

// A mapped file that shrinks under a conversion must not end it in a crash.
TEST(wav_reader_mapped_death, shrinking_file_ends_the_process_with_the_message) {
    // This style starts the test program afresh for the child, which runs the test from its top,
    // so the set-up before EXPECT_EXIT must be repeatable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    const std::string path = (dir / "tape.wav").string();
    test::WriteFileBytes(path, test::BuildWav(std::vector<uint8_t>(4 * 4096, 0x80)));
    EXPECT_EXIT(
        {
            SampleBuffer buffer;
            test::MessageRecorder messages;
            ExitOnMappedReadFault("tape.wav: shrank under the conversion");
            if (!LoadWav(path, buffer, messages, SampleAccess::Map) || !buffer.Mapped) _exit(3);
            if (::truncate(path.c_str(), 44) != 0) _exit(4);
            volatile uint8_t last = buffer.data()[buffer.SampleCount - 1];
            (void)last;
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "tape.wav: shrank under the conversion");
}

}  // namespace
}  // namespace zantor
