#pragma once
// Any sound file as the decoder's samples: an 8-bit mono 44100 Hz PCM WAV goes through the
// classic reader as it stands; every other file libsndfile reads is converted on loading to
// one channel, 44100 Hz, 8 bits, with a gain that fills most of the 8-bit range.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cancel_token.h"
#include "core/language.h"
#include "core/reporting.h"
#include "core/sample_buffer.h"
#include "input/channel_measure.h"
#include "input/wav_reader.h"

namespace zantor {

// Which channel of a recording with more than one the decoder gets.
enum class ChannelChoice {
    Auto,   // the channel with the best ratio of signal swing to noise
    Left,   // the first
    Right,  // the second
    Mix,    // the mean of all
};

// "auto", "left", "right", "mix"; nullopt for anything else.
std::optional<ChannelChoice> ParseChannelChoice(std::string_view text);

struct SoundInputOptions {
    // Only the classic reader, with its refusals exactly as they always were.
    bool strict = false;
    ChannelChoice channel = ChannelChoice::Auto;
    // For an 8-bit mono 44100 Hz PCM WAV; a converted recording is always a copy.
    SampleAccess access = SampleAccess::Copy;
    // A long converted recording is read in up to this many stretches at once, each on a
    // thread of its own; 1 reads it in one go.
    int parts = 2;
    // Once set, loading stops within a chunk and LoadSound throws Cancelled.
    const CancelToken* cancel = nullptr;
};

// What loading did, for the front ends. buffer.Source holds the same for the log and the
// result (format, conversion, truncated).
struct SoundInputInfo {
    bool converted = false;  // read through libsndfile and converted
    bool truncated = false;  // the data ended before its header said; read as far as it went
    uint32_t sourceRate = 0;
    int sourceChannels = 0;
    int channelUsed = -1;  // 0-based; -1 for the mix of all
    double gain = 1;       // 1: full scale of the source to full scale of 8 bits
    int parts = 0;         // stretches a converted recording was read in at once
    // Truncated: English, for the command line, and Hungarian, for the window.
    std::string warning;
    std::string warningText;
    // False returned without a message (only under strict: a data chunk cut short or
    // too large): English, what happened, for the command line.
    std::string silentFailure;
};

// Loads fileName into buffer; what is not a regular file is refused at once. Refusals go through
// messages (Hungarian, one message) and false is returned with the buffer empty; under strict a
// data chunk cut short or of 2^31 bytes or more fails without a message, as the classic reader does
// (info says which).
bool LoadSound(const std::string& fileName, SampleBuffer& buffer, MessageSink& messages,
               const SoundInputOptions& options = {}, SoundInputInfo* info = nullptr);

// A refusal of LoadSound (its Hungarian message) or SoundInputInfo::silentFailure (English) as
// a terminal shows it in language: phrase by phrase, from the one table of the loader's texts.
// The window shows the messages as they are.
std::string LoadMessageIn(const std::string& text, Language language);

}  // namespace zantor
