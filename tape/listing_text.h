#pragma once
// The texts of listings, in Hungarian: the whole program (zantor-list's text, the window's
// pane), the BASIC text alone (a .bas file), and the words of problems and kinds.

#include <string>
#include <vector>

#include "tape/htp_reader.h"
#include "tape/memory_map.h"

namespace zantor {

// What a program whose BASIC is damaged is flagged with, wherever it is flagged.
inline constexpr const char* kBasicStructureWords = "hibás BASIC szerkezet";

// For people: "sor 120: ismeretlen token: C5".
std::string BasicProblemText(const BasicProblem& problem);
// The first few problems' texts joined by "; ", and how many more there are.
std::string BasicProblemsText(const std::vector<BasicProblem>& problems);
// For machines, stable: "unknown_token".
const char* BasicProblemKey(BasicProblemKind kind);

// "BASIC", "gépi kód", "adat"; stable keys "basic", "machine_code", "data".
const char* ContentKindText(ContentKind kind);
const char* ContentKindKey(ContentKind kind);

// "Homelab 2"
std::string MachineText(HomelabMachine machine);

// The blocks, the memory map, the problems, then each block's BASIC listing, disassembly
// or hex dump. blocks are the ones content was made of.
std::string ProgramListingText(const std::vector<HtpBlock>& blocks, const ProgramContent& content);

// Every BASIC line of the program as "NUMBER TEXT", one a line: the .bas file.
std::string BasText(const ProgramContent& content);

}  // namespace zantor
