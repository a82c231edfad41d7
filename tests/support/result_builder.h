#pragma once
// Conversion results built by hand, for the writers of a result.

#include <cstdint>
#include <string>

#include "core/conversion_result.h"

namespace zantor::test {

// A place read as far as its outcome lets it get: Saved and Duplicate read every field right;
// EndByteNotZero every field with an end byte of D8; ChecksumError every field up to a wrong
// checksum; NameTooLong 65 name bytes; LengthOverLimit and DataOverrun the header; the rest
// the header and half the data. One read, by sweep 0/0/0.
Place MakePlace(int64_t position, const std::string& name, BlockOutcome outcome,
                uint16_t start = 0x4016, uint16_t length = 100);

// Adds a saved program made of the places (indices), with its file named after the first.
SavedProgram& AddProgram(ConversionResult& result, std::vector<size_t> places,
                         const std::string& file);

// side1.wav, 44100 Hz, 10 minutes: BOMBAZO saved at 175910; TETRIS with a checksum error at
// 1000000; a place whose name ran too long at 1500000; a two-block program "falbonto" at 2000000
// (places 3 and 4, the second with an empty name and saved by the noise-tolerant pass),
// incomplete after 2300000 and renamed.
ConversionResult MixedTape();

}  // namespace zantor::test
