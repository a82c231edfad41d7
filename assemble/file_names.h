#pragma once
// The suffix that tells what kind of program a saved file holds, written once for every path
// that saves one (a recording's own programs, the other channel's, merged takes).

#include <string>

namespace zantor {

// "" for a program read whole; "_hianyos" when blocks of it are missing, "_javitott" when a
// block of it was decided by a vote over several reads; both in that order.
std::string ProgramSuffix(bool complete, bool repaired);

}  // namespace zantor
