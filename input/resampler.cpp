#include "input/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

namespace zantor {

namespace {

// Beyond these a table would outgrow the cache, or an output cost more than a general
// resampler's.
constexpr uint32_t kMaxPhases = 2048;
constexpr size_t kMaxTaps = 40;
// Taps at the lower rate: enough for the flatness and rejection promised.
constexpr double kTaps = 14;
// The cutoff as a share of the lower Nyquist frequency, and the Kaiser window's shape.
constexpr double kCutoff = 0.9;
constexpr double kBeta = 6;

// Four floats that the compiler adds and multiplies as one where the machine can.
using Vector = float __attribute__((vector_size(16)));

Vector Load(const float* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// At least 8, a multiple of 4.
size_t TapsFor(uint32_t up, uint32_t down) {
    const double stretch = std::max(1.0, static_cast<double>(down) / up);
    const auto taps = static_cast<size_t>(std::ceil(kTaps * stretch));
    return (taps + 3) / 4 * 4;
}

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50 && term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

bool RationalResampler::Takes(uint32_t from, uint32_t to) {
    if (from == 0 || to == 0) return false;
    const uint32_t g = std::gcd(from, to);
    return to / g <= kMaxPhases && TapsFor(to / g, from / g) <= kMaxTaps;
}

RationalResampler::RationalResampler(uint32_t from, uint32_t to) {
    const uint32_t g = std::gcd(from, to);
    up_ = to / g;
    down_ = from / g;
    taps_ = TapsFor(up_, down_);
    // In cycles per input sample.
    const double cutoff = 0.5 * std::min(1.0, static_cast<double>(up_) / down_) * kCutoff;
    const double half = static_cast<double>(taps_) / 2;
    const double pi = std::acos(-1.0);
    table_.resize(up_ * taps_);
    for (uint32_t p = 0; p < up_; ++p) {
        double sum = 0;
        std::vector<double> h(taps_);
        for (size_t t = 0; t < taps_; ++t) {
            // The tap's input against the output's time, in input samples.
            const double tau = static_cast<double>(t) - half + 1 - static_cast<double>(p) / up_;
            const double r = tau / half;
            const double window = r * r < 1 ? BesselI0(kBeta * std::sqrt(1 - r * r)) : 0;
            const double sinc =
                tau == 0 ? 2 * cutoff : std::sin(2 * pi * cutoff * tau) / (pi * tau);
            h[t] = sinc * window;
            sum += h[t];
        }
        // Each phase passes a constant level as it is.
        for (size_t t = 0; t < taps_; ++t) table_[p * taps_ + t] = static_cast<float>(h[t] / sum);
    }
    input_.assign(taps_, 0.0f);
    first_ = -static_cast<int64_t>(taps_);
}

void RationalResampler::Process(const float* in, size_t n, std::vector<float>& out) {
    input_.insert(input_.end(), in, in + n);
    received_ += n;
    Emit(out, UINT64_MAX);
}

void RationalResampler::Flush(std::vector<float>& out) {
    input_.insert(input_.end(), taps_, 0.0f);
    Emit(out, (received_ * up_ + down_ - 1) / down_);
}

void RationalResampler::Emit(std::vector<float>& out, uint64_t end) {
    const auto half = static_cast<int64_t>(taps_ / 2);
    const int64_t available = first_ + static_cast<int64_t>(input_.size());
    // Outputs whose last tap is there, up to end.
    const int64_t room = available - half - base_;
    out.resize(room > 0 ? static_cast<size_t>(room) * up_ / down_ + 2 : 0);
    size_t made = 0;
    const uint32_t step = down_ / up_, fraction = down_ % up_;
    while (base_ + half < available && next_ < end && made < out.size()) {
        const float* x = input_.data() + (base_ - half + 1 - first_);
        const float* h = table_.data() + static_cast<size_t>(phase_) * taps_;
        // Four taps at a time, in two sums that do not wait for each other.
        Vector a = Load(h) * Load(x), b = Load(h + 4) * Load(x + 4);
        size_t t = 8;
        for (; t + 8 <= taps_; t += 8) {
            a += Load(h + t) * Load(x + t);
            b += Load(h + t + 4) * Load(x + t + 4);
        }
        if (t < taps_) a += Load(h + t) * Load(x + t);
        a += b;
        out[made++] = (a[0] + a[2]) + (a[1] + a[3]);
        ++next_;
        base_ += step;
        phase_ += fraction;
        if (phase_ >= up_) {
            phase_ -= up_;
            ++base_;
        }
    }
    out.resize(made);
    // Only what the next output reaches back to is kept.
    const int64_t keep = base_ - half + 1;
    if (keep > first_) {
        const auto drop = static_cast<size_t>(
            std::min<int64_t>(keep - first_, static_cast<int64_t>(input_.size())));
        input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(drop));
        first_ += static_cast<int64_t>(drop);
    }
}

Resampler::Resampler(uint32_t from, uint32_t to, Quality quality) : from_(from), to_(to) {
    if (quality == Quality::Tape && RationalResampler::Takes(from, to)) {
        rational_ = std::make_unique<RationalResampler>(from, to);
        return;
    }
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t spec =
        soxr_quality_spec(quality == Quality::Tape ? SOXR_LQ : SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_ = soxr_create(from, to, 1, &error, &io, &spec, &runtime);
    if (error || !soxr_) {
        soxr_delete(soxr_);
        throw std::bad_alloc();
    }
}

Resampler::~Resampler() { soxr_delete(soxr_); }

void Resampler::Process(const float* in, size_t n, std::vector<float>& out) {
    if (rational_) {
        rational_->Process(in, n, out);
    } else {
        Soxr(in, n, out);
    }
}

void Resampler::Flush(std::vector<float>& out) {
    if (rational_) {
        rational_->Flush(out);
    } else {
        Soxr(nullptr, 0, out);
    }
}

void Resampler::Soxr(const float* in, size_t n, std::vector<float>& out) {
    out.clear();
    buffer_.resize(static_cast<size_t>(static_cast<uint64_t>(n) * to_ / from_) + 4096);
    // Fed until all input is taken; a null input drains what the filter holds.
    for (;;) {
        size_t taken = 0, made = 0;
        if (soxr_process(soxr_, in, n, &taken, buffer_.data(), buffer_.size(), &made)) {
            throw std::bad_alloc();
        }
        out.insert(out.end(), buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(made));
        if (in) {
            in += taken;
            n -= taken;
            if (n == 0) return;
        } else if (made == 0) {
            return;
        }
    }
}

}  // namespace zantor
