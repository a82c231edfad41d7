/*
 * Turns the outcome of a merge into files on disk, whole or not at all. MergeAndSave asks
 * MergeTakes what to keep and hands the answer to SaveMerged, which saves the chosen programs
 * first and then, when the options ask for it, the remains of failed blocks. Both steps note their
 * new files in one list, and a failure in either removes what the list names. Programs refer to
 * their take by index, so the takes must come in the same order as they were merged.
 */
#include "job/merge_takes.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "assemble/block_repair.h"
#include "assemble/file_names.h"
#include "output/htp_writer.h"

namespace zantor {

namespace {

// A block no take got: its place in the take it was first met in, with the vote across
// takes where that decided more; nothing when it is not worth salvaging.
std::optional<SalvagedFiles> SaveDamagedMerged(const MergedProgram& m, const ConversionResult& take,
                                               const std::filesystem::path& folder, LogSink& log) {
    if (m.place >= take.places.size()) return std::nullopt;
    // A copy, because the vote and the weak bytes below are changed for this output alone and the
    // take stays as it was converted.
    Place place = take.places[m.place];
    if (!WorthSalvaging(place)) return std::nullopt;
    // The vote across takes is used when it left bytes undecided and is as long as the best read.
    // With another length its bytes would not line up with the block's, so the take's own vote
    // stays.
    if (m.vote && m.vote->refusal == VoteRefusal::BytesUndecided &&
        m.vote->votedData.size() == place.best.length) {
        place.vote = *m.vote;
        // Worked out again after the vote is replaced, since the old weak bytes belong to the old
        // vote.
        place.weakBytes = WeakBytes(place);
    }
    return SaveDamaged(place, folder, take.recording.sampleRate, log);
}

}  // namespace

void SaveMerged(MergeResult& merge, const std::vector<const ConversionResult*>& takes,
                const std::filesystem::path& folder, LogSink& log) {
    std::vector<std::string> written;  // by this call: taken back when a later one fails
    try {
        for (MergedProgram& m : merge.programs) {
            std::vector<const BlockRead*> blocks;
            for (const BlockRead& b : m.blocks) blocks.push_back(&b);
            const std::string suffix = ProgramSuffix(m.complete, m.repaired);
            const PlacedFile placed =
                SaveHtp(blocks, folder, takes[m.take]->recording.sampleRate, log, suffix);
            m.file = placed.path;
            m.renamed = placed.renamed;
            // A file that was there already is not this call's to delete, so it stays out of the
            // list.
            if (!placed.unchanged) written.push_back(placed.path);
        }
        // The first take's options stand for the whole merge, so takes must not be empty.
        const ConversionOptions& options = takes.front()->options;
        if (options.KeepDamaged && options.NoiseTolerant) {
            for (const MergedProgram& m : merge.failed) {
                const std::optional<SalvagedFiles> files =
                    SaveDamagedMerged(m, *takes[m.take], folder, log);
                // An HTP file that was there already stays, with its mask.
                if (!files || files->htp.unchanged) continue;
                written.push_back(files->htp.path);
                written.push_back(files->mask);
            }
        }
    } catch (...) {
        // The error_code form of remove does not throw, so a file that cannot be deleted neither
        // stops the loop nor replaces the exception passed on below.
        std::error_code ignored;
        for (const std::string& path : written) std::filesystem::remove(path, ignored);
        // Cleared for the programs not reached yet too, so no entry names a file that has just
        // been removed.
        for (MergedProgram& m : merge.programs) {
            m.file.clear();
            m.renamed = false;
        }
        throw;
    }
}

std::filesystem::path MergeFolder(const std::filesystem::path& firstTake,
                                  const std::filesystem::path& outputFolder) {
    if (!outputFolder.empty()) return outputFolder;
    const std::filesystem::path folder = firstTake.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

MergeResult MergeAndSave(const std::vector<const ConversionResult*>& takes,
                         const std::filesystem::path& folder, LogSink& log) {
    MergeResult merge = MergeTakes(takes);
    SaveMerged(merge, takes, folder, log);
    return merge;
}

}  // namespace zantor
