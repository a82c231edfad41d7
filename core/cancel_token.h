#pragma once
// A request to stop a load or a run, set from another thread (the window's Mégse) or from a
// signal handler (Ctrl-C in the command-line tools), and observed by the loader, the
// decoder's stages and the job at points cheap enough to check often. Free of any front
// end's types.

#include <atomic>
#include <exception>

namespace zantor {

// Thrown where a stage sees the request; the job ends the run with it and the front end
// says the run was cancelled.
class Cancelled : public std::exception {
  public:
    const char* what() const noexcept override { return "cancelled"; }
};

class CancelToken {
  public:
    // Async-signal-safe: a lock-free store.
    void Cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    void Reset() noexcept { cancelled_.store(false, std::memory_order_relaxed); }
    bool IsCancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> cancelled_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

// Throws Cancelled once token (which may be null: never cancelled) is set.
inline void ThrowIfCancelled(const CancelToken* token) {
    if (token && token->IsCancelled()) throw Cancelled();
}

// For a loop over many items: checks the token every `every` calls only, which costs a
// counter's increment the rest of the time.
class CancelCheck {
  public:
    CancelCheck(const CancelToken* token, unsigned every) : token_(token), every_(every) {}
    void Tick() {
        if (token_ && ++count_ >= every_) {
            count_ = 0;
            ThrowIfCancelled(token_);
        }
    }

  private:
    const CancelToken* token_;
    unsigned every_;
    unsigned count_ = 0;
};

}  // namespace zantor
