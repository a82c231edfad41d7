#pragma once
// The account of one recording's conversion for a person, as the command line prints it.

#include <string>

#include "assemble/take_merge.h"
#include "core/conversion_result.h"
#include "core/language.h"

namespace zantor {

struct SummaryOptions {
    Language language = Language::Hungarian;
    // List also the headers that are no block of the tape (inside another block's data, or
    // unconfirmed), marked as such; they are never counted.
    bool allHeaders = false;
};

// UTF-8 lines, each ended by '\n': the recording's file; how it was loaded when it was
// converted or cut short on loading; the log; one line per place whose name was read (tape
// time, name, start address, length, outcome, the file it went into); one line per program
// that needs more than its file name (several blocks, incomplete, repaired, renamed); and a
// last line "N program mentve, M blokk hibás", or "Nincs mentett program: ..." when nothing
// was saved.
std::string SummaryText(const ConversionResult& result, const SummaryOptions& options = {});

// One sentence for the window's summary line: how many programs were saved, how many blocks
// with a readable header failed, and how many blocks were met again.
std::string SummaryLine(const ConversionResult& result, Language language = Language::Hungarian);

// UTF-8 lines after a merge of takes: one per program (name, start address, length, the file,
// the take it came from and whether it was voted, with the voted bytes), one per block no
// take gave, and a last count line.
std::string MergeSummaryText(const MergeResult& merge,
                             const std::vector<const ConversionResult*>& takes,
                             Language language = Language::Hungarian);

}  // namespace zantor
