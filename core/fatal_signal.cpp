#include "core/fatal_signal.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace zantor {
namespace {

// Read by a signal handler: plain buffers, switched off while they are rewritten.
volatile sig_atomic_t g_keepArmed = 0;
char g_keepTemp[4096];
char g_keepFinal[4096];

}  // namespace

void KeepOnFatalSignal(const std::string& temp, const std::string& final) {
    g_keepArmed = 0;
    if (temp.empty()) return;
    if (temp.size() >= sizeof g_keepTemp || final.size() >= sizeof g_keepFinal) return;
    std::memcpy(g_keepTemp, temp.c_str(), temp.size() + 1);
    std::memcpy(g_keepFinal, final.c_str(), final.size() + 1);
    g_keepArmed = 1;
}

void PlaceOnFatalSignal() {
    if (g_keepArmed) ::rename(g_keepTemp, g_keepFinal);
    g_keepArmed = 0;
}

}  // namespace zantor
