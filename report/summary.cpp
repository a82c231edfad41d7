/*
 * Builds the text a person reads after a conversion or a merge, in Hungarian or English, and
 * returns it as UTF-8 strings. SummaryText goes over the places twice, first to measure the widest
 * name and outcome, then to write lines padded to those widths; the other channels, the programs
 * that need more words and the counts follow. MergeSummaryText shares the address, length, voted
 * byte and count helpers, so both accounts read alike. SummaryLine stands apart and sorts the
 * places into failures and duplicates itself. No state is kept between calls.
 */
#include "report/summary.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "report/outcome_text.h"
#include "report/saved_content.h"
#include "tape/listing_text.h"

namespace zantor {

namespace {

// Characters, not bytes: names and outcomes hold accented letters.
size_t Width(const std::string& utf8) {
    // A UTF-8 continuation byte has the form 10xxxxxx, so only bytes that begin a character are
    // counted: "bájt" takes 5 bytes and counts as 4.
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Text already as wide as the column comes back whole, not cut; the same test keeps width - w,
// which is unsigned, from wrapping round to a huge count of spaces.
std::string PadRight(const std::string& text, size_t width) {
    const size_t w = Width(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

// Either form is five characters wide for addresses up to $FFFF, so the length column after it
// stays in line.
std::string StartText(const BlockRead& read) {
    if (!read.startDone) return "$????";
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", static_cast<unsigned>(read.start));
    return text;
}

// The number, or the question mark for a length that was not read, is set to the right in five
// characters: 300 gives "  300 bytes". Only the field before the unit is padded, so the accented
// letter in the Hungarian unit does not disturb the columns.
std::string LengthText(const BlockRead& read, Language language) {
    const char* unit = language == Language::English ? "bytes" : "bájt";
    char text[24];
    if (read.lengthDone) {
        std::snprintf(text, sizeof text, "%5u %s", static_cast<unsigned>(read.length), unit);
    } else {
        std::snprintf(text, sizeof text, "%5s %s", "?", unit);
    }
    return text;
}

// Both passes of SummaryText use this test, so the widths are measured over exactly the lines that
// get written. A place whose name was not completed has no line, even with allHeaders.
bool Listed(const Place& place, bool allHeaders) {
    return place.best.nameDone && (allHeaders || place.OfTheTape());
}

// The voted positions of a block, as the data offsets a person looks up.
std::string VotedPositions(const std::vector<uint32_t>& voted, uint32_t length, Language language) {
    // Each item brings its own leading space, because the callers end their words with a bare
    // colon.
    if (voted.empty()) return " " + std::string(Words(language, "nincs", "none"));
    std::string text;
    for (uint32_t i : voted) {
        text += " " + BytePositionText(i, static_cast<uint16_t>(length), language);
        // Only a data offset loses its last character; a position from length on lies past the
        // data and keeps its wording whole.
        if (i < length && language == Language::Hungarian) text.pop_back();  // no ordinal dot
    }
    return text;
}

// One bracket holds the whole story of a repair: the channel that helped, if there was one, the
// voted positions, and the end byte if it was assumed. PlaceLine calls this only for a place with
// repaired set.
std::string VotedText(const Place& place, int channels, Language language) {
    const bool en = language == Language::English;
    std::string text = en ? " (repaired" : " (javítva";
    if (place.otherChannel) {
        const std::string channel = TheChannelText(*place.otherChannel, channels, language);
        text += en ? " with the reads of " + channel + " too" : " " + channel + " olvasataival is";
    }
    text += Words(language, ", szavazott bájtok:", ", voted bytes:");
    text += VotedPositions(place.votedBytes, place.best.length, language);
    if (place.endByteAssumed) {
        text += Words(language, "; a záró bájtig egy olvasás sem jutott el, 0-nak vettem",
                      "; no read reached the end byte, taken as 0");
    }
    return text + ")";
}

// A complete program of one block, neither repaired nor renamed, is already told by its place
// line. SummaryText writes the longer line as well when the BASIC check found problems, even if
// this answers false.
bool NeedsProgramLine(const SavedProgram& program) {
    return program.places.size() > 1 || !program.complete || program.repaired || program.renamed;
}

// Each flag adds its own clause, in a fixed order, and none excludes another: a program that lacks
// both its first block and its continuation gets both clauses, each with its own time. The BASIC
// problems come last.
std::string ProgramLine(const ConversionResult& result, const SavedProgram& program,
                        const std::vector<BasicProblem>& problems, Language language) {
    const bool en = language == Language::English;
    const uint32_t rate = result.recording.sampleRate;
    const std::string blocks = std::to_string(program.places.size());
    std::string line = "  Program " + OneLineText(program.file) + ": " + blocks +
                       (en ? (blocks == "1" ? " block" : " blocks") : " blokk");
    if (program.firstMissing) {
        // A missing block has no time of its own, so it is placed by what was found: before
        // program.position here, after program.lastBlock for a continuation.
        const std::string at = TapeTimeText(program.position, rate);
        line += en ? ", incomplete: the first block is missing, before " + at
                   : ", hiányos: az első blokk hiányzik, " + at + " előtt";
    }
    if (program.continuationMissing) {
        const std::string at = TapeTimeText(program.lastBlock, rate);
        line += en ? ", incomplete: the continuation after " + at + " is missing"
                   : ", hiányos: a folytatás " + at + " után hiányzik";
    }
    if (program.repaired) {
        line += Words(language, ", javítva: egyes bájtok több olvasás szavazatából",
                      ", repaired: some bytes voted from several reads");
    }
    if (program.renamed) {
        line += Words(language, ", átnevezve: a szokásos név már foglalt volt",
                      ", renamed: the usual name was taken");
    }
    if (!problems.empty())
        line += ", " + std::string(kBasicStructureWords) + ": " + BasicProblemsText(problems);
    return line + "\n";
}

// Why a listed header is no block of the tape (--all-headers).
std::string_view NotABlockText(const Place& place, Language language) {
    // PlaceLine asks only about places that fail OfTheTape; of those, the ones not inside another
    // block are called unconfirmed.
    if (place.insideBlock) {
        return Words(language, " [fejléc egy blokk adatai közt]",
                     " [header inside a block's data]");
    }
    return Words(language, " [nem igazolt fejléc]", " [unconfirmed header]");
}

// The order of the tests matters: tooWeak is settled first, then loaded, and what is left counts
// as a failed second reading. The offered and helped counts appear only for a channel that was
// loaded. The two languages give them in opposite order: 2 helped of 5 offered reads "2 of 5" in
// English, while the Hungarian names the 5 first.
std::string OtherChannelLine(const OtherChannelRead& o, Language language) {
    const bool en = language == Language::English;
    std::string channel = TheChannelText(o.channel, o.channels, language);
    // The channel's name opens the line here, while elsewhere it stands inside a sentence, hence
    // the capital. toupper is defined only for unsigned char values and EOF, so a char that may be
    // negative has to be cast first.
    channel[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(channel[0])));
    if (o.tooWeak) {
        return "  " + channel +
               (en ? " not read: its signal is far weaker than the used channel's\n"
                   : " nem olvasva: jele sokkal gyengébb a használt csatornáénál\n");
    }
    if (o.loaded) {
        const std::string offered = std::to_string(o.offered), helped = std::to_string(o.helped);
        return "  " + channel +
               (en ? " read too: " + helped + " of " + offered + " failed blocks saved with it\n"
                   : " is beolvasva: " + offered + " hibás blokkból " + helped +
                         " mentve általa\n");
    }
    return "  " + channel +
           (en ? " could not be read again; the failed blocks stayed without it\n"
               : " nem olvasható be újra, a hibás blokkok nélküle maradtak\n");
}

// Writes the fixed columns, then the outcome, then at most one remark on how the block was read.
// It takes the index and not the place, since PlaceOutcomeText wants the whole result as well. The
// two widths must be measured in the same language, or the columns drift apart.
std::string PlaceLine(const ConversionResult& result, size_t i, size_t nameWidth,
                      size_t outcomeWidth, Language language) {
    const Place& place = result.places[i];
    const RecordingInfo& rec = result.recording;
    std::string line = "  " + TapeTimeText(place.position, rec.sampleRate) + "  " +
                       PadRight(PlaceNameText(place, language), nameWidth) + "  " +
                       StartText(place.best) + "  " + LengthText(place.best, language) + "  ";
    const std::string outcome = PlaceOutcomeText(result, i, language);
    // place.program is an index into result.programs; one out of range is treated as if no file
    // was written. The outcome is padded only when an arrow follows it, so the other lines get no
    // filling at their end.
    if (place.program && *place.program < result.programs.size()) {
        line += PadRight(outcome, outcomeWidth) + "  → " +
                OneLineText(result.programs[*place.program].file);
    } else {
        line += outcome;
    }
    // The count only shapes the wording of a channel's name: it comes from the first other channel
    // listed, and is 2 when none is.
    const int channels = result.otherChannels.empty() ? 2 : result.otherChannels.front().channels;
    // The first case that fits wins. A repaired place comes before the plain "read by" remark
    // because VotedText names the other channel itself. A refused vote is worth a word only when
    // the place went into no program; otherwise the block was obtained in some other way.
    if (place.repaired) {
        line += VotedText(place, channels, language);
    } else if (place.otherChannel) {
        const std::string channel = TheChannelText(*place.otherChannel, channels, language);
        line += language == Language::English ? " (read by " + channel + ")"
                                              : " (" + channel + " olvasta)";
    } else if (!place.program && place.vote && place.vote->Refused()) {
        line += std::string(Words(language, "; javítás sikertelen: ", "; repair failed: ")) +
                VoteRefusalWords(*place.vote, place.best.length, language);
    }
    // True only under allHeaders, since Listed drops such places without it.
    if (!place.OfTheTape()) line += NotABlockText(place, language);
    return line + "\n";
}

// Chooses among three endings: something saved, only failures, or nothing found at all. With one
// program saved and no failure the English line is "1 program saved, 0 blocks failed", so a zero
// is spelled out there. Hungarian keeps the singular after a number and needs no second form.
std::string CountLine(size_t saved, size_t failed, Language language) {
    const bool en = language == Language::English;
    const std::string s = std::to_string(saved), f = std::to_string(failed);
    if (saved > 0) {
        return en ? s + (saved == 1 ? " program" : " programs") + " saved, " + f +
                        (failed == 1 ? " block" : " blocks") + " failed\n"
                  : s + " program mentve, " + f + " blokk hibás\n";
    }
    if (failed > 0) {
        return en ? "No program saved: " + f + (failed == 1 ? " block" : " blocks") + " failed\n"
                  : "Nincs mentett program: " + f + " blokk hibás\n";
    }
    return std::string(Words(language,
                             "Nincs mentett program: a felvételen nem találtam programot\n",
                             "No program saved: no program was found on the recording\n"));
}

}  // namespace

std::string SummaryText(const ConversionResult& result, const SummaryOptions& options) {
    const Language language = options.language;
    const bool en = language == Language::English;
    const RecordingInfo& rec = result.recording;
    std::string text = OneLineText(rec.file) + "\n";
    if (!rec.sourceFormat.empty()) {
        // Results made before the Hungarian notes were kept have the English ones only.
        const bool hu = !en && !rec.sourceFormatHu.empty();
        // Both notes follow one switch, sourceFormatHu, so the languages do not mix: if the
        // Hungarian format is there but conversionHu is empty, the conversion is left out and not
        // shown in English.
        const std::string& conversion = hu ? rec.conversionHu : rec.conversion;
        text +=
            std::string(Words(language, "  Betöltéskor átalakítva: ", "  Converted on loading: ")) +
            OneLineText(hu ? rec.sourceFormatHu : rec.sourceFormat);
        if (!conversion.empty()) text += "; " + OneLineText(conversion);
        text += "\n";
    }
    if (rec.truncated) {
        text += en ? "  The recording is cut short: its data are shorter than its header says; "
                     "the part there is was converted\n"
                   : "  A felvétel csonka: az adatai rövidebbek, mint a fejléce szerint; a meglévő "
                     "részt alakítottam át\n";
    }
    if (!result.logFile.empty()) {
        text += std::string(Words(language, "  Napló: ", "  Log: ")) + OneLineText(result.logFile) +
                "\n";
    }

    // First pass. The outcome width covers every listed place, also those that went into no file,
    // so the arrows may stand further right than the saved lines alone would need. With nothing
    // listed both stay 0 and the second pass writes nothing.
    size_t nameWidth = 0, outcomeWidth = 0;
    for (size_t i = 0; i < result.places.size(); ++i) {
        const Place& place = result.places[i];
        if (!Listed(place, options.allHeaders)) continue;
        nameWidth = std::max(nameWidth, Width(PlaceNameText(place, language)));
        outcomeWidth = std::max(outcomeWidth, Width(PlaceOutcomeText(result, i, language)));
    }
    for (size_t i = 0; i < result.places.size(); ++i) {
        if (Listed(result.places[i], options.allHeaders)) {
            text += PlaceLine(result, i, nameWidth, outcomeWidth, language);
        }
    }
    for (const OtherChannelRead& o : result.otherChannels) text += OtherChannelLine(o, language);
    for (const SavedProgram& program : result.programs) {
        // SavedContent rebuilds the blocks and analyses them at each call, so the problems are
        // kept here for both uses: deciding whether the line is needed, and writing it.
        const std::vector<BasicProblem> problems = SavedContent(result, program).problems;
        if (NeedsProgramLine(program) || !problems.empty()) {
            text += ProgramLine(result, program, problems, language);
        }
    }
    // The options do not reach these two counts, so listing more headers leaves the last line
    // unchanged.
    return text + CountLine(result.ProgramsSaved(), result.PlacesFailed(), language);
}

namespace {

// Takes are counted from 0 inside and from 1 for the reader, each with the Hungarian ordinal dot:
// indexes 0 and 2 give "1., 3.".
std::string TakeList(const std::vector<size_t>& takes) {
    std::string text;
    for (size_t t : takes) text += (text.empty() ? "" : ", ") + std::to_string(t + 1) + ".";
    return text;
}

// Gives the columns a saved and a failed block have in common, without a line end, so that the
// caller can go on with the line.
std::string MergedLine(const MergedProgram& m, const std::vector<const ConversionResult*>& takes,
                       Language language) {
    // StartText and LengthText want a read, and a MergedProgram has plain values, so a BlockRead
    // is filled with just the four fields they look at. Both flags must be set, or question marks
    // would be shown for known values.
    BlockRead header;
    header.startDone = header.lengthDone = true;
    header.start = m.start;
    header.length = m.length;
    // The position is counted in samples of one recording, so the rate has to come from the take
    // it belongs to. m.take must be a valid index into takes.
    const ConversionResult& take = *takes[m.take];
    return "  " + TapeTimeText(m.position, take.recording.sampleRate) + "  " +
           OneLineText(m.nameText) + "  " + StartText(header) + "  " + LengthText(header, language);
}

// The English list has no dots: indexes 0 and 2 give "1, 3".
std::string TakeNumbers(const std::vector<size_t>& takes, Language language) {
    if (language == Language::Hungarian) return TakeList(takes);
    std::string text;
    for (size_t t : takes) text += (text.empty() ? "" : ", ") + std::to_string(t + 1);
    return text;
}

}  // namespace

// takes must be the list the merge was made from, in the same order, since take and metIn are
// indexes into it. Every pointer in it has to be set, as each is followed for its file name.
std::string MergeSummaryText(const MergeResult& merge,
                             const std::vector<const ConversionResult*>& takes, Language language) {
    const bool en = language == Language::English;
    std::string text = (en ? "Merge: " : "Összefésülés: ") + std::to_string(takes.size()) +
                       (en ? " takes\n" : " felvétel\n");
    for (size_t t = 0; t < takes.size(); ++t) {
        const std::string file = OneLineText(takes[t]->recording.file);
        text += en ? "  take " + std::to_string(t + 1) + ": " + file + "\n"
                   : "  " + std::to_string(t + 1) + ". felvétel: " + file + "\n";
    }
    for (const MergedProgram& m : merge.programs) {
        std::string line = MergedLine(m, takes, language) + "  → " + OneLineText(m.file);
        // A block voted across takes has no single source, so every take in metIn is named;
        // otherwise one number is enough, and take 0 reads "from take 1".
        if (m.acrossTakes) {
            line += en ? " (voted from the takes: " + TakeNumbers(m.metIn, language) + ")"
                       : " (szavazással a felvételekből: " + TakeList(m.metIn) + ")";
        } else {
            line += en ? " (from take " + std::to_string(m.take + 1) + ")"
                       : " (" + std::to_string(m.take + 1) + ". felvételből)";
        }
        // Tested apart from acrossTakes, so a program that came from one take can show its voted
        // bytes too.
        if (m.repaired) {
            line += Words(language, ", javítva, szavazott bájtok:", ", repaired, voted bytes:");
            line += VotedPositions(m.votedBytes, m.length, language);
        }
        if (m.endByteAssumed) {
            line += Words(language, ", a záró bájtot 0-nak vettem", ", end byte taken as 0");
        }
        if (!m.complete) line += Words(language, ", hiányos", ", incomplete");
        text += line + "\n";
    }
    for (const MergedProgram& m : merge.failed) {
        text +=
            MergedLine(m, takes, language) +
            (en ? "  read from no take (met in takes: " + TakeNumbers(m.metIn, language) + ")"
                : "  egyik felvételből sem sikerült (olvasva: " + TakeList(m.metIn) + " felvétel)");
        // The reason is added only when a vote was held and refused; without a vote the line ends
        // with the takes where the block was met.
        if (m.vote && m.vote->Refused()) {
            text += std::string(Words(language, "; javítás sikertelen: ", "; repair failed: ")) +
                    VoteRefusalWords(*m.vote, m.length, language);
        }
        text += "\n";
    }
    return text + CountLine(merge.programs.size(), merge.failed.size(), language);
}

// Sorts the places without a program into duplicates and failures, then words one sentence on the
// outcome and, if needed, a second one on the duplicates.
std::string SummaryLine(const ConversionResult& result, Language language) {
    const bool en = language == Language::English;
    size_t failed = 0, duplicates = 0;
    for (const Place& p : result.places) {
        // Skipped are places without a completed name, headers that are no block of the tape, and
        // places that went into a program. Of five named blocks on the tape with three in programs
        // and one Duplicate, the last one counts as failed.
        if (!p.best.nameDone || !p.OfTheTape() || p.program) continue;
        if (p.outcome == BlockOutcome::Duplicate) {
            ++duplicates;
        } else {
            ++failed;
        }
    }
    const size_t saved = result.ProgramsSaved();
    const std::string f = std::to_string(failed);
    std::string text;
    if (saved == 0) {
        if (en) {
            text = "No program could be saved";
            text += failed ? ": " + f + (failed == 1 ? " block has" : " blocks have") +
                                 " a readable header but failed."
                           : std::string(": the recording held no readable program header.");
        } else {
            text = "Egy programot sem sikerült menteni";
            text += failed ? ": " + f + " helyen olvasható fejléc, de hibás blokk."
                           : std::string(", a felvételen nem volt olvasható programfejléc.");
        }
    } else {
        text = std::to_string(saved) +
               (en ? (saved == 1 ? " program saved" : " programs saved") : " program mentve");
        if (failed) {
            text += en ? ", " + f + (failed == 1 ? " block" : " blocks") + " could not be read"
                       : ", " + f + " helyen nem sikerült a blokkot kiolvasni";
        }
        text += '.';
    }
    // Added whether or not something was saved, as a sentence of its own; that is why each branch
    // above ends its text with a full stop.
    if (duplicates) {
        text += (en ? " Read again: " : " Ismétlés: ") + std::to_string(duplicates) + ".";
    }
    return text;
}

}  // namespace zantor
