/*
 * Checks the tape encoder, mostly by measuring the samples it makes. SlopesOf cuts them into rises
 * and falls, and ReadBits turns the lengths of one direction into a text of bits to hold against
 * BytesToBits. Further tests compare levels, lengths, drift, noise and sync marks with values
 * worked out by hand. The last ones cover block bytes and HTP images; the two that read real tape
 * files skip when their folder is absent.
 */
#include "support/tape_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/degrade.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

const fs::path kTapes = fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes";

// Both ends are sample indices and belong to the slope; dir is +1 for a rise, -1 for a fall and 0
// for a flat. The start is the first sample that differs from the one before, so 0, 1, 2, 3 makes
// a rise from 1 to 3 with Len() 2, one less than its number of steps.
struct Slope {
    int start, end, dir;
    int Len() const { return end - start; }
};

// Monotone runs cut the way the decoder cuts a clean signal: a flat stretch inside a rise
// or a fall is absorbed, one between a rise and a fall is shared at its middle.
std::vector<Slope> SlopesOf(const Samples& s) {
    std::vector<Slope> runs;
    for (int i = 1; i < static_cast<int>(s.size()); ++i) {
        int d = (s[i] > s[i - 1]) - (s[i] < s[i - 1]);
        if (!runs.empty() && runs.back().dir == d)
            runs.back().end = i;
        else
            runs.push_back({i, i, d});
    }
    // Only flats with a neighbour on both sides are shared out; a flat at either end, such as the
    // silence, is left for the next loop to drop. Writing k + 1 < size also keeps an empty list
    // from wrapping below zero.
    for (std::size_t k = 1; k + 1 < runs.size(); ++k) {
        if (runs[k].dir == 0 && runs[k - 1].dir != runs[k + 1].dir) {
            // A flat from 10 to 19 gives 14: the slope before it now ends at 14 and the one after
            // it starts at 15.
            int m = (runs[k].start + runs[k].end) / 2;
            runs[k - 1].end = m;
            runs[k + 1].start = m + 1;
        }
    }
    std::vector<Slope> out;
    for (const Slope& r : runs) {
        if (r.dir == 0) continue;
        // Two neighbours of one direction had a flat between them. Taking the later end swallows
        // it: rises 5 to 8 and 13 to 15 become one from 5 to 15.
        if (!out.empty() && out.back().dir == r.dir)
            out.back().end = r.end;
        else
            out.push_back(r);
    }
    return out;
}

// The bits that one slope direction carries, '0' or '1', with 'x' for a slope too short
// (< 7) or too long (>= 90); two shorts make a 1, one long a 0.
std::string ReadBits(const std::vector<Slope>& slopes, int dir, int shortLimit) {
    std::string bits;
    bool pending = false;
    for (const Slope& s : slopes) {
        if (s.dir != dir) continue;
        if (s.Len() < 7 || s.Len() >= 90) {
            bits += 'x';
        } else if (s.Len() < shortLimit) {
            // The first short only opens a pair and writes nothing; the second writes the 1. With
            // a limit of 25, lengths 20, 20, 53 read as 10.
            if (!pending) {
                pending = true;
                continue;
            }
            pending = false;
            bits += '1';
        } else {
            // A long slope drops a short still waiting for its partner, so 20, 53 reads as a
            // single 0 and pairing starts afresh.
            pending = false;
            bits += '0';
        }
    }
    return bits;
}

std::string BitText(const std::vector<bool>& bits) {
    std::string text;
    for (bool b : bits) text += b ? '1' : '0';
    return text;
}

// 13 bytes, 104 bits, 38 of them ones. The last bit is a 0, which the tests on the closing
// interval rely on.
const std::vector<uint8_t> kMixedBytes = {0x00, 0x00, 0xA5, 0xFF, 0x00, 0x5A, 0x13,
                                          0xC8, 0x01, 0x80, 0xFE, 0x7F, 0x00};

struct ShapeCase {
    const char* label;
    Shape shape;
    bool invert;
    bool fallingCarries;  // the falling slopes hold the data
    bool risingCarries;
};

