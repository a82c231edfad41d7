#pragma once
// Whether a header read is a block of the tape or bytes that happen to look like one: noise
// before a leader, or the data of a block whose own read failed. A header counts only with
// evidence; the others are kept in the result and shown only when asked.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/conversion_result.h"

namespace zantor {

// Every byte one a Homelab keyboard gives: ASCII from the blank on, and the Hungarian
// letters of the name table. An empty name gives no evidence.
bool TypeableName(std::string_view tapeName);

// A start address in RAM (from $4000) and a length of at least one byte that ends within
// the address space.
bool ProgramAddress(const BlockRead& read);

// Whether place i lies where the data of an earlier block should be (by its length, at the
// pace its read kept): a block of the tape by the evidence of its typeable name and its
// program's address, so that what is read there is most likely its data.
bool InDataOfEarlierBlock(const std::vector<Place>& places, size_t i, uint32_t sampleRate);

// A leader or a second decoder speaks for the place (inside another block's data neither
// means much: decoders agree on data bytes, and zero bytes pass for leader).
bool SecondWitness(const Place& place);

// Sets Place::unconfirmed of every place outside other blocks. Evidence: it was saved; it
// was read from a measured leader (the noise-tolerant pass); two decoders agree on its
// header; its name is typeable; or its address and length are a program's and its name
// holds no control code. A header that lies where the data of an earlier block with such
// evidence should be (by its length, at the pace its read kept) is that block's data unless
// it was saved, or its name is typeable and a leader or a second decoder speaks for it.
void MarkUnconfirmed(std::vector<Place>& places, uint32_t sampleRate);

}  // namespace zantor
