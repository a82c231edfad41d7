#include "assemble/block_repair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assemble/program_chains.h"
#include "job/merge_takes.h"
#include "report/json_report.h"
#include "report/summary.h"
#include "support/conversion_harness.h"
#include "support/degrade.h"
#include "support/recorders.h"
#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The vote on reads made by hand

const std::vector<uint8_t> kData = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};

uint8_t Sum(const std::vector<uint8_t>& data) {
    return static_cast<uint8_t>(std::accumulate(data.begin(), data.end(), 0));
}

// A read of the block "AB" at $4000 holding data (cut to `reached` bytes when given), with
// the checksum of kData and end byte 0 when it got that far.
BlockRead Read(std::vector<uint8_t> data, size_t reached = 8) {
    BlockRead r;
    r.nameDone = r.startDone = r.lengthDone = true;
    r.name = "AB";
    r.start = 0x4000;
    r.length = static_cast<uint16_t>(kData.size());
    if (reached < data.size()) data.resize(reached);
    r.data = data;
    r.dataDone = data.size() == kData.size();
    r.checksumDone = r.dataDone && reached > kData.size();
    r.endDone = r.checksumDone && reached > kData.size() + 1;
    r.checksumRead = Sum(kData);
    r.checksumComputed = Sum(data);
    r.outcome = r.checksumDone ? BlockOutcome::ChecksumError : BlockOutcome::IntervalTooLong;
    return r;
}

std::vector<uint8_t> With(size_t at, uint8_t value) {
    std::vector<uint8_t> d = kData;
    d[at] = value;
    return d;
}

struct VoteCase {
    const char* name;
    std::vector<std::pair<int, BlockRead>> reads;  // source, read
    bool repaired;
    std::vector<uint32_t> voted;
    // Refused: why; for undecided bytes how many, the first, and how many of them fewer
    // than two voices reached; for a wrong checksum, the bytes the reads disagreed on.
    struct {
        VoteRefusal refusal = VoteRefusal::None;
        uint32_t undecided = 0, firstUndecided = 0, unreached = 0, disputed = 0;
    } why = {};
};

// A read whose bytes first .. first+count-1 were guesses (erasures).
BlockRead Unsure(BlockRead r, uint32_t first, uint32_t count = 1) {
    r.unsure.push_back({first, count});
    return r;
}

// A read of a block whose checksum was recorded wrong.
BlockRead WrongOnTape(BlockRead r) {
    r.checksumRead = static_cast<uint8_t>(r.checksumRead + 1);
    return r;
}

