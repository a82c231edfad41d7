// The other channel of a stereo recording as more voices for the blocks the chosen one
// failed.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "input/sound_input.h"
#include "job/convert_job.h"
#include "report/json_report.h"
#include "report/summary.h"
#include "support/degrade.h"
#include "support/recorders.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(engine() >> 24);
    return out;
}

const TapeBlock kFirst{"ELSO", 0x4016, RandomBytes(200, 3), 0, 256, {}};
const TapeBlock kSecond{"MASODIK", 0x5000, RandomBytes(200, 4), 0, 256, {}};

Samples Tape(std::vector<size_t>& syncs) {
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

// A 16-bit stereo WAV of two 8-bit channels.
void WriteStereo(const fs::path& path, const Samples& left, const Samples& right) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<short> frames(2 * left.size());
    for (size_t i = 0; i < left.size(); ++i) {
        frames[2 * i] = static_cast<short>((left[i] - 128) * 256);
        frames[2 * i + 1] = static_cast<short>((right[i] - 128) * 256);
    }
    EXPECT_EQ(sf_writef_short(f, frames.data(), static_cast<sf_count_t>(left.size())),
              static_cast<sf_count_t>(left.size()));
    sf_close(f);
}

struct Converted {
    ConversionResult result;
    std::vector<std::string> htp;  // file names written
    std::string log;
};

// Loads path as the window and the command line do and converts it.
Converted Convert(const fs::path& path, bool noiseTolerant,
                  ChannelChoice channel = ChannelChoice::Auto) {
    SampleBuffer samples;
    MessageRecorder messages;
    SoundInputOptions input;
    input.channel = channel;
    EXPECT_TRUE(LoadSound(path.string(), samples, messages, input));
    ConversionOptions options;
    options.NoiseTolerant = noiseTolerant;
    StatusRecorder status;
    Converted run;
    run.result = RunConversionJob(
        samples, path.string(), [] { return RecognitionSettings{}; }, options, status);
    for (const auto& e : fs::directory_iterator(path.parent_path())) {
        if (e.path().extension() == ".Htp") run.htp.push_back(e.path().filename().string());
    }
    std::sort(run.htp.begin(), run.htp.end());
    run.log = ReadFileBytes(run.result.logFile);
    return run;
}

std::map<std::string, std::string> HtpFiles(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".Htp")
            out[e.path().filename().string()] = ReadFileBytes(e.path());
    }
    return out;
}

const Place* PlaceNamed(const ConversionResult& result, const std::string& name) {
    for (const Place& p : result.places) {
        if (p.nameText == name && !p.insideBlock) return &p;
    }
    return nullptr;
}

