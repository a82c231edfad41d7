// Recordings as users bring them: every layout of one tape must give the programs the
// 8-bit mono 44100 Hz original gives.

#include "input/sound_input.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/win1250.h"
#include "job/convert_job.h"
#include "support/degrade.h"
#include "support/recorders.h"
#include "support/run_cli.h"
#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace zantor::test {
namespace {

namespace fs = std::filesystem;

std::vector<TapeBlock> Blocks() {
    std::vector<TapeBlock> blocks(2);
    blocks[0].name = "ELSO";
    blocks[1].name = "MASODIK";
    blocks[1].startAddr = 0x5000;
    for (int i = 0; i < 120; ++i) blocks[0].data.push_back(static_cast<uint8_t>(i * 7 + 3));
    for (int i = 0; i < 90; ++i) blocks[1].data.push_back(static_cast<uint8_t>(255 - i * 5));
    for (auto& b : blocks) b.leaderZeroBytes = 16;
    return blocks;
}

// The tape as a Homelab recorder plays it, sampled at rate: 8-bit unsigned.
Samples Tape(double rate, uint32_t seed = 1) {
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    const double k = rate / 44100;
    o.cellSamples *= k;
    o.pulseRise *= k;
    o.leadingSilence = static_cast<int>(o.leadingSilence * k);
    o.trailingSilence = static_cast<int>(20000 * k);  // room for a cut in the silence
    o.blockGap = 4000 * k;
    o.trailingBeepPulses = 40;
    o.seed = seed;
    return EncodeTape(Blocks(), o);
}

// -1..1, as libsndfile takes floats.
std::vector<float> ToFloat(const Samples& s, double gain = 1) {
    std::vector<float> out;
    out.reserve(s.size());
    for (uint8_t v : s) out.push_back(static_cast<float>((v - 128) / 128.0 * gain));
    return out;
}

// Interleaves channels of equal length.
std::vector<float> Interleave(const std::vector<std::vector<float>>& channels) {
    std::vector<float> out;
    for (size_t i = 0; i < channels[0].size(); ++i) {
        for (const auto& c : channels) out.push_back(c[i]);
    }
    return out;
}

void WriteSound(const fs::path& path, int format, int rate, int channels,
                const std::vector<float>& frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto n = static_cast<sf_count_t>(frames.size() / static_cast<size_t>(channels));
    EXPECT_EQ(sf_writef_float(f, frames.data(), n), n);
    sf_close(f);
}

// The HTP files a conversion wrote, by name without the time in front (a rate other than
// 44100 may move a block by a millisecond), with their bytes.
std::map<std::string, std::string> Programs(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".Htp") continue;
        out[name.substr(name.find('_') + 1)] = ReadFileBytes(e.path());
    }
    return out;
}

struct Converted {
    bool loaded = false;
    SoundInputInfo info;
    std::vector<std::string> messages;
    std::vector<std::string> notes;  // the buffer's log lines
    std::map<std::string, std::string> programs;
    std::string log;  // the log file's bytes
};

// Loads the file and, when it loaded, converts it beside itself.
Converted Convert(const fs::path& file, SoundInputOptions options = {}) {
    Converted c;
    SampleBuffer buffer;
    MessageRecorder messages;
    c.loaded = LoadSound(file.string(), buffer, messages, options, &c.info);
    c.messages = messages.messages;
    if (!c.loaded) return c;
    c.notes = buffer.Source.logLines;
    StatusRecorder status;
    RunConversionJob(
        buffer, file.string(), [] { return RecognitionSettings{}; }, ConversionOptions{}, status);
    c.programs = Programs(file.parent_path());
    c.log = ReadFileBytes(file.parent_path() / (file.stem().string() + "log"));
    return c;
}

const std::map<std::string, std::string>& OriginalPrograms() {
    static const std::map<std::string, std::string> programs = [] {
        TempDir dir;
        WriteFileBytes(dir / "tape.wav", BuildWav(Tape(44100)));
        return Convert(dir / "tape.wav").programs;
    }();
    return programs;
}

