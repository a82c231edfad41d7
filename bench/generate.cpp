// zantor_bench_gen: writes a benchmark recording as a WAV file and prints what is on it.
//
//   zantor_bench_gen realistic MINUTES OUT.wav [--htp DIR] [--seed N] [--noise SIGMA]
//   zantor_bench_gen noise MINUTES OUT.wav [--seed N]
//   zantor_bench_gen square MINUTES OUT.wav
//   zantor_bench_gen stereo16 MINUTES OUT.wav [--htp DIR] [--seed N] [--noise SIGMA]
//
// stereo16 is the realistic tape as a sound card records it: 16-bit stereo at 48000 Hz,
// the left channel clean, the right one weaker and noisier.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/recording.h"
#include "input/resampler.h"
#include "support/degrade.h"

namespace {

using namespace zantor::bench;

// Writes the low byte first, as WAV needs, whatever the byte order of the machine: 48000 is 0xBB80
// and goes out as 80 BB 00 00.
void PutU32(std::ofstream& out, uint32_t v) {
    char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                 static_cast<char>(v >> 24)};
    out.write(b, 4);
}

void PutU16(std::ofstream& out, uint16_t v) {
    char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

// PCM; the data chunk's size is known before the samples come.
void WriteHeader(std::ofstream& out, uint32_t frames, uint16_t channels = 1,
                 uint32_t rate = kSampleRate, uint16_t bits = 8) {
    // Bytes in one frame: 1 for 8-bit mono, 2 * 16 / 8 = 4 for 16-bit stereo.
    const uint32_t align = channels * bits / 8;
    // Fits in 32 bits because main allows at most 200 minutes: 200 * 60 * 48000 * 4 = 2304000000.
    const uint32_t bytes = frames * align;
    out.write("RIFF", 4);
    // 36 is what follows this field before the samples: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's header. A data chunk of odd size is followed by a pad byte, which counts
    // here but not in the data size; main writes it at the end.
    PutU32(out, 36 + bytes + (bytes & 1));
    out.write("WAVEfmt ", 8);
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, channels);
    PutU32(out, rate);
    PutU32(out, rate * align);
    PutU16(out, static_cast<uint16_t>(align));
    PutU16(out, bits);
    out.write("data", 4);
    PutU32(out, bytes);
}

// The 8-bit mono 44100 Hz chunks as 16-bit stereo at 48000 Hz, written as they come.
class Stereo48kWriter {
  public:
    static constexpr uint32_t kRate = 48000;
    Stereo48kWriter(std::ofstream& out, int64_t frames, uint32_t seed)
        : out_(out),
          left_(frames),
          noise_(seed),
          resampler_(kSampleRate, kRate, zantor::Resampler::Quality::Reference) {}
    void Feed(const uint8_t* s, std::size_t n) {
        in_.resize(n);
        // Unsigned 8-bit samples have their middle at 128, so this gives values from -128 to 127.
        for (std::size_t i = 0; i < n; ++i) in_[i] = static_cast<float>(s[i]) - 128;
        Process(in_.data(), n);
    }
    // Flushes the resampler and pads to the promised length.
    void Finish() {
        Process(nullptr, 0);
        const int16_t zero[2] = {0, 0};
        // The header already states the number of frames, so if the resampler gave fewer, silence
        // fills the rest. One frame is 4 bytes, two 16-bit zeros.
        for (; left_ > 0; --left_) out_.write(reinterpret_cast<const char*>(zero), 4);
    }

