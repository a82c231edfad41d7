#include "support/user_degradations.h"

namespace zantor::test {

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
             return AddNoise(Resample(LowPass(VolumeWithDither(s, 0.7, 16), 2500), 1.04), 3, 17);
         }},
    };
    return table;
}

}  // namespace zantor::test
