#pragma once
// Ways a cassette recording goes wrong, applied to 8-bit unsigned samples at 44100 per
// second. Each returns a new recording, rounded and clamped to 0..255; random ones are
// deterministic for a given seed.

#include <cstdint>
#include <vector>

#include "tape/tape_encoder.h"

namespace zantor::test {

using Samples = std::vector<uint8_t>;

constexpr double kSampleRate = 44100;

// Standard normal numbers from a seeded engine (the tape encoder's).
using zantor::Gaussian;

// Additive Gaussian noise of standard deviation sigma, in levels.
Samples AddNoise(const Samples& in, double sigma, uint32_t seed);

// Second-order Butterworth low-pass; starts settled on the first sample.
Samples LowPass(const Samples& in, double cutoffHz);

// Volume change in a 16-bit editor: scaled about the mid level 128, then brought back to
// 8 bits with triangular dither of +-1 level.
Samples VolumeWithDither(const Samples& in, double gain, uint32_t seed);

// Mains hum: a sine of the given amplitude in levels.
Samples AddHum(const Samples& in, double amplitudeSteps, double hz = 50);

// Played at another speed: 0.85 plays slower and gives 1 / 0.85 times as many samples.
// Linear interpolation.
Samples Resample(const Samples& in, double speed);

// Played with a wandering speed: wow (0.5 Hz) and flutter (8 Hz), depths as fractions of
// the speed. Linear interpolation.
Samples WowFlutter(const Samples& in, double wowDepth, double flutterDepth);

// Second-order all-pass at hz (quality q), as an azimuth error or a cheap filter smears the
// phase: every frequency keeps its level, the pulses lose their shape.
Samples AllPass(const Samples& in, double hz, double q = 0.7);

// A copy of the signal delaySamples later, gain times as strong, added to it (about the
// signal's first sample, so the level stays where it was).
Samples Echo(const Samples& in, int delaySamples, double gain);

// Worn oxide: every periodSamples, starting at firstAt, the signal's swing about its slow
// average sinks to floor (a share, 0..1) for lengthSamples, with rampSamples to go down and
// as many to come back.
Samples Dropouts(const Samples& in, double floor, std::size_t firstAt, std::size_t periodSamples,
                 std::size_t lengthSamples, std::size_t rampSamples);

// Dropouts at chosen places: for each span (first sample, length) the swing about the slow
// average sinks to floor, with rampSamples to go down before it and to come back after it.
struct Span {
    std::size_t at = 0;
    std::size_t length = 0;
};
Samples DropoutsAt(const Samples& in, double floor, const std::vector<Span>& spans,
                   std::size_t rampSamples);

// An echo that keeps the level: (x(t) + gain x(t - delay)) / (1 + gain) about the signal's
// first sample, the delay in samples, between samples by linear interpolation.
Samples EchoKeepingLevel(const Samples& in, double delaySamples, double gain);

// Flutter of several tones: the speed wanders by depth (a fraction) at each tone's hz.
struct Tone {
    double hz = 0;
    double depth = 0;
};
Samples Flutter(const Samples& in, const std::vector<Tone>& tones);

// Recorded too loud: scaled by gain about the mid level 128, then cut at 0 and 255.
Samples Overdrive(const Samples& in, double gain);

Samples Invert(const Samples& in);
Samples DcShift(const Samples& in, int steps);

}  // namespace zantor::test
