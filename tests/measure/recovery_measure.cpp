// How many degraded recordings the conversion recovers, with the noise-tolerant pass and
// with --strict: real programs recorded with the tape encoder, each degraded every way of
// the harsh and the user tables; then damage placed inside the block (dropouts, near-silent
// stretches, echo, two damaged takes merged), on the same programs and on the real
// recording bombazo_a16.wav, several placements each. Prints tables; a measuring tool, not
// a test.
//
//   zantor_recovery_measure [HTP_FOLDER [ONLY]]   (default ../shared/tapes/htp; ONLY: just the
//   rows whose name holds this text; ZANTOR_MEASURE_KEEP=FOLDER keeps the damaged
//   recordings there as WAV files: harshK.wav and userK.wav for program K, and the placed
//   table's K_Pa.wav and K_Pb.wav, placement P, the turbo table's turboK_Pa.wav)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "job/merge_takes.h"
#include "support/conversion_harness.h"
#include "support/degrade.h"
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
    std::string falseNames;  // of the false files
};

struct File {
    std::string name;
    std::string bytes;
};

std::vector<File> FolderFiles(const fs::path& dir);
// loader: a file that may stand beside the expected one (a turbo program's loader).
Outcome Judge(const std::vector<File>& files, const std::string& expected,
              const std::string& loader = {});

Outcome Convert(const Samples& samples, const std::string& expected, bool strict,
                const std::string& loader = {}) {
    ConversionOptions options;
    options.NoiseTolerant = !strict;
    Harness h(samples, {}, options);
    h.Run();
    return Judge(FolderFiles(h.dir.path()), expected, loader);
}

// The files a folder holds, as bytes.
std::vector<File> FolderFiles(const fs::path& dir) {
    std::vector<File> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out.push_back({e.path().filename().string(), ReadFileBytes(e.path())});
    }
    return out;
}

Outcome Judge(const std::vector<File>& files, const std::string& expected,
              const std::string& loader) {
    Outcome out;
    for (const File& f : files) {
        if (f.bytes == expected) {
            out.recovered = true;
        } else if (!loader.empty() && f.bytes == loader) {
            continue;
        } else {
            ++out.falseFiles;
            out.falseNames += " " + f.name;
        }
    }
    return out;
}

// Two takes converted without saving, then merged and saved as --merge does.
Outcome Merged(const Samples& a, const Samples& b, const std::string& expected, bool strict) {
    ConversionOptions options;
    options.NoiseTolerant = !strict;
    Harness ha(a, {}, options), hb(b, {}, options);
    ha.outputs->SetSaveFiles(false);
    hb.outputs->SetSaveFiles(false);
    ha.Run();
    hb.Run();
    ha.result.recording.file = "a.wav";
    hb.result.recording.file = "b.wav";
    ha.result.recording.sampleRate = hb.result.recording.sampleRate = 44100;
    const std::vector<const ConversionResult*> takes = {&ha.result, &hb.result};
    TempDir out;
    LogRecorder log;
    MergeAndSave(takes, out.path(), log);
    return Judge(FolderFiles(out.path()), expected);
}

// One program on tape, and where its data lie.
struct Recorded {
    std::string label;
    Samples clean;
    std::string expected;  // the file a conversion should save
    double dataAt = 0;     // the first data byte's first cell
    double cell = 66.7;
    size_t dataBytes = 0;  // data and checksum
    std::string loader;    // a turbo program's loader, saved beside it
};

