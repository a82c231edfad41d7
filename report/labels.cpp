/*
 * Turns a finished conversion result into tab-separated label lines, first for the places in their
 * stored order, then for the programs that have at least two blocks. Both loops pass sample
 * positions through Line and Seconds at the recording's rate, so their times are rounded alike.
 */
#include "report/labels.h"

#include <algorithm>
#include <cstdio>

#include "report/outcome_text.h"

namespace zantor {

namespace {

// Integer arithmetic rather than printf("%f"): LC_NUMERIC could make the point a comma.
std::string Seconds(int64_t samples, uint32_t sampleRate) {
    // A zero rate or a negative count gives "0.000000" instead of a division by zero or a negative
    // time.
    if (sampleRate == 0 || samples < 0) samples = 0;
    const uint32_t rate = sampleRate == 0 ? 1 : sampleRate;
    const int64_t whole = samples / rate;
    // Adding half the rate rounds to the nearest microsecond: 66150 samples at 44100 leave 22050,
    // hence 500000 and the text "1.500000".
    const int64_t micro = (samples % rate * 1000000 + rate / 2) / rate;
    char text[48];
    // Rounding may carry the microseconds over into the next second.
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(whole + micro / 1000000),
                  static_cast<long long>(micro % 1000000));
    return text;
}

std::string Line(int64_t start, int64_t end, uint32_t sampleRate, const std::string& text) {
    // An end before the start is raised to the start, giving a label of no length.
    return Seconds(start, sampleRate) + "\t" + Seconds(end < start ? start : end, sampleRate) +
           "\t" + text + "\n";
}

}  // namespace

std::string LabelsText(const ConversionResult& result, Language language) {
    const uint32_t rate = result.recording.sampleRate;
    std::string labels;
    for (size_t i = 0; i < result.places.size(); ++i) {
        const Place& place = result.places[i];
        if (!place.OfTheTape()) continue;  // noise or bytes of a program, no block
        std::string text = PlaceOutcomeText(result, i, language);
        if (place.best.nameDone) text = PlaceNameText(place, language) + ": " + text;
        labels += Line(place.position, place.end, rate, text);
    }
    for (const SavedProgram& program : result.programs) {
        if (program.places.size() < 2) continue;
        // The furthest end among the blocks counts, whatever their order; indexes outside places
        // are skipped, so the end is never before the program's own position.
        int64_t end = program.position;
        for (size_t index : program.places) {
            if (index < result.places.size()) end = std::max(end, result.places[index].end);
        }
        const std::string name = program.nameText.empty()
                                     ? std::string(Words(language, "(névtelen)", "(unnamed)"))
                                     : OneLineText(program.nameText);
        std::string text = "program " + name + ": " + std::to_string(program.places.size()) +
                           std::string(Words(language, " blokk", " blocks"));
        if (!program.complete) text += Words(language, ", hiányos", ", incomplete");
        labels += Line(program.position, end, rate, text);
    }
    return labels;
}

}  // namespace zantor