TEST(sound_input_test, every_layout_gives_the_programs_of_the_original) {
    ASSERT_EQ(OriginalPrograms().size(), 2u) << "the original itself does not read";
    const int wav = SF_FORMAT_WAV, wavex = SF_FORMAT_WAVEX, flac = SF_FORMAT_FLAC,
              aiff = SF_FORMAT_AIFF;
    const struct {
        const char* name;
        int format;
        int rate;
        int channels;
        double gain = 1;
        long cutBytes = 0;  // taken off the end of the file
    } cases[] = {
        {"wav u8 stereo", wav | SF_FORMAT_PCM_U8, 44100, 2},
        {"wav s16 mono", wav | SF_FORMAT_PCM_16, 44100, 1},
        {"wav s16 stereo", wav | SF_FORMAT_PCM_16, 44100, 2},
        {"wav s24 mono", wav | SF_FORMAT_PCM_24, 44100, 1},
        {"wav float stereo", wav | SF_FORMAT_FLOAT, 44100, 2},
        {"wav s16 mono 22050", wav | SF_FORMAT_PCM_16, 22050, 1},
        {"wav s16 stereo 48000", wav | SF_FORMAT_PCM_16, 48000, 2},
        {"wav float mono 96000", wav | SF_FORMAT_FLOAT, 96000, 1},
        {"extensible u8 mono", wavex | SF_FORMAT_PCM_U8, 44100, 1},
        {"extensible s24 stereo 96000", wavex | SF_FORMAT_PCM_24, 96000, 2},
        {"flac s16 stereo 48000", flac | SF_FORMAT_PCM_16, 48000, 2},
        {"flac s24 mono 96000", flac | SF_FORMAT_PCM_24, 96000, 1},
        // An odd rate: through the general resampler.
        {"wav s16 stereo 44056", wav | SF_FORMAT_PCM_16, 44056, 2},
        {"aiff s16 mono", aiff | SF_FORMAT_PCM_16, 44100, 1},
        {"aiff s16 stereo 22050", aiff | SF_FORMAT_PCM_16, 22050, 2},
        {"s16 at -30 dB", wav | SF_FORMAT_PCM_16, 44100, 1, std::pow(10, -30 / 20.0)},
        {"s24 at -30 dB 48000", wav | SF_FORMAT_PCM_24, 48000, 2, std::pow(10, -30 / 20.0)},
        {"float at -150 dB", wav | SF_FORMAT_FLOAT, 48000, 1, std::pow(10, -150 / 20.0)},
        {"s16 stereo 48000 cut short", wav | SF_FORMAT_PCM_16, 48000, 2, 1, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "tape.snd";
        const std::vector<float> mono = ToFloat(Tape(c.rate), c.gain);
        WriteSound(file, c.format, c.rate, c.channels,
                   c.channels == 1 ? mono : Interleave({mono, mono}));
        if (c.cutBytes) fs::resize_file(file, fs::file_size(file) - c.cutBytes);

        const Converted r = Convert(file);
        ASSERT_TRUE(r.loaded) << (r.messages.empty() ? "" : r.messages[0]);
        EXPECT_EQ(r.programs, OriginalPrograms());
        EXPECT_TRUE(r.info.converted);
        EXPECT_EQ(r.info.truncated, c.cutBytes != 0);
        EXPECT_EQ(r.info.sourceRate, static_cast<uint32_t>(c.rate));
        // Most of the 8-bit range, quiet or not.
        EXPECT_NEAR(r.info.gain * c.gain, 124.0 / 70, 0.15);
        ASSERT_FALSE(r.notes.empty());
        EXPECT_EQ(r.notes[0].rfind("Átalakított bemenet: ", 0), 0u) << r.notes[0];
        // The notes open the log, in its own encoding.
        std::string head;
        for (const auto& line : r.notes) head += Utf8ToWin1250(line) + "\r\n";
        EXPECT_EQ(r.log.substr(0, head.size()), head);
    }
}

TEST(sound_input_test, classic_layout_is_taken_as_it_stands) {
    TempDir dir;
    const std::string bytes = BuildWav(Tape(44100));
    WriteFileBytes(dir / "a.wav", bytes);
    const Converted viaSound = Convert(dir / "a.wav");

    TempDir classicDir;
    WriteFileBytes(classicDir / "a.wav", bytes);
    SampleBuffer buffer;
    MessageRecorder messages;
    ASSERT_TRUE(LoadWav((classicDir / "a.wav").string(), buffer, messages));
    StatusRecorder status;
    RunConversionJob(
        buffer, (classicDir / "a.wav").string(), [] { return RecognitionSettings{}; },
        ConversionOptions{}, status);

    EXPECT_FALSE(viaSound.info.converted);
    EXPECT_TRUE(viaSound.notes.empty());
    EXPECT_EQ(viaSound.log, ReadFileBytes(classicDir / "alog"));
    std::map<std::string, std::string> classicFiles;
    for (const auto& e : fs::directory_iterator(classicDir.path())) {
        classicFiles[e.path().filename().string()] = ReadFileBytes(e.path());
    }
    std::map<std::string, std::string> soundFiles;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        soundFiles[e.path().filename().string()] = ReadFileBytes(e.path());
    }
    EXPECT_EQ(soundFiles, classicFiles);
}

