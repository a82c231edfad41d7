// The programs saved so far, by tape position: a block met again is not saved twice.

#include "decoder/bit_rules.h"
#include "decoder/conversion.h"

namespace zantor {

void Conversion::ClearFoundPrgs() { FoundPrgs = {}; }

void Conversion::AddFoundPrg() { FoundPrgs.push_back(CurPrg); }

bool Conversion::FindFoundPrg() const { return IsSavedPlace(FoundPrgs, CurPrg.HeaderPos); }

}  // namespace zantor
