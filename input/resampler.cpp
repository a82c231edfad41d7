#include "input/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>

#include "input/sound_input_detail.h"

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

// Four floats that the compiler adds and multiplies as one where the machine can; eight
// with AVX2.
using Vector = float __attribute__((vector_size(16)));
using Wide = float __attribute__((vector_size(32)));

inline Vector Load(const float* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store(float* p, Vector v) { std::memcpy(p, &v, sizeof v); }

// An output's taps in four sums: taps t..t+3 of every eight into one, t+4..t+7 into another,
// a last four into the first, then the two added. Each path adds in this order, so that all
// give the same outputs; two sums do not wait for each other.
inline Vector Dot(const float* h, const float* x, size_t taps) {
    Vector a = Load(h) * Load(x), b = Load(h + 4) * Load(x + 4);
    size_t t = 8;
    for (; t + 8 <= taps; t += 8) {
        a += Load(h + t) * Load(x + t);
        b += Load(h + t + 4) * Load(x + t + 4);
    }
    if (t < taps) a += Load(h + t) * Load(x + t);
    return a + b;
}

__attribute__((target("avx2"))) inline Wide LoadWide(const float* p) {
    Wide v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The same, the two sums in the halves of one register.
__attribute__((target("avx2"))) inline Vector DotWide(const float* h, const float* x, size_t taps) {
    Wide w = LoadWide(h) * LoadWide(x);
    size_t t = 8;
    for (; t + 8 <= taps; t += 8) w += LoadWide(h + t) * LoadWide(x + t);
    Vector a = __builtin_shufflevector(w, w, 0, 1, 2, 3);
    const Vector b = __builtin_shufflevector(w, w, 4, 5, 6, 7);
    if (t < taps) a += Load(h + t) * Load(x + t);
    return a + b;
}

// (s[0] + s[2]) + (s[1] + s[3]) of four outputs' sums at once.
inline Vector Sum4(Vector s0, Vector s1, Vector s2, Vector s3) {
    const Vector e =
        __builtin_shufflevector(s0, s1, 0, 4, 1, 5) + __builtin_shufflevector(s0, s1, 2, 6, 3, 7);
    const Vector f =
        __builtin_shufflevector(s2, s3, 0, 4, 1, 5) + __builtin_shufflevector(s2, s3, 2, 6, 3, 7);
    return __builtin_shufflevector(e, f, 0, 1, 4, 5) + __builtin_shufflevector(e, f, 2, 3, 6, 7);
}

inline float Sum(Vector s) { return (s[0] + s[2]) + (s[1] + s[3]); }

// Where the outputs lie in the input and which taps they take, one output after another.
struct Walk {
    const float* x;  // the first input an output's taps take
    const float* table;
    size_t taps;
    uint32_t phase, up, step, fraction;
    const float* Taps() const { return table + static_cast<size_t>(phase) * taps; }
    void Advance() {
        x += step;
        phase += fraction;
        if (phase >= up) {
            phase -= up;
            ++x;
        }
    }
};

// The next n outputs into out, Taps taps each (0: as many as the walk's): known beforehand,
// the loop over them unrolls.
template <size_t Taps>
void Run(Walk& walk, float* out, size_t n) {
    Walk w = walk;
    const size_t taps = Taps ? Taps : w.taps;
    const auto next = [&] {
        const Vector s = Dot(w.Taps(), w.x, taps);
        w.Advance();
        return s;
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Vector s0 = next(), s1 = next(), s2 = next(), s3 = next();
        Store(out + i, Sum4(s0, s1, s2, s3));
    }
    for (; i < n; ++i) out[i] = Sum(next());
    walk = w;
}

template <size_t Taps>
__attribute__((target("avx2"))) void RunWide(Walk& walk, float* out, size_t n) {
    Walk w = walk;
    const size_t taps = Taps ? Taps : w.taps;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Vector s0 = DotWide(w.Taps(), w.x, taps);
        w.Advance();
        const Vector s1 = DotWide(w.Taps(), w.x, taps);
        w.Advance();
        const Vector s2 = DotWide(w.Taps(), w.x, taps);
        w.Advance();
        const Vector s3 = DotWide(w.Taps(), w.x, taps);
        w.Advance();
        Store(out + i, Sum4(s0, s1, s2, s3));
    }
    for (; i < n; ++i) {
        out[i] = Sum(DotWide(w.Taps(), w.x, taps));
        w.Advance();
    }
    walk = w;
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

bool RationalResampler::WideAvailable() { return loading::WideLanes(); }

bool RationalResampler::Takes(uint32_t from, uint32_t to) {
    if (from == 0 || to == 0) return false;
    const uint32_t g = std::gcd(from, to);
    return to / g <= kMaxPhases && TapsFor(to / g, from / g) <= kMaxTaps;
}

RationalResampler::RationalResampler(uint32_t from, uint32_t to, bool wide) {
    const uint32_t g = std::gcd(from, to);
    up_ = to / g;
    down_ = from / g;
    step_ = down_ / up_;
    fraction_ = down_ % up_;
    wide_ = wide && WideAvailable();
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
    // Outputs whose last tap is there, up to end: output k from here on lies at input
    // base_ + (phase_ + k * down_) / up_.
    const int64_t room = available - half - base_;
    uint64_t n = room > 0 ? (static_cast<uint64_t>(room) * up_ - phase_ + down_ - 1) / down_ : 0;
    n = std::min(n, end > next_ ? end - next_ : 0);
    out.resize(static_cast<size_t>(n));
    Walk w{input_.data() + (base_ - half + 1 - first_),
           table_.data(),
           taps_,
           phase_,
           up_,
           step_,
           fraction_};
    const float* from = w.x;
    // 16 taps: a rate near 44100 Hz, or a lower one.
    if (wide_) {
        taps_ == 16 ? RunWide<16>(w, out.data(), out.size())
                    : RunWide<0>(w, out.data(), out.size());
    } else {
        taps_ == 16 ? Run<16>(w, out.data(), out.size()) : Run<0>(w, out.data(), out.size());
    }
    base_ += w.x - from;
    phase_ = w.phase;
    next_ += n;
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
