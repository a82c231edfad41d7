/*
 * Each flag adds its own marker independently, giving four possible suffixes.
 */
#include "assemble/file_names.h"

namespace zantor {

std::string ProgramSuffix(bool complete, bool repaired) {
    return std::string(complete ? "" : "_hianyos") + (repaired ? "_javitott" : "");
}

}  // namespace zantor
