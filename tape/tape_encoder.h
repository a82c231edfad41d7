#pragma once
// Homelab cassette recordings made from blocks: synthetic ones for tests and benchmarks
// (realistic pulses, noise, speed drift). Clean ones for a real machine or a tape deck are
// tape/render.h's.
//
// A block stands on tape as: leaderZeroBytes bytes 0, A5, the name bytes, 0, the start
// address and the length (low byte first), the data, the checksum (sum of the data modulo
// 256) and the end byte. Bits go most significant first, one bit per cell.
//
// How a bit cell sounds (cellSamples long; every slope named here is what the decoder's
// slope segmentation measures):
// - Homelab2Pulse: like a Homelab 2 recorder. Each cell begins with a positive pulse
//   (pulseRise samples up to baseline + amplitude), a 1 bit has a second pulse at half
//   cell, and after each pulse the signal falls back monotonically to the baseline
//   (dcOffset), arriving just as the next pulse starts. The falling slopes carry the data:
//   one falling slope of about cellSamples - pulseRise - 1 for a 0 bit (53 samples with
//   the defaults), two of about cellSamples / 2 - pulseRise - 1 for a 1 bit (20 samples).
//   Every rising slope is short (pulseRise - 1), so only the falling polarity reads the
//   bits, or only the rising one when inverted.
// - Square, Sine: a wave symmetric about dcOffset. A 0 bit is one period of cellSamples, a
//   1 bit two periods of cellSamples / 2, each period starting at its trough. Each polarity
//   thus sees one slope of about cellSamples / 2 (33, long) for a 0 bit and two of about
//   cellSamples / 4 (16, short) for a 1 bit; both polarities read the bits. Silence is the
//   centre level; a square wave stays low for a quarter period before and after a stream.
// - CleanPulse: what the machine itself puts out. The same pulses as Homelab2Pulse, but
//   rectangular: dcOffset + amplitude for pulseWidth samples, dcOffset everywhere else.
//   A sample is the mean level over its own sample period, so edges between samples fall
//   on their true times. Slopes of about cellSamples / 2 for a 0 bit and cellSamples / 4
//   for a 1 bit, in both polarities, as a flat stretch is shared between its neighbours.
//
// Nothing follows the last cell of the last block (a recorder writes no pulse after the
// end byte), so with Homelab2Pulse the end byte's last interval is closed only by whatever
// sound comes next: with a beep 800 samples later, as on real recordings, it is far longer
// than MaxLoHi; with silence only, it is the last slope of the recording. Slope decoding
// also drops up to 23 slopes at the end of a recording. To give a block's end byte an
// ordinary last interval and enough slopes after it, follow the block with another one, or
// with a trailing beep of about 40 pulses and a trailingBeepDelay of 0, whose first pulse
// then closes the last interval.
//
// EncodeTape and its kin give 8-bit unsigned samples (levels rounded and clamped to
// 0..255; at 44100 per second as far as the defaults go); EncodeLevels gives the levels
// unrounded, in whatever unit dcOffset and amplitude are given. Everything is
// deterministic: noise comes from a generator seeded with `seed`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tape/htp_reader.h"

namespace zantor {

// Standard normal numbers from a seeded engine; the same on every platform, unlike
// std::normal_distribution.
class Gaussian {
  public:
    explicit Gaussian(uint32_t seed) : engine_(seed) {}
    double operator()();

  private:
    std::mt19937 engine_;
    bool haveSpare_ = false;
    double spare_ = 0;
};

struct TapeBlock {
    std::string name;  // raw Homelab bytes, no 0 byte inside
    uint16_t startAddr = 0x4016;
    std::vector<uint8_t> data;  // its size is the block length
    uint8_t endByte = 0;
    int leaderZeroBytes = 256;
    std::optional<uint8_t> checksumOverride;  // written instead of the true checksum
};

// The block's bytes as they stand on tape, leader included.
std::vector<uint8_t> TapeBytes(const TapeBlock& block);

// Bits of the bytes, most significant first.
std::vector<bool> BytesToBits(const std::vector<uint8_t>& bytes);

enum class Shape { Homelab2Pulse, Square, Sine, CleanPulse };

struct EncodeOptions {
    Shape shape = Shape::Homelab2Pulse;
    double cellSamples = 66.7;  // one bit cell at the start of the tape
    double amplitude = 140;     // pulse height above the baseline, or half the wave's swing
    double dcOffset = 104;      // baseline (Homelab2Pulse) or centre level; also silence
    double pulseRise = 12;      // Homelab2Pulse: samples from baseline to pulse peak
    double pulseWidth = 6.6;    // CleanPulse: samples a pulse lasts, under half a cell
    bool invert = false;        // 255 - level
    // Additive white Gaussian noise, in levels. The pulse tails fall by about one level in
    // ten samples, so even 0.5 cuts some falls into pieces that slope decoding cannot join.
    double noiseSigma = 0;
    uint32_t seed = 1;
    // Relative speed change over the tape, linear in tape position: 0.1 ends 10 % faster
    // (shorter cells) than it starts. Must be above -1.
    double speedDrift = 0;
    int leadingSilence = 2000;     // samples of silence before the first cell
    int trailingSilence = 2000;    // samples after the last sound
    double blockGap = 0;           // samples of silence between two blocks
    int trailingBeepPulses = 0;    // keyboard beep after the last block, about 2.9 kHz
    double trailingBeepDelay = 0;  // samples from the end of the last cell to the beep
};

// The defaults for a shape: Homelab2Pulse as above; Square and Sine centred on 128 with
// an amplitude of 100.
EncodeOptions DefaultOptions(Shape shape);

// The blocks one after another, blockGap apart.
std::vector<uint8_t> EncodeTape(const std::vector<TapeBlock>& blocks, const EncodeOptions& options);

// Same, and for every block the sample index at which the last bit cell of its sync byte
// begins.
std::vector<uint8_t> EncodeTape(const std::vector<TapeBlock>& blocks, const EncodeOptions& options,
                                std::vector<std::size_t>& syncLastCellStarts);

// An arbitrary stream without any framing, for odd cases.
std::vector<uint8_t> EncodeBits(const std::vector<bool>& bits, const EncodeOptions& options);
std::vector<uint8_t> EncodeBytes(const std::vector<uint8_t>& bytes, const EncodeOptions& options);

// The levels of one stream of bits per entry, streams blockGap apart, handed to sink a
// chunk at a time; invert and noise apply, nothing is rounded or clamped. Returns the
// number of samples.
using LevelSink = std::function<void(std::span<const double> levels)>;
int64_t EncodeLevels(const std::vector<std::vector<bool>>& streams, const EncodeOptions& options,
                     const LevelSink& sink);

}  // namespace zantor