TEST(block_repair, votes_by_sources_and_refuses_what_is_not_agreed) {
    const std::vector<VoteCase> cases = {
        {"three sources, each wrong in another byte",
         {{0, Read(With(1, 0x21))}, {1, Read(With(3, 0x00))}, {4, Read(With(5, 0xFF))}},
         true,
         {1, 3, 5}},
        // The tolerance steps of one sweep are one voice: its two right reads outvote its
        // wrong one, and with another voice the byte is decided.
        {"steps of one sweep are one voice",
         {{0, Read(With(2, 0x31))},
          {0, Read(kData)},
          {0, Read(kData)},
          {2, Read(With(0, 1))},
          {3, Read(kData)}},
         true,
         {0, 2}},
        {"a source cut short abstains after its end",
         {{0, Read(With(0, 0x11), 3)}, {1, Read(kData)}, {2, Read(kData)}},
         true,
         {0}},
        // However many reads of one decoder agree, one voice decides nothing: here its
        // reads would even sum to the checksum.
        {"the last bytes before a break give no voice",
         {{0, Read(With(2, 0x99), 3)}, {1, Read(kData)}, {2, Read(kData)}},
         true,
         {}},
        {"one source alone, however many reads",
         {{0, Read(kData)}, {0, Read(kData)}, {0, Read(With(1, 0x22))}},
         false,
         {},
         {VoteRefusal::TooFewVoices}},
        {"two sources disagreeing in a byte",
         {{0, Read(With(1, 0x21))}, {1, Read(kData)}},
         false,
         {},
         {VoteRefusal::BytesUndecided, 1, 1, 0}},
        {"a tie within a source is no voice",
         {{0, Read(With(1, 0x21))}, {0, Read(kData)}, {1, Read(kData)}, {2, Read(With(1, 0x22))}},
         false,
         {},
         {VoteRefusal::BytesUndecided, 1, 1, 0}},
        // Reads that broke off give no voice for their last two bytes: from byte 3 on (and
        // the checksum and end byte) only source 1 speaks.
        {"a byte only one source reached",
         {{0, Read(kData, 4)}, {1, Read(kData)}, {2, Read(kData, 5)}},
         false,
         {},
         {VoteRefusal::BytesUndecided, 5, 3, 5}},
        // Both break off after four bytes, the last two not trusted: bytes 2 to 5 and the
        // checksum have no voice; the end byte no read reached would be taken as 0.
        {"no read past the second byte",
         {{0, Read(kData, 4)}, {1, Read(kData, 4)}},
         false,
         {},
         {VoteRefusal::BytesUndecided, 5, 2, 5}},
        // Two voices agree on a wrong byte: the voted data no longer sum to the checksum.
        {"agreed bytes that miss the checksum",
         {{0, Read(With(4, 0x51))}, {1, Read(With(4, 0x51))}, {2, Read(kData)}},
         false,
         {},
         {VoteRefusal::ChecksumWrong, 0, 0, 0, 1}},
        // A guessed byte is no voice, right or wrong: the one voice that heard it decides,
        // as another voice reached it and could not.
        {"an erasure gives the byte to the voice that heard it",
         {{4, Unsure(Read(With(1, 0x77)), 1)}, {0, Read(kData)}},
         true,
         {}},
        {"erased by every voice",
         {{4, Unsure(Read(With(2, 0x77)), 2)}, {0, Unsure(Read(kData), 2)}},
         false,
         {},
         {VoteRefusal::BytesUndecided, 1, 2, 0}},
        // Two voices heard it and disagree: the erasure does not break the tie.
        {"an erasure beside two voices that disagree",
         {{4, Unsure(Read(kData), 3)}, {0, Read(kData)}, {1, Read(With(3, 0x41))}},
         false,
         {},
         {VoteRefusal::BytesUndecided, 1, 3, 0}},
        // Without an erasure, a byte only one voice reached stays undecided (above).
        {"a guessed checksum", {{4, Unsure(Read(kData), 6)}, {0, Read(kData)}}, true, {}},
        // Every read agrees on every byte: the tape holds that checksum, more reads would
        // not change it.
        {"a checksum wrong on the tape",
         {{0, WrongOnTape(Read(kData))}, {1, WrongOnTape(Read(kData))}},
         false,
         {},
         {VoteRefusal::ChecksumWrong, 0, 0, 0, 0}},
    };
    for (const VoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each read made by the decoder its source names.
        std::vector<BlockRead> reads;
        std::map<int, int> readsOf;
        for (const auto& [source, read] : c.reads) {
            reads.push_back(read);
            ReadMethod& m = reads.back().method;
            if (source == 4) m.kind = ReadMethod::Kind::NoiseTolerant;
            m.sweepMode = static_cast<int8_t>(source / 2);
            m.polarity = static_cast<int8_t>(source % 2);
            ++readsOf[source];
        }
        std::vector<VoteRead> votes;
        for (const BlockRead& r : reads) votes.push_back({DecoderSource(r.method), &r});
        VoteRecord record;
        record.undecidedBytes = 99;  // the vote starts the record afresh
        const std::optional<RepairedBlock> got =
            RepairByAgreement(c.reads.front().second, votes, &record);
        ASSERT_EQ(got.has_value(), c.repaired);
        // Every case's vote names each decoder once, with the reads it gave.
        ASSERT_EQ(record.voices.size(), readsOf.size());
        for (const VoteVoice& v : record.voices) {
            EXPECT_EQ(v.group, 0);
            EXPECT_EQ(v.reads, readsOf[DecoderSource(v.method)]);
        }
        EXPECT_EQ(record.refusal, c.why.refusal);
        EXPECT_EQ(record.undecidedBytes, c.why.undecided);
        EXPECT_EQ(record.unreachedBytes, c.why.unreached);
        if (c.why.undecided > 0) {
            EXPECT_EQ(record.firstUndecided, c.why.firstUndecided);
        }
        if (c.why.refusal == VoteRefusal::ChecksumWrong) {
            // A byte voted one too high, or a checksum recorded one too high.
            EXPECT_EQ(static_cast<uint8_t>(record.checksumComputed - record.checksumVoted),
                      c.why.disputed > 0 ? 1 : 255);
            EXPECT_EQ(record.disputedBytes, c.why.disputed);
            // Only where reads disagreed could more of them (another channel) decide.
            EXPECT_EQ(MoreReadsMayDecide(record), c.why.disputed > 0);
        }
        if (!got) continue;
        EXPECT_EQ(got->read.data, kData);
        EXPECT_TRUE(got->read.ChecksumOk());
        EXPECT_EQ(got->read.outcome, BlockOutcome::Saved);
        EXPECT_EQ(got->votedBytes, c.voted);
    }
}