  private:
    // A null input means flush: the resampler gives out what it still holds.
    void Process(const float* in, std::size_t n) {
        if (in) {
            resampler_.Process(in, n, outBuf_);
        } else {
            resampler_.Flush(outBuf_);
        }
        frames_.clear();
        // left_ counts frames, not single samples. Frames beyond the promised number are dropped
        // here, so the data never grows past the size in the header.
        for (std::size_t i = 0; i < outBuf_.size() && left_ > 0; ++i, --left_) {
            // Brings the 8-bit range to 16 bits: -128 becomes -32768 and 127 becomes 32512.
            const double v = outBuf_[i] * 256;
            // Both channels draw from one noise sequence, left first, so swapping these two lines
            // changes the output for a given seed. A peak of 32512 becomes about 26010 on the left
            // and 8128 on the right, before noise.
            frames_.push_back(Clip(v * 0.8 + noise_() * 30));
            frames_.push_back(Clip(v * 0.25 + noise_() * 600));
        }
        out_.write(reinterpret_cast<const char*>(frames_.data()),
                   static_cast<std::streamsize>(frames_.size() * sizeof(int16_t)));
    }
    static int16_t Clip(double v) {
        // Clamped before the cast, as noise or resampler overshoot can leave the 16-bit range:
        // 33000 becomes 32767 and does not wrap to -32536.
        return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    std::ofstream& out_;
    int64_t left_;
    zantor::test::Gaussian noise_;
    zantor::Resampler resampler_;
    // Kept between calls so that their memory is used again for the next chunk.
    std::vector<float> in_, outBuf_;
    std::vector<int16_t> frames_;
};

int Usage() {
    std::fputs(
        "usage: zantor_bench_gen realistic MINUTES OUT.wav [--htp DIR] [--seed N] [--noise SIGMA]\n"
        "       zantor_bench_gen noise MINUTES OUT.wav [--seed N]\n"
        "       zantor_bench_gen square MINUTES OUT.wav\n"
        "       zantor_bench_gen stereo16 MINUTES OUT.wav [--htp DIR] [--seed N] [--noise SIGMA]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    const std::string kind = argv[1];
    const double minutes = std::atof(argv[2]);
    const std::string outPath = argv[3];
    std::string htp;
    RealisticOptions options;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so an option in last place is a usage error.
        if (i + 1 >= argc) return Usage();
        if (arg == "--htp") {
            htp = argv[++i];
        } else if (arg == "--seed") {
            options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--noise") {
            options.noiseSigma = std::atof(argv[++i]);
        } else {
            return Usage();
        }
    }
    // atof gives 0 for text that is no number, which the test on minutes rejects; written as a
    // negation, it rejects NaN too. The upper limit keeps the sizes in the header within 32 bits.
    if ((kind != "realistic" && kind != "noise" && kind != "stereo16" && kind != "square") ||
        !(minutes > 0) || minutes > 200) {
        return Usage();
    }
    options.sampleCount = std::llround(minutes * 60 * kSampleRate);

    std::ofstream out(outPath, std::ios::binary);
    if (!out) {
        std::fprintf(stderr, "zantor_bench_gen: cannot write %s\n", outPath.c_str());
        return 1;
    }
    const bool stereo = kind == "stereo16";
    // The same playing time at the higher rate: one minute is 2646000 samples at 44100 Hz and
    // 2880000 frames at 48000 Hz.
    const int64_t stereoFrames = std::llround(static_cast<double>(options.sampleCount) *
                                              Stereo48kWriter::kRate / kSampleRate);
    if (stereo) {
        WriteHeader(out, static_cast<uint32_t>(stereoFrames), 2, Stereo48kWriter::kRate, 16);
    } else {
        WriteHeader(out, static_cast<uint32_t>(options.sampleCount));
    }
    // Made for every kind but fed only for stereo16. Its seed is one higher, so the channel noise
    // does not start from the seed the tape itself is made with.
    Stereo48kWriter stereoWriter(out, stereoFrames, options.seed + 1);
    SegmentCounter segments;
    auto sink = [&](const uint8_t* s, std::size_t n) {
        if (stereo) {
            stereoWriter.Feed(s, n);
        } else {
            out.write(reinterpret_cast<const char*>(s), static_cast<std::streamsize>(n));
        }
        // Counts the 8-bit samples as generated, so for stereo16 the printed figures describe the
        // tape before resampling.
        segments.Feed(s, n);
    };

    if (stereo) {
        auto programs = LoadPrograms(htp);
        RealisticSummary summary = GenerateRealistic(programs, options, sink);
        // Must come after the last chunk and before the file is closed, or the data would be
        // shorter than the header says.
        stereoWriter.Finish();
        std::printf("programs %d\nblocks %d\ncorrupted %d\n", summary.programs, summary.blocks,
                    summary.corrupted);
    } else if (kind == "realistic") {
        auto programs = LoadPrograms(htp);
        RealisticSummary summary = GenerateRealistic(programs, options, sink);
        std::printf("programs %d\nblocks %d\ncorrupted %d\n", summary.programs, summary.blocks,
                    summary.corrupted);
    } else if (kind == "square") {
        GenerateSquareWave(options.sampleCount, sink);
    } else {
        GenerateWhiteNoise(options.sampleCount, options.seed, sink);
    }
    // The pad byte counted in the RIFF size. Stereo data is a multiple of 4 bytes and needs none.
    if (!stereo && (options.sampleCount & 1)) out.put(0);
    // Closing writes out what is still buffered, so the check below also catches a failure of the
    // last write, such as a full disk.
    out.close();
    if (!out) {
        std::fprintf(stderr, "zantor_bench_gen: writing %s failed\n", outPath.c_str());
        return 1;
    }
    std::printf("samples %lld\nsegments %lld\nsegments_per_sample %.3f\n",
                static_cast<long long>(segments.Samples()),
                static_cast<long long>(segments.Count()),
                static_cast<double>(segments.Count()) / static_cast<double>(segments.Samples()));
    return 0;
}
