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
        text += line + "\n";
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

}  // namespace zantor
