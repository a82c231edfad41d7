/*
 * Puts outcomes, vote refusals, channels, read methods and names into Hungarian or English words,
 * and outcomes and refusals also into keys that do not depend on the language. Outcome words and
 * keys come from one table searched by Find, while the other texts are chosen by branches. The
 * functions keep no state, and an outcome or refusal outside the known values gets a fallback text
 * instead of an error. PlaceNameText sends names through OneLineText, so that they cannot break a
 * line of output.
 */
#include "report/outcome_text.h"

#include <algorithm>
#include <cstdio>

#include "core/time_text.h"

namespace zantor {

namespace {

// The views point at string literals, which live as long as the program, so OutcomeWords and
// OutcomeKey can return them without a copy.
struct OutcomeNames {
    BlockOutcome outcome;
    std::string_view hungarian;
    std::string_view english;
    std::string_view key;
};

// One row per outcome, so that a new outcome cannot get words without a key, nor words in
// one language only.
constexpr OutcomeNames kOutcomes[] = {
    {BlockOutcome::Saved, "mentve", "saved", "saved"},
    {BlockOutcome::Duplicate, "ismétlés", "read again", "duplicate"},
    {BlockOutcome::EndByteNotZero, "blokk vége nem 0", "end byte not 0", "end_byte_not_zero"},
    {BlockOutcome::BytesUnsure, "bizonytalan bájtok", "unsure bytes", "bytes_unsure"},
    {BlockOutcome::ChecksumError, "checksum hiba", "checksum error", "checksum_error"},
    {BlockOutcome::RecordingEnded, "a felvétel véget ért a blokkban",
     "the recording ended inside the block", "recording_ended"},
    {BlockOutcome::IntervalTooLong, "túl hosszú időköz", "interval too long", "interval_too_long"},
    {BlockOutcome::IntervalTooShort, "túl rövid időköz", "interval too short",
     "interval_too_short"},
    {BlockOutcome::SignalLost, "elveszett a jel", "signal lost", "signal_lost"},
    {BlockOutcome::ClockLost, "elveszett a bitórajel", "bit clock lost", "clock_lost"},
    {BlockOutcome::DataOverrun, "0 hosszú program", "program of length 0", "data_overrun"},
    {BlockOutcome::LengthOverLimit, "túl hosszú program", "program too long", "length_over_limit"},
    {BlockOutcome::NameTooLong, "túl hosszú név", "name too long", "name_too_long"},
};

// Gives nullptr for an outcome without a row; both callers turn that into their "unknown" text.
const OutcomeNames* Find(BlockOutcome outcome) {
    for (const OutcomeNames& o : kOutcomes) {
        if (o.outcome == outcome) return &o;
    }
    return nullptr;
}

}  // namespace

std::string_view OutcomeWords(BlockOutcome outcome, Language language) {
    const OutcomeNames* o = Find(outcome);
    if (!o) return Words(language, "ismeretlen", "unknown");
    return Words(language, o->hungarian, o->english);
}

std::string PlaceOutcomeText(const ConversionResult& result, size_t place, Language language) {
    // at() throws std::out_of_range for a bad place index, whereas a bad program index is
    // tolerated below and treated as no program.
    const Place& p = result.places.at(place);
    if (!p.program || *p.program >= result.programs.size()) {
        return std::string(OutcomeWords(p.outcome, language));
    }
    // The place's own outcome is passed over here: a first block whose end byte was not 0 still
    // reads as saved once it belongs to a program.
    std::string text(OutcomeWords(BlockOutcome::Saved, language));
    const std::vector<size_t>& blocks = result.programs[*p.program].places;
    if (blocks.size() < 2) return text;
    // Block numbers count from 1 in the program's own order: with places {4, 7}, place 7 is found
    // at offset 1 and reads "(2/2. blokk)". The place must be in that list, or the number would be
    // one past the count.
    const auto at = std::find(blocks.begin(), blocks.end(), place);
    const std::string k = std::to_string(at - blocks.begin() + 1);
    const std::string n = std::to_string(blocks.size());
    if (language == Language::English) return text + " (block " + k + " of " + n + ")";
    return text + " (" + k + "/" + n + ". blokk)";
}

std::string_view OutcomeKey(BlockOutcome outcome) {
    const OutcomeNames* o = Find(outcome);
    return o ? o->key : "unknown";
}

std::string BytePositionText(uint32_t position, uint16_t length, Language language) {
    // Data offsets count from 0, so the checksum and the end byte follow directly: for length 100,
    // 99 is the last data byte, 100 the checksum and 101 the end byte.
    if (position == length) return std::string(Words(language, "ellenőrző összeg", "checksum"));
    // Computed in 32 bits, so a length of 65535 gives 65536 and does not wrap to 0.
    if (position == uint32_t{length} + 1) {
        return std::string(Words(language, "záró bájt", "end byte"));
    }
    return std::to_string(position) + (language == Language::English ? "" : ".");
}

std::string VoteRefusalWords(const VoteRecord& vote, uint16_t length, Language language) {
    const bool en = language == Language::English;
    const std::string voices = std::to_string(vote.voices.size());
    switch (vote.refusal) {
        case VoteRefusal::None:
            return "";
        case VoteRefusal::TooFewVoices:
            return en ? "too few reads (" + voices + " decoder" + (voices == "1" ? ")" : "s)")
                      : "túl kevés olvasat (" + voices + " dekóder)";
        case VoteRefusal::BytesUndecided: {
            const std::string first = BytePositionText(vote.firstUndecided, length, language);
            std::string text =
                en ? std::to_string(vote.undecidedBytes) + " bytes undecided (the first: " + first
                   : std::to_string(vote.undecidedBytes) + " bájt eldöntetlen (az első: " + first;
            // The unreached bytes are told as part of the undecided ones, inside the same
            // parenthesis, which is closed only at the return.
            if (vote.unreachedBytes > 0) {
                const std::string unreached = std::to_string(vote.unreachedBytes);
                text += en ? "; " + unreached + " of them reached by one decoder at most"
                           : "; ebből " + unreached + " bájthoz legfeljebb egy dekóder jutott el";
            }
            return text + ")";
        }
        case VoteRefusal::ChecksumWrong: {
            char text[96];
            // Both sums are padded to two hex digits, so 10 shows as $0A. The arguments stand in
            // the same order in both languages, as one call serves both formats.
            std::snprintf(text, sizeof text,
                          en ? "the voted bytes sum to $%02X, the checksum is $%02X"
                             : "a megszavazott bájtok összege $%02X, az ellenőrző összeg $%02X",
                          vote.checksumComputed, vote.checksumVoted);
            // Every read agreed on every byte: the checksum on the tape is wrong.
            if (vote.disputedBytes == 0) {
                return std::string(text) + std::string(Words(language, " (minden olvasat egyezik)",
                                                             " (every read agrees)"));
            }
            return text;
        }
        case VoteRefusal::EndByteUnknown:
            return std::string(
                Words(language, "a záró bájtig egy olvasás sem jutott el, és folytatás következik",
                      "no read reached the end byte, and a continuation follows"));
        case VoteRefusal::SeveralBlocks:
            return std::string(
                Words(language,
                      "a blokk vége nem 0: többblokkos program nem rakható össze több felvételből",
                      "the end byte is not 0: a program of several blocks is not assembled from "
                      "several takes"));
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return std::string(Words(language, "ismeretlen ok", "unknown reason"));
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

// channel counts from 0. With two channels, any number but 0 is called the right one; otherwise
// the words are ordinals, one higher than the index.
std::string ChannelWords(int channel, int channels, Language language) {
    if (channels == 2) {
        return std::string(channel == 0 ? Words(language, "bal", "left")
                                        : Words(language, "jobb", "right"));
    }
    if (channel == 0) return std::string(Words(language, "első", "first"));
    if (channel == 1) return std::string(Words(language, "második", "second"));
    if (language == Language::English) {
        const int n = channel + 1;
        // Numbers ending in 11 to 13 take "th", so a tens digit of 1 clears the last digit: 12 and
        // 112 give "12th" and "112th", while 22 keeps its 2 and gives "22nd".
        const int last = n % 100 / 10 == 1 ? 0 : n % 10;
        return std::to_string(n) + (last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th");
    }
    return std::to_string(channel + 1) + ".";
}

std::string TheChannelText(int channel, int channels, Language language) {
    const std::string words = ChannelWords(channel, channels, language);
    if (language == Language::English) return "the " + words + " channel";
    // The Hungarian article is "az" before the vowel of "első" and "a" before "bal", "jobb" and
    // "második". LogWriter capitalises the first letter of this text, so it has to start with the
    // article.
    return (words == "első" ? "az " : "a ") + words + " csatorna";
}

std::string ReadMethodWords(const ReadMethod& method, Language language) {
    if (method.kind == ReadMethod::Kind::NoiseTolerant) {
        return std::string(Words(language, "zajtűrő", "noise-tolerant"));
    }
    return std::string(Words(language, "kivonatolás ", "sweep ")) +
           std::to_string(method.polarity) + "/" + std::to_string(method.tolStep) + "/" +
           std::to_string(method.sweepMode);
}

std::string PlaceNameText(const Place& place, Language language) {
    // Tested before the text, because an empty nameText means a nameless block only once the name
    // was read to its end.
    if (!place.best.nameDone) return std::string(Words(language, "(nincs név)", "(no name)"));
    if (place.nameText.empty()) return std::string(Words(language, "(névtelen)", "(unnamed)"));
    return OneLineText(place.nameText);
}

std::string OneLineText(std::string_view text) {
    std::string line;
    // The result is never longer than the input, as each replacement puts one '?' for one or two
    // bytes.
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed,
        // and accented letters would pass for control characters.
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u == 0x7F) {
            line += '?';
        } else if (u == 0xC2 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            // U+0080..U+009F: terminals take some of these as control sequences too.
            line += '?';
            // Skips the second byte, so the pair C2 85 becomes a single '?'. C2 A9 fails the mask
            // test (A9 & E0 is A0) and is kept.
            ++i;
        } else {
            line += text[i];
        }
    }
    return line;
}

}  // namespace zantor
