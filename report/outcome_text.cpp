#include "report/outcome_text.h"

#include <cstdio>

#include "core/time_text.h"

namespace zantor {

namespace {

struct OutcomeNames {
    BlockOutcome outcome;
    std::string_view words;
    std::string_view key;
};

// One row per outcome, so that a new outcome cannot get words without a key.
constexpr OutcomeNames kOutcomes[] = {
    {BlockOutcome::Saved, "mentve", "saved"},
    {BlockOutcome::Duplicate, "ismétlés", "duplicate"},
    {BlockOutcome::EndByteNotZero, "blokk vége nem 0", "end_byte_not_zero"},
    {BlockOutcome::BytesUnsure, "bizonytalan bájtok", "bytes_unsure"},
    {BlockOutcome::ChecksumError, "checksum hiba", "checksum_error"},
    {BlockOutcome::RecordingEnded, "a felvétel véget ért a blokkban", "recording_ended"},
    {BlockOutcome::IntervalTooLong, "túl hosszú időköz", "interval_too_long"},
    {BlockOutcome::IntervalTooShort, "túl rövid időköz", "interval_too_short"},
    {BlockOutcome::SignalLost, "elveszett a jel", "signal_lost"},
    {BlockOutcome::ClockLost, "elveszett a bitórajel", "clock_lost"},
    {BlockOutcome::DataOverrun, "0 hosszú program", "data_overrun"},
    {BlockOutcome::LengthOverLimit, "túl hosszú program", "length_over_limit"},
    {BlockOutcome::NameTooLong, "túl hosszú név", "name_too_long"},
};

const OutcomeNames* Find(BlockOutcome outcome) {
    for (const OutcomeNames& o : kOutcomes) {
        if (o.outcome == outcome) return &o;
    }
    return nullptr;
}

}  // namespace

std::string_view OutcomeWords(BlockOutcome outcome) {
    const OutcomeNames* o = Find(outcome);
    return o ? o->words : "ismeretlen";
}

std::string_view OutcomeKey(BlockOutcome outcome) {
    const OutcomeNames* o = Find(outcome);
    return o ? o->key : "unknown";
}

std::string BytePositionText(uint32_t position, uint16_t length) {
    if (position == length) return "ellenőrző összeg";
    if (position == uint32_t{length} + 1) return "záró bájt";
    return std::to_string(position) + ".";
}

std::string VoteRefusalWords(const VoteRecord& vote, uint16_t length) {
    switch (vote.refusal) {
        case VoteRefusal::None:
            return "";
        case VoteRefusal::TooFewVoices:
            return "túl kevés olvasat (" + std::to_string(vote.voices.size()) + " dekóder)";
        case VoteRefusal::BytesUndecided: {
            std::string text =
                std::to_string(vote.undecidedBytes) +
                " bájt eldöntetlen (az első: " + BytePositionText(vote.firstUndecided, length);
            if (vote.unreachedBytes > 0) {
                text += "; ebből " + std::to_string(vote.unreachedBytes) +
                        " bájthoz legfeljebb egy dekóder jutott el";
            }
            return text + ")";
        }
        case VoteRefusal::ChecksumWrong: {
            char text[96];
            std::snprintf(text, sizeof text,
                          "a megszavazott bájtok összege $%02X, az ellenőrző összeg $%02X",
                          vote.checksumComputed, vote.checksumVoted);
            // Every read agreed on every byte: the checksum on the tape is wrong.
            if (vote.disputedBytes == 0) return std::string(text) + " (minden olvasat egyezik)";
            return text;
        }
        case VoteRefusal::EndByteUnknown:
            return "a záró bájtig egy olvasás sem jutott el, és folytatás következik";
        case VoteRefusal::SeveralBlocks:
            return "a blokk vége nem 0: többblokkos program nem rakható össze több felvételből";
    }
    return "ismeretlen ok";
}

std::string_view VoteRefusalKey(VoteRefusal refusal) {
    switch (refusal) {
        case VoteRefusal::None:
            return "none";
        case VoteRefusal::TooFewVoices:
            return "too_few_voices";
        case VoteRefusal::BytesUndecided:
            return "bytes_undecided";
        case VoteRefusal::ChecksumWrong:
            return "checksum_wrong";
        case VoteRefusal::EndByteUnknown:
            return "end_byte_unknown";
        case VoteRefusal::SeveralBlocks:
            return "several_blocks";
    }
    return "unknown";
}

std::string ChannelWords(int channel, int channels) {
    if (channels == 2) return channel == 0 ? "bal" : "jobb";
    if (channel == 0) return "első";
    if (channel == 1) return "második";
    return std::to_string(channel + 1) + ".";
}

std::string TheChannelText(int channel, int channels) {
    const std::string words = ChannelWords(channel, channels);
    return (words == "első" ? "az " : "a ") + words + " csatorna";
}

std::string ReadMethodWords(const ReadMethod& method) {
    if (method.kind == ReadMethod::Kind::NoiseTolerant) return "zajtűrő";
    return "kivonatolás " + std::to_string(method.polarity) + "/" + std::to_string(method.tolStep) +
           "/" + std::to_string(method.sweepMode);
}

std::string PlaceNameText(const Place& place) {
    if (!place.best.nameDone) return "(nincs név)";
    if (place.nameText.empty()) return "(névtelen)";
    return OneLineText(place.nameText);
}

std::string OneLineText(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u == 0x7F) {
            line += '?';
        } else if (u == 0xC2 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            // U+0080..U+009F: terminals take some of these as control sequences too.
            line += '?';
            ++i;
        } else {
            line += text[i];
        }
    }
    return line;
}

}  // namespace zantor
