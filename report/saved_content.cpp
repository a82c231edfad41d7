/*
 * Rebuilds a saved program's blocks from the reads of its places, in the order of program.places,
 * and passes them to AnalyseProgram; where a place has no whole read, its best read stands in.
 */
#include "report/saved_content.h"

#include <algorithm>

#include "assemble/program_chains.h"

namespace zantor {

std::vector<HtpBlock> SavedBlocks(const ConversionResult& result, const SavedProgram& program) {
    std::vector<HtpBlock> blocks;
    for (size_t i : program.places) {
        const Place& place = result.places[i];
        const BlockRead* whole = WholeRead(place);
        const BlockRead& read = whole ? *whole : place.best;
        HtpBlock b;
        b.name = read.name;
        b.start = read.start;
        // The shorter of the two counts: a length of 10 with 7 bytes read copies 7.
        b.data.assign(read.data.begin(),
                      read.data.begin() + std::min<std::ptrdiff_t>(read.length, read.data.size()));
        b.checksum = read.checksumComputed;
        b.endByte = read.endByte;
        blocks.push_back(std::move(b));
    }
    return blocks;
}

ProgramContent SavedContent(const ConversionResult& result, const SavedProgram& program) {
    return AnalyseProgram(SavedBlocks(result, program));
}

}  // namespace zantor
