#include "job/merge_takes.h"

#include <string>

#include "files/htp_writer.h"

namespace zantor {

void SaveMerged(MergeResult& merge, const std::vector<const ConversionResult*>& takes,
                const std::filesystem::path& folder, LogSink& log) {
    for (MergedProgram& m : merge.programs) {
        std::vector<const BlockRead*> blocks;
        for (const BlockRead& b : m.blocks) blocks.push_back(&b);
        const std::string suffix =
            std::string(m.complete ? "" : "_hianyos") + (m.repaired ? "_javitott" : "");
        const PlacedFile placed =
            SaveHtp(blocks, folder, takes[m.take]->recording.sampleRate, log, suffix);
        m.file = placed.path;
        m.renamed = placed.renamed;
    }
}

}  // namespace zantor