// Bytes only one voice reached stay undecided; those the noise-tolerant pass heard surely
// (it marks what it does not) are "heard once", kept in the voted data and left out of the
// confidence map, which holds what was badly heard or not at all, and the few before. A
// sweep marks nothing, so its lone bytes are not taken for heard.
TEST(block_repair, bytes_one_careful_read_heard_surely_are_not_weak) {
    struct OnceCase {
        const char* name;
        int alone;  // the source that read on alone
        std::vector<ByteRange> heardOnce, weak;
    };
    const std::vector<OnceCase> cases = {
        {"the noise-tolerant pass", 4, {{3, 5}}, {{0, 3}}},
        {"a sweep", 1, {}, {{0, 8}}},
    };
    for (const OnceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Source 0 breaks off after four bytes (its last two give no voice); the one that
        // reads on lost byte 2, marking it when it can.
        BlockRead lone = Read(With(2, 0x77));
        if (c.alone == 4) {
            lone = Unsure(lone, 2);
            lone.method.kind = ReadMethod::Kind::NoiseTolerant;
        } else {
            lone.method.polarity = 1;
        }
        const BlockRead cut = Read(kData, 4);
        const std::vector<VoteRead> votes = {{DecoderSource(cut.method), &cut},
                                             {DecoderSource(lone.method), &lone}};
        Place place;
        place.best = lone;
        place.vote.emplace();
        EXPECT_FALSE(RepairByAgreement(lone, votes, &*place.vote));
        EXPECT_EQ(place.vote->refusal, VoteRefusal::BytesUndecided);
        EXPECT_EQ(place.vote->heardOnce, c.heardOnce);
        EXPECT_EQ(WeakBytes(place), c.weak);
        if (c.alone == 4) {
            const std::vector<uint8_t>& voted = place.vote->votedData;
            EXPECT_EQ(std::vector<uint8_t>(voted.begin() + 3, voted.end()),
                      std::vector<uint8_t>(kData.begin() + 3, kData.end()));
        }
    }
}

TEST(block_repair, only_reads_of_the_same_header_vote) {
    BlockRead other = Read(kData);
    other.start = 0x4001;
    const BlockRead a = Read(With(1, 0x21));
    const BlockRead b = Read(kData);
    const std::vector<VoteRead> votes = {{0, &a}, {1, &other}, {2, &b}};
    EXPECT_FALSE(RepairByAgreement(a, votes).has_value());
}