TEST(sound_input_test, classic_layout_cut_short_reads_what_is_there) {
    TempDir dir;
    const Samples tape = Tape(44100);
    // The header declares 50000 samples more than the file holds.
    WriteFileBytes(dir / "tape.wav", BuildRiff({{"fmt ", FmtBody()},
                                                {"data", std::string(tape.begin(), tape.end()),
                                                 static_cast<int64_t>(tape.size()) + 50000}},
                                               "RIFF", "WAVE", false));
    const Converted r = Convert(dir / "tape.wav");
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.programs, OriginalPrograms());
    EXPECT_TRUE(r.info.truncated);
    EXPECT_FALSE(r.info.converted);
    EXPECT_EQ(r.info.warning, "warning: the recording is cut short (its header declares " +
                                  std::to_string(tape.size() + 50000) + " bytes, the file holds " +
                                  std::to_string(tape.size()) + "); read as far as it goes");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.log.substr(0, r.notes[0].size()).rfind("Figyelem: a f", 0), 0u);

    // Strict keeps the classic silent refusal, and says what happened.
    SampleBuffer buffer;
    MessageRecorder messages;
    SoundInputInfo info;
    SoundInputOptions strict;
    strict.strict = true;
    EXPECT_FALSE(LoadSound((dir / "tape.wav").string(), buffer, messages, strict, &info));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(info.silentFailure,
              "the data chunk is cut short (it declares " + std::to_string(tape.size() + 50000) +
                  " bytes, the file holds " + std::to_string(tape.size()) + ")");
}

TEST(sound_input_test, data_chunk_of_2_gib_that_is_really_there_is_not_cut_short) {
    TempDir dir;
    const fs::path file = dir / "huge.wav";
    const uint32_t size = 0x80000000u;
    WriteFileBytes(file, BuildRiff({{"fmt ", FmtBody()}, {"data", "", size}}));
    // Sparse: the bytes are there without taking the disk.
    fs::resize_file(file, fs::file_size(file) + size);

    SampleBuffer buffer;
    MessageRecorder messages;
    SoundInputInfo info;
    SoundInputOptions strict;
    strict.strict = true;
    EXPECT_FALSE(LoadSound(file.string(), buffer, messages, strict, &info));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(info.silentFailure,
              "the data chunk holds 2147483648 bytes, 2 GiB or more, which the reader does not "
              "take");

    EXPECT_FALSE(LoadSound(file.string(), buffer, messages, {}, &info));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].find("A felvétel túl hosszú"), std::string::npos)
        << messages.messages[0];
    EXPECT_EQ(buffer.SampleCount, 0u);
}

