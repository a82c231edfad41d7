#pragma once
// What a process that ends on a fatal signal (a mapped recording that shrank) still does on
// its way out. Read by signal handlers, so everything here is async-signal-safe.

#include <string>

namespace zantor {

// Registers one temporary file to be given its final name by PlaceOnFatalSignal, holding
// what was written so far: the log of the run in progress. An empty temp clears it; clear it
// before the temporary file goes away.
void KeepOnFatalSignal(const std::string& temp, const std::string& final);
// Async-signal-safe: only renames.
void PlaceOnFatalSignal();

}  // namespace zantor
