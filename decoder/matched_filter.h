#pragma once
// The careful reader's matched filter: the pulse's shape learnt from a leader, and its
// output with a pulse's onset at a given sample.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zantor::pulse_detail {

class MatchedFilter {
  public:
    MatchedFilter(const uint8_t* samples, size_t count) : x_(samples), count_(count) {}

    // Learns the pulse from the leader: the mean of the samples around each onset, less
    // its own mean, so that neither DC nor hum that is slow against a cell passes. The
    // taps are kept as integers: the sums are exact, whichever way they are added.
    void Learn(const std::vector<int64_t>& onsets, int pre, int width, bool lessSlope) {
        pre_ = pre;
        std::vector<double> mean(static_cast<size_t>(pre + width), 0.0);
        for (int64_t at : onsets) {
            for (int j = 0; j < pre + width; ++j)
                mean[static_cast<size_t>(j)] += Sample(at - pre + j);
        }
        double dc = 0;
        for (double& v : mean) {
            v /= static_cast<double>(onsets.size());
            dc += v;
        }
        dc /= static_cast<double>(mean.size());
        // Less its slope too if asked: the rest level sliding linearly under it (hum, a
        // dropout's fade) then gives no output.
        const double mid = (static_cast<double>(mean.size()) - 1) / 2;
        double slope = 0, spread = 0;
        for (size_t j = 0; j < mean.size(); ++j) {
            slope += (static_cast<double>(j) - mid) * mean[j];
            spread += (static_cast<double>(j) - mid) * (static_cast<double>(j) - mid);
        }
        slope = lessSlope ? slope / spread : 0;
        double peak = 0;
        for (size_t j = 0; j < mean.size(); ++j) {
            double& v = mean[j];
            v -= dc + slope * (static_cast<double>(j) - mid);
            peak = std::max(peak, std::fabs(v));
        }
        // At most 2^11 times a sample of at most 2^8, over at most 2^6 taps: within 2^25.
        const double scale = peak > 0 ? 2047 / peak : 0;
        taps_.resize(mean.size());
        for (size_t j = 0; j < mean.size(); ++j)
            taps_[j] = static_cast<int32_t>(std::lround(mean[j] * scale));
        // Padded with zeros to whole groups of 8.
        taps16_.assign((taps_.size() + 7) / 8 * 8, 0);
        for (size_t j = 0; j < taps_.size(); ++j) taps16_[j] = static_cast<int16_t>(taps_[j]);
#if defined(__SSE2__)
        pairs_.clear();
        for (size_t j = 0; j < taps_.size(); j += 2) {
            const int32_t next = j + 1 < taps_.size() ? taps_[j + 1] : 0;
            const auto pair = static_cast<int32_t>(static_cast<uint16_t>(taps_[j]) |
                                                   static_cast<uint32_t>(next) << 16);
            pairs_.insert(pairs_.end(), 4, pair);
        }
#endif
    }

    // The filter's output with the pulse's onset at n.
    float At(int64_t n) const {
        const int64_t from = n - pre_;
        const auto taps = static_cast<int64_t>(taps_.size());
        if (from < 0 || from + taps > static_cast<int64_t>(count_)) return 0;
        const uint8_t* s = x_ + from;
#if defined(__SSE2__)
        // Taps within 2^11 and samples within 2^8 fit 16 bits, and the products' pairs are
        // added into 32 (plain SSE2 has no 32-bit multiply): where the padded taps lie
        // within the recording.
        const auto padded = static_cast<int64_t>(taps16_.size());
        if (from + padded <= static_cast<int64_t>(count_)) {
            const __m128i zero = _mm_setzero_si128();
            __m128i acc = zero;
            for (int64_t j = 0; j < padded; j += 8) {
                const __m128i v = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + j)), zero);
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&taps16_[j]));
                acc = _mm_add_epi32(acc, _mm_madd_epi16(v, w));
            }
            acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
            acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
            return static_cast<float>(_mm_cvtsi128_si32(acc));
        }
#endif
        const int32_t* w = taps_.data();
        int32_t sum = 0;
        for (int64_t j = 0; j < taps; ++j) sum += w[j] * s[j];
        return static_cast<float>(sum);
    }

    // The output with the onset at t, between samples.
    float Between(double t) const {
        const double at = std::floor(t);
        const auto n = static_cast<int64_t>(at);
        const auto frac = static_cast<float>(t - at);
        return At(n) + (At(n + 1) - At(n)) * frac;
    }

    // The output's change for one level of every sample under the pulse's taps, in the
    // root-sum-square sense: the output of a noise of one level.
    float LevelStep() const {
        double sum = 0;
        for (int32_t w : taps_) sum += static_cast<double>(w) * w;
        return static_cast<float>(std::sqrt(sum));
    }

    struct Peak {
        double pos;
        float value;
    };
    // The strongest output within radius of centre, its place refined between samples; a
    // radius is at most what kMaxSpan outputs hold.
    Peak Best(double centre, int radius) const {
        const int64_t c = std::llround(centre);
        float v[kMaxSpan];
        radius = std::clamp(radius, 0, kMaxRadius);
        const int span = 2 * radius + 3;
        const int64_t first = c - radius - 1;
        Outputs(first, span, v);
        int best = 1 + radius;
        for (int k = 1; k < span - 1; ++k) {
            if (v[k] > v[best]) best = k;
        }
        double pos = static_cast<double>(first + best);
        const float l = v[best - 1], r = v[best + 1];
        const float den = l - 2 * v[best] + r;
        if (den < 0) pos += std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
        return {pos, v[best]};
    }

    static constexpr int kMaxSpan = 64;
    static constexpr int kMaxRadius = (kMaxSpan - 3) / 2;

  private:
    // The outputs with the onset at first and the span - 1 samples after it, as At gives
    // them: where the samples read stay within the recording, eight at a time, each pair of
    // taps meeting the eight pairs of samples under it at once.
    void Outputs(int64_t first, int span, float (&v)[kMaxSpan]) const {
#if defined(__SSE2__)
        const int64_t from = first - pre_;
        const int groups = (span + 7) / 8;
        const auto pairs = static_cast<int64_t>(pairs_.size() / 4);
        if (from < 0 || from + 8 * groups + 2 * pairs + 8 > static_cast<int64_t>(count_)) {
            for (int k = 0; k < span; ++k) v[k] = At(first + k);
            return;
        }
        const __m128i zero = _mm_setzero_si128();
        for (int g = 0; g < groups; ++g) {
            const uint8_t* s = x_ + from + 8 * g;
            __m128i lo = zero, hi = zero;
            for (int64_t m = 0; m < pairs; ++m) {
                const __m128i a = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 2 * m)), zero);
                const __m128i b = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 2 * m + 1)), zero);
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&pairs_[4 * m]));
                lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
                hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
            }
            _mm_storeu_ps(v + 8 * g, _mm_cvtepi32_ps(lo));
            _mm_storeu_ps(v + 8 * g + 4, _mm_cvtepi32_ps(hi));
        }
#else
        for (int k = 0; k < span; ++k) v[k] = At(first + k);
#endif
    }
    float Sample(int64_t n) const {
        if (n < 0 || n >= static_cast<int64_t>(count_)) return 0;
        return x_[n];
    }
    const uint8_t* x_;
    size_t count_;
    int pre_ = 0;
    std::vector<int32_t> taps_;
    std::vector<int16_t> taps16_;
#if defined(__SSE2__)
    std::vector<int32_t> pairs_;  // taps 2m and 2m + 1 as 16 bits, in four 32-bit lanes
#endif
};

}  // namespace zantor::pulse_detail
