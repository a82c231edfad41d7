#pragma once
// The programs one conversion saved so far, by tape position: a block met again is not saved
// twice. Shared by the block parsers of every bit source of the conversion.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/bit_rules.h"
#include "decoder/prg_info.h"

namespace zantor {

class FoundPrograms {
  public:
    void Clear() { FoundPrgs = {}; }
    // Keeps a copy of the record: the parser goes on with its own.
    void Add(const TPrgInfo& program) { FoundPrgs.push_back(program); }
    // Whether a block whose sync byte completed at headerPos is a saved one met again.
    bool Has(int32_t headerPos) const { return IsSavedPlace(FoundPrgs, headerPos); }
    size_t size() const { return FoundPrgs.size(); }
    bool empty() const { return FoundPrgs.empty(); }
    const TPrgInfo& operator[](size_t i) const { return FoundPrgs[i]; }

  private:
    std::vector<TPrgInfo> FoundPrgs;
};

}  // namespace zantor
