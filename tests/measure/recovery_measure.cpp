// How many degraded recordings the conversion recovers, with the noise-tolerant pass and
// with --strict: real programs recorded with the tape encoder, each degraded every way of
// the harsh and the user tables. Prints a table; a measuring tool, not a test.
//
//   zantor_recovery_measure [HTP_FOLDER [ONLY]]   (default ../shared/tapes/htp; ONLY: just the
//   degradations whose name holds this text)

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/conversion_harness.h"
#include "support/tape_encoder.h"
#include "support/user_degradations.h"
#include "support/wav_builder.h"

namespace fs = std::filesystem;
using namespace zantor;
using namespace zantor::test;

namespace {

// Single-block programs of a few hundred to a few thousand bytes.
const char* const kPrograms[] = {"TEHEN.htp",    "graph2.htp", "HANGSOR.htp", "DETECT.HTP",
                                 "JOY-TEST.HTP", "fal.htp",    "AY3-TEST.HTP"};

struct Outcome {
    bool recovered = false;
    int falseFiles = 0;
};

Outcome Convert(const Samples& samples, const TapeBlock& block, bool strict) {
    ConversionOptions options;
    options.NoiseTolerant = !strict;
    Harness h(samples, {}, options);
    h.Run();
    Outcome out;
    const std::string expected = HtpBytes(block);
    for (const auto& e : fs::directory_iterator(h.dir.path())) {
        if (ReadFileBytes(e.path()) == expected) {
            out.recovered = true;
        } else {
            ++out.falseFiles;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1])
                                  : fs::path(ZANTOR_SOURCE_DIR) / ".." / "shared" / "tapes" / "htp";
    std::vector<TapeBlock> blocks;
    for (const char* name : kPrograms) {
        if (!fs::exists(dir / name)) continue;
        std::vector<TapeBlock> b = ReadHtpFile(dir / name);
        if (b.size() == 1) blocks.push_back(b[0]);
    }
    if (blocks.empty()) {
        std::fprintf(stderr, "no programs in %s\n", dir.string().c_str());
        return 1;
    }
    // A Homelab 2 recording with the keyboard beep after the end. Without hiss: even a
    // level of it breaks up the slopes the classic sweeps read, and the tables add their own.
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.trailingBeepPulses = 40;
    o.trailingBeepDelay = 800;

    struct Table {
        const char* name;
        const std::vector<Degradation>* list;
    };
    int totalDefault = 0, totalStrict = 0, totalCount = 0, totalFalse = 0;
    for (const Table& t :
         {Table{"harsh", &HarshDegradations()}, Table{"user", &UserDegradations()}}) {
        int tDefault = 0, tStrict = 0, tCount = 0;
        std::printf("%-50s %8s %8s %6s\n", t.name, "default", "strict", "false");
        for (const Degradation& d : *t.list) {
            if (argc > 2 && d.name.find(argv[2]) == std::string::npos) continue;
            int byDefault = 0, byStrict = 0, falseFiles = 0;
            for (size_t k = 0; k < blocks.size(); ++k) {
                o.seed = static_cast<uint32_t>(k + 1);
                const Samples s = d.apply(EncodeTape({blocks[k]}, o));
                const Outcome def = Convert(s, blocks[k], false);
                const Outcome strict = Convert(s, blocks[k], true);
                byDefault += def.recovered;
                byStrict += strict.recovered;
                falseFiles += def.falseFiles + strict.falseFiles;
            }
            std::printf("%-50s %5d/%-2zu %5d/%-2zu %6d\n", d.name.c_str(), byDefault, blocks.size(),
                        byStrict, blocks.size(), falseFiles);
            std::fflush(stdout);
            tDefault += byDefault;
            tStrict += byStrict;
            tCount += static_cast<int>(blocks.size());
            totalFalse += falseFiles;
        }
        std::printf("%-50s %5d/%-3d %4d/%-3d\n\n", "total", tDefault, tCount, tStrict, tCount);
        totalDefault += tDefault;
        totalStrict += tStrict;
        totalCount += tCount;
    }
    std::printf("all: default %d/%d, strict %d/%d, false files %d\n", totalDefault, totalCount,
                totalStrict, totalCount, totalFalse);
    return 0;
}