// In a pulse tape the slow slope carries the data and the steep one is just an edge, so inverting
// it moves the data from the falls to the rises. The other shapes carry it in both directions.
const ShapeCase kShapeCases[] = {
    {"pulse", Shape::Homelab2Pulse, false, true, false},
    {"pulse inverted", Shape::Homelab2Pulse, true, false, true},
    {"square", Shape::Square, false, true, true},
    {"sine", Shape::Sine, false, true, true},
    {"sine inverted", Shape::Sine, true, true, true},
    {"clean pulse", Shape::CleanPulse, false, true, true},
};

TEST(tape_encoder_test, each_shape_reads_back_at_every_boundary_from_22_to_28) {
    for (const ShapeCase& c : kShapeCases) {
        SCOPED_TRACE(c.label);
        EncodeOptions o = DefaultOptions(c.shape);
        o.invert = c.invert;
        std::string expected = BitText(BytesToBits(kMixedBytes));
        // Nothing closes the last interval of a pulse tape.
        if (c.shape == Shape::Homelab2Pulse || c.shape == Shape::CleanPulse) expected.pop_back();
        std::vector<Slope> slopes = SlopesOf(EncodeBytes(kMixedBytes, o));
        // The limit has to part both lengths in each shape. A square 0 gives slopes about 32 long
        // and a 1 about 16, while pulse falls are near 53 and 20, so 22 to 28 fits them both.
        for (int limit : {22, 25, 28}) {
            SCOPED_TRACE(limit);
            for (int dir : {-1, +1}) {
                bool carries = dir < 0 ? c.fallingCarries : c.risingCarries;
                std::string read = ReadBits(slopes, dir, limit);
                if (carries) {
                    // Searched for, not compared whole, because the silences around the data can
                    // add marks of their own.
                    EXPECT_NE(read.find(expected), std::string::npos) << dir << ": " << read;
                } else {
                    // Every slope of this direction is a pulse edge: short and valid.
                    EXPECT_EQ(read.find_first_not_of('1'), std::string::npos)
                        << dir << ": " << read;
                }
            }
        }
    }
}

TEST(tape_encoder_test, pulse_slopes_fall_into_two_clusters_around_20_and_53) {
    std::vector<Slope> slopes = SlopesOf(EncodeBytes(kMixedBytes, EncodeOptions{}));
    slopes.pop_back();  // the fall after the last pulse runs on into the silence
    int shortCount = 0, longCount = 0;
    for (const Slope& s : slopes) {
        if (s.dir < 0 && s.Len() < 25) {
            EXPECT_GE(s.Len(), 18);
            EXPECT_LE(s.Len(), 22);
            ++shortCount;
        } else if (s.dir < 0 && s.Len() < 90) {
            // Falls of 25 to 89 land here, so one between the clusters, say 35, fails the test
            // instead of going uncounted.
            EXPECT_GE(s.Len(), 51);
            EXPECT_LE(s.Len(), 56);
            ++longCount;
        } else if (s.dir > 0) {
            EXPECT_GE(s.Len(), 9);
            EXPECT_LE(s.Len(), 13);
        }
    }
    int ones = 0;
    for (bool b : BytesToBits(kMixedBytes)) ones += b;
    // A 1 holds two pulses and so two short falls: 38 ones give 76.
    EXPECT_EQ(shortCount, 2 * ones);
    // 104 bits less 38 ones leaves 66 zeros, and the last one's fall was removed above, which
    // makes 65.
    EXPECT_EQ(longCount, static_cast<int>(kMixedBytes.size()) * 8 - ones - 1);
}

TEST(tape_encoder_test, trailing_beep_right_after_the_end_closes_the_last_interval) {
    EncodeOptions o;
    o.trailingBeepPulses = 40;
    std::string expected = BitText(BytesToBits(kMixedBytes));
    // The first pulse of the beep stands where the next cell would begin, so the final 0 gets its
    // full length and the whole text can be read.
    std::string read = ReadBits(SlopesOf(EncodeBytes(kMixedBytes, o)), -1, 25);
    EXPECT_NE(read.find(expected), std::string::npos) << read;

    o.trailingBeepDelay = 800;  // as far off as on a real recording
    read = ReadBits(SlopesOf(EncodeBytes(kMixedBytes, o)), -1, 25);
    EXPECT_EQ(read.find(expected), std::string::npos) << read;
    expected.pop_back();
    // The last fall now lasts until the distant beep, 90 samples or more, and reads as x in place
    // of the final 0.
    EXPECT_NE(read.find(expected + 'x'), std::string::npos) << read;
}

