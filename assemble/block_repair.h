#pragma once
// Repair by agreement: the reads of one block that each went wrong somewhere, combined byte
// by byte. Pure data; the caller decides what to save and what to write.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/conversion_result.h"

namespace zantor {

// One read offered to a vote, with the decoder it came from. Reads with the same source
// count as one voice: the 11 tolerance steps of one sweep read the same slopes and mostly
// go wrong in the same bits, so their agreement proves nothing.
struct VoteRead {
    int source = 0;
    const BlockRead* read = nullptr;
    // Reads of another channel or take vote apart: a decoder of each is a voice of its own.
    int group = 0;
};

// The voice of a read within one recording: each sweep mode and polarity, and the
// noise-tolerant pass (0..4).
int DecoderSource(const ReadMethod& method);

struct RepairedBlock {
    BlockRead read;  // whole, checksum right; method of the first read that voted
    // Byte positions whose reads did not all agree: 0 .. length-1 data, length the
    // checksum, length+1 the end byte.
    std::vector<uint32_t> votedBytes;
    // Bytes decided by a single voice, the others that reached them having heard nothing.
    std::vector<ByteRange> oneVoice;
    int sources = 0;  // voices that took part
    // No read got to the end byte (a read stops at a wrong checksum): it is taken as 0, a
    // block of its own.
    bool endByteAssumed = false;
};

// Combines the reads that carry header's name, start and length. Within a source, each byte
// takes the value most of its reads gave (a tie gives no voice); a byte a read decided
// without confidence (BlockRead::unsure) is an erasure, no voice. A byte is decided when at
// least two sources give it and more than half of the sources that heard it agree, or when
// a single source heard it and others reached it and heard nothing. A block
// results only when every data byte, the checksum and the end byte are decided and the
// decided data sum to the decided checksum. An end byte no read reached is taken as 0
// (endByteAssumed); one that reads reached is voted like the rest. When record is given it
// gets the voices and, when no block results, why.
std::optional<RepairedBlock> RepairByAgreement(const BlockRead& header,
                                               const std::vector<VoteRead>& reads,
                                               VoteRecord* record = nullptr);

// Whether more reads of the block could turn a refused vote. Not when every read agreed on
// every byte and the checksum still does not match: the tape holds that block so.
bool MoreReadsMayDecide(const VoteRecord& vote);

// The confidence map of a place (Place::weakBytes) as its reads and its vote left it; a
// repaired place's is set when its vote is taken (RepairedWeakBytes).
std::vector<ByteRange> WeakBytes(const Place& place);
std::vector<ByteRange> RepairedWeakBytes(const RepairedBlock& repaired);

// Whether a place is voted: no read got it whole, it lies inside no other block, and its
// header (name, start, length) was read.
bool OfferedToVote(const Place& place);

// The reads of a place that no read got whole, voted by their decoders. A place read whole,
// inside another block or without a whole header is not voted, and record is left alone.
std::optional<RepairedBlock> RepairPlace(const Place& place, VoteRecord* record = nullptr);

// The reads of place and of the same block in another channel of the recording (its
// decoders vote apart), for a place no read of its own got whole. other is the place of
// the other channel's result with the same header within 500 samples (channels share
// their time base), or nullptr.
std::optional<RepairedBlock> RepairWithOtherChannel(const Place& place, const Place* other,
                                                    VoteRecord* record = nullptr);

// The place of places that holds the block of place's header (name, start, length) within
// 500 samples of it, or nullptr.
const Place* SamePlace(const std::vector<Place>& places, const Place& place);

}  // namespace zantor