// The data chunk of an 8-bit mono WAV file.
Samples WavSamples(const std::string& file) {
    const size_t at = file.find("data");
    if (at == std::string::npos || at + 8 > file.size()) return {};
    uint32_t size = 0;
    std::memcpy(&size, file.data() + at + 4, 4);
    const size_t from = at + 8;
    const size_t n = std::min<size_t>(size, file.size() - from);
    return Samples(file.begin() + static_cast<std::ptrdiff_t>(from),
                   file.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// The real recording, with what its clean conversion saves as the expected file; nothing
// when it is absent or its program is not saved whole.
std::optional<Recorded> RealRecording(const fs::path& wav) {
    if (!fs::exists(wav)) return std::nullopt;
    Recorded r;
    r.label = wav.filename().string();
    r.clean = WavSamples(ReadFileBytes(wav));
    Harness h(r.clean, {}, ConversionOptions{});
    h.Run();
    const std::vector<File> files = FolderFiles(h.dir.path());
    if (h.result.programs.size() != 1 || files.size() != 1) return std::nullopt;
    const Place& p = h.result.places[h.result.programs[0].places.front()];
    if (p.repaired || !p.best.ChecksumOk()) return std::nullopt;
    r.expected = files[0].bytes;
    // The block's position is where the sync byte's last interval begins.
    r.dataAt = static_cast<double>(p.position) + r.cell * (1 + 8 * (p.best.name.size() + 5));
    r.dataBytes = p.best.length + 1u;
    return r;
}

// Where a placement puts n stretches of damage inside the data: one in each n-th of it,
// lengths between minLen and maxLen samples.
std::vector<Span> Spread(const Recorded& r, int n, size_t minLen, size_t maxLen,
                         std::mt19937& engine) {
    std::vector<Span> spans;
    const double slot = static_cast<double>(r.dataBytes) * 8 * r.cell / n;
    for (int k = 0; k < n; ++k) {
        const size_t len = minLen + engine() % (maxLen - minLen + 1);
        const double room = std::max(0.0, slot - static_cast<double>(len) - 200);
        const double at = r.dataAt + k * slot + 100 + room * (engine() / 4294967296.0);
        spans.push_back({static_cast<size_t>(at), len});
    }
    return spans;
}

// 10 to 40 ms, with 1 ms ramps.
constexpr size_t kShortest = 441, kLongest = 1764, kRamp = 44;

struct Damage {
    std::string name;
    // The damaged recording of r for one placement.
    std::function<Samples(const Recorded& r, std::mt19937& engine)> apply;
    bool twoTakes = false;
    // Two takes: the second one.
    std::function<Samples(const Recorded& r, std::mt19937& engine)> second;
};

// Swing sunk to floor in n dropouts, the playback's noise floor (sigma 0.5) kept.
Damage DropoutRow(const std::string& name, int n, double floor) {
    return {name,
            [=](const Recorded& r, std::mt19937& e) {
                return AddNoise(
                    DropoutsAt(r.clean, floor, Spread(r, n, kShortest, kLongest, e), kRamp), 0.5,
                    e());
            },
            false,
            {}};
}

const std::vector<Damage>& PlacedDamage() {
    static const std::vector<Damage> rows = {
        DropoutRow("3 dropouts to 20 %, floor kept", 3, 0.2),
        DropoutRow("5 dropouts to 20 %, floor kept", 5, 0.2),
        DropoutRow("1 dropout to 2 %, floor kept", 1, 0.02),
        DropoutRow("3 dropouts to 2 %, floor kept", 3, 0.02),
        {"echo 0.5 ms 0.7, level kept",
         [](const Recorded& r, std::mt19937&) {
             return EchoKeepingLevel(r.clean, 0.0005 * kSampleRate, 0.7);
         },
         false,
         {}},
        {"3 dropouts to 20 %, flutter 0.3 % x3, noise 8",
         [](const Recorded& r, std::mt19937& e) {
             const Samples d =
                 DropoutsAt(r.clean, 0.2, Spread(r, 3, kShortest, kLongest, e), kRamp);
             const std::vector<Tone> tones = {{3.1, 0.003}, {7.7, 0.003}, {13.3, 0.003}};
             return AddNoise(Flutter(d, tones), 8, e());
         },
         false,
         {}},
        {"two takes, each silenced 15 ms elsewhere in the block, merged",
         [](const Recorded& r, std::mt19937& e) {
             Recorded first = r;
             first.dataBytes = r.dataBytes / 2;
             return AddNoise(DropoutsAt(r.clean, 0.0, Spread(first, 1, 661, 661, e), kRamp), 0.5,
                             e());
         },
         true,
         [](const Recorded& r, std::mt19937& e) {
             Recorded second = r;
             second.dataBytes = r.dataBytes / 2;
             second.dataAt = r.dataAt + static_cast<double>(second.dataBytes) * 8 * r.cell;
             return AddNoise(DropoutsAt(r.clean, 0.0, Spread(second, 1, 661, 661, e), kRamp), 0.5,
                             e());
         }},
    };
    return rows;
}

constexpr int kPlacements = 3;

// A machine-code loader at the standard speed.
TapeBlock Loader() {
    TapeBlock b;
    b.name = "T3";
    b.startAddr = 0x5000;
    for (int i = 0; i < 200; ++i) b.data.push_back(static_cast<uint8_t>(i * 37 + 11));
    return b;
}

// The loader, then the program at the T3 loader's speed, as a turbo tape holds them.
Recorded TurboRecorded(const TapeBlock& program, Shape shape, uint32_t seed) {
    const EncodeOptions turbo = TurboOptions(shape, seed);
    Recorded r;
    r.label = program.name;
    std::vector<size_t> syncs;
    r.clean = EncodeTurboTape({Loader()}, {program}, turbo, &syncs);
    r.expected = HtpBytes(program);
    r.loader = HtpBytes(Loader());
    r.cell = turbo.cellSamples;
    r.dataAt = static_cast<double>(syncs[0]) + r.cell * (1 + 8 * (program.name.size() + 5));
    r.dataBytes = program.data.size() + 1;
    return r;
}

// Six clicks in the data, each three samples pinned to the top or the bottom level.
Samples Clicks(const Recorded& r, std::mt19937& engine) {
    Samples out = r.clean;
    const double span = static_cast<double>(r.dataBytes) * 8 * r.cell;
    for (int c = 0; c < 6; ++c) {
        const auto at = static_cast<size_t>(r.dataAt + span * (engine() % 1000) / 1000.0);
        for (size_t q = at; q < at + 3 && q < out.size(); ++q) out[q] = c % 2 ? 255 : 0;
    }
    return AddNoise(out, 0.5, engine());
}

const std::vector<Damage>& TurboDamage() {
    const auto noise = [](double sigma) {
        return
            [sigma](const Recorded& r, std::mt19937& e) { return AddNoise(r.clean, sigma, e()); };
    };
    static const std::vector<Damage> rows = {
        {"clean", [](const Recorded& r, std::mt19937&) { return r.clean; }, false, {}},
        {"noise 1", noise(1), false, {}},
        {"noise 4", noise(4), false, {}},
        DropoutRow("3 dropouts to 20 %, floor kept", 3, 0.2),
        DropoutRow("1 dropout to 2 %, floor kept", 1, 0.02),
        {"6 clicks of 3 samples, noise 0.5", Clicks, false, {}},
    };
    return rows;
}

struct Totals {
    int recovered, strict, count, falseFiles;
};

// A table of damage placed in the recordings, several placements each: a row per damage
// whose name (after the prefix, "turbo, " for the turbo table) holds only, when given.
void PlacedTable(const char* title, const char* noun, const std::string& prefix,
                 const std::vector<Recorded>& recorded, const std::vector<Damage>& damage,
                 uint32_t seed, const char* only, Totals& totals) {
    const std::string rowPrefix = prefix.empty() ? "" : prefix + ", ";
    int tDefault = 0, tStrict = 0, tCount = 0;
    std::printf("%-50s %8s %8s %6s  (%zu %s x %d placements)\n", title, "default", "strict",
                "false", recorded.size(), noun, kPlacements);
    for (const Damage& d : damage) {
        const std::string name = rowPrefix + d.name;
        if (only && name.find(only) == std::string::npos) continue;
        int byDefault = 0, byStrict = 0, falseFiles = 0, n = 0;
        std::string missed, falseNames;
        for (size_t k = 0; k < recorded.size(); ++k) {
            for (int placement = 0; placement < kPlacements; ++placement) {
                std::mt19937 engine(static_cast<uint32_t>(1000 * k + placement) + seed);
                const Recorded& r = recorded[k];
                const Samples s = d.apply(r, engine);
                Outcome def, strict;
                const char* keep = std::getenv("ZANTOR_MEASURE_KEEP");
                const std::string stem =
                    prefix + std::to_string(k) + "_" + std::to_string(placement);
                if (keep) WriteFileBytes(fs::path(keep) / (stem + "a.wav"), BuildWav(s));
                if (d.twoTakes) {
                    const Samples s2 = d.second(r, engine);
                    if (keep) WriteFileBytes(fs::path(keep) / (stem + "b.wav"), BuildWav(s2));
                    def = Merged(s, s2, r.expected, false);
                    strict = Merged(s, s2, r.expected, true);
                } else {
                    def = Convert(s, r.expected, false, r.loader);
                    strict = Convert(s, r.expected, true, r.loader);
                }
                byDefault += def.recovered;
                byStrict += strict.recovered;
                falseFiles += def.falseFiles + strict.falseFiles;
                ++n;
                if (!def.recovered) missed += " " + r.label + "/" + std::to_string(placement);
                for (const Outcome* out : {&def, &strict}) {
                    if (out->falseFiles > 0) {
                        falseNames += " " + r.label + "/" + std::to_string(placement) +
                                      (out == &strict ? " strict:" : ":") + out->falseNames;
                    }
                }
            }
        }
        std::printf("%-50s %5d/%-2d %5d/%-2d %6d%s%s\n", name.c_str(), byDefault, n, byStrict, n,
                    falseFiles, missed.empty() ? "" : "  missed:", missed.c_str());
        if (!falseNames.empty()) std::printf("%50s false:%s\n", "", falseNames.c_str());
        std::fflush(stdout);
        tDefault += byDefault;
        tStrict += byStrict;
        tCount += n;
        totals.falseFiles += falseFiles;
    }
    std::printf("%-50s %5d/%-3d %4d/%-3d\n\n", "total", tDefault, tCount, tStrict, tCount);
    totals.recovered += tDefault;
    totals.strict += tStrict;
    totals.count += tCount;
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
                if (const char* keep = std::getenv("ZANTOR_MEASURE_KEEP")) {
                    WriteFileBytes(fs::path(keep) / (t.name + std::to_string(k) + ".wav"),
                                   BuildWav(s));
                }
                const Outcome def = Convert(s, HtpBytes(blocks[k]), false);
                const Outcome strict = Convert(s, HtpBytes(blocks[k]), true);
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

    // The same programs (and the real recording) with damage placed inside their block.
    std::vector<Recorded> recorded;
    for (size_t k = 0; k < blocks.size(); ++k) {
        o.seed = static_cast<uint32_t>(k + 1);
        Recorded r;
        r.label = blocks[k].name;
        std::vector<size_t> syncs;
        r.clean = EncodeTape({blocks[k]}, o, syncs);
        r.expected = HtpBytes(blocks[k]);
        r.cell = o.cellSamples;
        r.dataAt = static_cast<double>(syncs[0]) + r.cell * (1 + 8 * (blocks[k].name.size() + 5));
        r.dataBytes = blocks[k].data.size() + 1;
        recorded.push_back(std::move(r));
    }
    const fs::path real = dir / ".." / "bombazo_a16.wav";
    if (std::optional<Recorded> r = RealRecording(real)) {
        recorded.push_back(std::move(*r));
    } else {
        std::printf("(no real recording at %s)\n", real.string().c_str());
    }
    Totals totals{totalDefault, totalStrict, totalCount, totalFalse};
    PlacedTable("placed", "programs", "", recorded, PlacedDamage(), 7, argc > 2 ? argv[2] : nullptr,
                totals);
    // Turbo recordings: the programs behind a standard loader block, in two pulse shapes.
    std::vector<Recorded> turbo;
    for (const Shape shape : {Shape::Homelab2Pulse, Shape::CleanPulse}) {
        for (size_t k = 0; k < blocks.size(); ++k) {
            turbo.push_back(TurboRecorded(blocks[k], shape, static_cast<uint32_t>(k + 1)));
            turbo.back().label += shape == Shape::CleanPulse ? "(clean pulse)" : "";
        }
    }
    PlacedTable("turbo", "recordings", "turbo", turbo, TurboDamage(), 11,
                argc > 2 ? argv[2] : nullptr, totals);

    std::printf("all: default %d/%d, strict %d/%d, false files %d\n", totals.recovered,
                totals.count, totals.strict, totals.count, totals.falseFiles);
    return 0;
}