// Two takes of "AB", each read wrong in other bytes, so that the takes' decoders together
// decide every byte; what the merge does with the voted block depends on its end byte.
TEST(merge_takes, cross_take_vote_records_why_it_gave_no_block) {
    struct Case {
        const char* name;
        uint8_t endByte;
        size_t reached;  // bytes each read got to: 8 with the end byte, 7 without
        bool continued;  // a block with an empty name follows in the first take
        VoteRefusal refusal;
    };
    const std::vector<Case> cases = {
        {"voted whole", 0, 8, false, VoteRefusal::None},
        {"end byte not 0: a program of several blocks", 1, 8, false, VoteRefusal::SeveralBlocks},
        {"no end byte, a continuation follows", 0, 7, true, VoteRefusal::EndByteUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = [&](size_t at, uint8_t value, int polarity) {
            BlockRead r = Read(With(at, value), c.reached);
            r.endByte = c.endByte;
            r.method.polarity = static_cast<int8_t>(polarity);
            return r;
        };
        auto take = [&](std::vector<BlockRead> reads, bool continued) {
            ConversionResult t;
            t.options.NoiseTolerant = true;
            t.recording.sampleRate = 44100;
            Place p;
            p.position = 1000;
            p.end = 1100;
            p.best = reads.front();
            p.outcome = p.best.outcome;
            p.nameText = "AB";
            p.allReads = std::move(reads);
            t.places.push_back(p);
            if (continued) {
                Place next;
                next.position = 5000;
                next.best.nameDone = next.best.startDone = next.best.lengthDone = true;
                t.places.push_back(next);
            }
            return t;
        };
        const ConversionResult a = take({read(1, 0x21, 0), read(3, 0x41, 1)}, c.continued);
        const ConversionResult b = take({read(5, 0x61, 0)}, false);
        const std::vector<const ConversionResult*> takes = {&a, &b};
        const MergeResult merge = MergeTakes(takes);
        const auto voted = [](const std::vector<MergedProgram>& list) -> const MergedProgram* {
            for (const MergedProgram& m : list) {
                if (m.nameText == "AB") return &m;
            }
            return nullptr;
        };
        const MergedProgram* m =
            voted(c.refusal == VoteRefusal::None ? merge.programs : merge.failed);
        ASSERT_NE(m, nullptr) << MergeSummaryText(merge, takes);
        ASSERT_TRUE(m->vote.has_value());
        EXPECT_EQ(m->vote->refusal, c.refusal);
        std::vector<int> groups;
        for (const VoteVoice& v : m->vote->voices) groups.push_back(v.group);
        EXPECT_EQ(groups, (std::vector<int>{0, 0, 1}));
        const std::string summary = MergeSummaryText(merge, takes);
        EXPECT_EQ(summary.find("javítás sikertelen: ") != std::string::npos,
                  c.refusal != VoteRefusal::None)
            << summary;
    }
}

// A place a read got whole is never voted: its own read is the block.
TEST(block_repair, place_read_whole_or_inside_a_block_is_left_alone) {
    Place place;
    place.allReads = {Read(With(1, 0x21)), Read(kData), Read(kData)};
    place.allReads[1].method.polarity = 1;
    place.allReads[2].method.kind = ReadMethod::Kind::NoiseTolerant;
    place.best = place.allReads[0];
    ASSERT_TRUE(RepairPlace(place).has_value());
    place.insideBlock = true;
    EXPECT_FALSE(RepairPlace(place).has_value());
    place.insideBlock = false;
    place.best = Read(kData);
    place.best.outcome = place.outcome = BlockOutcome::Saved;
    EXPECT_FALSE(RepairPlace(place).has_value());
}

// An end byte no read reached is taken as 0 only where the next block is no continuation.
TEST(block_repair, continuation_after_a_block_is_found_past_headers_inside_it) {
    auto at = [](int64_t position, const char* name, bool inside = false) {
        Place p;
        p.position = position;
        p.end = position + 100;
        p.best.nameDone = true;
        p.best.name = name;
        p.insideBlock = inside;
        return p;
    };
    Place unnamed = at(900, "");
    unnamed.best.nameDone = false;
    const std::vector<std::pair<std::vector<Place>, bool>> cases = {
        {{at(0, "A"), at(500, "")}, true},
        {{at(0, "A"), at(50, "", true), at(500, "B")}, false},
        {{at(0, "A"), unnamed, at(1500, "")}, true},
        {{at(0, "A")}, false},
    };
    for (const auto& [places, expected] : cases) {
        EXPECT_EQ(FollowedByContinuation(places, 0), expected) << places.size();
    }
}

// The report and the summary name the voted bytes, the checksum and end byte by name.
TEST(block_repair, report_and_summary_list_the_voted_bytes) {
    ConversionResult result;
    result.recording.sampleRate = 44100;
    Place place;
    place.best = Read(kData);
    place.best.outcome = place.outcome = BlockOutcome::Saved;
    place.nameText = "AB";
    place.repaired = true;
    place.votedBytes = {1, 6};
    place.program = 0;
    result.places = {place};
    SavedProgram program;
    program.file = "x_javitott.Htp";
    program.places = {0};
    program.repaired = true;
    result.programs = {program};
    const nlohmann::json r = nlohmann::json::parse(JsonReportText(result));
    EXPECT_EQ(r["places"][0]["repaired"], true);
    EXPECT_EQ(r["places"][0]["voted_bytes"], nlohmann::json::parse("[1, 6]"));
    EXPECT_EQ(r["programs"][0]["repaired"], true);
    const std::string summary = SummaryText(result);
    EXPECT_NE(summary.find("szavazott bájtok: 1 ellenőrző összeg)"), std::string::npos) << summary;
}

// Another channel's reads vote with the chosen channel's: neither channel decides the block
// by itself, together every byte has a majority; the job saves it "_javitott" and says which
// channel helped.
TEST(block_repair, another_channel_votes_with_the_chosen_one) {
    Harness h({}, {}, ConversionOptions{});
    h.outputs->CollectPlaces(h.result);  // nothing was read: the places are set by hand
    auto place = [](std::vector<BlockRead> reads) {
        Place p;
        p.position = 44100;
        p.end = 44100 + 600;
        for (BlockRead& r : reads) r.position = 44100;
        p.best = reads.front();
        p.outcome = p.best.outcome;
        p.nameText = "AB";
        p.allReads = std::move(reads);
        return p;
    };
    BlockRead sweep = Read(With(1, 0x21));
    BlockRead otherSweep = Read(With(3, 0x41));
    otherSweep.method.polarity = 1;
    h.result.places = {place({sweep, otherSweep})};
    VoteRecord own;
    ASSERT_FALSE(RepairPlace(h.result.places[0], &own).has_value());
    ASSERT_EQ(own.refusal, VoteRefusal::BytesUndecided);
    h.result.places[0].vote = own;
    ConversionResult other;
    other.places = {place({Read(With(5, 0x61))})};
    ASSERT_FALSE(RepairPlace(other.places[0]).has_value());

    OtherChannelRead read;
    read.channel = 1;
    h.outputs->VoteWithOtherChannel(h.result, other, read);
    h.outputs->Finish(h.result);
    EXPECT_EQ(read.offered, 1u);
    EXPECT_EQ(read.helped, 1u);
    const Place& p = h.result.places[0];
    EXPECT_TRUE(p.repaired);
    EXPECT_EQ(p.otherChannel, std::optional<int>(1));
    EXPECT_EQ(p.votedBytes, (std::vector<uint32_t>{1, 3, 5}));
    ASSERT_TRUE(p.vote.has_value());
    EXPECT_FALSE(p.vote->Refused());
    EXPECT_EQ(p.vote->voices.size(), 3u);
    ASSERT_EQ(h.result.programs.size(), 1u);
    const std::string& file = h.result.programs[0].file;
    EXPECT_TRUE(file.ends_with("_AB_javitott.Htp")) << file;
    EXPECT_TRUE(ReadFileBytes(file) == HtpBytes(TapeBlock{"AB", 0x4000, kData, 0, 256, {}}));
    const auto& lines = h.log.lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Javított blokk a jobb csatorna olvasataival is: AB, 3 bájt "
                        "szavazással, 00:01.000 (@44100)"),
              lines.end());
    EXPECT_NE(SummaryText(h.result).find("(javítva a jobb csatorna olvasataival is, szavazott "
                                         "bájtok: 1 3 5)"),
              std::string::npos)
        << SummaryText(h.result);
}

