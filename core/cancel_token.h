#pragma once
// A request to stop a run early, set from anywhere (another thread, a signal handler) and
// read by the run where it can stop cleanly.

#include <atomic>

namespace zantor {

class CancelToken {
  public:
    // Async-signal-safe: a lock-free store.
    void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
    void Reset() noexcept { cancelled_.store(false, std::memory_order_relaxed); }

  private:
    std::atomic<bool> cancelled_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace zantor
