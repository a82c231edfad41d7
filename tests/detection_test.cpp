#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/time_text.h"
#include "decoder/block_parser.h"
#include "support/conversion_harness.h"

namespace zantor::test {
namespace {

// Log lines and status texts in one sequence, statuses marked with "S:", so a test can
// tell which sweep wrote what.
struct Events : LogSink, StatusSink {
    std::vector<std::string> all;
    void LogLine(const std::string& text) override { all.push_back(text); }
    void ReportStatus(const std::string& text) override { all.push_back("S:" + text); }
    void PumpMessages() override {}

    // Lines logged between the status of the given sweep and the next status.
    std::vector<std::string> Sweep(const std::string& name) const {
        std::vector<std::string> out;
        auto it = std::find(all.begin(), all.end(), "S:Programok kivonatolása " + name);
        if (it == all.end()) return out;
        for (++it; it != all.end() && it->rfind("S:", 0) != 0; ++it) out.push_back(*it);
        return out;
    }
    // The status of the sweep that first found a sync byte, or "" when none did.
    std::string FirstFinder() const {
        std::string status;
        for (const auto& e : all) {
            if (e.rfind("S:", 0) == 0) status = e.substr(e.rfind(' ') + 1);
            if (e.rfind("Fejlécet (A5) találtam: ", 0) == 0) return status;
        }
        return "";
    }
    int Count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(
            all.begin(), all.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
};

struct Detector {
    explicit Detector(const SlopeStream& stream, RecognitionSettings settings = {})
        : segments(SlopeSegments(stream.lens, 1)),
          outputs(events, events, dir.path(), 44100, ":", Harness::Strict()),
          conv(buffer, settings, outputs, Harness::Strict()) {
        buffer.SampleRate = 44100;
        conv.DetectPrograms(segments);
    }
    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            out.push_back(e.path().filename());
        }
        return out;
    }
    std::string Time(int32_t samples) const { return PosToLogTime(samples, 44100, ":"); }

