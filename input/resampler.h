#pragma once
// A sample stream from one rate to another whose ratio is a fraction with a small
// denominator, the way recordings come: 48000, 96000, 22050 or 32000 Hz to 44100 Hz.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct soxr;

namespace zantor {

// A polyphase windowed-sinc filter: output j is the input at time j * from / to (in input
// samples, no delay), low-passed below the lower of the two Nyquist frequencies. Enough for a
// tape's signal in 8 bits: flat to within 0.1 dB up to a quarter of the lower rate, and what
// would fold back below that (the aliases of a higher rate, the images of a lower one) at
// least 60 dB down.
//
// An output depends only on the input around its time, whatever pieces the input came in,
// so that two resamplers over two stretches of a stream, each given the filter's reach of
// input beyond its ends, give between them exactly the outputs of one over the whole.
class RationalResampler {
  public:
    // Whether the ratio of the rates needs few enough phases and taps to be taken.
    static bool Takes(uint32_t from, uint32_t to);

    // Whether the processor takes eight taps at a time (AVX2).
    static bool WideAvailable();

    // wide: eight taps at a time where the processor can, else four; the outputs are the
    // same.
    RationalResampler(uint32_t from, uint32_t to, bool wide = true);

    // Takes n input samples and replaces out with the outputs they complete.
    void Process(const float* in, size_t n, std::vector<float>& out);
    // Ends the input: replaces out with the outputs still due, the input beyond its end
    // taken as 0. In all, ceil(inputs * to / from) outputs.
    void Flush(std::vector<float>& out);

    // Input samples on each side of an output's time that it depends on.
    size_t Reach() const { return taps_ / 2; }

  private:
    void Emit(std::vector<float>& out, uint64_t end);

    uint32_t up_ = 1;        // phases: to / gcd
    uint32_t down_ = 1;      // from / gcd
    uint32_t step_ = 0;      // down_ / up_: whole inputs from one output to the next
    uint32_t fraction_ = 0;  // down_ % up_
    bool wide_ = false;
    size_t taps_ = 0;           // per phase, a multiple of 4
    std::vector<float> table_;  // up_ phases of taps_ coefficients
    // The input from index first_ on; indices below 0 are 0.
    std::vector<float> input_;
    int64_t first_ = 0;
    uint64_t received_ = 0;
    // The next output: its number, the input index at or before its time and its phase.
    uint64_t next_ = 0;
    int64_t base_ = 0;
    uint32_t phase_ = 0;
};

// Any rate to any other, fed and drained as RationalResampler is. Tape: the rational filter
// where it takes the pair (libsoxr's general one costs more than all the rest of loading),
// else libsoxr at low quality, far beyond what 8 bits keep. Reference: libsoxr at high
// quality, for recordings made once.
class Resampler {
  public:
    enum class Quality { Tape, Reference };
    // Throws std::bad_alloc when libsoxr cannot be set up.
    Resampler(uint32_t from, uint32_t to, Quality quality);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Replaces out with the outputs the input completes; Flush ends the input.
    void Process(const float* in, size_t n, std::vector<float>& out);
    void Flush(std::vector<float>& out);

  private:
    void Soxr(const float* in, size_t n, std::vector<float>& out);

    uint32_t from_;
    uint32_t to_;
    std::unique_ptr<RationalResampler> rational_;
    soxr* soxr_ = nullptr;
    std::vector<float> buffer_;
};

}  // namespace zantor
