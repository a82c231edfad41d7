#pragma once
// The account of one recording's conversion for a person, as the command line prints it.

#include <string>

#include "assemble/take_merge.h"
#include "core/conversion_result.h"

namespace zantor {

// UTF-8 lines, each ended by '\n': the recording's file; how it was loaded when it was
// converted or cut short on loading; the log; one line per place whose name was read (tape
// time, name, start address, length, outcome, the file it went into); one line per program
// that needs more than its file name (several blocks, incomplete, repaired, renamed); and a
// last line "N program mentve, M blokk hibás", or "Nincs mentett program: ..." when nothing
// was saved.
std::string SummaryText(const ConversionResult& result);

// One sentence for the window's summary line: how many programs were saved, how many blocks
// with a readable header failed, and how many blocks were met again.
std::string SummaryLine(const ConversionResult& result);

// UTF-8 lines after a merge of takes: one per program (name, start address, length, the file,
// the take it came from and whether it was voted, with the voted bytes), one per block no
// take gave, and a last count line.
std::string MergeSummaryText(const MergeResult& merge,
                             const std::vector<const ConversionResult*>& takes);

}  // namespace zantor
