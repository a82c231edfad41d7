#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/conversion_result.h"
#include "core/tape_events.h"

namespace zantor {

// Gathers the reads of a run's blocks into places: a read belongs to the place whose first
// read lies within 500 samples of it, as a block met again is recognised.
class ResultCollector final : public TapeEventSink {
  public:
    void OnEvent(const TapeEvent& e) override;
    // The places, in tape order. Leaves the collector empty.
    std::vector<Place> TakePlaces();

  private:
    void Add(const BlockRead& read);
    std::vector<Place> places_;
    std::map<int64_t, size_t> byPosition_;  // first read's position -> index in places_
};

// True when read a got further than read b (outcome first, then the bytes read).
bool BetterRead(const BlockRead& a, const BlockRead& b);

}  // namespace zantor
