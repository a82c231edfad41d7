#pragma once
// Saving what the merge of several takes chose. A take's own conversion writes its log but
// no HTP file (RunConversionJob with saveFiles off): the merge alone decides what is saved,
// so no program lands twice under two times.

#include <filesystem>
#include <vector>

#include "assemble/take_merge.h"
#include "core/reporting.h"

namespace zantor {

// Writes each program of merge into folder through SaveHtp ("_javitott" when voted,
// "_hianyos" when incomplete), filling file and renamed. Where the takes were converted
// with KeepDamaged (and the noise-tolerant pass), each failed block worth it (WorthSalvaging
// in the take it was first met in) is written as SaveDamaged writes it, with the bytes the
// vote across takes decided and its undecided ones in the mask; never counted as saved.
// Throws IoError, after removing the files it wrote: a merge is saved whole or not at all.
void SaveMerged(MergeResult& merge, const std::vector<const ConversionResult*>& takes,
                const std::filesystem::path& folder, LogSink& log);

// Where a merge saves: outputFolder when given, else the folder of the first take ("." for
// a bare file name).
std::filesystem::path MergeFolder(const std::filesystem::path& firstTake,
                                  const std::filesystem::path& outputFolder = {});

// What both front ends do once every take is converted (with saveFiles off): MergeTakes, then
// SaveMerged into folder. Throws IoError.
MergeResult MergeAndSave(const std::vector<const ConversionResult*>& takes,
                         const std::filesystem::path& folder, LogSink& log);

}  // namespace zantor
