#pragma once
// Lays eight stretches of samples side by side for detectors run in the lanes of 256-bit
// registers (edge_lanes.cpp, peak_lanes.cpp): step i's eight samples, one per lane, at
// in[8 i] to in[8 i + 7].

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZANTOR_LANES 1
#endif

namespace zantor {

// Whether this processor runs the lanes.
inline bool LanesAvailable() {
#if defined(ZANTOR_LANES)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

#if defined(ZANTOR_LANES)

// The n samples from x[k] for each lane k into in.
__attribute__((target("avx2"))) inline void Interleave(const uint8_t* const* x, size_t n,
                                                       uint8_t* in) {
    constexpr size_t kLanes = 8;
    size_t i0 = 0;
    for (; i0 + 16 <= n; i0 += 16) {
        __m128i r[kLanes];
        for (size_t k = 0; k < kLanes; ++k) {
            r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x[k] + i0));
        }
        __m128i p8[kLanes], p16[kLanes];
        for (size_t k = 0; k < kLanes; k += 2) {
            p8[k] = _mm_unpacklo_epi8(r[k], r[k + 1]);
            p8[k + 1] = _mm_unpackhi_epi8(r[k], r[k + 1]);
        }
        // p8[2j], p8[2j+1]: lanes 2j and 2j+1, samples 0-7 and 8-15.
        for (size_t h = 0; h < 2; ++h) {
            for (size_t g = 0; g < 2; ++g) {
                const __m128i a = p8[4 * g + h];
                const __m128i b = p8[4 * g + 2 + h];
                p16[4 * h + 2 * g] = _mm_unpacklo_epi16(a, b);
                p16[4 * h + 2 * g + 1] = _mm_unpackhi_epi16(a, b);
            }
        }
        // p16[4h + 2g + q]: lanes 4g..4g+3, samples 8h + 4q .. 8h + 4q + 3.
        for (size_t h = 0; h < 2; ++h) {
            for (size_t q = 0; q < 2; ++q) {
                const __m128i a = p16[4 * h + q];
                const __m128i b = p16[4 * h + 2 + q];
                uint8_t* out = in + (i0 + 8 * h + 4 * q) * kLanes;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(a, b));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi32(a, b));
            }
        }
    }
    for (size_t k = 0; k < kLanes; ++k) {
        for (size_t i = i0; i < n; ++i) in[i * kLanes + k] = x[k][i];
    }
}

#endif

}  // namespace zantor