TEST(tape_encoder_test, levels_follow_offset_amplitude_and_inversion) {
    struct Case {
        Shape shape;
        bool invert;
        int silence, low, high;
    };
    // Inversion maps a level v to 255 - v: the pulse's 104 and 244 become 151 and 11. Pulses only
    // rise from the silence level, while sine and square swing 100 to either side of theirs.
    const Case cases[] = {
        {Shape::Homelab2Pulse, false, 104, 104, 244},
        {Shape::Homelab2Pulse, true, 151, 11, 151},
        {Shape::Sine, false, 128, 28, 228},
        {Shape::Square, true, 127, 27, 227},
    };
    for (const Case& c : cases) {
        EncodeOptions o = DefaultOptions(c.shape);
        o.invert = c.invert;
        Samples s = EncodeBytes({0x00, 0xFF}, o);
        SCOPED_TRACE(static_cast<int>(c.shape));
        EXPECT_EQ(s.front(), c.silence);
        EXPECT_EQ(s.back(), c.silence);
        EXPECT_EQ(*std::min_element(s.begin(), s.end()), c.low);
        EXPECT_EQ(*std::max_element(s.begin(), s.end()), c.high);
    }
}

TEST(tape_encoder_test, length_is_silences_plus_cells) {
    EncodeOptions o = DefaultOptions(Shape::Sine);
    o.leadingSilence = 100;
    o.trailingSilence = 50;
    // 1000 cells of 66.7 samples make 66700.
    EXPECT_EQ(EncodeBits(std::vector<bool>(1000, false), o).size(), 100u + 66700u + 50u);
    o.cellSamples = 70;
    o.blockGap = 30;
    TapeBlock b{"AB", 0x4000, {1, 2, 3}, 0, 10, {}};
    // Leader, sync byte, name, its closing 0, start and length, data, then checksum and end byte:
    // 23 in all.
    std::size_t bytes = 10 + 1 + 2 + 1 + 4 + 3 + 2;
    // The gap counts once, between the two blocks: 150 + 2 * 23 * 8 * 70 + 30 = 25940 samples.
    EXPECT_EQ(EncodeTape({b, b}, o).size(), 150u + 2 * bytes * 8 * 70 + 30);
}

TEST(tape_encoder_test, speed_drift_shortens_the_cells_towards_the_end) {
    EncodeOptions o = DefaultOptions(Shape::Square);
    o.speedDrift = 0.2;
    std::vector<Slope> slopes = SlopesOf(EncodeBits(std::vector<bool>(400, false), o));
    // 400 zeros give about 800 slopes. Stopping here on fewer keeps the windows below inside the
    // list.
    ASSERT_GT(slopes.size(), 700u);
    auto mean = [&](std::size_t from) {
        double sum = 0;
        // Neighbouring slopes start one sample after the other's end, so Len() + 1 is the distance
        // from one to the next: half a cell, 33.35 samples.
        for (std::size_t i = from; i < from + 40; ++i) sum += slopes[i].Len() + 1;
        return sum / 40;
    };
    EXPECT_NEAR(mean(10), 33.35, 0.5);
    // The speed grows from 1 to 1.2 along the stream, so the last cells are 1 / 1.2 = 0.83 of the
    // first. Ten slopes are left out at either end.
    EXPECT_NEAR(mean(slopes.size() - 50) / mean(10), 1 / 1.2, 0.02);
    // The stream lasts as long as at the mean inverse speed.
    double cells = 400 * 66.7 * std::log(1.2) / 0.2;
    // The mean of 1 / speed is ln(1.2) / 0.2 = 0.912, which turns 26680 samples into about 24322;
    // the 4000 are the default silences.
    EXPECT_NEAR(static_cast<double>(EncodeBits(std::vector<bool>(400, false), o).size()),
                cells + 4000, 2);
}