// Each channel loses another program to a silence: the block the chosen channel lost is
// taken from the other channel, which read it whole, and both programs are saved as they
// are on the tape.
TEST(other_channel, a_block_the_chosen_channel_lost_is_read_from_the_other) {
    std::vector<size_t> syncs;
    const Samples clean = Tape(syncs);
    TempDir dir;
    WriteStereo(dir / "st.wav", Silenced(clean, syncs[0] + 300 * 67),
                Silenced(clean, syncs[1] + 300 * 67));
    const Converted run = Convert(dir / "st.wav", true);
    const ConversionResult& r = run.result;
    ASSERT_EQ(r.otherChannels.size(), 1u) << SummaryText(r);
    const OtherChannelRead& other = r.otherChannels.front();
    EXPECT_TRUE(other.loaded);
    EXPECT_EQ(other.offered, 1u);
    EXPECT_EQ(other.helped, 1u);

    const auto files = HtpFiles(dir.path());
    ASSERT_EQ(files.size(), 2u) << SummaryText(r);
    std::vector<std::string> contents;
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(name.find("_javitott"), std::string::npos) << name << ": read whole, not voted";
        contents.push_back(bytes);
    }
    EXPECT_TRUE(std::count(contents.begin(), contents.end(), HtpBytes(kFirst)) == 1);
    EXPECT_TRUE(std::count(contents.begin(), contents.end(), HtpBytes(kSecond)) == 1);
    // The chosen channel (auto) lost one of them; that one says where it came from.
    const Place* first = PlaceNamed(r, "ELSO");
    const Place* second = PlaceNamed(r, "MASODIK");
    ASSERT_TRUE(first && second);
    const Place* helped = first->otherChannel ? first : second;
    ASSERT_TRUE(helped->otherChannel.has_value());
    EXPECT_EQ(*helped->otherChannel, other.channel);
    EXPECT_FALSE((first->otherChannel ? second : first)->otherChannel.has_value());
    EXPECT_NE(run.log.find(" csatorna is beolvasva 1 hib\xE1s blokk miatt"), std::string::npos);
    EXPECT_NE(run.log.find(" csatorna olvasat\xE1"
                           "b\xF3l: " +
                           helped->nameText),
              std::string::npos);
    const nlohmann::json report = nlohmann::json::parse(JsonReportText(r));
    EXPECT_EQ(report["other_channels"],
              nlohmann::json::parse(R"([{"channel": )" + std::to_string(other.channel) +
                                    R"(, "loaded": true, "too_weak": false,
        "blocks_offered": 1, "blocks_helped": 1}])"));
    EXPECT_EQ(report["places"][helped - r.places.data()]["other_channel"], other.channel);
    const std::string summary = SummaryText(r);
    EXPECT_NE(summary.find(" csatorna olvasta)"), std::string::npos) << summary;
    EXPECT_NE(summary.find(" csatorna is beolvasva: 1 hibás blokkból 1 mentve általa"),
              std::string::npos)
        << summary;
}

