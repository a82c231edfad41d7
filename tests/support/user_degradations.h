#pragma once
// The ways users' recordings come out degraded, as one table, so that every decoder test
// tries the same variants.

#include <functional>
#include <string>
#include <vector>

#include "support/degrade.h"

namespace zantor::test {

struct Degradation {
    std::string name;
    std::function<Samples(const Samples&)> apply;
};

// Noise of sigma 1, 2, 4 and 8 levels; low-pass at 3 kHz; volume 0.9 with dither to 8 bits;
// 50 Hz hum of 20 levels; speed 0.85, 0.92, 1.08 and 1.15; inversion; DC shift up and
// down; and volume 0.7, low-pass 2.5 kHz, speed 1.04 and noise 3 together.
// Deterministic: fixed seeds.
const std::vector<Degradation>& UserDegradations();

// Harsher ones, as badly kept tapes and cheap equipment give them: mains hum up to 100
// levels, a tenth of full volume, phase smeared by all-pass filters, an echo 22 samples
// late, dropouts to 20 % and 10 % of the level, cells half and one and a half times as
// long (another bit speed), wow and flutter, overdrive, and a few of them together.
const std::vector<Degradation>& HarshDegradations();

}  // namespace zantor::test
