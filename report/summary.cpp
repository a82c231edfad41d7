#include "report/summary.h"

#include <algorithm>
#include <cstdio>

#include "report/outcome_text.h"

namespace zantor {

namespace {

// Characters, not bytes: names and outcomes hold accented letters.
size_t Width(const std::string& utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string PadRight(const std::string& text, size_t width) {
    const size_t w = Width(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

std::string StartText(const BlockRead& read) {
    if (!read.startDone) return "$????";
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", static_cast<unsigned>(read.start));
    return text;
}

std::string LengthText(const BlockRead& read) {
    char text[16];
    if (read.lengthDone) {
        std::snprintf(text, sizeof text, "%5u bájt", static_cast<unsigned>(read.length));
    } else {
        std::snprintf(text, sizeof text, "%5s bájt", "?");
    }
    return text;
}

bool Listed(const Place& place) { return place.best.nameDone && !place.insideBlock; }

// Where the place stands in its program, when the program has several blocks.
std::string BlockOfProgram(size_t placeIndex, const SavedProgram& program) {
    if (program.places.size() < 2) return "";
    const auto it = std::find(program.places.begin(), program.places.end(), placeIndex);
    if (it == program.places.end()) return "";
    return " (" + std::to_string(it - program.places.begin() + 1) + ". blokk)";
}

// The voted positions of a repaired block, as the data offsets a person looks up.
std::string VotedText(const Place& place, int channels) {
    std::string text = " (javítva";
    if (place.otherChannel) {
        text += ' ';
        text += TheChannelText(*place.otherChannel, channels);
        text += " olvasataival is";
    }
    text += ", szavazott bájtok:";
    if (place.votedBytes.empty()) text += " nincs";
    const uint32_t length = place.best.length;
    for (uint32_t i : place.votedBytes) {
        text += " ";
        if (i == length) {
            text += "ellenőrző összeg";
        } else if (i == length + 1) {
            text += "záró bájt";
        } else {
            text += std::to_string(i);
        }
    }
    if (place.endByteAssumed) text += "; a záró bájtig egy olvasás sem jutott el, 0-nak vettem";
    return text + ")";
}

bool NeedsProgramLine(const SavedProgram& program) {
    return program.places.size() > 1 || !program.complete || program.repaired || program.renamed;
}

std::string ProgramLine(const ConversionResult& result, const SavedProgram& program) {
    std::string line = "  Program " + OneLineText(program.file) + ": " +
                       std::to_string(program.places.size()) + " blokk";
    if (program.firstMissing) {
        line += ", hiányos: az első blokk hiányzik, " +
                TapeTimeText(program.position, result.recording.sampleRate) + " előtt";
    }
    if (program.continuationMissing) {
        line += ", hiányos: a folytatás " +
                TapeTimeText(program.lastBlock, result.recording.sampleRate) + " után hiányzik";
    }
    if (program.repaired) line += ", javítva: egyes bájtok több olvasás szavazatából";
    if (program.renamed) line += ", átnevezve: a szokásos név már foglalt volt";
    return line + "\n";
}

}  // namespace

std::string SummaryText(const ConversionResult& result) {
    const RecordingInfo& rec = result.recording;
    std::string text = OneLineText(rec.file) + "\n";
    if (!rec.sourceFormat.empty()) {
        text += "  Betöltéskor átalakítva: " + OneLineText(rec.sourceFormat);
        if (!rec.conversion.empty()) text += "; " + OneLineText(rec.conversion);
        text += "\n";
    }
    if (rec.truncated) {
        text +=
            "  A felvétel csonka: az adatai rövidebbek, mint a fejléce szerint; a meglévő "
            "részt alakítottam át\n";
    }
    if (!result.logFile.empty()) text += "  Napló: " + OneLineText(result.logFile) + "\n";

    size_t nameWidth = 0, outcomeWidth = 0;
    for (const Place& place : result.places) {
        if (!Listed(place)) continue;
        nameWidth = std::max(nameWidth, Width(PlaceNameText(place)));
        outcomeWidth = std::max(outcomeWidth, Width(std::string(OutcomeWords(place.outcome))));
    }
    for (size_t i = 0; i < result.places.size(); ++i) {
        const Place& place = result.places[i];
        if (!Listed(place)) continue;
        std::string line = "  " + TapeTimeText(place.position, rec.sampleRate) + "  " +
                           PadRight(PlaceNameText(place), nameWidth) + "  " +
                           StartText(place.best) + "  " + LengthText(place.best) + "  ";
        const std::string outcome(OutcomeWords(place.outcome));
        if (place.program && *place.program < result.programs.size()) {
            const SavedProgram& program = result.programs[*place.program];
            line += PadRight(outcome, outcomeWidth) + "  → " + OneLineText(program.file) +
                    BlockOfProgram(i, program);
        } else {
            line += outcome;
        }
        const int channels =
            result.otherChannels.empty() ? 2 : result.otherChannels.front().channels;
        if (place.repaired) {
            line += VotedText(place, channels);
        } else if (place.otherChannel) {
            line += " (" + TheChannelText(*place.otherChannel, channels) + " olvasta)";
        } else if (!place.program && place.vote && place.vote->Refused()) {
            line += "; javítás sikertelen: " + VoteRefusalWords(*place.vote, place.best.length);
        }
        text += line + "\n";
    }
    for (const OtherChannelRead& o : result.otherChannels) {
        std::string line = TheChannelText(o.channel, o.channels);
        line[0] = 'A';  // starts the line
        if (o.tooWeak) {
            text += "  " + line + " nem olvasva: jele sokkal gyengébb a használt csatornáénál\n";
        } else if (o.loaded) {
            text += "  " + line + " is beolvasva: " + std::to_string(o.offered) +
                    " hibás blokkból " + std::to_string(o.helped) + " mentve általa\n";
        } else {
            text += "  " + line + " nem olvasható be újra, a hibás blokkok nélküle maradtak\n";
        }
    }
    for (const SavedProgram& program : result.programs) {
        if (NeedsProgramLine(program)) text += ProgramLine(result, program);
    }

    const size_t saved = result.ProgramsSaved();
    const size_t failed = result.PlacesFailed();
    if (saved > 0) {
        text +=
            std::to_string(saved) + " program mentve, " + std::to_string(failed) + " blokk hibás\n";
    } else if (failed > 0) {
        text += "Nincs mentett program: " + std::to_string(failed) + " blokk hibás\n";
    } else {
        text += "Nincs mentett program: a felvételen nem találtam programot\n";
    }
    return text;
}

namespace {

std::string TakeList(const std::vector<size_t>& takes) {
    std::string text;
    for (size_t t : takes) text += (text.empty() ? "" : ", ") + std::to_string(t + 1) + ".";
    return text;
}

std::string MergedLine(const MergedProgram& m, const std::vector<const ConversionResult*>& takes) {
    BlockRead header;
    header.startDone = header.lengthDone = true;
    header.start = m.start;
    header.length = m.length;
    const ConversionResult& take = *takes[m.take];
    return "  " + TapeTimeText(m.position, take.recording.sampleRate) + "  " +
           OneLineText(m.nameText) + "  " + StartText(header) + "  " + LengthText(header);
}

}  // namespace

std::string MergeSummaryText(const MergeResult& merge,
                             const std::vector<const ConversionResult*>& takes) {
    std::string text = "Összefésülés: " + std::to_string(takes.size()) + " felvétel\n";
    for (size_t t = 0; t < takes.size(); ++t) {
        text += "  " + std::to_string(t + 1) +
                ". felvétel: " + OneLineText(takes[t]->recording.file) + "\n";
    }
    for (const MergedProgram& m : merge.programs) {
        std::string line = MergedLine(m, takes) + "  → " + OneLineText(m.file);
        if (m.acrossTakes) {
            line += " (szavazással a felvételekből: " + TakeList(m.metIn) + ")";
        } else {
            line += " (" + std::to_string(m.take + 1) + ". felvételből)";
        }
        if (m.repaired) {
            line += ", javítva, szavazott bájtok:";
            if (m.votedBytes.empty()) line += " nincs";
            for (uint32_t i : m.votedBytes) {
                const uint32_t length = m.length;
                line += ' ';
                line += i == length       ? std::string("ellenőrző összeg")
                        : i == length + 1 ? std::string("záró bájt")
                                          : std::to_string(i);
            }
        }
        if (m.endByteAssumed) line += ", a záró bájtot 0-nak vettem";
        if (!m.complete) line += ", hiányos";
        text += line + "\n";
    }
    for (const MergedProgram& m : merge.failed) {
        text += MergedLine(m, takes) +
                "  egyik felvételből sem sikerült (olvasva: " + TakeList(m.metIn) + " felvétel)";
        if (m.vote && m.vote->Refused()) {
            text += "; javítás sikertelen: " + VoteRefusalWords(*m.vote, m.length);
        }
        text += "\n";
    }
    text += std::to_string(merge.programs.size()) + " program mentve, " +
            std::to_string(merge.failed.size()) + " blokk hibás\n";
    return text;
}

std::string SummaryLine(const ConversionResult& result) {
    size_t failed = 0, duplicates = 0;
    for (const Place& p : result.places) {
        if (!p.best.nameDone || p.insideBlock || p.program) continue;
        if (p.outcome == BlockOutcome::Duplicate) {
            ++duplicates;
        } else {
            ++failed;
        }
    }
    const size_t saved = result.ProgramsSaved();
    std::string text;
    if (saved == 0) {
        text = "Egy programot sem sikerült menteni";
        text += failed ? ": " + std::to_string(failed) + " helyen olvasható fejléc, de hibás blokk."
                       : std::string(", a felvételen nem volt olvasható programfejléc.");
    } else {
        text = std::to_string(saved) + " program mentve";
        if (failed)
            text += ", " + std::to_string(failed) + " helyen nem sikerült a blokkot kiolvasni";
        text += '.';
    }
    if (duplicates) text += " Ismétlés: " + std::to_string(duplicates) + ".";
    return text;
}

}  // namespace zantor
