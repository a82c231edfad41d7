/*
 * Makes 8-bit benchmark recordings and hands them to the caller's sink piece by piece, so a long
 * one need not be in memory whole. For a realistic tape, programs are read from a folder or made
 * up, then encoded one after another, each with its own speed, level and noise seed, until the
 * requested length is filled exactly. White noise and the square wave are made in a fixed buffer
 * instead. Random values come from generators with a fixed or given seed, so the same input gives
 * the same recording. The segment counter can be fed the same chunks, as it keeps its state
 * between calls.
 */
#include "bench/recording.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "support/degrade.h"

namespace zantor::bench {
namespace {

using test::TapeBlock;

// Block sizes of real Homelab programs (one inner list per program), for a machine
// without the real HTP files.
const std::vector<std::vector<int>> kSyntheticSizes = {
    {1798},  {156, 15094},      {435},       {398}, {493},  {175},   {5322}, {1459},
    {16321}, {166, 8069, 7640}, {246, 2200}, {249}, {3491}, {15501}, {6634},
};

// The seed is fixed, so every call gives the same programs. The data is random bytes; just the
// sizes are lifelike.
std::vector<std::vector<TapeBlock>> SyntheticPrograms() {
    std::mt19937 rng(12345);
    std::vector<std::vector<TapeBlock>> programs;
    for (std::size_t p = 0; p < kSyntheticSizes.size(); ++p) {
        std::vector<TapeBlock> blocks;
        for (std::size_t b = 0; b < kSyntheticSizes[p].size(); ++b) {
            TapeBlock block;
            // Follow-on blocks have an empty name, a shorter leader and D8 before them.
            block.name = b == 0 ? "PROG" + std::to_string(p + 1) : "";
            block.leaderZeroBytes = b == 0 ? 255 : 200;
            // The second block of a program starts at 0x5100, the third at 0x6100.
            block.startAddr = static_cast<uint16_t>(b == 0 ? 0x4016 : 0x4100 + 0x1000 * b);
            block.data.resize(static_cast<std::size_t>(kSyntheticSizes[p][b]));
            for (uint8_t& x : block.data) x = static_cast<uint8_t>(rng());
            // D8 says that another block follows, 0 ends the program: the one with sizes 166, 8069
            // and 7640 gets D8, D8, 0.
            block.endByte = b + 1 < kSyntheticSizes[p].size() ? 0xD8 : 0;
            blocks.push_back(std::move(block));
        }
        programs.push_back(std::move(blocks));
    }
    return programs;
}

// Scales one 32-bit draw by 2 to the 32nd. The C++ standard fixes the output of mt19937 but not
// that of its distributions, so this form does not depend on the library in use.
double Uniform(std::mt19937& rng, double lo, double hi) {
    return lo + (hi - lo) * (rng() / 4294967296.0);
}

// Nominal length of a program on tape, in samples, to decide whether it still fits.
double TapeLength(const std::vector<TapeBlock>& blocks, double cellSamples, double blockGap) {
    // Blocks must not be empty: the gaps lie between blocks, so their number is one less than the
    // number of blocks.
    double cells = 0;
    for (const TapeBlock& b : blocks) cells += 8.0 * static_cast<double>(test::TapeBytes(b).size());
    return cells * cellSamples + blockGap * static_cast<double>(blocks.size() - 1);
}

}  // namespace

std::vector<std::vector<TapeBlock>> LoadPrograms(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    // With an error code a missing folder does not throw; it leaves the list empty and leads to
    // the synthetic programs.
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (entry.is_regular_file() && ext == ".htp") files.push_back(entry.path());
        }
    }
    // A directory is listed in no fixed order. Sorting keeps the order of programs, and so the
    // recording for a given seed, the same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<std::vector<TapeBlock>> programs;
    for (const auto& f : files) {
        std::vector<TapeBlock> blocks = test::ReadHtpFile(f);
        if (!blocks.empty()) programs.push_back(std::move(blocks));
    }
    if (programs.empty()) return SyntheticPrograms();
    return programs;
}

