// Writes the recordings of the golden corpus. Run by tests/corpus/update.sh; the expected
// outputs beside them are then made by zantor-convert and must be read before committing.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tape_encoder.h"
#include "support/wav_builder.h"

namespace fs = std::filesystem;
using namespace zantor::test;

namespace {

std::vector<uint8_t> Data(size_t n, uint8_t seed) {
    std::vector<uint8_t> d(n);
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(seed + i * 37 + (i >> 3));
    return d;
}

void Write(const fs::path& root, const std::string& name, const std::vector<uint8_t>& samples,
           const std::string& args) {
    fs::create_directories(root / name);
    WriteFileBytes(root / name / "recording.wav", BuildWav(samples));
    WriteFileBytes(root / name / "args", args);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];

    Write(root, "one-sample", {128}, "--strict\n");

    {
        EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
        o.trailingBeepPulses = 40;
        TapeBlock b{"TEHEN", 0x4016, Data(120, 3), 0, 16, {}};
        Write(root, "pulse-program", EncodeTape({b}, o), "--strict\n");
    }
    {
        // A block with a bad checksum, then one whose name holds Homelab letters.
        EncodeOptions o = DefaultOptions(Shape::Sine);
        o.noiseSigma = 1;
        o.seed = 3;
        o.blockGap = 2000;
        o.trailingBeepPulses = 40;
        TapeBlock bad{"ROSSZ", 0x4016, Data(40, 9), 0, 16, uint8_t{0x12}};
        TapeBlock good{"@{\\|", 0x5000, Data(60, 1), 0, 16, {}};
        Write(root, "sine-noise-two-blocks", EncodeTape({bad, good}, o), "--strict\n");
    }
    {
        // A name no file system takes, a block over the length limit, an end byte not 0.
        EncodeOptions o = DefaultOptions(Shape::Square);
        o.blockGap = 2000;
        o.trailingBeepPulses = 40;
        TapeBlock refused{"WHY?", 0x4016, Data(30, 5), 0, 16, {}};
        TapeBlock tooLong{"LONG", 0x4016, Data(70, 6), 0, 16, {}};
        TapeBlock notEnded{"NEXT", 0x4016, Data(20, 7), 0xD8, 16, {}};
        Write(root, "square-limits", EncodeTape({refused, tooLong, notEnded}, o),
              "--strict\n--max-prg-size\n0x40\n");
    }
    return 0;
}
