/*
 * Makes damaged copies of a recording and leaves the input untouched. Effects that keep the length
 * go through Map, which passes the samples on in order, then rounds and clamps what comes back.
 * Effects that change the speed step a fractional read position through the input instead and
 * interpolate between neighbours. Filters, echoes and dropouts start from the level of the first
 * sample, so they add no jump at the start. Chained effects round to 8 bits at every stage.
 */
#include "support/degrade.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace zantor::test {
namespace {

uint8_t ToSample(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Uniform in [0, 1) from 32 bits of the engine, portable.
double Uniform(std::mt19937& engine) { return engine() / 4294967296.0; }

// Calls f once per sample, in index order. The filters, the noise and the running averages keep
// state between calls, so another order would change their output.
template <typename F>
Samples Map(const Samples& in, F f) {
    Samples out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = ToSample(f(i, in[i]));
    return out;
}

}  // namespace

Samples AddNoise(const Samples& in, double sigma, uint32_t seed) {
    Gaussian gauss(seed);
    return Map(in, [&](std::size_t, uint8_t x) { return x + sigma * gauss(); });
}

Samples LowPass(const Samples& in, double cutoffHz) {
    // Bilinear-transform biquad with Q = 1/sqrt(2).
    double w = 2.0 * std::numbers::pi * cutoffHz / kSampleRate;
    // This is sin(w) / (2Q) with the Q above. A cutoff of 11025 Hz gives cosw = 0, b0 = b2 =
    // 0.293, b1 = 0.586, a1 = 0 and a2 = 0.172; the b terms sum to 1 + a1 + a2, so a steady level
    // passes unchanged.
    double alpha = std::sin(w) / std::sqrt(2.0);
    double cosw = std::cos(w);
    double a0 = 1.0 + alpha;
    double b0 = (1.0 - cosw) / 2.0 / a0, b1 = (1.0 - cosw) / a0, b2 = b0;
    double a1 = -2.0 * cosw / a0, a2 = (1.0 - alpha) / a0;
    if (in.empty()) return {};
    // Transposed direct form II, its state set for a constant input equal to the first
    // sample, so the output does not swing in from 0.
    double x0 = in[0];
    double z2 = (b2 - a2) * x0;
    double z1 = (b1 - a1) * x0 + z2;
    return Map(in, [&](std::size_t, uint8_t xi) {
        double x = xi;
        double y = b0 * x + z1;
        // z1 needs the old z2, so it is updated first. The state stays in doubles; only the
        // returned value is rounded.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    });
}

Samples VolumeWithDither(const Samples& in, double gain, uint32_t seed) {
    std::mt19937 engine(seed);
    return Map(in, [&](std::size_t, uint8_t x) {
        double wide = (x - 128.0) * 256.0 * gain;  // 16-bit scale
        double dither = Uniform(engine) + Uniform(engine) - 1.0;
        // For x = 138 and gain 0.5 the exact value is 5 above the middle: dither 0.3 gives
        // floor(5.8) = 5, so 133, and dither 0.6 gives floor(6.1) = 6, so 134.
        return std::floor(wide / 256.0 + dither + 0.5) + 128.0;
    });
}

Samples AddHum(const Samples& in, double amplitudeSteps, double hz) {
    double w = 2.0 * std::numbers::pi * hz / kSampleRate;
    return Map(in, [&](std::size_t i, uint8_t x) {
        return x + amplitudeSteps * std::sin(w * static_cast<double>(i));
    });
}

Samples Resample(const Samples& in, double speed) {
    if (in.empty() || speed <= 0) return {};
    // Counts the read positions that do not pass the last sample: 5 samples at speed 0.5 give 4 /
    // 0.5 + 1 = 9.
    auto count = static_cast<std::size_t>(std::floor((in.size() - 1) / speed)) + 1;
    Samples out(count);
    for (std::size_t i = 0; i < count; ++i) {
        double pos = static_cast<double>(i) * speed;
        auto k = std::min(static_cast<std::size_t>(pos), in.size() - 1);
        double frac = pos - static_cast<double>(k);
        double next = k + 1 < in.size() ? in[k + 1] : in[k];
        out[i] = ToSample(in[k] + (next - in[k]) * frac);
    }
    return out;
}

Samples WowFlutter(const Samples& in, double wowDepth, double flutterDepth) {
    if (in.empty()) return {};
    Samples out;
    out.reserve(in.size() + in.size() / 8);
    const double wow = 2.0 * std::numbers::pi * 0.5 / kSampleRate;
    const double flutter = 2.0 * std::numbers::pi * 8 / kSampleRate;
    double pos = 0;
    // Stops short of the last sample so that in[k + 1] exists; a one-sample input gives an empty
    // result. The two depths must sum to less than 1 to keep pos moving forward.
    for (double n = 0; pos < static_cast<double>(in.size() - 1); ++n) {
        auto k = static_cast<std::size_t>(pos);
        double frac = pos - static_cast<double>(k);
        out.push_back(ToSample(in[k] + (in[k + 1] - in[k]) * frac));
        pos += 1.0 + wowDepth * std::sin(wow * n) + flutterDepth * std::sin(flutter * n);
    }
    return out;
}

Samples AllPass(const Samples& in, double hz, double q) {
    if (in.empty()) return {};
    double w = 2.0 * std::numbers::pi * hz / kSampleRate;
    double alpha = std::sin(w) / (2.0 * q);
    double cosw = std::cos(w);
    double a0 = 1.0 + alpha;
    // The numerator is the denominator reversed, which gives every frequency a gain of 1.
    double b0 = (1.0 - alpha) / a0, b1 = -2.0 * cosw / a0, b2 = 1.0;
    double a1 = b1, a2 = b0;
    // About the first sample, which an all-pass passes unchanged once settled.
    const double x0 = in[0];
    double z1 = 0, z2 = 0;
    return Map(in, [&](std::size_t, uint8_t xi) {
        double x = xi - x0;
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y + x0;
    });
}

Samples Echo(const Samples& in, int delaySamples, double gain) {
    if (in.empty()) return {};
    const double x0 = in[0];
    return Map(in, [&](std::size_t i, uint8_t x) {
        // Reads the input, not the output, so the echo does not repeat. Until the delay has
        // passed, x0 stands in and adds nothing.
        double late = i >= static_cast<std::size_t>(delaySamples) ? in[i - delaySamples] : x0;
        return x + gain * (late - x0);
    });
}

Samples Dropouts(const Samples& in, double floor, std::size_t firstAt, std::size_t periodSamples,
                 std::size_t lengthSamples, std::size_t rampSamples) {
    if (in.empty()) return {};
    double average = in[0];
    return Map(in, [&](std::size_t i, uint8_t x) {
        // Follows the undamaged input with a time constant of 2048 samples, about 46 ms, so the
        // dropouts do not affect the average.
        average += (x - average) / 2048.0;
        double share = 1.0;
        if (i >= firstAt && periodSamples > 0) {
            // With ramp 10 and length 100, t 0..9 goes down, 10..109 stays at the floor and
            // 110..119 comes back. A period shorter than 2 * ramp + length cuts the return off.
            const std::size_t t = (i - firstAt) % periodSamples;
            const double ramp = static_cast<double>(std::max<std::size_t>(rampSamples, 1));
            double depth = 0;  // 0 at full level, 1 at the floor
            if (t < rampSamples) {
                depth = static_cast<double>(t) / ramp;
            } else if (t < rampSamples + lengthSamples) {
                depth = 1;
            } else if (t < 2 * rampSamples + lengthSamples) {
                depth = 1.0 - static_cast<double>(t - rampSamples - lengthSamples) / ramp;
            }
            share = 1.0 - depth * (1.0 - floor);
        }
        return average + (x - average) * share;
    });
}

Samples DropoutsAt(const Samples& in, double floor, const std::vector<Span>& spans,
                   std::size_t rampSamples) {
    if (in.empty()) return {};
    double average = in[0];
    const double ramp = static_cast<double>(std::max<std::size_t>(rampSamples, 1));
    return Map(in, [&](std::size_t i, uint8_t x) {
        average += (x - average) / 2048.0;
        double depth = 0;  // 0 at full level, 1 at the floor
        for (const Span& s : spans) {
            // Doubles, because from - ramp falls below 0 for a span near the start. Where spans or
            // their ramps overlap, the deepest one wins.
            const double from = static_cast<double>(s.at),
                         to = from + static_cast<double>(s.length);
            const double t = static_cast<double>(i);
            if (t >= from && t < to) {
                depth = 1;
            } else if (t < from && t >= from - ramp) {
                depth = std::max(depth, 1.0 - (from - t) / ramp);
            } else if (t >= to && t < to + ramp) {
                depth = std::max(depth, 1.0 - (t - to) / ramp);
            }
        }
        return average + (x - average) * (1.0 - depth * (1.0 - floor));
    });
}

Samples EchoKeepingLevel(const Samples& in, double delaySamples, double gain) {
    if (in.empty()) return {};
    const double x0 = in[0];
    const auto whole = static_cast<std::size_t>(delaySamples);
    const double frac = delaySamples - static_cast<double>(whole);
    auto at = [&](std::size_t i, std::size_t back) { return i >= back ? in[i - back] : x0; };
    return Map(in, [&](std::size_t i, uint8_t x) {
        // A delay of 10.25 takes 0.75 of the sample 10 back and 0.25 of the one 11 back.
        const double late = at(i, whole) * (1 - frac) + at(i, whole + 1) * frac;
        // With gain 0.5, a sample and an echo both 30 above x0 give (30 + 15) / 1.5 = 30. The gain
        // must not be -1.
        return x0 + ((x - x0) + gain * (late - x0)) / (1 + gain);
    });
}

Samples Flutter(const Samples& in, const std::vector<Tone>& tones) {
    if (in.empty()) return {};
    Samples out;
    out.reserve(in.size() + in.size() / 8);
    double pos = 0;
    for (double n = 0; pos < static_cast<double>(in.size() - 1); ++n) {
        auto k = static_cast<std::size_t>(pos);
        double frac = pos - static_cast<double>(k);
        out.push_back(ToSample(in[k] + (in[k + 1] - in[k]) * frac));
        double speed = 1.0;
        for (const Tone& t : tones) {
            // n counts output samples, so hz is measured in the time of the result. With no tones
            // the speed stays 1 and the input is copied without its last sample.
            speed += t.depth * std::sin(2.0 * std::numbers::pi * t.hz / kSampleRate * n);
        }
        pos += speed;
    }
    return out;
}

Samples Overdrive(const Samples& in, double gain) {
    return Map(in, [&](std::size_t, uint8_t x) { return 128.0 + (x - 128.0) * gain; });
}

Samples Invert(const Samples& in) {
    // Mirrors about 127.5, so the mid level 128 becomes 127.
    return Map(in, [](std::size_t, uint8_t x) { return 255.0 - x; });
}

Samples DcShift(const Samples& in, int steps) {
    return Map(in, [&](std::size_t, uint8_t x) { return static_cast<double>(x) + steps; });
}

}  // namespace zantor::test
