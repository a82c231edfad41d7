// zantor_bench_gen: writes a benchmark recording as a WAV file and prints what is on it.
//
//   zantor_bench_gen realistic MINUTES OUT.wav [--htp DIR] [--seed N] [--noise SIGMA]
//   zantor_bench_gen noise MINUTES OUT.wav [--seed N]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/recording.h"

namespace {

using namespace zantor::bench;

void PutU32(std::ofstream& out, uint32_t v) {
    char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                 static_cast<char>(v >> 24)};
    out.write(b, 4);
}

void PutU16(std::ofstream& out, uint16_t v) {
    char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

// PCM, mono, 8-bit, 44100 Hz; the data chunk's size is known before the samples come.
void WriteHeader(std::ofstream& out, uint32_t samples) {
    out.write("RIFF", 4);
    PutU32(out, 36 + samples + (samples & 1));
    out.write("WAVEfmt ", 8);
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, 1);
    PutU32(out, kSampleRate);
    PutU32(out, kSampleRate);
    PutU16(out, 1);
    PutU16(out, 8);
    out.write("data", 4);
    PutU32(out, samples);
}

int Usage() {
    std::fputs(
        "usage: zantor_bench_gen realistic MINUTES OUT.wav [--htp DIR] [--seed N] [--noise SIGMA]\n"
        "       zantor_bench_gen noise MINUTES OUT.wav [--seed N]\n",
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
    if ((kind != "realistic" && kind != "noise") || !(minutes > 0) || minutes > 200) return Usage();
    options.sampleCount = std::llround(minutes * 60 * kSampleRate);

    std::ofstream out(outPath, std::ios::binary);
    if (!out) {
        std::fprintf(stderr, "zantor_bench_gen: cannot write %s\n", outPath.c_str());
        return 1;
    }
    WriteHeader(out, static_cast<uint32_t>(options.sampleCount));
    SegmentCounter segments;
    auto sink = [&](const uint8_t* s, std::size_t n) {
        out.write(reinterpret_cast<const char*>(s), static_cast<std::streamsize>(n));
        segments.Feed(s, n);
    };

    if (kind == "realistic") {
        auto programs = LoadPrograms(htp);
        RealisticSummary summary = GenerateRealistic(programs, options, sink);
        std::printf("programs %d\nblocks %d\ncorrupted %d\n", summary.programs, summary.blocks,
                    summary.corrupted);
    } else {
        GenerateWhiteNoise(options.sampleCount, options.seed, sink);
    }
    if (options.sampleCount & 1) out.put(0);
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
