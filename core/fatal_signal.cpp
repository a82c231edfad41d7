/*
 * Holds in fixed static buffers what a dying process still has to finish: temporary paths to
 * delete and one log to complete and rename. Normal code fills them through the register and keep
 * functions; PlaceOnFatalSignal reads them with plain system calls, without allocating or locking.
 * A record is not armed while its text is being copied, so a handler that interrupts the copying
 * skips it.
 */
#include "core/fatal_signal.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace zantor {
namespace {

// A slot is free (0), being written (1) or armed (2); a handler reads only armed ones.
constexpr int kSlots = 64;
constexpr std::size_t kPathMax = 4096;
std::atomic<int> g_slotState[kSlots];
char g_slotPath[kSlots][kPathMax];

// An atomic built on a lock could deadlock a handler that interrupts the lock's holder, so such a
// platform must not compile.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

volatile sig_atomic_t g_keepArmed = 0;
char g_keepTemp[kPathMax];
char g_keepFinal[kPathMax];
int g_keepFd = -1;
const char* g_keepPending = nullptr;
const std::atomic<std::size_t>* g_keepPendingLength = nullptr;

void WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t written = ::write(fd, p, n);
        if (written <= 0) return;
        p += written;
        n -= static_cast<std::size_t>(written);
    }
}

}  // namespace

int RegisterTemporary(const std::string& path) {
    if (path.size() >= kPathMax) return -1;
    for (int slot = 0; slot < kSlots; ++slot) {
        // A failed exchange overwrites expected with the state it found, so it must be 0 again for
        // each slot.
        int expected = 0;
        if (!g_slotState[slot].compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_slotPath[slot], path.c_str(), path.size() + 1);
        g_slotState[slot].store(2);
        return slot;
    }
    return -1;
}

void UnregisterTemporary(int slot) {
    if (slot >= 0 && slot < kSlots) g_slotState[slot].store(0);
}

void KeepOnFatalSignal(const std::string& temp, const std::string& final, int fd,
                       const char* pending, const std::atomic<std::size_t>* pendingLength) {
    // Disarmed first and armed last: a signal in between finds no log rather than a mix of old and
    // new fields. An empty or overlong name leaves it disarmed.
    g_keepArmed = 0;
    if (temp.empty()) return;
    if (temp.size() >= kPathMax || final.size() >= kPathMax) return;
    std::memcpy(g_keepTemp, temp.c_str(), temp.size() + 1);
    std::memcpy(g_keepFinal, final.c_str(), final.size() + 1);
    g_keepFd = fd;
    g_keepPending = pending;
    g_keepPendingLength = pendingLength;
    g_keepArmed = 1;
}

void PlaceOnFatalSignal() {
    if (g_keepArmed) {
        // Cleared before the work, so a repeated call does not append the pending bytes twice.
        g_keepArmed = 0;
        if (g_keepPending && g_keepPendingLength) {
            WriteAll(g_keepFd, g_keepPending, g_keepPendingLength->load());
        }
        ::rename(g_keepTemp, g_keepFinal);
    }
    // The log's own temporary name is gone by now; every other one goes too.
    for (int slot = 0; slot < kSlots; ++slot) {
        if (g_slotState[slot].load() == 2) ::unlink(g_slotPath[slot]);
    }
}

}  // namespace zantor