TEST(tape_encoder_test, noise_has_the_asked_sigma_and_follows_the_seed) {
    EncodeOptions o = DefaultOptions(Shape::Sine);
    std::vector<uint8_t> bytes(200, 0x3C);
    Samples clean = EncodeBytes(bytes, o);
    // The sine stays between 28 and 228, nine sigmas from 0 and 255, so clipping at the ends of
    // the byte range can't distort the measured mean and deviation.
    o.noiseSigma = 3;
    Samples noisy = EncodeBytes(bytes, o);
    ASSERT_EQ(noisy.size(), clean.size());
    double sum = 0, sq = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        double d = noisy[i] - clean[i];
        sum += d;
        sq += d * d;
    }
    double n = static_cast<double>(clean.size());
    EXPECT_NEAR(sum / n, 0, 0.1);
    EXPECT_NEAR(std::sqrt(sq / n), 3, 0.2);
    // The same options and seed have to repeat the noise exactly; only the seed differs in the
    // next check.
    EXPECT_EQ(EncodeBytes(bytes, o), noisy);
    o.seed = 2;
    EXPECT_NE(EncodeBytes(bytes, o), noisy);
}

TEST(tape_encoder_test, sync_marks_point_at_the_pulse_of_the_last_sync_cell) {
    EncodeOptions o;
    o.blockGap = 500;
    TapeBlock first{"AB", 0x4016, {9, 8, 7}, 0xD8, 256, {}};
    TapeBlock second{"", 0x4100, {1}, 0, 128, {}};
    std::vector<std::size_t> marks;
    Samples s = EncodeTape({first, second}, o, marks);
    ASSERT_EQ(marks.size(), 2u);
    // 2000 samples of silence, 256 leader bytes, then 7 bits of the sync byte before its last:
    // 2055 cells of 66.7, so the mark is near 139068.
    EXPECT_NEAR(static_cast<double>(marks[0]), 2000 + (256 * 8 + 7) * 66.7, 1);
    double firstBits = static_cast<double>(TapeBytes(first).size() * 8);
    // The first block has 269 bytes or 2152 bits, and the gap adds 500, which puts the second mark
    // near 214806.
    EXPECT_NEAR(static_cast<double>(marks[1]), 2000 + (firstBits + 128 * 8 + 7) * 66.7 + 500, 1);
    for (std::size_t m : marks) {
        // The last bit of A5 is a 1: the cell's pulse starts here, a second one at half cell.
        EXPECT_LE(s[m - 1], 106);
        // About 11 samples take the pulse from its base of 104 to near its peak of 244. The second
        // pulse comes half a cell, 33 samples, later, hence 44.
        EXPECT_GE(s[m + 11], 240);
        EXPECT_GE(s[m + 44], 240);
    }
}

TEST(tape_encoder_test, clean_pulses_put_their_edges_between_samples_by_mean_level) {
    EncodeOptions o = DefaultOptions(Shape::CleanPulse);
    o.dcOffset = 0;
    o.amplitude = 1;
    o.cellSamples = 70.56;  // 1.6 ms at 44100
    o.pulseWidth = 6.615;   // 150 microseconds
    o.leadingSilence = o.trailingSilence = 0;
    std::vector<double> levels;
    // The levels arrive in chunks, which are joined here; the returned count must match their
    // total.
    int64_t count = EncodeLevels({{true, false}}, o, [&](std::span<const double> chunk) {
        levels.insert(levels.end(), chunk.begin(), chunk.end());
    });
    ASSERT_EQ(count, 142);  // two cells, rounded up
    ASSERT_EQ(levels.size(), 142u);
    // Pulses over [0, 6.615), [35.28, 41.895) and [70.56, 77.175).
    const std::vector<std::pair<int, double>> expected = {
        {0, 1},  {5, 1},  {6, 0.615}, {7, 0},  {34, 0}, {35, 0.72},  {36, 1}, {40, 1}, {41, 0.895},
        {42, 0}, {69, 0}, {70, 0.44}, {71, 1}, {76, 1}, {77, 0.175}, {78, 0}, {141, 0}};
    // With offset 0 and amplitude 1, a level is the share of the sample that a pulse covers.
    // Sample 6 is covered up to 6.615 and gives 0.615; sample 35 is covered from 35.28 and gives
    // 0.72.
    for (const auto& [i, level] : expected) EXPECT_NEAR(levels[i], level, 1e-9) << i;
    double sum = 0;
    for (double v : levels) sum += v;
    // Averaging over samples loses no area, so three pulses add up to three widths, 19.845.
    EXPECT_NEAR(sum, 3 * 6.615, 1e-9);

    // Half a cell is 70.56 / 2 = 35.28 samples, exactly the distance between the two pulses of a
    // 1.
    o.pulseWidth = 35.28;  // pulses of a 1 bit would touch
    EXPECT_THROW(EncodeLevels({{true}}, o, [](std::span<const double>) {}), std::invalid_argument);
}

