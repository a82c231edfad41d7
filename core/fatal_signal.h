#pragma once
// What a process that ends on a fatal signal (a mapped recording that shrank, a second
// Ctrl-C) still does on its way out: the log of the run keeps every line written so far and
// takes its name; every other temporary output file is removed. Read by signal handlers, so
// the state here is plain buffers and lock-free flags.

#include <atomic>
#include <cstddef>
#include <string>

namespace zantor {

// Registers a temporary file to be removed on a fatal exit; returns its slot, or -1 when
// every slot is taken (the file is then left behind, as only after SIGKILL otherwise).
int RegisterTemporary(const std::string& path);
// The file of slot was placed or removed; -1 is ignored.
void UnregisterTemporary(int slot);

// The log of the run in progress, written through fd into the temporary file temp: on a fatal
// exit the first *pendingLength bytes of pending are appended and temp is renamed to final.
// pending and pendingLength must stay valid until the log is cleared (an empty temp clears it).
void KeepOnFatalSignal(const std::string& temp, const std::string& final, int fd,
                       const char* pending, const std::atomic<std::size_t>* pendingLength);

// Async-signal-safe: completes and places the log, removes the other temporary files.
void PlaceOnFatalSignal();

}  // namespace zantor
