#pragma once
// The words every writer of a conversion's result uses (summary, labels, report, window):
// outcomes and read methods for people, in Hungarian or English (one table holds both
// columns, so that a word cannot be changed in one language only), stable English keys for
// machines, and tape positions as times. Texts are UTF-8. The log's words are its own and
// stay Hungarian.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/conversion_result.h"
#include "core/language.h"
#include "core/time_text.h"

namespace zantor {

// One text in the language asked for (Say, for texts held as string views).
inline std::string_view Words(Language language, std::string_view hungarian,
                              std::string_view english) {
    return language == Language::English ? english : hungarian;
}

// For people: "mentve", "checksum hiba", ...; "saved", "checksum error", ...
std::string_view OutcomeWords(BlockOutcome outcome, Language language = Language::Hungarian);

// The outcome of result.places[place] as every front end shows it in a list of the tape's
// blocks: a block of a program saved reads "mentve", and "mentve (1/2. blokk)" where the
// program has several blocks, whatever its own end byte said; a block nothing was saved
// from reads its outcome's words.
std::string PlaceOutcomeText(const ConversionResult& result, size_t place,
                             Language language = Language::Hungarian);

// For machines, snake_case English that never changes once published: "saved",
// "checksum_error", ...
std::string_view OutcomeKey(BlockOutcome outcome);

// "kivonatolás P/T/M" for a sweep (polarity / tolerance step / sweep mode, in the order the
// status line shows them while the sweep runs), "zajtűrő" for the noise-tolerant pass.
std::string ReadMethodWords(const ReadMethod& method, Language language = Language::Hungarian);

// Why a vote on the reads of a failed block gave no block, for people, briefly: "3 bájt
// eldöntetlen (az első: 17.)", ... Empty for a vote that gave a block.
std::string VoteRefusalWords(const VoteRecord& vote, uint16_t length,
                             Language language = Language::Hungarian);

// The same for machines: "too_few_voices", "bytes_undecided", ...; "none" for a vote that
// gave a block.
std::string_view VoteRefusalKey(VoteRefusal refusal);

// A byte position of a block as Place::votedBytes counts them, for people: the data
// offset, "ellenőrző összeg" (length) or "záró bájt" (length + 1).
std::string BytePositionText(uint32_t position, uint16_t length,
                             Language language = Language::Hungarian);

// A channel of a recording for people: "bal", "jobb" of two, "első", "második" of more.
std::string ChannelWords(int channel, int channels, Language language = Language::Hungarian);
// With its article and noun: "a jobb csatorna", "az első csatorna"; "the right channel".
std::string TheChannelText(int channel, int channels, Language language = Language::Hungarian);

// The place's name for people: its UTF-8 name, "(névtelen)" for an empty one (continuation
// blocks), "(nincs név)" when the name was not read to its end.
std::string PlaceNameText(const Place& place, Language language = Language::Hungarian);

// Text fit for one line of a terminal or a tab-separated file: control characters (tab,
// line ends, escapes) become '?'. Names come off the tape and may hold anything.
std::string OneLineText(std::string_view text);

}  // namespace zantor
