#pragma once
// Programs of several blocks. A block whose end byte is not 0 tells the machine's loader
// that another block follows: the next header on the tape, with an empty name. Blocks are
// chained that way until one ends with 0.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/conversion_result.h"

namespace zantor {

struct ProgramChain {
    std::vector<size_t> places;        // indices into the places, in tape order
    bool firstMissing = false;         // a block before the first one was met but not read
    bool continuationMissing = false;  // the last one read does not end with 0
    bool Complete() const { return !firstMissing && !continuationMissing; }
};

// The read of place that was read whole to a correct checksum, or nullptr.
const BlockRead* WholeRead(const Place& place);

// Whether the next block after place i (headers inside a block left out) has an empty name:
// a continuation, so place i's end byte cannot be 0.
bool FollowedByContinuation(const std::vector<Place>& places, size_t i);

// For each place (in tape order), whether its header lies inside the data of a block read
// whole at another place.
std::vector<bool> InsideWholeBlocks(const std::vector<Place>& places);

// For each place, whether its header lies inside the data another block's read got through:
// a block read whole, or a failed one whose read got further than the place's own.
std::vector<bool> InsideOtherBlocks(const std::vector<Place>& places);

// The chains among places (in tape order), each holding a block whose end byte is not 0
// or a continuation whose first block could not be read. A block that ends with 0 and
// follows no unread block is no chain: it is a program of its own. A following block is
// looked for within maxGap samples after the end of the one before.
std::vector<ProgramChain> FindProgramChains(const std::vector<Place>& places, int64_t maxGap);

}  // namespace zantor
