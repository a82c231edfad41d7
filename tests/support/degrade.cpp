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

Samples Invert(const Samples& in) {
    return Map(in, [](std::size_t, uint8_t x) { return 255.0 - x; });
}

Samples DcShift(const Samples& in, int steps) {
    return Map(in, [&](std::size_t, uint8_t x) { return static_cast<double>(x) + steps; });
}

}  // namespace zantor::test
