#pragma once
// The sweeps that run dry on a second core, for the detection stage to replay (sweeps.cpp).

#include <atomic>
#include <vector>

#include "core/cancel_token.h"
#include "core/settings.h"
#include "core/tape_events.h"
#include "decoder/slope_sweeps.h"
#include "decoder/sweep_lengths.h"

namespace zantor {

// Sweeps read dry: no program is looked up or saved, and each block's opening and its read
// are kept for the real sweep to replay. Mode 1's 22 first, then mode 0's from the last
// back, while the detection's own thread takes them in order: whichever claims a mode 0 sweep
// first sweeps it, so that neither core idles while the other finishes mode 0. The sweeps
// are taken one at a time, so that two threads can share them (and their reads).
class DrySweeps {
  public:
    DrySweeps(const SweepLengths& lengths, const RecognitionSettings& settings,
              const CancelToken* cancel)
        : lengths_(lengths), settings_(settings), cancel_(cancel) {}

    // Takes sweeps until none is left.
    void Work();
    // The main thread's turn at a mode 0 sweep: true when it sweeps it itself; otherwise it
    // replays Plan(0, ...) once this returns.
    bool SweepHere(int tolStep, int polarity) {
        if (Claim(tolStep, polarity, kMain)) return true;
        std::atomic<int>& claim = claims_[tolStep][polarity];
        for (int now; (now = claim.load()) == kDry;) claim.wait(now);
        return claim.load() == kMain;
    }
    std::vector<SyncSpan>& Plan(int mode, int tolStep, int polarity) {
        return plans_[mode][tolStep][polarity];
    }

  private:
    static constexpr int kFree = 0, kMain = 1, kDry = 2, kDryDone = 3;
    bool Claim(int tolStep, int polarity, int who) {
        int free = kFree;
        return claims_[tolStep][polarity].compare_exchange_strong(free, who);
    }
    static void Set(std::atomic<int>& claim, int state) {
        claim.store(state);
        claim.notify_all();
    }
    void Release(int taken) {
        if (taken >= 0) Set(claims_[taken / 2][taken % 2], kMain);
        for (auto& step : claims_) {
            for (auto& claim : step) {
                int free = kFree;
                if (claim.compare_exchange_strong(free, kMain)) claim.notify_all();
            }
        }
    }
    // The reads keep what a block emits; nothing else of a dry sweep is wanted.
    struct Unheard : TapeEventSink {
        void OnEvent(const TapeEvent&) override {}
    };

    const SweepLengths& lengths_;
    const RecognitionSettings& settings_;
    const CancelToken* cancel_;
    std::vector<SyncSpan> plans_[2][11][2];
    std::atomic<int> claims_[11][2] = {};
    std::atomic<int> next_{0};
};

}  // namespace zantor
