#pragma once
// An Audacity label track of a recording's places (NAME.labels.txt), for File > Import >
// Labels: every block and every failure shows on the waveform.

#include <string>

#include "core/conversion_result.h"
#include "core/language.h"

namespace zantor {

// One line per place, in tape order: start and end in seconds (six decimals, a decimal
// point whatever the locale), a tab between the fields, and the text "NAME: outcome"
// (the outcome alone when the name was not read), in the words of the summary. After the
// places, one line for each
// program of several blocks, from its first block to the end of its last one:
// "program NAME: N blokk" with ", hiányos" when the chain is incomplete. Lines end with '\n'.
std::string LabelsText(const ConversionResult& result, Language language = Language::Hungarian);

}  // namespace zantor