TEST(sound_input_test, strict_keeps_the_classic_refusals) {
    const Samples tape = Tape(44100);
    const std::vector<float> mono = ToFloat(tape);
    const struct {
        const char* name;
        int format;
        int rate;
        int channels;
        const char* message;
    } cases[] = {
        {"stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, 2, "Nem mono!"},
        {"48000 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 48000, 1, "Mintavétel nem 44100Hz!"},
        {"16 bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, "Nem 8 bites hangfájl!"},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, "Nem PCM WAV fájl"},
        {"extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_U8, 44100, 1, "Nem PCM WAV fájl"},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, "Nem RIFF formátum!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteSound(dir / "t.snd", c.format, c.rate, c.channels,
                   c.channels == 1 ? mono : Interleave({mono, mono}));
        SampleBuffer buffer;
        MessageRecorder messages;
        SoundInputOptions strict;
        strict.strict = true;
        EXPECT_FALSE(LoadSound((dir / "t.snd").string(), buffer, messages, strict));
        EXPECT_EQ(messages.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(buffer.SampleCount, 0u);
    }
}

TEST(sound_input_test, files_that_are_not_sound_are_refused_with_the_reason) {
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "Nem ismert hangfájl-formátum."},
        {"text", "Kedves Naplóm!\nMa kazettát másoltam.\n", "Nem ismert hangfájl-formátum."},
        {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, 'x'),
         "Nem ismert hangfájl-formátum."},
        {"wav without data", BuildRiff({{"fmt ", FmtBody(1, 2, 48000, 16)}}),
         "A fájlban nem található 'data' chunk!"},
        {"wav fmt cut", BuildRiff({{"fmt ", FmtBody(1, 2, 48000, 16).substr(0, 10)}}),
         "A 'fmt' chunk túl rövid!"},
        {"flac header only", "fLaC" + std::string(30, '\0'),
         "Hibás vagy nem támogatott hangfájl (libsndfile: File contains data in an "
         "unimplemented format.)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir / "f", c.bytes);
        SampleBuffer buffer;
        buffer.Samples.reset(new uint8_t[1]{7});
        buffer.SampleCount = 1;
        MessageRecorder messages;
        EXPECT_FALSE(LoadSound((dir / "f").string(), buffer, messages));
        ASSERT_EQ(messages.messages.size(), 1u);
        const std::string& m = messages.messages[0];
        EXPECT_EQ(m.rfind(std::string("A fájl nem tölthető be.\nOk: ") + c.reason + "\n", 0), 0u)
            << m;
        EXPECT_NE(m.find("Betölthető: WAV"), std::string::npos);
        EXPECT_NE(m.find("FLAC"), std::string::npos);
        EXPECT_EQ(buffer.SampleCount, 0u);
        EXPECT_EQ(buffer.data(), nullptr);
    }
}

TEST(sound_input_test, missing_file_shows_the_system_error) {
    SampleBuffer buffer;
    MessageRecorder messages;
    EXPECT_FALSE(LoadSound("/nonexistent/tape.flac", buffer, messages));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].rfind("Hiba (exception) fájlolvasás közben: ", 0), 0u);
}

// What stands at the path is no file: refused at once, saying what it is, under either
// rules; a FIFO without a writer would hold a plain open() for good.
TEST(sound_input_test, what_is_not_a_regular_file_is_refused_at_once) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.wav");
    const struct {
        std::string path;
        const char* what;
    } cases[] = {
        {(dir / "pipe.wav").string(), "nevesített cső (FIFO)"},
        {(dir / "folder.wav").string(), "mappa"},
        {"/dev/null", "karakteres eszköz"},
    };
    for (const auto& c : cases) {
        for (bool strict : {false, true}) {
            SCOPED_TRACE(c.path + (strict ? " strict" : ""));
            SampleBuffer buffer;
            MessageRecorder messages;
            SoundInputOptions options;
            options.strict = strict;
            EXPECT_FALSE(LoadSound(c.path, buffer, messages, options));
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0], std::string("A felvétel nem hangfájl, hanem ") +
                                                c.what + "; csak szabályos fájl tölthető be.");
            EXPECT_EQ(buffer.SampleCount, 0u);
        }
    }
}