// A refused vote: the report holds the reason and the voices as data, the summary's line
// of the failed block says it in words.
TEST(block_repair, report_and_summary_say_why_a_vote_was_refused) {
    ConversionResult result;
    result.recording.sampleRate = 44100;
    Place place;
    place.best = Read(kData, 3);
    place.outcome = place.best.outcome;
    place.nameText = "AB";
    VoteRecord vote;
    vote.refusal = VoteRefusal::BytesUndecided;
    vote.undecidedBytes = 3;
    vote.firstUndecided = 2;
    vote.voices = {{0, ReadMethod{}, 11},
                   {1, ReadMethod{.kind = ReadMethod::Kind::NoiseTolerant}, 1}};
    place.vote = vote;
    result.places = {place};
    const nlohmann::json r = nlohmann::json::parse(JsonReportText(result));
    EXPECT_EQ(r["places"][0]["vote"], nlohmann::json::parse(R"({
        "refused": "bytes_undecided",
        "voices": [{"group": 0, "kind": "sweep", "sweep_mode": 0, "polarity": 0, "reads": 11},
                   {"group": 1, "kind": "noise_tolerant", "reads": 1}],
        "undecided_bytes": 3, "first_undecided": 2, "unreached_bytes": 0,
        "undecided_ranges": [], "heard_once_ranges": [],
        "checksum_voted": null, "checksum_of_voted_data": null, "disputed_bytes": null})"));
    EXPECT_EQ(r["places"][0]["other_channel"], nullptr);
    const std::string summary = SummaryText(result);
    EXPECT_NE(
        summary.find("túl hosszú időköz; javítás sikertelen: 3 bájt eldöntetlen (az első: 2.)"),
        std::string::npos)
        << summary;
}

