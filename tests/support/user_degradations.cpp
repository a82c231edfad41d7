/*
 * Two tables of named changes to a recording, the second harsher than the first. A caller goes
 * through a table, calls apply on its samples and uses the name to tell which variant failed. The
 * entries are built from the functions of degrade.h and take their samples by const reference, so
 * one recording can serve for the whole table.
 */
#include "support/user_degradations.h"

namespace zantor::test {

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Each random step has a seed of its own, 11 to 17 here and 41 to 49 below, so no two share
// a noise pattern.
const std::vector<Degradation>& UserDegradations() {
    static const std::vector<Degradation> table = {
        {"noise 1", [](const Samples& s) { return AddNoise(s, 1, 11); }},
        {"noise 2", [](const Samples& s) { return AddNoise(s, 2, 12); }},
        {"noise 4", [](const Samples& s) { return AddNoise(s, 4, 13); }},
        {"noise 8", [](const Samples& s) { return AddNoise(s, 8, 14); }},
        {"low-pass 3 kHz", [](const Samples& s) { return LowPass(s, 3000); }},
        {"volume 0.9, dither", [](const Samples& s) { return VolumeWithDither(s, 0.9, 15); }},
        {"hum 50 Hz 20", [](const Samples& s) { return AddHum(s, 20); }},
        {"speed 0.85", [](const Samples& s) { return Resample(s, 0.85); }},
        {"speed 0.92", [](const Samples& s) { return Resample(s, 0.92); }},
        {"speed 1.08", [](const Samples& s) { return Resample(s, 1.08); }},
        {"speed 1.15", [](const Samples& s) { return Resample(s, 1.15); }},
        {"inverted", [](const Samples& s) { return Invert(s); }},
        {"DC +40", [](const Samples& s) { return DcShift(s, 40); }},
        {"DC -40", [](const Samples& s) { return DcShift(s, -40); }},
        {"volume 0.7, low-pass 2.5 kHz, speed 1.04, noise 3",
         [](const Samples& s) {
             // Runs from the inside out: volume, low-pass, speed, noise. Noise comes last so that
             // the filter doesn't smooth it away.
             return AddNoise(Resample(LowPass(VolumeWithDither(s, 0.7, 16), 2500), 1.04), 3, 17);
         }},
    };
    return table;
}

// Speeds and cell lengths are inverse: Resample by 2.0 halves the cells, and by 1 / 1.5 makes them
// one and a half times as long. At 44100 Hz, 22050, 2646 and 220 samples are 500, 60 and about 5
// ms.
const std::vector<Degradation>& HarshDegradations() {
    // Dropouts: every half second, 60 ms long, 5 ms to go down and as many to come back.
    static const std::vector<Degradation> table = {
        {"hum 50 Hz 50", [](const Samples& s) { return AddHum(s, 50); }},
        {"hum 50 Hz 100", [](const Samples& s) { return AddHum(s, 100); }},
        {"hum 100 Hz 100", [](const Samples& s) { return AddHum(s, 100, 100); }},
        {"volume 0.1, dither", [](const Samples& s) { return VolumeWithDither(s, 0.1, 41); }},
        {"all-pass 1 kHz", [](const Samples& s) { return AllPass(s, 1000); }},
        {"all-pass 2.5 kHz twice",
         [](const Samples& s) { return AllPass(AllPass(s, 2500), 2500); }},
        {"echo 22 samples 0.5", [](const Samples& s) { return Echo(s, 22, 0.5); }},
        {"dropouts to 20 %",
         [](const Samples& s) { return Dropouts(s, 0.2, 30000, 22050, 2646, 220); }},
        {"dropouts to 10 %",
         [](const Samples& s) { return Dropouts(s, 0.1, 30000, 22050, 2646, 220); }},
        {"cells 0.5x", [](const Samples& s) { return Resample(s, 2.0); }},
        {"cells 1.5x", [](const Samples& s) { return Resample(s, 1 / 1.5); }},
        {"wow 2 %, flutter 0.5 %", [](const Samples& s) { return WowFlutter(s, 0.02, 0.005); }},
        {"overdrive 3x", [](const Samples& s) { return Overdrive(s, 3); }},
        {"volume 0.1, hum 50 Hz 10, noise 1",
         [](const Samples& s) {
             // The volume drops first, so hum and noise meet the weakened signal at their full
             // size: a swing of 140 levels is only about 14 by then.
             return AddNoise(AddHum(VolumeWithDither(s, 0.1, 42), 10), 1, 43);
         }},
        {"echo, low-pass 3 kHz, noise 2",
         [](const Samples& s) { return AddNoise(LowPass(Echo(s, 22, 0.5), 3000), 2, 44); }},
        {"volume 0.1, noise 2",
         [](const Samples& s) { return AddNoise(VolumeWithDither(s, 0.1, 45), 2, 46); }},
        {"hum 50 Hz 100, noise 8",
         [](const Samples& s) { return AddNoise(AddHum(s, 100), 8, 47); }},
        {"echo 22 samples 0.7, all-pass 1 kHz, noise 4",
         [](const Samples& s) { return AddNoise(AllPass(Echo(s, 22, 0.7), 1000), 4, 48); }},
        {"dropouts to 5 %, noise 1",
         [](const Samples& s) {
             // Noise is added after the dropouts, so it keeps its strength where the signal fades
             // to 5 %.
             return AddNoise(Dropouts(s, 0.05, 30000, 22050, 2646, 220), 1, 49);
         }},
        {"all-pass 1 kHz, hum 100 Hz 60, dropouts to 20 %",
         [](const Samples& s) {
             // Here the hum goes in before the dropouts and fades together with the signal.
             return Dropouts(AddHum(AllPass(s, 1000), 60, 100), 0.2, 30000, 22050, 2646, 220);
         }},
    };
    return table;
}

}  // namespace zantor::test