// A load cancelled throws with nothing loaded, from the classic reader and the converting
// one alike.
TEST(sound_input_test, cancelled_load_throws_and_keeps_nothing) {
    TempDir dir;
    const Samples tape = Tape(48000);
    WriteFileBytes(dir / "classic.wav", BuildWav(Tape(44100)));
    WriteSound(dir / "stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
               Interleave({ToFloat(tape), ToFloat(tape)}));
    for (const char* name : {"classic.wav", "stereo.wav"}) {
        SCOPED_TRACE(name);
        CancelToken token;
        SoundInputOptions options;
        options.cancel = &token;
        SampleBuffer buffer;
        MessageRecorder messages;
        ASSERT_TRUE(LoadSound((dir / name).string(), buffer, messages, options));
        EXPECT_GT(buffer.SampleCount, 0u);
        token.Cancel();
        EXPECT_THROW(LoadSound((dir / name).string(), buffer, messages, options), Cancelled);
        EXPECT_EQ(buffer.SampleCount, 0u);
        EXPECT_EQ(buffer.data(), nullptr);
        EXPECT_TRUE(messages.messages.empty());
    }
}

// One channel clean, the other dead, weak or noisy: auto must read as well as the better
// of left and right, and say which it took.
TEST(sound_input_test, auto_takes_the_channel_that_reads) {
    const Samples clean = Tape(48000);
    const std::vector<float> good = ToFloat(clean);
    const std::vector<float> dead(good.size(), 0.0f);
    // A weak, noisy copy: a tenth of the swing under hiss of 3 levels.
    const std::vector<float> weakNoisy = ToFloat(AddNoise(VolumeWithDither(clean, 0.1, 2), 3, 3));
    // Loud, but under heavy hiss.
    const std::vector<float> loudNoisy = ToFloat(AddNoise(clean, 25, 4));
    // Clean but quiet: a twentieth of the swing, 16-bit.
    std::vector<float> quietClean = good;
    for (float& v : quietClean) v *= 0.05f;
    const struct {
        const char* name;
        const std::vector<float>& left;
        const std::vector<float>& right;
        int better;
        const char* logged;
    } cases[] = {
        {"right dead", good, dead, 0, "Használt csatorna: bal (automatikus választás"},
        {"left dead", dead, good, 1, "Használt csatorna: jobb (automatikus választás"},
        {"left weak and noisy", weakNoisy, good, 1, "Használt csatorna: jobb (automatikus"},
        {"right weak and noisy", good, weakNoisy, 0, "Használt csatorna: bal (automatikus"},
        {"loud noisy left, quiet clean right", loudNoisy, quietClean, 1,
         "Használt csatorna: jobb (automatikus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<ChannelChoice, Converted> runs;
        for (ChannelChoice choice :
             {ChannelChoice::Auto, ChannelChoice::Left, ChannelChoice::Right}) {
            TempDir dir;
            WriteSound(dir / "s.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
                       Interleave({c.left, c.right}));
            SoundInputOptions options;
            options.channel = choice;
            runs[choice] = Convert(dir / "s.wav", options);
            ASSERT_TRUE(runs[choice].loaded);
        }
        const Converted& betterRun = runs[c.better ? ChannelChoice::Right : ChannelChoice::Left];
        const Converted& worseRun = runs[c.better ? ChannelChoice::Left : ChannelChoice::Right];
        // The case must matter: the other channel reads less.
        ASSERT_LT(worseRun.programs.size(), betterRun.programs.size());
        EXPECT_EQ(betterRun.programs, OriginalPrograms());
        EXPECT_EQ(runs[ChannelChoice::Auto].info.channelUsed, c.better);
        EXPECT_EQ(runs[ChannelChoice::Auto].programs, betterRun.programs);
        ASSERT_GE(runs[ChannelChoice::Auto].notes.size(), 2u);
        EXPECT_EQ(runs[ChannelChoice::Auto].notes[1].rfind(c.logged, 0), 0u)
            << runs[ChannelChoice::Auto].notes[1];
        EXPECT_EQ(runs[ChannelChoice::Left].info.channelUsed, 0);
        EXPECT_EQ(runs[ChannelChoice::Right].info.channelUsed, 1);
    }
}

// Past three minutes auto tells the channels apart on a spread of chunks, sought without
// reading the others, and the level is measured on every fourth chunk only.
TEST(sound_input_test, long_recording_is_measured_on_a_share_of_it) {
    const Samples tape = Tape(44100);
    Samples longTape(9'000'000, 128);
    std::copy(tape.begin(), tape.end(), longTape.begin() + 4'000'000);
    longTape = AddNoise(longTape, 0.5, 7);
    const std::vector<float> good = ToFloat(longTape);
    const std::vector<float> weakNoisy =
        ToFloat(AddNoise(VolumeWithDither(longTape, 0.1, 8), 3, 9));
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}) {
        SCOPED_TRACE(format);
        TempDir dir;
        WriteSound(dir / "long.snd", format, 44100, 2, Interleave({weakNoisy, good}));
        const Converted r = Convert(dir / "long.snd");
        ASSERT_TRUE(r.loaded);
        EXPECT_EQ(r.info.channelUsed, 1);
        EXPECT_FALSE(r.info.truncated);
        EXPECT_EQ(r.programs, OriginalPrograms());
        EXPECT_NEAR(r.info.gain, 124.0 / 70, 0.2);
    }

    // A loud stretch of three whole chunks (32768 stereo frames each) that the measure
    // skips still sets the gain, which clipping it would otherwise cost.
    Samples loud = longTape;
    for (size_t i = 32768 * 5; i < 32768 * 8; ++i) loud[i] = (i / 20) % 2 ? 250 : 8;
    TempDir dir;
    WriteSound(dir / "loud.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               Interleave({ToFloat(loud), ToFloat(loud)}));
    SoundInputOptions left;
    left.channel = ChannelChoice::Left;
    const Converted r = Convert(dir / "loud.wav", left);
    ASSERT_TRUE(r.loaded);
    EXPECT_NEAR(r.info.gain, 124.0 / 121, 0.05);
}

