#pragma once
// Long benchmark recordings, made chunk by chunk so that an hour of tape never has to be
// held in memory twice. Samples are 8-bit unsigned, mono, 44100 per second.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "support/tape_encoder.h"

namespace zantor::bench {

constexpr uint32_t kSampleRate = 44100;

// Receives the recording in order, one chunk at a time.
using ChunkSink = std::function<void(const uint8_t* samples, std::size_t count)>;

struct RealisticOptions {
    int64_t sampleCount = 0;  // exact length of the recording
    uint32_t seed = 1;
    // Gaussian noise in levels over the whole recording (signal and pauses alike). The
    // default gives about 0.3 segments per sample, as measured on a real Homelab 2 tape.
    double noiseSigma = 0.2;
    // Every corruptEvery-th program, starting with the second, carries a wrong checksum in
    // its last block; 0 corrupts none.
    int corruptEvery = 6;
};

struct RealisticSummary {
    int programs = 0;   // programs written (a program may hold several blocks)
    int blocks = 0;     // blocks written
    int corrupted = 0;  // programs with a wrong checksum
};

// The programs a benchmark tape cycles through: the blocks of every .htp file in folder
// (sorted by file name), or, when the folder is missing or holds none, synthetic programs
// of similar sizes.
std::vector<std::vector<test::TapeBlock>> LoadPrograms(const std::filesystem::path& folder);

// A whole cassette recorded in one go: the programs one after another, repeated until the
// length is reached, each after a pause of tape hiss and followed by a keyboard beep, each
// recorded at a slightly different speed, level and baseline.
RealisticSummary GenerateRealistic(const std::vector<std::vector<test::TapeBlock>>& programs,
                                   const RealisticOptions& options, const ChunkSink& sink);

// Full-scale uniform white noise: the most segments a recording can give.
void GenerateWhiteNoise(int64_t sampleCount, uint32_t seed, const ChunkSink& sink);

// The worst case for segmentation: every sample a slope of its own, 0x40 and 0xC0 by turns.
void GenerateSquareWave(int64_t sampleCount, const ChunkSink& sink);

// Segments the decoder's segmentation registers: one record for the first sample and one
// more at every change of direction (rising, falling, flat), plus the final one.
class SegmentCounter {
  public:
    void Feed(const uint8_t* samples, std::size_t count);
    int64_t Count() const { return samples_ == 0 ? 0 : changes_ + 2; }
    int64_t Samples() const { return samples_; }

  private:
    int64_t samples_ = 0;
    int64_t changes_ = 0;
    int direction_ = 0;
    uint8_t last_ = 0;
};

}  // namespace zantor::bench
