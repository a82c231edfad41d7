/*
 * Runs the render tool as a separate command and checks the recordings it makes from HTP images
 * built here. A recording is read back through libsndfile, its pulses are located to a fraction of
 * a sample, the pulse times become bits and bytes, and these are compared with the byte stream
 * expected from the image. Other tests compare exit status, messages and the folder listing before
 * and after a refused, failed or interrupted render. The last part needs no decoder of its own: it
 * renders real HTP files, runs the converter on the result and compares the blocks.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/small_disk.h"
#include "support/wav_builder.h"
#include "tape/htp_reader.h"
#include "tape/tape_encoder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

// Lies outside the source folder and may be absent; HtpNames then supplies one empty name and the
// round trips skip.
const fs::path kHtpDir = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "htp";

// Two programs: one block, and two blocks with the first one's end byte D8.
std::string Image(const std::vector<TapeBlock>& blocks) {
    // The blocks are simply joined, each with its own leader, so byte offsets in the error
    // messages below count from the start of the whole image, not of a block.
    std::string out;
    for (const TapeBlock& b : blocks) {
        std::vector<uint8_t> bytes = TapeBytes(b);
        out.append(bytes.begin(), bytes.end());
    }
    return out;
}

// Values wrap at 256: with step 7, item 37 is 259, stored as 3. The varied bytes make a lost,
// doubled or shifted bit show up in a comparison.
std::vector<uint8_t> Ramp(int n, int step) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(i * step));
    return v;
}

// 306 bytes long: 256 of leader, the sync byte, the name and its closing zero (3), address and
// length (4), 40 data bytes, checksum and end byte. The tests below rely on these offsets.
const std::string kOneBlock = Image({{"AB", 0x4016, Ramp(40, 7), 0, 256, {}}});
const std::string kTwoBlocks =
    Image({{"CHAIN", 0x4016, Ramp(20, 13), 0xD8, 256, {}}, {"", 0x5000, Ramp(30, 29), 0, 128, {}}});

// The info must start zeroed, as libsndfile expects a format of 0 when it opens an ordinary file
// for reading.
struct Recording {
    SF_INFO info{};
    std::vector<double> samples;  // scaled to [-1, 1)
};

// A file that cannot be opened is recorded as a failure and gives an empty recording with 0
// channels, so the callers' check for one channel fails as well.
Recording ReadRecording(const fs::path& path) {
    Recording r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    if (!f) {
        // There is no handle after a failed open, so the null argument asks libsndfile for the
        // error of that open.
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return r;
    }
    r.samples.resize(static_cast<std::size_t>(r.info.frames * r.info.channels));
    EXPECT_EQ(sf_read_double(f, r.samples.data(), r.info.frames * r.info.channels),
              r.info.frames * r.info.channels);
    sf_close(f);
    return r;
}

// A pulse on a silent resting line (exactly 0), in samples. A sample holds the mean level
// over its period, so an edge sample tells where inside it the edge lies.
struct Pulse {
    // Positions on the sample axis with fractions: 10.7 lies 70% of the way through sample 10.
    double start, end;
};

// Takes each run of samples on the pulse's side of zero as one pulse; sign -1 turns downward
// pulses up. The edge samples are split by their share of the peak: a first sample 10 at 0.3 of it
// gives start 10.7, a last sample 16 at 0.6 gives end 16.6, so the width is 5.9. This needs pulses
// of at least two samples; the narrowest here is 100 us at 22050 Hz, 2.2 samples.
std::vector<Pulse> FindPulses(const std::vector<double>& s, double sign, double peak) {
    std::vector<Pulse> pulses;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (sign * s[i] <= 0) continue;
        std::size_t j = i;
        while (j + 1 < s.size() && sign * s[j + 1] > 0) ++j;
        pulses.push_back({static_cast<double>(i) + 1 - sign * s[i] / peak,
                          static_cast<double>(j) + sign * s[j] / peak});
        i = j;
    }
    return pulses;
}

// Bytes read off pulse times: each cell starts with a pulse, a 1 bit has a second one at
// half cell. A pulse later than a cell after the grid ends the stream.
struct Stream {
    // The end is the grid time after the last cell, not the end of the last pulse, so the gap
    // between two programs is the next start minus this end.
    double start = 0, end = 0;
    std::vector<uint8_t> bytes;
};

// Splits the pulses into streams and reads each on a fixed grid. With a cell of 70.56 samples,
// pulses at 0, 35.28 and 70.56 give the bits 1 and 0: the first cell has a pulse at its half, the
// second has none, and the stream ends at 141.12.
std::vector<Stream> Decode(const std::vector<Pulse>& pulses, double cell, double tolerance) {
    std::vector<Stream> streams;
    std::size_t i = 0;
    while (i < pulses.size()) {
        Stream st;
        st.start = pulses[i].start;
        std::vector<bool> bits;
        for (;;) {
            // Counted from the stream's start, not from the previous pulse, so a small timing
            // drift in the recording adds up and fails instead of being followed.
            double t = st.start + static_cast<double>(bits.size()) * cell;
            // For the first cell t is the pulse's own time, so neither this test nor the tolerance
            // can stop it: every stream uses up at least one pulse and the outer loop ends.
            if (i == pulses.size() || pulses[i].start > t + cell) {
                st.end = t;
                break;
            }
            if (std::abs(pulses[i].start - t) > tolerance) {
                ADD_FAILURE() << "pulse at " << pulses[i].start << " off the grid, cell at " << t;
                // Once off the grid the later bits mean nothing, so the broken stream is left out
                // and the caller sees too few streams.
                return streams;
            }
            // The second pulse is looked for only at half a cell; one elsewhere is left in place
            // and then fails as the start of the next cell.
            bool one = i + 1 < pulses.size() &&
                       std::abs(pulses[i + 1].start - (t + cell / 2)) <= tolerance;
            bits.push_back(one);
            i += one ? 2 : 1;
        }
        // A count that is not a multiple of 8 is reported here; the loop below then drops the
        // incomplete last byte.
        EXPECT_EQ(bits.size() % 8, 0u);
        for (std::size_t b = 0; b + 8 <= bits.size(); b += 8) {
            // The first bit on the tape is the highest: 1 0 1 0 0 1 0 1 becomes A5.
            uint8_t byte = 0;
            for (std::size_t k = 0; k < 8; ++k)
                byte = static_cast<uint8_t>(byte << 1 | bits[b + k]);
            st.bytes.push_back(byte);
        }
        streams.push_back(std::move(st));
    }
    return streams;
}

// A program as it should sound: every block with 256 zero bytes before it and 2 after.
std::vector<uint8_t> ExpectedStream(const std::string& image) {
    // Leaders are set to 256 whatever the image holds, so the 128 of the second block in
    // kTwoBlocks must come out as 256. That image gives 289 + 2 + 294 + 2 = 587 bytes. The
    // checksum is passed on as read, not worked out anew.
    std::vector<uint8_t> out;
    for (const HtpBlock& h : ReadHtp(image)) {
        std::vector<uint8_t> bytes =
            TapeBytes({h.name, h.start, h.data, h.endByte, 256, h.checksum});
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.insert(out.end(), 2, 0);
    }
    return out;
}

// One render and what its recording must measure. The format is libsndfile's container and sample
// type joined, the level is a fraction of full scale, and the sign is -1 for pulses that go down.
struct Output {
    const char* what;
    std::string file;
    std::vector<std::string> options;
    int format;
    int rate;
    double level, sign, pulseMicros, gapSeconds;
};

TEST(render_test, recordings_hold_the_blocks_at_the_asked_timing_format_and_level) {
    const std::vector<Output> cases = {
        {"defaults", "out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 0.9, 1, 150, 1},
        {"8-bit WAV",
         "out.wav",
         {"--bits", "8"},
         SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
         44100,
         0.9,
         1,
         150,
         1},
        {"16-bit 48 kHz",
         "out.wav",
         {"--rate", "48000"},
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         48000,
         0.9,
         1,
         150,
         1},
        {"FLAC",
         "out.flac",
         {"--rate=48000"},
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         48000,
         0.9,
         1,
         150,
         1},
        {"8-bit AIFF, downward narrow quiet pulses, short gap",
         "OUT.AIF",
         {"--bits", "8", "--rate", "22050", "--polarity", "negative", "--level", "0.5",
          "--pulse-us", "100", "--gap", "0.25"},
         SF_FORMAT_AIFF | SF_FORMAT_PCM_S8,
         22050,
         0.5,
         -1,
         100,
         0.25},
    };
    TempDir dir;
    WriteFileBytes(dir / "one.htp", kOneBlock);
    WriteFileBytes(dir / "two.htp", kTwoBlocks);
    for (const Output& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / c.file;
        std::vector<std::string> args = c.options;
        args.insert(args.end(),
                    {(dir / "one.htp").string(), (dir / "two.htp").string(), "-o", out.string()});
        CliResult r = RunRender(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(out.string() + ": 2 programs, 3 blocks"), std::string::npos) << r.err;

        Recording rec = ReadRecording(out);
        // Several cases write out.wav again, and without --force the tool refuses an output that
        // exists.
        fs::remove(out);
        EXPECT_EQ(rec.info.format, c.format);
        EXPECT_EQ(rec.info.samplerate, c.rate);
        ASSERT_EQ(rec.info.channels, 1);
        auto [lo, hi] = std::minmax_element(rec.samples.begin(), rec.samples.end());
        // The measured peak, not the asked level, scales the edges in FindPulses: 8-bit samples
        // move in steps of 1/128, so the level may be slightly off, hence the 0.01 below.
        const double peak = c.sign > 0 ? *hi : -*lo;
        EXPECT_NEAR(peak, c.level, 0.01);
        EXPECT_EQ(c.sign > 0 ? *lo : *hi, 0.0);  // nothing swings the other way

        // A cell lasts 1600 microseconds: 70.56 samples at 44100 Hz, 76.8 at 48000. A 150 us pulse
        // is 6.615 samples at 44100, so edges rarely fall on a sample boundary and the fractions
        // matter.
        const double cell = 1600e-6 * c.rate;
        const double width = c.pulseMicros * 1e-6 * c.rate;
        std::vector<Pulse> pulses = FindPulses(rec.samples, c.sign, peak);
        ASSERT_FALSE(pulses.empty());
        for (const Pulse& p : pulses) {
            ASSERT_NEAR(p.end - p.start, width, 0.05) << "pulse at " << p.start;
        }
        std::vector<Stream> streams = Decode(pulses, cell, 0.05);
        // One stream for each program, not for each block: the two blocks of two.htp follow each
        // other on one unbroken grid, and only the gap between programs splits the pulses.
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].bytes, ExpectedStream(kOneBlock));
        EXPECT_EQ(streams[1].bytes, ExpectedStream(kTwoBlocks));
        EXPECT_NEAR(streams[0].start, 0, 0.05);
        // Measured from the end of the last cell: 44100 samples for the default second, 5512.5 for
        // 0.25 s at 22050 Hz.
        EXPECT_NEAR(streams[1].start - streams[0].end, c.gapSeconds * c.rate, 0.05);
        // Nothing follows the last cell. The grid end may be a fraction while frames are whole, so
        // up to one sample of difference is allowed.
        EXPECT_NEAR(static_cast<double>(rec.info.frames), streams[1].end, 1.0);
    }
}

// An input that must be refused; the reason is the part of the message between the input's path
// and the line about the output.
struct Broken {
    const char* what;
    std::optional<std::string> bytes;  // none: the file does not exist
    std::string reason;
};

TEST(render_test, an_invalid_htp_file_is_refused_with_the_reason_and_nothing_is_written) {
    // The offsets can be checked by hand. Cut by 10, kOneBlock has 296 bytes and its data begin at
    // 256 + 1 + 3 + 4 = 264, so 32 are left. In kTwoBlocks the first block takes 289 bytes and the
    // second's end byte lies at 289 + 165 = 454, the byte cut off. Bytes are told in hex: 52 is
    // the letter R.
    const std::vector<Broken> cases = {
        {"bad checksum", std::string("\0\xA5\0\x16\x40\x01\x00\x05\x06\x00", 10),
         "not a valid HTP file: block 1, byte 8: the checksum is 06 but the data sum to 05"},
        {"truncated", kOneBlock.substr(0, kOneBlock.size() - 10),
         "not a valid HTP file: block 1, byte 264: the length is 40 bytes but only 32 follow"},
        {"second block truncated", kTwoBlocks.substr(0, kTwoBlocks.size() - 1),
         "not a valid HTP file: block 2, byte 454: the file ends before the end byte"},
        {"bad layout", "RIFF....WAVE",
         "not a valid HTP file: block 1, byte 0: byte 52 instead of the sync byte A5 after the "
         "leader"},
        {"empty", "", "not a valid HTP file: the file is empty"},
        {"name of 65 bytes", Image({{std::string(65, 'N'), 0x4016, Ramp(4, 1), 0, 256, {}}}),
         "not a valid HTP file: block 1: the name is 65 bytes long, a Homelab reads at most 64"},
        {"name of 10000 bytes in the second block",
         Image({{"A", 0x4016, Ramp(4, 1), 0xD8, 256, {}},
                {std::string(10000, 'N'), 0x4016, Ramp(4, 1), 0, 256, {}}}),
         "not a valid HTP file: block 2: the name is 10000 bytes long, a Homelab reads at most "
         "64"},
        {"larger than any program", kOneBlock + std::string(1 << 20, '\0'),
         "not a valid HTP file: the file is " + std::to_string(kOneBlock.size() + (1 << 20)) +
             " bytes long, more than any Homelab program takes (1048576)"},
        {"missing", std::nullopt, "No such file or directory"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The valid file is named first on the command line, so the listing would show an output
        // begun before the second input was checked.
        WriteFileBytes(dir / "good.htp", kOneBlock);
        if (c.bytes) WriteFileBytes(dir / "bad.htp", *c.bytes);
        WriteFileBytes(dir / "kept.wav", "an older recording");
        const std::set<std::string> before = Listing(dir.path());
        const std::string bad = (dir / "bad.htp").string();
        // kept.wav exists and --force is not given, yet the expected message is about the bad
        // input: a bad input is reported ahead of an existing output.
        for (const std::string out : {"new.wav", "kept.wav"}) {
            CliResult r = RunRender({(dir / "good.htp").string(), bad, "-o", (dir / out).string()});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err,
                      bad + ": " + c.reason + "\n" + (dir / out).string() + ": not written\n");
            EXPECT_EQ(Listing(dir.path()), before);
            EXPECT_EQ(ReadFileBytes(dir / "kept.wav"), "an older recording");
        }
    }
}

TEST(render_test, inputs_that_are_not_regular_files_are_refused_at_once) {
    TempDir dir;
    WriteFileBytes(dir / "good.htp", kOneBlock);
    // A FIFO, a folder and a device that never ends: opening the first for reading can block, and
    // reading /dev/zero to its end would never finish. The kind of file must be found out before
    // its content is read.
    ASSERT_EQ(::mkfifo((dir / "fifo.htp").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.htp");
    const std::set<std::string> before = Listing(dir.path());
    // No writer ever opens the FIFO: waiting for one would hang the test.
    for (const std::string& input :
         {(dir / "fifo.htp").string(), (dir / "folder.htp").string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(input);
        const std::string out = (dir / "out.wav").string();
        CliResult r = RunRender({(dir / "good.htp").string(), input, "-o", out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, input + ": not a regular file\n" + out + ": not written\n");
        EXPECT_EQ(Listing(dir.path()), before);
    }
}

// What stands under the output's name, and whether --force is given.
struct Existing {
    // The make step prepares the folder before the render. It is a plain function pointer, so the
    // lambdas given for it cannot capture anything.
    const char* what;
    std::string output;  // in the folder
    void (*make)(const fs::path& dir);
    bool force;
    std::string reason;  // empty: written
};

TEST(render_test, an_output_never_replaces_an_input_and_other_files_only_with_force) {
    const auto file = [](const fs::path& d) { WriteFileBytes(d / "out.wav", "older"); };
    // The target is relative, so it is resolved in the link's own folder, whatever the working
    // directory is.
    const auto link = [](const fs::path& d) { fs::create_symlink("target.wav", d / "out.wav"); };
    const auto dangling = [](const fs::path& d) { fs::create_symlink("nowhere", d / "out.wav"); };
    // Both names belong to the same file, so comparing paths cannot tell that the output is an
    // input; the file's identity has to be compared.
    const auto hard = [](const fs::path& d) {
        fs::create_hard_link(d / "same.wav", d / "out.wav");
    };
    const auto toInput = [](const fs::path& d) { fs::create_symlink("same.wav", d / "out.wav"); };
    const auto none = [](const fs::path&) {};
    const std::string exists = "the file exists; --force replaces it";
    const std::string input = "this is one of the files being rendered; it is not replaced";
    // Force lifts the refusal for an existing file or link but not for an input, under whichever
    // name it is reached. The last name is 251 + 4 = 255 bytes, the usual Linux limit for one
    // name, so a temporary name made by adding to it would not fit.
    const std::vector<Existing> cases = {
        {"a file", "out.wav", file, false, exists},
        {"a file, forced", "out.wav", file, true, ""},
        {"a link", "out.wav", link, false, exists},
        {"a link, forced: the link goes, its target stays", "out.wav", link, true, ""},
        {"a dangling link", "out.wav", dangling, false, exists},
        {"the input itself, forced", "same.wav", none, true, input},
        {"a hard link of the input, forced", "out.wav", hard, true, input},
        {"a link to the input, forced", "out.wav", toInput, true, input},
        {"a name of 255 bytes", std::string(251, 'n') + ".wav", none, false, ""},
    };
    for (const Existing& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // An HTP image under a .wav name: inputs are judged by content, which lets the same name
        // serve as input and as a permitted output name.
        WriteFileBytes(dir / "same.wav", kOneBlock);
        WriteFileBytes(dir / "target.wav", "what the link points to");
        c.make(dir.path());
        const std::set<std::string> before = Listing(dir.path());
        const std::string out = (dir / c.output).string();
        std::vector<std::string> args = {"-q", (dir / "same.wav").string(), "-o", out};
        if (c.force) args.push_back("--force");
        CliResult r = RunRender(args);
        // Inserting a name already in the set changes nothing, so one expectation covers both
        // outcomes: a replaced file leaves the listing as it was, a new one adds its name.
        std::set<std::string> after = before;
        after.insert(c.output);
        EXPECT_EQ(Listing(dir.path()), c.reason.empty() ? after : before);
        EXPECT_EQ(ReadFileBytes(dir / "same.wav"), kOneBlock);
        EXPECT_EQ(ReadFileBytes(dir / "target.wav"), "what the link points to");
        if (c.reason.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            // Looks at the name itself without following it. With the unchanged target.wav this
            // shows that the link was replaced, not written through.
            EXPECT_FALSE(fs::is_symlink(out));
            EXPECT_EQ(ReadRecording(out).info.channels, 1);
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, out + ": " + c.reason + "\n" + out + ": not written\n");
        }
    }
}

TEST(render_test, a_full_disk_stops_the_render_and_leaves_nothing) {
    // At 44100 bytes per second the first program takes about 174,000 of the 262,144 bytes and the
    // 60 s gap needs 2,646,000, so the disk fills up inside the gap, after the output has been
    // started.
    SmallDisk disk(256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    TempDir dir;
    WriteFileBytes(dir / "in.htp", kOneBlock);
    // 8-bit silence is not zero bytes, so the gap is written, not left as a hole.
    const std::string out = (disk / "out.wav").string();
    CliResult r = RunRender({(dir / "in.htp").string(), (dir / "in.htp").string(), "--bits", "8",
                             "--gap", "60", "-o", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, out + ": No space left on device\n" + out + ": not written\n");
    // The part already written must be gone too, under the output's name or a temporary one.
    EXPECT_TRUE(Listing(disk.path()).empty());
}

// Reads from the highest byte down: 78 56 34 12 gives 0x12345678. The cast keeps bytes from 80 up
// from being sign-extended over the higher bits. The caller must make sure that at + 3 lies inside
// the string.
uint32_t Le32(const std::string& b, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

// The low half comes first. The high half is widened before the shift, since shifting a 32-bit
// value by 32 is undefined.
uint64_t Le64(const std::string& b, std::size_t at) {
    return Le32(b, at) | uint64_t{Le32(b, at + 4)} << 32;
}

// Reads the first n bytes without loading a file of several gigabytes. A shorter file gives what
// it has, and one that cannot be opened gives an empty string.
std::string Head(const fs::path& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Two hour-long gaps at 384000 per second: 2.8 billion 16-bit samples, 5.5 GB, past what a
// WAV's 32-bit sizes hold. The gaps are silence, written as holes, so the test costs about
// a second and a few megabytes of disk.
TEST(render_test, a_recording_past_4_gib_is_rf64_and_an_aiff_is_refused_first) {
    TempDir dir;
    WriteFileBytes(dir / "one.htp", kOneBlock);
    WriteFileBytes(dir / "two.htp", kTwoBlocks);
    // Three inputs make two gaps: 2 * 3600 * 384000 = 2,764,800,000 samples, at 2 bytes each about
    // 5.5 GB. one.htp may be given twice.
    const std::vector<std::string> inputs = {(dir / "one.htp").string(), (dir / "one.htp").string(),
                                             (dir / "two.htp").string()};
    const auto render = [&](const std::string& out) {
        std::vector<std::string> args = inputs;
        args.insert(args.end(), {"--rate", "384000", "--gap", "3600", "-o", out});
        return RunRender(args);
    };

    const std::string aiff = (dir / "big.aiff").string();
    CliResult refused = render(aiff);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, aiff +
                               ": an AIFF file holds at most 2 GiB of samples, this recording "
                               "needs 5.5 GB; write a .wav or .flac instead\n" +
                               aiff + ": not written\n");
    // The size is known before rendering, so the refusal must come without an output file, not
    // after gigabytes have been written.
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"one.htp", "two.htp"}));

    const fs::path wav = dir / "big.wav";
    CliResult r = render(wav.string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(", RF64\n"), std::string::npos) << r.err;
    const uint64_t size = fs::file_size(wav);
    ASSERT_GT(size, uint64_t{1} << 32);

    // RF64: the 32-bit sizes say "see ds64", which holds the true ones.
    const std::string head = Head(wav, 4096);
    // The ds64 fields read below end at byte 44, and the chunk's table count takes it to 48.
    ASSERT_GE(head.size(), 48u);
    EXPECT_EQ(head.substr(0, 4), "RF64");
    EXPECT_EQ(Le32(head, 4), 0xFFFFFFFFu);
    EXPECT_EQ(head.substr(8, 8), "WAVEds64");
    // As in a plain WAV, the size leaves out the first 8 bytes, the tag and the size field itself.
    EXPECT_EQ(Le64(head, 20), size - 8);
    const uint64_t dataBytes = Le64(head, 28);
    const uint64_t frames = Le64(head, 36);
    // One channel of 16 bits makes 2 bytes a frame.
    EXPECT_EQ(dataBytes, frames * 2);
    const std::size_t data = head.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(Le32(head, data + 4), 0xFFFFFFFFu);
    // The samples start 8 bytes after the chunk's tag and run to the end of the file, so no other
    // chunk follows them.
    EXPECT_EQ(data + 8 + dataBytes, size);

    // libsndfile reads it whole, and the last program lies at its very end.
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(static_cast<uint64_t>(info.frames), frames);
    // 587 bytes * 8 bits * 614.4 samples = 2,885,222, so the window starts some 115,000 samples
    // before the program, inside the gap. A shorter window would cut into the leader, a much
    // longer one costs memory.
    const sf_count_t tail = 3'000'000;  // the last program, 587 bytes, and some silence
    std::vector<double> samples(static_cast<std::size_t>(tail));
    ASSERT_EQ(sf_seek(f, info.frames - tail, SEEK_SET), info.frames - tail);
    ASSERT_EQ(sf_read_double(f, samples.data(), tail), tail);
    sf_close(f);
    const double cell = 1600e-6 * 384000;
    std::vector<Stream> streams = Decode(FindPulses(samples, 1, 0.9), cell, 0.05);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].bytes, ExpectedStream(kTwoBlocks));
    // Positions here count from the start of the window, so a program that ends with the recording
    // ends at the window's length.
    EXPECT_NEAR(streams[0].end, static_cast<double>(tail), 1.0);
}

TEST(render_test, a_signal_stops_the_render_removes_its_file_and_exits_with_128_and_it) {
    TempDir dir;
    WriteFileBytes(dir / "one.htp", kOneBlock);
    // FLAC: encoding two hours of silence takes a minute, far longer than the test waits.
    const std::string out = (dir / "long.flac").string();
    // The status is 128 plus the signal's number: 2, 15 and 1 give 130, 143 and 129.
    const std::vector<std::pair<int, int>> cases = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& [signal, status] : cases) {
        SCOPED_TRACE(strsignal(signal));
        bool sent = false;
        CliResult r =
            RunRender({(dir / "one.htp").string(), (dir / "one.htp").string(),
                       (dir / "one.htp").string(), "--rate", "384000", "--gap", "3600", "-o", out},
                      "", SignalWhenWriting(dir.path(), signal, sent));
        // Without this a render that ended before the signal went out would be judged as if it had
        // been interrupted.
        ASSERT_TRUE(sent);
        EXPECT_EQ(r.killedBy, 0) << "ended by the signal itself, not by its handling";
        EXPECT_EQ(r.exitCode, status);
        EXPECT_EQ(r.err, out + ": interrupted, not written\n");
        EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"one.htp"});
    }
}

TEST(render_test, an_output_that_cannot_be_created_is_an_error_and_leaves_nothing) {
    TempDir dir;
    WriteFileBytes(dir / "good.htp", kOneBlock);
    // The folder "no" is never made, so creating the output fails although the input is valid.
    const std::string out = (dir / "no" / "out.wav").string();
    CliResult r = RunRender({(dir / "good.htp").string(), "-o", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, out + ": No such file or directory\n" + out + ": not written\n");
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"good.htp"});
}

TEST(render_test, usage_errors_exit_with_2_and_write_nothing) {
    TempDir dir;
    WriteFileBytes(dir / "good.htp", kOneBlock);
    const std::string good = (dir / "good.htp").string();
    const std::string out = (dir / "out.wav").string();
    // The limits have their own cases. 800 us is half a cell, where the second pulse of a 1 bit
    // begins, so a pulse must be narrower to stay apart from it. Both spellings, --rate 1000 and
    // --rate=44k, lead to the same check, and a number followed by a letter is refused.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-o", out}, "no HTP file given"},
        {{good}, "no output file given (-o OUT.wav)"},
        {{good, "-o"}, "-o needs a value"},
        {{good, "-o", (dir / "out.mp3").string()},
         "'" + (dir / "out.mp3").string() + "': the output must end in .wav, .flac, .aiff or .aif"},
        {{good, "-o", out, "--bits", "12"}, "'12' is not 8 or 16 for --bits"},
        {{good, "-o", out, "--rate", "1000"},
         "'1000' is not a sample rate from 8000 to 384000 for --rate"},
        {{good, "-o", out, "--rate=44k"},
         "'44k' is not a sample rate from 8000 to 384000 for --rate"},
        {{good, "-o", out, "--pulse-us", "800"},
         "'800' is not a pulse width above 0 and under 800 microseconds for --pulse-us"},
        {{good, "-o", out, "--pulse-us", "0"},
         "'0' is not a pulse width above 0 and under 800 microseconds for --pulse-us"},
        {{good, "-o", out, "--level", "0"}, "'0' is not a level above 0 up to 1 for --level"},
        {{good, "-o", out, "--level", "1.5"}, "'1.5' is not a level above 0 up to 1 for --level"},
        {{good, "-o", out, "--gap", "-1"},
         "'-1' is not a number of seconds from 0 to 3600 for --gap"},
        {{good, "-o", out, "--polarity", "up"}, "'up' is not positive or negative for --polarity"},
        {{good, "-o", out, "--speed", "2"}, "unknown option '--speed'"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        CliResult r = RunRender(args);
        // Status 2 marks a wrong command line; inputs or outputs that fail give 1 in the tests
        // above.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "zantor-render: " + message + "\nTry 'zantor-render --help'.\n");
        EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"good.htp"});
    }
}

// The summary and the messages in Hungarian: asked for, or the system's language.
TEST(render_test, in_hungarian) {
    TempDir dir;
    WriteFileBytes(dir / "one.htp", kOneBlock);
    const std::string out = (dir / "out.wav").string();
    // The length in the summary follows from the image: 306 bytes and 2 zero bytes after them, 308
    // * 8 * 1600 us = 3.94 s, shown as 3,9.
    const CliResult r =
        RunRender({"--lang", "hu", (dir / "one.htp").string(), "-o", out, "--bits", "8"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Seconds with a decimal comma.
    EXPECT_TRUE(r.err.starts_with(out + ": 1 program, 1 blokk, 3,9 mp, 8 bites, 44100 Hz\n"))
        << r.err;
    // The first case needs the out.wav that the render above left behind, so that render must stay
    // ahead of the loop.
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--lang=hu", (dir / "one.htp").string(), "-o", out},
         out + ": a fájl már létezik; a --force felülírja\n" + out + ": nem írtam meg\n"},
        {{"--lang=hu", (dir / "one.htp").string()},
         "zantor-render: nincs megadva kimeneti fájl (-o KI.wav)\nSúgó: zantor-render --help\n"},
        {{"--lang=hu", "--rate", "1", (dir / "one.htp").string(), "-o", out},
         "zantor-render: --rate '1': 8000 és 384000 közti mintavételi ráta kell\nSúgó: "
         "zantor-render --help\n"},
        // What is wrong inside a file is told in the language asked for too.
        {{"--lang=hu", (dir / "bad.htp").string(), "-o", (dir / "bad.wav").string()},
         (dir / "bad.htp").string() +
             ": nem érvényes HTP fájl: 1. blokk, 0. bájt: a vezetőjel után 43 bájt áll az A5 "
             "szinkronbájt helyett\n" +
             (dir / "bad.wav").string() + ": nem írtam meg\n"},
    };
    // The table above holds just the path, so the file can be made here, before the loop. Its
    // first letter, C, is byte 43 in hex and stands where the sync byte should be, at offset 0.
    WriteFileBytes(dir / "bad.htp", "C64");
    for (const auto& c : cases) {
        const CliResult refused = RunRender(c.args);
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_EQ(refused.err, c.said);
    }
    // A language it does not know is refused in the system's.
    const CliResult unknown = RunRender({"--lang=xx"});
    // What follows the prefix depends on the language of the system running the test, so it is not
    // compared.
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.starts_with("zantor-render: --lang 'xx': ")) << unknown.err;
}

// Round trips through the converter: every real HTP file rendered and converted back.

struct Format {
    // One way to render a tape for the round trip, and the mode in which the converter reads it
    // back.
    const char* what;
    int bits;
    int rate;
    bool strict;  // the classic slope decoder only
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Format; without it a failing parameter is printed as raw bytes.
void PrintTo(const Format& f, std::ostream* os) { *os << f.what << (f.strict ? ", strict" : ""); }

using RoundTripParam = std::tuple<std::string, Format>;

// Called when the parameters of the suite are generated, before a test body runs, so it must cope
// with a missing folder itself. Sorting gives the tests a fixed order, as directory iteration
// promises none.
std::vector<std::string> HtpNames() {
    std::vector<std::string> names;
    if (fs::is_directory(kHtpDir)) {
        for (const auto& e : fs::directory_iterator(kHtpDir)) {
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) names.push_back("");  // one case that says why it skips
    return names;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class render_round_trip_test : public testing::TestWithParam<RoundTripParam> {};

TEST_P(render_round_trip_test, converted_back_gives_exactly_the_same_blocks) {
    const auto& [name, format] = GetParam();
    if (name.empty()) GTEST_SKIP() << "no tape folder " << kHtpDir;
    // Read before rendering and kept as the reference. In strict mode it is cut down below to the
    // blocks the converter is expected to save.
    std::vector<HtpBlock> expected = LoadHtp(kHtpDir / name);

    TempDir dir;
    const fs::path wav = dir / "tape.wav";
    CliResult render =
        RunRender({"-q", "--bits", std::to_string(format.bits), "--rate",
                   std::to_string(format.rate), (kHtpDir / name).string(), "-o", wav.string()});
    ASSERT_EQ(render.exitCode, 0) << render.err;

    std::vector<std::string> convArgs = {"--quiet", wav.string()};
    if (format.strict) convArgs.push_back("--strict");
    CliResult conv = RunCli(convArgs);
    // At 8 bits and 44100 Hz the same messages are not excused: the run goes on to the exit status
    // check and fails there.
    if (conv.exitCode != 0 && (format.bits != 8 || format.rate != 44100) &&
        (Contains(conv.err, "Mintavétel nem 44100Hz!") ||
         Contains(conv.err, "Nem 8 bites hangfájl!"))) {
        GTEST_SKIP() << "converter does not read " << format.what << " yet: " << conv.err;
    }
    // A nonzero end byte means another block follows. This has to be worked out before the blocks
    // are erased below, as the expected exit status depends on it.
    const bool chained = std::any_of(expected.begin(), expected.end(),
                                     [](const HtpBlock& b) { return b.endByte != 0; });
    if (format.strict && chained) {
        // The classic rules drop every block whose end byte is not 0 and save the others one
        // by one: falbonto.1 gives nothing at all.
        std::erase_if(expected, [](const HtpBlock& b) { return b.endByte != 0; });
        EXPECT_TRUE(Contains(ReadFileBytes(dir / "tapelog"), "Blokk v\xE9ge nem 0!"));
    }
    // The blocks dropped failed: the programs saved beside them give exit status 4.
    ASSERT_EQ(conv.exitCode, expected.empty() ? 3 : format.strict && chained ? 4 : 0) << conv.err;

    std::vector<fs::path> saved;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        // The comparison is case-sensitive and picks the programs out from the recording and the
        // log in the same folder.
        if (e.path().extension() == ".Htp") saved.push_back(e.path());
    }
    std::sort(saved.begin(), saved.end());  // names begin with the tape time
    std::vector<HtpBlock> blocks;
    for (const fs::path& p : saved) {
        // A chained program may be one file with several blocks, or several files in strict mode.
        // Putting them in one list in tape order makes the two comparable with the source.
        for (HtpBlock& b : LoadHtp(p, HtpCheck::LayoutOnly)) blocks.push_back(std::move(b));
    }

    // Must stop the test on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(blocks.size(), expected.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i + 1));
        EXPECT_EQ(blocks[i].name, expected[i].name);
        EXPECT_EQ(blocks[i].start, expected[i].start);
        EXPECT_EQ(blocks[i].data, expected[i].data);
        EXPECT_EQ(blocks[i].checksum, expected[i].checksum);
        EXPECT_EQ(blocks[i].endByte, expected[i].endByte);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names: falbonto.1 in strict
// mode becomes falbonto_1_8bit_44100_strict. The names must also be unique, so two tape files may
// not differ in punctuation alone.
std::string RoundTripName(const testing::TestParamInfo<RoundTripParam>& info) {
    const std::string& name = std::get<0>(info.param);
    const Format& format = std::get<1>(info.param);
    std::string id = (name.empty() ? std::string("no_tapes") : name) + "_" +
                     std::to_string(format.bits) + "bit_" + std::to_string(format.rate) +
                     (format.strict ? "_strict" : "");
    for (char& c : id) {
        // The cast is needed because isalnum is undefined for negative values, which bytes above
        // 7F have where char is signed.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return id;
}

// Each tape file is combined with the three formats. Strict mode is paired with 8 bits at 44100
// Hz, the format for which a refusal by the converter is never skipped.
INSTANTIATE_TEST_SUITE_P(real_programs, render_round_trip_test,
                         testing::Combine(testing::ValuesIn(HtpNames()),
                                          testing::Values(Format{"8-bit 44.1 kHz", 8, 44100, false},
                                                          Format{"8-bit 44.1 kHz", 8, 44100, true},
                                                          Format{"16-bit 48 kHz", 16, 48000,
                                                                 false})),
                         RoundTripName);

}  // namespace
}  // namespace zantor::test