// A long recording is read in two halves at once, each with a resampler of its own: wherever
// the seam falls on the tape, the samples are those of one pass over the whole, and the
// programs read.
TEST(sound_input_test, halves_read_at_once_join_at_the_seam) {
    const struct {
        const char* name;
        int format;
        int rate;
        int channels;
        int maxDifference;  // of an 8-bit sample from the one-pass load
    } cases[] = {
        // No resampler, or one whose outputs depend only on the input around them: the
        // halves hold the very samples.
        {"wav s16 mono 44100", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0},
        {"wav s16 stereo 48000", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 0},
        {"wav float mono 22050", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, 0},
        // Its length is not known beforehand: kept in blocks of their own.
        {"flac s24 stereo 96000", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2, 0},
        // The general resampler's arithmetic runs in other blocks: a last bit may round
        // otherwise.
        {"wav s16 stereo 44056", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44056, 2, 1},
    };
    for (const auto& c : cases) {
        const std::vector<float> tape = ToFloat(Tape(c.rate));
        // Long enough to be split, whatever the rate.
        const size_t frames = std::max<size_t>(3 * tape.size(), 400'000);
        // The seam at a quarter, half and three quarters of the tape.
        for (double at : {0.25, 0.5, 0.75}) {
            SCOPED_TRACE(std::string(c.name) + ", seam at " + std::to_string(at));
            std::vector<float> mono(frames, 0.0f);
            const size_t start =
                frames / 2 - static_cast<size_t>(at * static_cast<double>(tape.size()));
            std::copy(tape.begin(), tape.end(), mono.begin() + static_cast<long>(start));
            TempDir dir;
            WriteSound(dir / "long.snd", c.format, c.rate, c.channels,
                       c.channels == 1 ? mono : Interleave({mono, mono}));

            SoundInputOptions one;
            one.parts = 1;
            SampleBuffer whole;
            MessageRecorder messages;
            SoundInputInfo wholeInfo;
            ASSERT_TRUE(LoadSound((dir / "long.snd").string(), whole, messages, one, &wholeInfo));
            EXPECT_EQ(wholeInfo.parts, 1);

            const Converted halves = Convert(dir / "long.snd");
            ASSERT_TRUE(halves.loaded);
            ASSERT_EQ(halves.info.parts, 2);
            EXPECT_EQ(halves.programs, OriginalPrograms());
            EXPECT_EQ(halves.info.gain, wholeInfo.gain);

            SampleBuffer split;
            SoundInputInfo splitInfo;
            ASSERT_TRUE(LoadSound((dir / "long.snd").string(), split, messages, {}, &splitInfo));
            ASSERT_EQ(split.SampleCount, whole.SampleCount);
            int maxDifference = 0;
            for (uint32_t i = 0; i < whole.SampleCount; ++i) {
                maxDifference =
                    std::max(maxDifference, std::abs(split.data()[i] - whole.data()[i]));
            }
            EXPECT_LE(maxDifference, c.maxDifference);
        }
    }
}

// Where the length is known beforehand, only the first part of each half is kept while the
// level is measured and the rest is read again once the gain is known: the samples are those
// of a FLAC copy, whose length is not known and which is kept whole, also where the scale of
// the kept samples falls in a stretch read again, and where the file is cut short.
TEST(sound_input_test, samples_read_again_are_those_kept_whole) {
    const struct {
        const char* name;
        int format;  // read again
        int flac;    // kept whole, the same values
        int rate;
        int channels;
    } cases[] = {
        {"s16 stereo 48000", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         48000, 2},
        {"s16 mono 44100", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         44100, 1},
        {"s24 stereo 96000", SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         96000, 2},
        // Floats that 24 bits hold exactly.
        {"float mono 22050", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         22050, 1},
    };
    const auto load = [](const fs::path& file, int parts, SoundInputInfo& info) {
        SoundInputOptions options;
        options.parts = parts;
        SampleBuffer buffer;
        MessageRecorder messages;
        EXPECT_TRUE(LoadSound(file.string(), buffer, messages, options, &info));
        return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.SampleCount);
    };
    for (const auto& c : cases) {
        // A quiet tape, with loud stretches at 0.45 and 0.9 of the file that lower the scale
        // of the 16-bit samples in the rest of each half and of the whole.
        const std::vector<float> tape = ToFloat(Tape(c.rate), 0.25);
        const size_t frames = std::max<size_t>(3 * tape.size(), 400'000);
        std::vector<float> mono(frames, 0.0f);
        std::copy(tape.begin(), tape.end(), mono.begin() + static_cast<long>(frames / 3));
        const struct {
            double at;
            float level;
        } loud[] = {{0.45, 0.5f}, {0.9, 0.875f}};
        for (const auto& l : loud) {
            const auto from = static_cast<size_t>(l.at * static_cast<double>(frames));
            for (size_t i = 0; i < static_cast<size_t>(c.rate / 20); ++i) {
                mono[from + i] = (i / 20) % 2 ? l.level : -l.level;
            }
        }
        const std::vector<float> data = c.channels == 1 ? mono : Interleave({mono, mono});
        // Whole, cut short in the second half's rest, and cut short before the seam.
        for (double keep : {1.0, 0.95, 0.4}) {
            const auto kept = static_cast<size_t>(keep * static_cast<double>(frames));
            TempDir dir;
            WriteSound(dir / "a.wav", c.format, c.rate, c.channels, data);
            if (keep < 1) {
                const auto bytes = static_cast<uintmax_t>(fs::file_size(dir / "a.wav"));
                fs::resize_file(dir / "a.wav", bytes - (frames - kept) * c.channels *
                                                           (bytes / (frames * c.channels)));
            }
            WriteSound(dir / "a.flac", c.flac, c.rate, c.channels,
                       std::vector<float>(data.begin(),
                                          data.begin() + static_cast<long>(kept * c.channels)));
            for (int parts : {1, 2}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(keep) + " of it, " +
                             std::to_string(parts) + " part(s)");
                SoundInputInfo again, whole;
                const std::vector<uint8_t> a = load(dir / "a.wav", parts, again);
                const std::vector<uint8_t> b = load(dir / "a.flac", parts, whole);
                EXPECT_EQ(again.parts, whole.parts);
                ASSERT_EQ(a.size(), b.size());
                EXPECT_NEAR(static_cast<double>(a.size()), kept * 44100.0 / c.rate, 2);
                size_t differ = 0;
                for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
                EXPECT_EQ(differ, 0u);
            }
        }
    }
}