TEST(tape_encoder_test, tape_bytes_are_leader_sync_header_data_checksum_end) {
    TapeBlock b{"AB", 0x4010, {0x80, 0x90, 0x01}, 0xD8, 3, {}};
    // Start and length are stored low byte first, 0x4010 as 10 40. The data adds up to 0x111, of
    // which the checksum keeps 0x11.
    std::vector<uint8_t> expected = {0,    0, 0, 0xA5, 'A',  'B',  0,    0x10,
                                     0x40, 3, 0, 0x80, 0x90, 0x01, 0x11, 0xD8};
    EXPECT_EQ(TapeBytes(b), expected);
    b.checksumOverride = 0x12;
    // Index 14 is the checksum: 3 leader bytes, sync, 2 of name, a 0, 4 of start and length and 3
    // of data come before it.
    expected[14] = 0x12;
    EXPECT_EQ(TapeBytes(b), expected);
    // Bits go out highest first, so A5 reads 10100101.
    EXPECT_EQ(BitText(BytesToBits({0xA5, 0x01})), "1010010100000001");
}

TEST(tape_encoder_test, htp_bytes_are_what_the_converter_writes) {
    TapeBlock b{"ABC", 0x4000, {200, 100, 7}, 0xD8, 128, uint8_t{0x33}};
    std::string file = HtpBytes(b);
    ASSERT_EQ(file.size(), 270u);
    EXPECT_EQ(file.substr(0, 256), std::string(256, '\0'));
    // The literal is split after the sync byte because A, B and C are hex digits and would be read
    // as part of the escape. The data sums to 307, 0x133, and leaves 33; the length of 14 keeps
    // the zero bytes.
    EXPECT_EQ(file.substr(256), std::string("\xA5"
                                            "ABC\0\x00\x40\x03\x00\xC8\x64\x07\x33\x00",
                                            14));
}

TEST(tape_encoder_test, malformed_htp_images_are_refused) {
    // The lengths are spelled out because the images contain zero bytes, where a plain literal
    // would end.
    const std::string cases[] = {
        std::string("\0\0\x5A", 3),  // no sync byte
        std::string("\0\xA5"
                    "AB",
                    4),                                           // name never ends
        std::string("\0\xA5\0\x16\x40\x05\x00\x01\x02", 9),       // data cut short
        std::string("\0\xA5\0\x16\x40\x01\x00\x01\x01", 9),       // no end byte
        std::string("\0\xA5\0\x16\x40\x00\x00\x00\x00\x07", 10),  // junk after the block
    };
    for (const std::string& bytes : cases) EXPECT_THROW(ParseHtp(bytes), std::runtime_error);
    // The data byte 05 has a stored checksum of 06. The layout is sound, so the block is accepted
    // and the odd checksum kept as its override.
    std::vector<TapeBlock> ok = ParseHtp(std::string("\0\xA5\0\x16\x40\x01\x00\x05\x06\x00", 10));
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].checksumOverride, uint8_t{6});
}

struct Listed {
    std::string name;
    uint16_t start;
    std::size_t length;
    uint8_t end;
};