// ---------------------------------------------------------------------------
// Takes of one tape

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(engine() >> 24);
    return out;
}

const TapeBlock kFirst{"ELSO", 0x4016, RandomBytes(200, 3), 0, 256, {}};
const TapeBlock kSecond{"MASODIK", 0x5000, RandomBytes(200, 4), 0, 256, {}};

std::vector<uint8_t> Tape(std::vector<size_t>& syncs) {
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.blockGap = 20000;
    o.trailingBeepPulses = 40;
    o.trailingBeepDelay = 800;
    return EncodeTape({kFirst, kSecond}, o, syncs);
}

// Silence for 1500 samples (about 22 cells) from `at`: no decoder hears those bits.
Samples Silenced(const Samples& in, size_t at) {
    return Dropouts(in, 0.0, at, in.size(), 1500, 50);
}

std::map<std::string, std::string> Files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out[e.path().filename().string()] = ReadFileBytes(e.path());
    }
    return out;
}

// Two takes, each silenced inside the data of another program: neither take gives both,
// the merge saves each once, from the take that read it whole, and nothing from the takes
// themselves.
TEST(merge_takes, each_program_from_the_take_that_read_it_whole) {
    std::vector<size_t> syncs;
    const Samples clean = Tape(syncs);
    Harness a(Silenced(clean, syncs[0] + 800 * 67), {}, ConversionOptions{});
    Harness b(Silenced(clean, syncs[1] + 800 * 67), {}, ConversionOptions{});
    a.outputs->SetSaveFiles(false);
    b.outputs->SetSaveFiles(false);
    a.Run();
    b.Run();
    EXPECT_TRUE(Files(a.dir.path()).empty());
    EXPECT_TRUE(Files(b.dir.path()).empty());
    ASSERT_EQ(a.result.programs.size(), 1u) << "the silence must cost take A a program";
    ASSERT_EQ(b.result.programs.size(), 1u) << "the silence must cost take B a program";
    a.result.recording.file = "a.wav";
    b.result.recording.file = "b.wav";
    a.result.recording.sampleRate = b.result.recording.sampleRate = 44100;

    const std::vector<const ConversionResult*> takes = {&a.result, &b.result};
    MergeResult merge = MergeTakes(takes);
    EXPECT_TRUE(merge.failed.empty());
    TempDir out;
    LogRecorder log;
    SaveMerged(merge, takes, out.path(), log);
    ASSERT_EQ(merge.programs.size(), 2u);
    EXPECT_EQ(merge.programs[0].take, 1u);
    EXPECT_EQ(merge.programs[1].take, 0u);
    for (const MergedProgram& m : merge.programs) EXPECT_FALSE(m.repaired);

    const auto files = Files(out.path());
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> contents;
    for (const auto& [name, bytes] : files) contents.push_back(bytes);
    EXPECT_TRUE(std::find(contents.begin(), contents.end(), HtpBytes(kFirst)) != contents.end());
    EXPECT_TRUE(std::find(contents.begin(), contents.end(), HtpBytes(kSecond)) != contents.end());
    const std::string summary = MergeSummaryText(merge, takes);
    EXPECT_NE(summary.find("ELSO"), std::string::npos) << summary;
    EXPECT_NE(summary.find("(2. felvételből)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("(1. felvételből)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("2 program mentve, 0 blokk hibás"), std::string::npos) << summary;
}

// The command line: the takes' logs are written, HTP files only by the merge, beside the
// first take.
TEST(merge_takes, command_line_saves_each_program_once_beside_the_first_take) {
    std::vector<size_t> syncs;
    const Samples clean = Tape(syncs);
    TempDir dir;
    WriteFileBytes(dir.path() / "a.wav", BuildWav(Silenced(clean, syncs[0] + 800 * 67)));
    WriteFileBytes(dir.path() / "b.wav", BuildWav(Silenced(clean, syncs[1] + 800 * 67)));
    const CliResult r = RunCli({"--merge", "a.wav", "b.wav"}, dir.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> htp, other;
    for (const auto& [name, bytes] : Files(dir.path())) {
        (name.ends_with(".Htp") ? htp : other).push_back(bytes);
    }
    ASSERT_EQ(htp.size(), 2u) << r.out;
    EXPECT_TRUE(std::find(htp.begin(), htp.end(), HtpBytes(kFirst)) != htp.end());
    EXPECT_TRUE(std::find(htp.begin(), htp.end(), HtpBytes(kSecond)) != htp.end());
    EXPECT_TRUE(fs::exists(dir.path() / "alog") && fs::exists(dir.path() / "blog"));
    EXPECT_NE(r.out.find("(2. felvételből)"), std::string::npos) << r.out;
    EXPECT_EQ(RunCli({"--merge", "a.wav"}, dir.path().string()).exitCode, 2);
}

// What a folder holds after a run that may have salvaged ELSO: its _serult.Htp and .mask (empty
// when not written) and how many HTP files there are in all.
struct SalvagedFiles {
    std::string damaged, mask;
    int htp = 0;
};
SalvagedFiles Salvaged(const fs::path& dir) {
    SalvagedFiles out;
    for (const auto& [name, bytes] : Files(dir)) {
        if (name.ends_with("_ELSO_serult.Htp")) out.damaged = bytes;
        if (name.ends_with("_ELSO_serult.mask")) out.mask = bytes;
        out.htp += name.ends_with(".Htp");
    }
    return out;
}

// A salvaged block: as long as the tape's, some of it masked, every byte outside the mask
// the tape's but the checksum, written as the sum of what was written (it is sure only
// where the data are), and not the tape's whole (else it was no failed block).
void ExpectTapeOutsideMask(const std::string& damaged, const std::string& mask,
                           const std::string& truth) {
    ASSERT_EQ(damaged.size(), truth.size());
    ASSERT_FALSE(mask.empty());
    std::vector<bool> unsure(truth.size(), false);
    std::istringstream lines(mask);
    size_t first = 0, last = 0;
    char dash = 0;
    while (lines >> first >> dash >> last) {
        ASSERT_EQ(dash, '-');
        ASSERT_LE(first, last);
        ASSERT_LT(last, truth.size());
        for (size_t i = first; i <= last; ++i) unsure[i] = true;
    }
    const size_t checksumAt = truth.size() - 2;
    size_t masked = 0;
    for (size_t i = 0; i < truth.size(); ++i) {
        masked += unsure[i];
        if (!unsure[i] && i != checksumAt && damaged[i] != truth[i]) {
            ADD_FAILURE() << "byte " << i << " of " << truth.size() << " outside the mask";
        }
    }
    EXPECT_GT(masked, 0u);
    EXPECT_NE(damaged, truth);
}

// A block silenced for 1500 samples in its only take: nothing saves it. Asked to, the
// conversion writes what it read as _serult.Htp, whose bytes outside the ranges its .mask
// lists are the tape's; never without being asked, and never counted as saved.
TEST(keep_damaged, writes_the_failed_block_with_a_mask_only_when_asked) {
    std::vector<size_t> syncs;
    const Samples clean = Tape(syncs);
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        TempDir dir;
        WriteFileBytes(dir.path() / "a.wav", BuildWav(Silenced(clean, syncs[0] + 800 * 67)));
        std::vector<std::string> args = {"--report", "a.wav"};
        if (asked) args.insert(args.begin(), "--keep-damaged");
        const CliResult r = RunCli(args, dir.path().string());
        // Another program was saved, this block failed, kept or not.
        EXPECT_EQ(r.exitCode, 4) << r.err;
        const auto [damaged, mask, htp] = Salvaged(dir.path());
        const nlohmann::json report = nlohmann::json::parse(ReadFileBytes(dir.path() / "a.json"));
        EXPECT_EQ(report["programs"].size(), 1u) << "the damaged block is not saved";
        if (!asked) {
            EXPECT_EQ(htp, 1);
            EXPECT_TRUE(damaged.empty() && mask.empty());
            continue;
        }
        EXPECT_EQ(htp, 2);
        ExpectTapeOutsideMask(damaged, mask, HtpBytes(kFirst));
    }
}

// Two takes of ELSO silenced over overlapping stretches, merged: what neither take heard
// fails the vote across takes. Asked to, the merge writes the block as the vote decided it
// beside the first take, true outside its mask, and counts it as failed all the same.
TEST(keep_damaged, a_merge_writes_the_block_its_vote_left_undecided) {
    std::vector<size_t> syncs;
    const Samples clean = Tape(syncs);
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        TempDir dir;
        WriteFileBytes(dir.path() / "a.wav", BuildWav(Silenced(clean, syncs[0] + 800 * 67)));
        WriteFileBytes(dir.path() / "b.wav", BuildWav(Silenced(clean, syncs[0] + 812 * 67)));
        std::vector<std::string> args = {"--merge", "a.wav", "b.wav"};
        if (asked) args.insert(args.begin(), "--keep-damaged");
        const CliResult r = RunCli(args, dir.path().string());
        EXPECT_EQ(r.exitCode, 4) << r.err << r.out;
        const auto [damaged, mask, htp] = Salvaged(dir.path());
        EXPECT_NE(r.out.find("1 program mentve"), std::string::npos) << r.out;
        if (!asked) {
            EXPECT_EQ(htp, 1);
            EXPECT_TRUE(damaged.empty() && mask.empty());
            continue;
        }
        EXPECT_EQ(htp, 2);
        ExpectTapeOutsideMask(damaged, mask, HtpBytes(kFirst));
    }
}

