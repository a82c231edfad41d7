#include "input/sound_input.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "core/big_array.h"
#include "input/load_texts.h"
#include "input/parallel_read.h"
#include "input/sound_file.h"
#include "input/sound_input_detail.h"

namespace zantor {

namespace {

using namespace loading;

// The swing is mapped to 128 +- this: most of the range, with room for the few samples
// beyond the robust extremes.
constexpr double kHalfSwing = 124;

// Why the file cannot be converted as libsndfile opened it; empty when it can. classic is
// what the classic reader found.
std::string SourceRefusal(const SoundFile& file, const WavReadResult& classic) {
    if (!file.get()) {
        if (classic.kind == WavReadResult::Kind::Refused && IsStructuralWavRefusal(classic.message))
            return classic.message;
        return SfReason(file.error());
    }
    const SF_INFO& sf = file.info();
    if (sf.channels < 1) return "Hibás felépítésű hangfájl.";
    // Below 8000 Hz a bit cell is a handful of samples; above 768000 no sound card records.
    if (sf.samplerate < 8000 || sf.samplerate > 768000) {
        return "A mintavétel (" + std::to_string(sf.samplerate) +
               " Hz) nem 8000 és 768000 Hz közé esik.";
    }
    const auto rate = static_cast<uint32_t>(sf.samplerate);
    if (sf.frames > 0 && sf.frames < SF_COUNT_MAX &&
        SamplesOf(static_cast<uint64_t>(sf.frames), rate) > kMaxSamples) {
        return TooLongReason(SamplesOf(static_cast<uint64_t>(sf.frames), rate));
    }
    return {};
}

// The channel read, under auto the better of the first two by their measures.
Reading ChooseReading(const std::string& fileName, SoundFile& file, ChannelChoice choice,
                      ChannelMeasure measures[2]) {
    const SF_INFO& sf = file.info();
    Reading reading;
    if (choice == ChannelChoice::Auto && sf.channels > 1) {
        MeasureChannels(fileName, file, measures);
        reading.channel = measures[1].Score() > measures[0].Score() ? 1 : 0;
    } else if (choice == ChannelChoice::Mix && sf.channels > 1) {
        reading.channel = -1;
    } else {
        reading.channel = choice == ChannelChoice::Right && sf.channels > 1 ? 1 : 0;
    }
    // Beyond a few minutes every fourth chunk gives the level as well as all do; every chunk
    // still gives its extremes, so that a short loud stretch in a chunk not measured still
    // sets the gain.
    reading.sparse = sf.frames > kEveryChunkFrames;
    return reading;
}

// y = 128 + (value - centre) * scale.
struct Gain {
    double centre = 0;
    double scale = 1;
};

// The robust extremes of what was read to 128 +- kHalfSwing.
Gain ChooseGain(const ReadResult& read, bool sparse) {
    double low = 0, high = 0;
    if (read.usedCount > 0) {
        const auto skip =
            static_cast<uint64_t>(static_cast<double>(read.usedCount) * kOutlierShare);
        low = read.used.Lowest(skip);
        high = read.used.Highest(skip);
    }
    if (sparse) {
        low = std::min(low, read.extremes.Low());
        high = std::max(high, read.extremes.High());
    }
    const double swing = (high - low) / 2;
    Gain gain;
    gain.centre = (high + low) / 2;
    // A recording without any swing keeps its level as it is.
    gain.scale = swing > 1e-9 ? kHalfSwing / swing : 128;
    return gain;
}

// The samples read as 8 bits: in the arena's front when there is one, else in a buffer of
// their own; null when the file shrank while it was read.
std::unique_ptr<uint8_t[]> Quantise(const std::string& fileName, SoundFile& file,
                                    const Reading& reading, ReadResult& read, const Gain& gain) {
    const uint64_t count = read.Count();
    std::unique_ptr<uint8_t[]> own;
    if (!read.arena) {
        own.reset(new uint8_t[std::max<uint64_t>(count, 1)]);
        AdviseHugePages(own.get(), count);
    }
    uint8_t* out = read.arena ? read.arena.get() : own.get();
    if (!Finish(fileName, file, reading, read, gain.centre, gain.scale, out)) return nullptr;
    if (!read.arena) return own;
    std::unique_ptr<uint8_t[]> samples = std::move(read.arena);
    if (read.arenaBytes > 0) ReleaseTail(samples.get(), count, read.arenaBytes);
    return samples;
}

// A RIFF data chunk longer than the file is read by libsndfile as far as it goes; other
// files show it as fewer frames than their header promised.
void NoteCutShort(const WavReadResult& classic, const SF_INFO& sf, uint64_t framesRead,
                  SoundInputInfo& info, SourceNotes& notes) {
    if (classic.dataFound && classic.declaredBytes > classic.bytesInFile) {
        CutShortTexts(classic.declaredBytes, classic.bytesInFile, "bytes", "bájt", info, notes);
    } else if (sf.frames > 0 && sf.frames < SF_COUNT_MAX &&
               framesRead < static_cast<uint64_t>(sf.frames)) {
        CutShortTexts(static_cast<uint64_t>(sf.frames), framesRead, "frames", "mintányi", info,
                      notes);
    }
}

// Reads a file the classic reader does not take through libsndfile. classic is what the
// classic reader found.
bool LoadConverted(const std::string& fileName, const WavReadResult& classic, SampleBuffer& buffer,
                   MessageSink& messages, const SoundInputOptions& options, SoundInputInfo& info) {
    SoundFile file(fileName);
    const std::string refusal = SourceRefusal(file, classic);
    if (!refusal.empty()) {
        Refuse(messages, refusal);
        return false;
    }
    const SF_INFO& sf = file.info();
    const auto rate = static_cast<uint32_t>(sf.samplerate);
    ChannelMeasure measures[2];
    Reading reading = ChooseReading(fileName, file, options.channel, measures);
    reading.cancel = options.cancel;

    ReadResult read;
    if (!ReadAll(fileName, file, reading, options.parts, read)) {
        Refuse(messages, SfReason(sf_error(file.get())));
        return false;
    }
    const uint64_t count = read.Count();
    if (count > kMaxSamples) {
        Refuse(messages, TooLongReason(std::max(count, SamplesOf(read.frames, rate))));
        return false;
    }
    const Gain gain = ChooseGain(read, reading.sparse);
    buffer.Samples = Quantise(fileName, file, reading, read, gain);
    if (!buffer.Samples) {
        Refuse(messages, SfReason(SF_ERR_SYSTEM));
        return false;
    }
    buffer.SampleCount = static_cast<uint32_t>(count);
    buffer.SampleRate = kRate;

    info.converted = true;
    info.sourceRate = rate;
    info.sourceChannels = sf.channels;
    info.channelUsed = reading.channel;
    info.parts = static_cast<int>(read.parts.size());
    info.gain = gain.scale / 128;

    ConversionFacts facts;
    facts.container = ContainerName(sf.format);
    std::tie(facts.encodingEn, facts.encodingHu) = EncodingName(sf.format);
    facts.rate = rate;
    facts.channels = sf.channels;
    facts.channelUsed = reading.channel;
    facts.channelAuto = options.channel == ChannelChoice::Auto;
    if (facts.channelAuto && sf.channels > 1) {
        facts.scores[0] = measures[0].Score();
        facts.scores[1] = measures[1].Score();
    }
    facts.gain = info.gain;
    NoteConversion(facts, buffer.Source);
    NoteCutShort(classic, sf, read.frames, info, buffer.Source);
    return true;
}

}  // namespace

std::optional<ChannelChoice> ParseChannelChoice(std::string_view text) {
    if (text == "auto") return ChannelChoice::Auto;
    if (text == "left") return ChannelChoice::Left;
    if (text == "right") return ChannelChoice::Right;
    if (text == "mix") return ChannelChoice::Mix;
    return std::nullopt;
}

bool LoadSound(const std::string& fileName, SampleBuffer& buffer, MessageSink& messages,
               const SoundInputOptions& options, SoundInputInfo* infoOut) {
    SoundInputInfo local;
    SoundInputInfo& info = infoOut ? *infoOut : local;
    info = SoundInputInfo{};
    using Kind = WavReadResult::Kind;

    const WavReadResult classic =
        ReadWav(fileName, buffer, options.access, !options.strict, options.cancel);
    switch (classic.kind) {
        case Kind::Loaded:
            info.sourceRate = kRate;
            info.sourceChannels = 1;
            info.channelUsed = 0;
            if (classic.cutShort) {
                CutShortTexts(classic.declaredBytes, classic.bytesInFile, "bytes", "bájt", info,
                              buffer.Source);
                buffer.Source.format = "WAV, 8 bit, 44100 Hz, 1 channel";
            }
            return true;
        case Kind::ReadError:
            messages.ShowMessage(classic.message);
            return false;
        case Kind::CutShort:
            if (options.strict) {
                info.silentFailure = CutShortFailure(classic.declaredBytes, classic.bytesInFile);
                return false;
            }
            // Cut short with 2 GiB or more still there.
            Refuse(messages, TooLongReason(classic.bytesInFile));
            return false;
        case Kind::TooLarge:
            if (options.strict) {
                info.silentFailure = TooLargeFailure(classic.declaredBytes);
                return false;
            }
            Refuse(messages, TooLongReason(classic.declaredBytes));
            return false;
        case Kind::Refused:
            if (options.strict) {
                messages.ShowMessage(classic.message);
                return false;
            }
            break;
    }
    try {
        if (LoadConverted(fileName, classic, buffer, messages, options, info)) return true;
    } catch (const std::bad_alloc&) {
        messages.ShowMessage(OutOfMemoryMessage());
    } catch (const Cancelled&) {
        buffer.Clear();
        info = SoundInputInfo{};
        throw;
    }
    buffer.Clear();
    info = SoundInputInfo{};
    return false;
}

}  // namespace zantor