    std::vector<Segment> segments;
    SampleBuffer buffer;
    Events events;
    TempDir dir;
    RunOutputs outputs;
    StepwiseConversion conv;
};

TEST(detection_test, block_is_saved_once_and_later_sweeps_only_log_its_header) {
    SlopeStream s;
    s.Leader().Sync().Bytes(BlockBytes("ABC", 0x4016, {1, 2, 3}));
    Detector d(s);
    // The sync byte is completed by the 82nd fall: 70 leader zeros and 12 falls of A5.
    const int32_t headerPos = d.segments[2 * 82 - 1].StartPos;
    EXPECT_EQ(d.events.Sweep("0/0/0"),
              (std::vector<std::string>{"", "Fejlécet (A5) találtam: " + d.Time(headerPos),
                                        "Programnév: ABC", "Start: 4016", "Len:    3 (3dec)",
                                        "Checksum rendben!", "HLT mentése"}));
    EXPECT_EQ(d.events.Sweep("0/1/0"),
              (std::vector<std::string>{"", "Fejlécet (A5) találtam: " + d.Time(headerPos)}));
    // Rising slopes are too short to classify, and mode 2 has no short interval.
    EXPECT_TRUE(d.events.Sweep("1/0/0").empty());
    EXPECT_TRUE(d.events.Sweep("0/3/2").empty());
    // Modes 0 and 1 read it in every tolerance step.
    EXPECT_EQ(d.events.Count("Fejlécet"), 22);
    EXPECT_EQ(d.conv.Found().size(), 1u);
    EXPECT_EQ(d.Files(),
              (std::vector<std::filesystem::path>{PosToFileTime(headerPos, 44100) + "_ABC.Htp"}));
    EXPECT_EQ(d.events.all.front(), "Programok detektálása indul");
    EXPECT_EQ(d.events.Count("S:Programok kivonatolása"), 66);
    EXPECT_EQ(d.events.all.back(), "S:Programok kivonatolása 1/10/2");
}

TEST(detection_test, sync_needs_more_than_64_zeros_and_at_most_16_shorts_in_a_row) {
    struct Case {
        int leaderLongs;
        int onesBefore;  // one bits (short pairs) between the leader and the sync byte
        bool opens;
    };
    const Case cases[] = {{61, 0, true}, {60, 0, false}, {70, 7, true}, {70, 8, false}};
    for (const Case& c : cases) {
        SlopeStream s;
        s.Long(c.leaderLongs).Short(2 * c.onesBefore).Sync();
        Detector d(s);
        EXPECT_EQ(d.events.FirstFinder() == "0/0/0", c.opens)
            << c.leaderLongs << " longs, " << c.onesBefore << " ones";
    }
}

TEST(detection_test, class_boundaries) {
    struct Case {
        const char* what;
        int32_t shortLen, longLen, minLoHi, maxLoHi;
        std::string firstFinder;
    };
    const Case cases[] = {
        {"short equal to MinLoHi is classified", 10, 60, 10, 90, "0/0/0"},
        {"short below MinLoHi is invalid", 10, 60, 11, 90, ""},
        {"long equal to MaxLoHi is too long", 10, 60, 7, 60, ""},
        {"long below MaxLoHi is long", 10, 60, 7, 61, "0/0/0"},
        // Mode 0: a length equal to the limit (25 in step 0) is long; step 1 allows 26.
        {"mode 0 limit is exclusive", 25, 60, 7, 90, "0/1/0"},
        // Mode 0 reads 45 as long everywhere; mode 1 adds the rise before (5): 50 equals
        // twice the limit of step 0, and is short only in step 1.
        {"mode 1 limit is exclusive", 45, 60, 7, 90, "0/1/1"},
    };
    for (const Case& c : cases) {
        RecognitionSettings settings;
        settings.MinLoHi = c.minLoHi;
        settings.MaxLoHi = c.maxLoHi;
        SlopeStream s;
        s.shortLen = c.shortLen;
        s.longLen = c.longLen;
        s.Leader().Sync();
        Detector d(s, settings);
        EXPECT_EQ(d.events.FirstFinder(), c.firstFinder) << c.what;
    }
}

TEST(detection_test, lone_short_before_long_gives_zero_and_a_line_with_its_neighbours) {
    SlopeStream s;
    s.Leader().Sync().Short().Long(3);
    Detector d(s);
    const int32_t i = 2 * 84 - 1;  // the long after the lone short
    const std::string expected =
        "Nem dupla rövid időköz! Az első rövid után rögtön hosszú jön 5,10,5,10,5,[60],5,60,5,60 "
        "--> Idő  @" +
        d.Time(d.segments[i].StartPos);
    std::vector<std::string> lines = d.events.Sweep("0/0/0");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], expected);
    // Only the first five tolerance steps write it.
    EXPECT_EQ(d.events.Sweep("0/4/0").size(), 3u);
    EXPECT_EQ(d.events.Sweep("0/5/0").size(), 2u);
}

TEST(detection_test, neighbours_missing_at_the_end_of_the_list_are_left_out) {
    struct Case {
        int extraRises;  // segments after the long
        std::string tail;
    };
    const Case cases[] = {{0, "[60], --> "}, {1, "[60],5, --> "}};
    for (const Case& c : cases) {
        SlopeStream s;
        s.Leader().Sync().Short().Long();
        for (int k = 0; k < c.extraRises; ++k) s.lens.push_back(5);
        Detector d(s);
        std::vector<std::string> lines = d.events.Sweep("0/0/0");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[2].find("5,10,5,10,5," + c.tail + "Idő  @"), std::string::npos) << lines[2];
    }
}

TEST(detection_test, non_double_lines_stop_after_the_tenth) {
    SlopeStream s;
    s.Leader().Sync();
    for (int k = 0; k < 12; ++k) s.Short().Long();
    Detector d(s);
    std::vector<std::string> lines = d.events.Sweep("0/0/0");
    // The first eight zero bits also end an empty name.
    std::vector<std::string> nonDouble;
    for (const auto& l : lines) {
        if (l.rfind("Nem dupla", 0) == 0) nonDouble.push_back(l);
    }
    ASSERT_EQ(nonDouble.size(), 11u);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(nonDouble[k].rfind("Nem dupla rövid időköz! ", 0), 0u);
    EXPECT_EQ(nonDouble[10], "Nem dupla időközök számlálása megállítva. Túl sok van belőle");
    EXPECT_EQ(lines.back(), nonDouble[10]);
}

TEST(detection_test, invalid_interval_in_a_block_is_logged_and_drops_it) {
    SlopeStream s;
    s.Leader().Sync().Fall(3).Fall(95);
    Detector d(s);
    const int32_t first = 2 * 83 - 1;
    EXPECT_EQ(d.events.Sweep("0/0/0"),
              (std::vector<std::string>{
                  "", "Fejlécet (A5) találtam: " + d.Time(d.segments[2 * 82 - 1].StartPos),
                  "Túl rövid időköz: " + d.Time(3) + " @" + d.Time(d.segments[first].StartPos)}));
    // The too-long fall comes after the block was dropped: the hunt logs nothing.
}

