#pragma once
// The loader's texts for users, Hungarian with the English the command line shows: the
// refusals, the warning of a recording cut short, and the notes on a converted recording
// (its format, the channel used, the gain) for the log and the result.

#include <cstdint>
#include <string>

#include "core/reporting.h"
#include "core/sample_buffer.h"
#include "input/sound_input.h"

namespace zantor::loading {

// Refuses the file through messages: why, and what can be loaded.
void Refuse(MessageSink& messages, const std::string& reason);
// A recording of this many samples at 44100 Hz is too long.
std::string TooLongReason(uint64_t samples);
// Whether text is one of the classic reader's that tell what is wrong with a WAV file's
// structure, as opposed to a layout it only does not take.
bool IsStructuralWavRefusal(const std::string& text);
// Marks info and notes as cut short: the header declared `declared` units (English unit,
// Hungarian unitHu), the file holds `held`.
void CutShortTexts(uint64_t declared, uint64_t held, const char* unit, const char* unitHu,
                   SoundInputInfo& info, SourceNotes& notes);
// Why a strict load failed without a message, in English: a data chunk cut short, and one
// of 2 GiB or more.
std::string CutShortFailure(uint64_t declared, uint64_t held);
std::string TooLargeFailure(uint64_t declared);
// Loading ran out of memory.
std::string OutOfMemoryMessage();

// What a converted recording was and what was done to it.
struct ConversionFacts {
    std::string container;   // ContainerName
    std::string encodingEn;  // EncodingName
    std::string encodingHu;
    uint32_t rate = 0;
    int channels = 1;
    int channelUsed = 0;  // -1: the mix of all
    bool channelAuto = false;
    double scores[2] = {0, 0};  // auto on two or more channels: ChannelMeasure::Score
    double gain = 1;
};
// Fills notes with facts: the channels, the English format and conversion, and the
// Hungarian log lines.
void NoteConversion(const ConversionFacts& facts, SourceNotes& notes);

}  // namespace zantor::loading
