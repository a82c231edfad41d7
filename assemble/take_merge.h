#pragma once
// Several takes of one tape: each converted on its own, then the same block matched across
// takes by its header, and each program saved once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/conversion_result.h"

namespace zantor {

// One program the merge saves, or one block it could not get.
struct MergedProgram {
    std::string nameText;
    uint16_t start = 0;
    uint16_t length = 0;
    size_t take = 0;                   // whose read (and tape time) the file is made of
    int64_t position = 0;              // in that take
    size_t place = 0;                  // its place in that take (ConversionResult::places)
    std::vector<BlockRead> blocks;     // to save, in tape order; empty when not got
    bool repaired = false;             // some bytes voted (by one take's reads or across takes)
    bool acrossTakes = false;          // voted from the reads of all takes that met it
    std::vector<uint32_t> votedBytes;  // as Place::votedBytes
    std::vector<ByteRange> weakBytes;  // as Place::weakBytes, when voted across takes
    bool endByteAssumed = false;       // as Place::endByteAssumed
    bool complete = true;
    std::vector<size_t> wholeIn;  // takes that read it whole by themselves
    std::vector<size_t> metIn;    // takes where its header was read
    std::string file;             // set when saved
    bool renamed = false;
    // Set when no take read it whole and its reads were voted across takes: what the vote
    // decided, with the voices of every take (VoteVoice::group is the take).
    std::optional<VoteRecord> vote;
};

struct MergeResult {
    std::vector<MergedProgram> programs;  // saved or to save
    std::vector<MergedProgram> failed;    // met in some take, got from none
};

// Matches places by name, start address and length (the n-th place of a header in one take
// with the n-th in another: takes are offset in time and run at other speeds, so positions
// do not match). A program is taken whole from the first take that read it whole; else its
// single block is voted across all reads of all takes (each decoder of each take one voice);
// else a program one take repaired or got in part is taken as it is. Takes converted under
// the classic rules are not voted. Programs of several
// blocks are not assembled from blocks of different takes.
MergeResult MergeTakes(const std::vector<const ConversionResult*>& takes);

}  // namespace zantor