TEST(detection_test, last_interval_of_the_tape_completes_a_checked_end_byte) {
    struct Case {
        const char* what;
        uint8_t endByte;
        bool checksumRight;
        bool saved;
        bool tooLongLine;
    };
    const Case cases[] = {
        {"end byte 0 whose last fall is too long", 0, true, true, false},
        {"non-zero end byte completes but is not saved", 0x80, true, false, false},
        {"wrong checksum never reaches the end byte", 0, false, false, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = BlockBytes("E", 0x4016, {9, 8});
        bytes[bytes.size() - 1] = c.endByte;
        if (!c.checksumRight) bytes[bytes.size() - 2] ^= 1;
        SlopeStream s;
        s.Leader().Sync().Bytes(bytes);
        // The end byte's last bit is 0: a long fall, replaced by one no pulse ended.
        s.lens.back() = 400;
        Detector d(s);
        EXPECT_EQ(d.conv.Found().size(), c.saved ? 1u : 0u) << c.what;
        EXPECT_EQ(d.events.Count("Túl hosszú időköz: "), 0) << c.what;
    }
}

TEST(detection_test, too_long_interval_before_the_last_bit_still_ends_the_block) {
    for (int bitFromEnd : {2, 9}) {  // the end byte's 7th bit; the checksum's last bit
        std::vector<uint8_t> bytes = BlockBytes("E", 0x4016, {9, 8});
        SlopeStream s;
        s.Leader().Sync().Bytes(bytes);
        // Falls from the end: the end byte 0 is eight longs, the checksum 17 ends in 1 (two
        // shorts).
        size_t index = s.lens.size() - 2 * static_cast<size_t>(bitFromEnd) + 1;
        s.lens[index] = 400;
        Detector d(s);
        EXPECT_TRUE(d.conv.Found().empty()) << bitFromEnd;
        EXPECT_GT(d.events.Count("Túl hosszú időköz: "), 0) << bitFromEnd;
    }
}

TEST(detection_test, found_program_lookup_uses_500_samples) {
    FoundPrograms found;
    EXPECT_FALSE(found.Has(1000));
    TPrgInfo saved;
    saved.HeaderPos = 5000;
    found.Add(saved);
    saved.HeaderPos = 10000;
    found.Add(saved);
    const std::pair<int32_t, bool> cases[] = {{9501, true},   {9500, false}, {10499, true},
                                              {10500, false}, {4501, true},  {5500, false}};
    for (auto [pos, has] : cases) EXPECT_EQ(found.Has(pos), has) << pos;
}

TEST(detection_test, reset_keeps_the_block_fields_and_found_entries_own_their_names) {
    Harness h;
    FoundPrograms found;
    BlockParser parser(*h.outputs, RecognitionSettings{}.MaxPrgSize, &found);
    // A program saved: the found list keeps a record of its own.
    parser.OpenBlock(1000);
    for (uint8_t b : BlockBytes("GAME", 0x4016, {1})) parser.ParseBlockByte(b);
    ASSERT_EQ(found.size(), 1u);
    // A block elsewhere, opened after zeros, that ends with 3: it ends, and the record is
    // reset.
    for (int k = 0; k < 9; ++k) parser.CountLong();
    parser.OpenBlock(100000);
    ASSERT_EQ(parser.Current().ZeroCount, 9);
    std::vector<uint8_t> data(77, 1);
    data[5] = 42;
    for (uint8_t b : BlockBytes("GAME", 0x4016, data, 3)) parser.ParseBlockByte(b);
    const TPrgInfo& c = parser.Current();
    EXPECT_FALSE(c.HeaderFound);
    EXPECT_TRUE(c.Name.empty());
    EXPECT_EQ(c.ZeroCount, 0);
    EXPECT_EQ(c.Checksum, 0);
    EXPECT_EQ(c.StartAddr, 0x4016);
    EXPECT_EQ(c.PrgLen, 77);
    EXPECT_EQ(c.Data[5], 42);
    EXPECT_EQ(c.EndByte, 3);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Name, "GAME");
}

}  // namespace
}  // namespace zantor::test