// The classic rules (the window's noise-tolerant box off) and a channel the user chose read
// that channel only; a stereo recording whose blocks all read is read once.
TEST(other_channel, read_only_when_a_block_failed_and_the_channel_was_not_chosen) {
    std::vector<size_t> syncs;
    const Samples clean = Tape(syncs);
    const Samples lostFirst = Silenced(clean, syncs[0] + 300 * 67);
    const Samples lostSecond = Silenced(clean, syncs[1] + 300 * 67);
    struct Case {
        const char* name;
        const Samples& left;
        const Samples& right;
        bool noiseTolerant;
        ChannelChoice channel;
        size_t files;
    };
    const std::vector<Case> cases = {
        {"classic rules, a block lost", lostFirst, lostSecond, false, ChannelChoice::Auto, 1},
        {"left chosen, a block lost", lostFirst, lostSecond, true, ChannelChoice::Left, 1},
        {"every block read", clean, clean, true, ChannelChoice::Auto, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteStereo(dir / "st.wav", c.left, c.right);
        const Converted run = Convert(dir / "st.wav", c.noiseTolerant, c.channel);
        EXPECT_TRUE(run.result.otherChannels.empty());
        EXPECT_EQ(run.log.find("csatorna is beolvasva"), std::string::npos);
        EXPECT_EQ(HtpFiles(dir.path()).size(), c.files) << SummaryText(run.result);
    }
}

// A hissing second channel, its signal to noise a small share of the used one's: a block
// the used channel lost does not make the whole recording be read again for it.
TEST(other_channel, a_far_weaker_channel_is_not_read_again) {
    std::vector<size_t> syncs;
    const Samples clean = Tape(syncs);
    TempDir dir;
    WriteStereo(dir / "st.wav", Silenced(clean, syncs[0] + 300 * 67), AddNoise(clean, 40, 7));
    const Converted run = Convert(dir / "st.wav", true);
    const ConversionResult& r = run.result;
    ASSERT_EQ(r.otherChannels.size(), 1u) << SummaryText(r);
    EXPECT_TRUE(r.otherChannels.front().tooWeak);
    EXPECT_FALSE(r.otherChannels.front().loaded);
    EXPECT_EQ(r.otherChannels.front().offered, 0u);
    EXPECT_EQ(HtpFiles(dir.path()).size(), 1u) << SummaryText(r);
    EXPECT_NE(run.log.find(" csatorna nem olvasva a hib\xE1s blokkokhoz"), std::string::npos)
        << run.log;
    EXPECT_NE(SummaryText(r).find(" csatorna nem olvasva: jele sokkal gyengébb"), std::string::npos)
        << SummaryText(r);
}

// A recording gone from its place by the time blocks failed: the other channel cannot be
// read, the log and the result say so, and the chosen channel's programs stand.
TEST(other_channel, a_recording_that_cannot_be_read_again_leaves_the_chosen_channel_alone) {
    std::vector<size_t> syncs;
    const Samples clean = Tape(syncs);
    TempDir dir;
    const fs::path file = dir / "st.wav";
    WriteStereo(file, Silenced(clean, syncs[0] + 300 * 67), Silenced(clean, syncs[1] + 300 * 67));
    SampleBuffer samples;
    MessageRecorder messages;
    ASSERT_TRUE(LoadSound(file.string(), samples, messages));
    fs::remove(file);
    StatusRecorder status;
    const ConversionResult r = RunConversionJob(
        samples, file.string(), [] { return RecognitionSettings{}; }, ConversionOptions{}, status);
    ASSERT_EQ(r.otherChannels.size(), 1u);
    EXPECT_FALSE(r.otherChannels.front().loaded);
    EXPECT_EQ(r.otherChannels.front().helped, 0u);
    EXPECT_EQ(r.programs.size(), 1u);
    EXPECT_NE(ReadFileBytes(r.logFile).find(" csatorna nem olvashat\xF3 be \xFAjra"),
              std::string::npos);
    EXPECT_NE(SummaryText(r).find(" csatorna nem olvasható be újra"), std::string::npos);
}

// Both channels silenced in one block, each in another place. Past its own dropout a
// channel keeps one voice, the noise-tolerant pass (the sweeps break off at a silence), so
// the bytes of the later dropout have one voice that heard them against one that coasted
// through silence: no majority of two, and nothing is saved rather than a guess.
// Each channel silenced in other bytes of one block: the careful reader marks the bytes it
// guessed through its silence, which give no voice, so each byte is decided by the voices
// that heard it, and the block is saved whole, as voted.
TEST(other_channel, dropouts_in_both_channels_of_one_block_are_voted_by_who_heard_them) {
    std::vector<size_t> syncs;
    const Samples clean = Tape(syncs);
    TempDir dir;
    WriteStereo(dir / "st.wav", Silenced(clean, syncs[0] + 300 * 67),
                Silenced(clean, syncs[0] + 1100 * 67));
    const Converted run = Convert(dir / "st.wav", true);
    const ConversionResult& r = run.result;
    ASSERT_EQ(r.otherChannels.size(), 1u);
    EXPECT_EQ(r.otherChannels.front().offered, 1u);
    EXPECT_EQ(r.otherChannels.front().helped, 1u);
    const Place* first = PlaceNamed(r, "ELSO");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->program.has_value());
    EXPECT_TRUE(first->repaired);
    ASSERT_TRUE(first->vote.has_value());
    EXPECT_FALSE(first->vote->Refused());
    bool ownVoice = false, otherVoice = false;
    for (const VoteVoice& v : first->vote->voices) (v.group == 0 ? ownVoice : otherVoice) = true;
    EXPECT_TRUE(ownVoice && otherVoice);
    const auto files = HtpFiles(dir.path());
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> contents;
    for (const auto& [name, bytes] : files) contents.push_back(bytes);
    EXPECT_NE(std::find(contents.begin(), contents.end(), HtpBytes(kFirst)), contents.end());
    EXPECT_NE(std::find(contents.begin(), contents.end(), HtpBytes(kSecond)), contents.end());
}

}  // namespace
}  // namespace zantor::test
