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

// Sets Place::unconfirmed of every place outside other blocks. Evidence: it was saved; it
// was read from a measured leader (the noise-tolerant pass); two decoders agree on its
// header; its name is typeable; or its address and length are a program's and its name
// holds no control code. A header without a second decoder's agreement that lies where the
// data of an earlier block with such evidence should be (by its length, at the pace its
// read kept) is that block's data, whatever it looks like, unless it was saved.
void MarkUnconfirmed(std::vector<Place>& places, uint32_t sampleRate);

}  // namespace zantor
