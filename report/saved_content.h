#pragma once
// What a saved program holds (BASIC, machine code, data; its structure problems), for the
// writers of a run.

#include <vector>

#include "core/conversion_result.h"
#include "tape/htp_reader.h"
#include "tape/memory_map.h"

namespace zantor {

// The blocks the program's file was written from, as an HTP reader gives them back.
std::vector<HtpBlock> SavedBlocks(const ConversionResult& result, const SavedProgram& program);

// The program's content, its machine found from its BASIC.
ProgramContent SavedContent(const ConversionResult& result, const SavedProgram& program);

}  // namespace zantor
