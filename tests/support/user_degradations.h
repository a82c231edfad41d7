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

}  // namespace zantor::test