TEST(sound_input_test, mix_is_the_mean_of_the_channels) {
    TempDir dir;
    // Left a clean tape, right silent: the mix is the tape at half the swing, which the
    // gain brings back.
    const std::vector<float> good = ToFloat(Tape(44100));
    WriteSound(dir / "m.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               Interleave({good, std::vector<float>(good.size(), 0.0f)}));
    SoundInputOptions options;
    options.channel = ChannelChoice::Mix;
    const Converted r = Convert(dir / "m.wav", options);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.info.channelUsed, -1);
    EXPECT_NEAR(r.info.gain, 2 * 124.0 / 70, 0.3);
    EXPECT_EQ(r.programs, OriginalPrograms());
    ASSERT_GE(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[1], "Használt csatorna: a csatornák átlaga (megadva)");
}

TEST(sound_input_test, channel_choice_parses_its_four_words) {
    EXPECT_EQ(ParseChannelChoice("auto"), ChannelChoice::Auto);
    EXPECT_EQ(ParseChannelChoice("left"), ChannelChoice::Left);
    EXPECT_EQ(ParseChannelChoice("right"), ChannelChoice::Right);
    EXPECT_EQ(ParseChannelChoice("mix"), ChannelChoice::Mix);
    EXPECT_EQ(ParseChannelChoice("Left"), std::nullopt);
    EXPECT_EQ(ParseChannelChoice(""), std::nullopt);
}