RealisticSummary GenerateRealistic(const std::vector<std::vector<TapeBlock>>& programs,
                                   const RealisticOptions& options, const ChunkSink& sink) {
    // The search below takes remainders by the number of programs, which must not be 0.
    if (programs.empty()) throw std::invalid_argument("no programs to record");
    RealisticSummary summary;
    std::mt19937 rng(options.seed);
    int64_t written = 0;
    std::size_t next = 0;
    while (written < options.sampleCount) {
        const int64_t room = options.sampleCount - written;
        test::EncodeOptions o = test::DefaultOptions(test::Shape::Homelab2Pulse);
        // Every program was saved on another day, or another machine: speed, level and
        // baseline differ a little from one to the next.
        o.cellSamples = 66.7 * Uniform(rng, 0.985, 1.015);
        // Each of these calls takes the next draw from one generator, so adding, removing or
        // moving one changes every later value for the same seed.
        o.speedDrift = Uniform(rng, -0.004, 0.004);
        o.amplitude = Uniform(rng, 125, 145);
        o.dcOffset = Uniform(rng, 98, 110);
        o.pulseRise = Uniform(rng, 9, 12);
        o.noiseSigma = options.noiseSigma;
        o.seed = static_cast<uint32_t>(rng());
        o.leadingSilence = static_cast<int>(Uniform(rng, 1.5, 4.0) * kSampleRate);
        o.trailingSilence = 0;
        o.blockGap = Uniform(rng, 2000, 8000);
        o.trailingBeepPulses = 40;
        o.trailingBeepDelay = 800;

        // The next program in turn that fits; when none does, the side ends inside one.
        std::size_t pick = next;
        // Starts at the program whose turn it is and wraps around. If none fits, pick stays at
        // that program and its samples are cut to the room left.
        for (std::size_t k = 0; k < programs.size(); ++k) {
            std::size_t c = (next + k) % programs.size();
            double len = o.leadingSilence +
                         TapeLength(programs[c], o.cellSamples, o.blockGap) *
                             (1.0 + std::abs(o.speedDrift)) +
                         1000 + 40 * 15;
            if (len < static_cast<double>(room)) {
                pick = c;
                break;
            }
        }
        // The turn goes on after the program taken, not after the one tried first: with 15
        // programs, if 14 and 0 are too long and 1 fits, 2 is next.
        next = (pick + 1) % programs.size();

        // A copy, since a checksum may be spoiled below and the program can be recorded again
        // later.
        std::vector<TapeBlock> blocks = programs[pick];
        ++summary.programs;
        summary.blocks += static_cast<int>(blocks.size());
        // Spoils the second program and then one in every corruptEvery: with 5, programs 2, 7 and
        // 12. The remainder on the right makes small values work: with 1 both sides are 0 and
        // every program is spoiled. The test for 0 comes first, as it guards the division.
        if (options.corruptEvery > 0 &&
            summary.programs % options.corruptEvery == 2 % options.corruptEvery) {
            TapeBlock& last = blocks.back();
            // XOR with a nonzero value always differs from the true checksum, so the data stays
            // intact but the check on it must fail.
            last.checksumOverride = static_cast<uint8_t>(test::DataChecksum(last.data) ^ 0x5A);
            ++summary.corrupted;
        }
        std::vector<uint8_t> samples = test::EncodeTape(blocks, o);
        const auto count = static_cast<int64_t>(
            std::min<std::size_t>(samples.size(), static_cast<std::size_t>(room)));
        sink(samples.data(), static_cast<std::size_t>(count));
        written += count;
    }
    return summary;
}

void GenerateWhiteNoise(int64_t sampleCount, uint32_t seed, const ChunkSink& sink) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> chunk(1 << 20);
    for (int64_t done = 0; done < sampleCount;) {
        const auto n = static_cast<std::size_t>(
            std::min<int64_t>(sampleCount - done, static_cast<int64_t>(chunk.size())));
        // Takes the top byte of each draw, giving all 256 sample values equal weight.
        for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>(rng() >> 24);
        sink(chunk.data(), n);
        done += static_cast<int64_t>(n);
    }
}

void GenerateSquareWave(int64_t sampleCount, const ChunkSink& sink) {
    std::vector<uint8_t> chunk(1 << 20);
    // The direction turns at every sample, the most segments a recording can have. The chunk has
    // an even length, so it ends high and the next starts low, and the pattern runs on across
    // chunk borders.
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = i % 2 == 0 ? 0x40 : 0xC0;
    for (int64_t done = 0; done < sampleCount;) {
        const auto n = static_cast<std::size_t>(
            std::min<int64_t>(sampleCount - done, static_cast<int64_t>(chunk.size())));
        sink(chunk.data(), n);
        done += static_cast<int64_t>(n);
    }
}

// Counts changes of direction between neighbouring samples, where level is a direction of its own:
// 5 5 7 7 6 goes level, up, level, down, which is three changes after the first direction. The
// result does not depend on how the samples are cut into chunks.
void SegmentCounter::Feed(const uint8_t* samples, std::size_t count) {
    std::size_t i = 0;
    // The very first sample has nothing before it to compare with. Later chunks compare their
    // first sample with the last one of the chunk before.
    if (samples_ == 0 && count > 0) {
        last_ = samples[0];
        i = 1;
    }
    for (; i < count; ++i) {
        const uint8_t s = samples[i];
        // 1 for rising, -1 for falling, 0 for level.
        const int dir = (s > last_) - (s < last_);
        if (dir != direction_) {
            ++changes_;
            direction_ = dir;
        }
        last_ = s;
    }
    // Added after the loop, since a total of 0 is what marks the first chunk above.
    samples_ += static_cast<int64_t>(count);
}

}  // namespace zantor::bench