// Three takes of one program, each silenced in another stretch of its data: no take reads
// it whole, the reads of all three outvote each take's loss. (Where a sweep slips a bit at
// the silence and reads on, its wrong bytes can still deny the majority: then nothing is
// saved.)
TEST(merge_takes, one_program_voted_across_three_takes) {
    std::vector<size_t> syncs;
    const Samples clean = Tape(syncs);
    std::vector<std::unique_ptr<Harness>> runs;
    std::vector<const ConversionResult*> takes;
    for (size_t cells : {200, 700, 1200}) {
        runs.push_back(std::make_unique<Harness>(Silenced(clean, syncs[0] + cells * 67),
                                                 RecognitionSettings{}, ConversionOptions{}));
        runs.back()->outputs->SetSaveFiles(false);
        runs.back()->Run();
        runs.back()->result.recording.sampleRate = 44100;
        for (const SavedProgram& p : runs.back()->result.programs) {
            EXPECT_NE(p.nameText, "ELSO") << "a take read it by itself";
        }
        takes.push_back(&runs.back()->result);
    }
    MergeResult merge = MergeTakes(takes);
    TempDir out;
    LogRecorder log;
    SaveMerged(merge, takes, out.path(), log);
    const auto first = std::find_if(merge.programs.begin(), merge.programs.end(),
                                    [](const MergedProgram& m) { return m.nameText == "ELSO"; });
    ASSERT_NE(first, merge.programs.end()) << MergeSummaryText(merge, takes);
    EXPECT_TRUE(first->repaired);
    EXPECT_TRUE(first->acrossTakes);
    // The take that lost bytes to the silence marked them as guesses (no voice), so they
    // were decided by the takes that heard them, not argued over.
    bool guessed = false;
    for (const ConversionResult* take : takes) {
        for (const Place& p : take->places) {
            for (const BlockRead& r : p.allReads)
                guessed |= p.nameText == "ELSO" && !r.unsure.empty();
        }
    }
    EXPECT_TRUE(guessed);
    EXPECT_TRUE(first->file.ends_with("_ELSO_javitott.Htp")) << first->file;
    EXPECT_TRUE(ReadFileBytes(first->file) == HtpBytes(kFirst));
}

}  // namespace
}  // namespace zantor::test