TEST(sound_input_test, command_line_channel_warning_and_strict_reason) {
    TempDir dir;
    const Samples tape = Tape(44100);
    const std::string cut = BuildRiff(
        {{"fmt ", FmtBody()},
         {"data", std::string(tape.begin(), tape.end()), static_cast<int64_t>(tape.size()) + 10}},
        "RIFF", "WAVE", false);
    WriteFileBytes(dir / "cut.wav", cut);
    const std::string path = (dir / "cut.wav").string();

    CliResult r = RunCli({"--lang", "en", "--quiet", "--channel", "right", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(path + ": warning: the recording is cut short"), std::string::npos)
        << r.err;
    // A mono recording has no right channel to choose.
    EXPECT_NE(r.err.find(path + ": warning: the recording has one channel"), std::string::npos)
        << r.err;

    r = RunCli({"--lang", "en", "--quiet", "--strict", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, path + ": not loaded: the data chunk is cut short (it declares " +
                         std::to_string(tape.size() + 10) + " bytes, the file holds " +
                         std::to_string(tape.size()) + ")\n");

    r = RunCli({"--channel=middle", "--lang=en", path});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--channel 'middle': not a channel"), std::string::npos) << r.err;
    r = RunCli({path, "--channel"});
    EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace zantor::test
