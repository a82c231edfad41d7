#pragma once
// The core's tape encoder in the tests' namespace, and HTP helpers that only tests need.

#include <filesystem>
#include <string>
#include <vector>

#include "tape/tape_encoder.h"

namespace zantor::test {

using zantor::BytesToBits;
using zantor::DataChecksum;
using zantor::DefaultOptions;
using zantor::EncodeBits;
using zantor::EncodeBytes;
using zantor::EncodeLevels;
using zantor::EncodeOptions;
using zantor::EncodeTape;
using zantor::Shape;
using zantor::TapeBlock;
using zantor::TapeBytes;

// The blocks of an HTP image (leader, A5, name, 0, start, length, data, checksum, end byte,
// then possibly the next block). checksumOverride is set only where the stored checksum
// differs from the data's. Throws std::runtime_error on a malformed image; an empty image
// holds no block.
std::vector<TapeBlock> ParseHtp(const std::string& bytes);
std::vector<TapeBlock> ReadHtpFile(const std::filesystem::path& path);

// The exact file the converter writes for this block: 256 zero bytes, A5, name, 0, start,
// length, data, the data's checksum and 0, whatever leader, checksum override or end byte
// the block had on tape.
std::string HtpBytes(const TapeBlock& block);

// The Homelab 3 T3 loader's speed: 0.5 ms cells, pulses two or three samples wide, the
// keyboard beep after the last block.
EncodeOptions TurboOptions(Shape shape, uint32_t seed = 1);

// A turbo tape: the loader's blocks at the standard speed (Homelab2Pulse), half a second of
// silence, then the turbo blocks as turboOptions say. turboSyncs (when given) gets, for each
// turbo block, the sample index at which the last cell of its sync byte begins.
std::vector<uint8_t> EncodeTurboTape(const std::vector<TapeBlock>& loader,
                                     const std::vector<TapeBlock>& turbo,
                                     const EncodeOptions& turboOptions,
                                     std::vector<std::size_t>* turboSyncs = nullptr);

// A WAV file's bytes: a clean Homelab 2 recording of one small program, HELLO.
std::string HelloWav();

}  // namespace zantor::test
