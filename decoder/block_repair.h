#pragma once
// Repair by agreement: the reads of one block that each went wrong somewhere, combined byte
// by byte. Pure data; the caller decides what to save and what to write.

#include <cstdint>
#include <optional>
#include <vector>

#include "decoder/conversion_result.h"

namespace zantor {

// One read offered to a vote, with the decoder it came from. Reads with the same source
// count as one voice: the 11 tolerance steps of one sweep read the same slopes and mostly
// go wrong in the same bits, so their agreement proves nothing.
struct VoteRead {
    int source = 0;
    const BlockRead* read = nullptr;
};

// The voice of a read within one recording: each sweep mode and polarity, and the
// noise-tolerant pass (0..4).
int DecoderSource(const ReadMethod& method);

struct RepairedBlock {
    BlockRead read;  // whole, checksum right; method of the first read that voted
    // Byte positions whose reads did not all agree: 0 .. length-1 data, length the
    // checksum, length+1 the end byte.
    std::vector<uint32_t> votedBytes;
    int sources = 0;  // voices that took part
    // No read got to the end byte (a read stops at a wrong checksum): it is taken as 0, a
    // block of its own.
    bool endByteAssumed = false;
};

// Combines the reads that carry header's name, start and length. Within a source, each byte
// takes the value most of its reads gave (a tie gives no voice). A byte is decided when at
// least two sources give it and more than half of the sources that reached it agree. A block
// results only when every data byte, the checksum and the end byte are decided and the
// decided data sum to the decided checksum. An end byte no read reached is taken as 0
// (endByteAssumed); one that reads reached is voted like the rest.
std::optional<RepairedBlock> RepairByAgreement(const BlockRead& header,
                                               const std::vector<VoteRead>& reads);

// The reads of a place that no read got whole, voted by their decoders.
std::optional<RepairedBlock> RepairPlace(const Place& place);

}  // namespace zantor
