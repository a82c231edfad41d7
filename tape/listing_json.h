#pragma once
// Listings as JSON: a program's content for the conversion report, and zantor-list's
// whole listing.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tape/htp_reader.h"
#include "tape/memory_map.h"

namespace zantor {

// kind, machine, basic_lines, autostart, entry, problems (addresses as numbers).
nlohmann::ordered_json ContentJson(const ProgramContent& content);

// The blocks, the content and each block's listing lines.
nlohmann::ordered_json ListingJson(const std::vector<HtpBlock>& blocks,
                                   const ProgramContent& content);

}  // namespace zantor