TEST(tape_encoder_test, real_htp_files_hold_the_listed_blocks) {
    if (!fs::is_directory(kTapes / "htp")) GTEST_SKIP() << "no tape folder";
    // In rows with several blocks, each block but the last ends in D8 and those after the first
    // have no name. A single block can end in D8 too, as falbonto.1.htp shows.
    const std::vector<std::pair<std::string, std::vector<Listed>>> table = {
        {"AY3-TEST.HTP", {{"AY3-TEST", 0x4016, 1798, 0}}},
        {"BoulderDashTruck.htp", {{"BoulderDashTruck", 0x4016, 156, 0xD8}, {"", 0x43A0, 15094, 0}}},
        {"DETECT.HTP", {{"DETECT", 0x4016, 435, 0}}},
        {"HANGSOR.htp", {{"HANGSOR", 0x4016, 398, 0}}},
        {"JOY-TEST.HTP", {{"JOY-TEST.HTP", 0x4016, 493, 0}}},
        {"TEHEN.htp", {{"TEHEN", 0x4016, 175, 0}}},
        {"bekerito.htp", {{"bekerito", 0x4016, 5322, 0}}},
        {"fal.htp", {{"fal", 0x4016, 1459, 0}}},
        {"falbonto.1.htp", {{"falbonto", 0x4016, 16321, 0xD8}}},
        {"falbonto.htp",
         {{"falbonto", 0x4016, 166, 0xD8}, {"", 0x4100, 8069, 0xD8}, {"", 0x61FF, 7640, 0}}},
        {"fenyujsag.htp", {{"fenyujsag", 0x4016, 246, 0xD8}, {"", 0x5200, 2200, 0}}},
        {"graph2.htp", {{"graph2", 0x4016, 249, 0}}},
        {"mistermind.htp", {{"mistermind", 0x4016, 3491, 0}}},
        {"sokoban.htp", {{"sokoban", 0x4016, 15501, 0}}},
        {"tetris.htp", {{"tetris", 0x4016, 6634, 0}}},
    };
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(kTapes / "htp")) {
        ++files;
        std::string file = entry.path().filename().string();
        SCOPED_TRACE(file);
        auto it = std::find_if(table.begin(), table.end(),
                               [&](const auto& row) { return row.first == file; });
        // Stops at a file the table doesn't list, since the lines below read through the iterator.
        ASSERT_NE(it, table.end());
        std::vector<TapeBlock> blocks = ReadHtpFile(entry.path());
        ASSERT_EQ(blocks.size(), it->second.size());
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].name, it->second[i].name);
            EXPECT_EQ(blocks[i].startAddr, it->second[i].start);
            EXPECT_EQ(blocks[i].data.size(), it->second[i].length);
            EXPECT_EQ(blocks[i].endByte, it->second[i].end);
            // An empty override means the stored checksum matches the data.
            EXPECT_FALSE(blocks[i].checksumOverride.has_value());
            if (i > 0) {
                EXPECT_TRUE(blocks[i].leaderZeroBytes == 128 || blocks[i].leaderZeroBytes == 200);
            }
        }
        // Re-encoding every block gives the file back.
        std::string again;
        for (const TapeBlock& b : blocks) {
            std::vector<uint8_t> bytes = TapeBytes(b);
            again.append(bytes.begin(), bytes.end());
        }
        EXPECT_EQ(again, ReadFileBytes(entry.path()));
    }
    // File names in a folder are unique and each one was found in the table, so equal counts mean
    // that no row was left without its file.
    EXPECT_EQ(files, table.size());
}

TEST(tape_encoder_test, htp_bytes_of_a_plain_real_file_is_the_file) {
    if (!fs::is_directory(kTapes / "htp")) GTEST_SKIP() << "no tape folder";
    int plain = 0;
    for (const auto& entry : fs::directory_iterator(kTapes / "htp")) {
        std::vector<TapeBlock> blocks = ReadHtpFile(entry.path());
        // HtpBytes sets a leader of 256 zeros and an end byte of 0, so only single blocks that
        // already have both can come back unchanged.
        if (blocks.size() != 1 || blocks[0].endByte != 0 || blocks[0].leaderZeroBytes != 256)
            continue;
        ++plain;
        EXPECT_EQ(HtpBytes(blocks[0]), ReadFileBytes(entry.path())) << entry.path();
    }
    // Without this the test would pass even if the loop had skipped every file.
    EXPECT_GT(plain, 0);
}

}  // namespace
}  // namespace zantor::test
