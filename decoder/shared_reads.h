#pragma once
// Blocks read, and stretches hunted, once for the sweeps of one mode and polarity. A block opened
// at the same selected interval reads the same in every sweep whose short limit takes each interval
// it read the same way: the same bits, the same close, the same events. Only whether it is a
// duplicate and whether it reports lone shorts differ, and a replay of the events sets both.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "decoder/block_parser.h"

namespace zantor {

// The short limits (mode 1: the limits of the sums) that take the lengths seen so far the
// same way: above every length taken as short, at or below every one taken as long.
struct SameLimits {
    int32_t aboveShort = std::numeric_limits<int32_t>::min();
    int32_t upToLong = std::numeric_limits<int32_t>::max();

    void Take(int32_t compared, bool isShort) {
        aboveShort = std::max(aboveShort, isShort ? compared : aboveShort);
        upToLong = std::min(upToLong, isShort ? upToLong : compared);
    }
    bool Hold(int32_t limit) const { return aboveShort < limit && limit <= upToLong; }
};

struct SharedRead {
    SameLimits limits;           // that give this read
    int32_t close = 0;           // the selected interval after the one that closed it
    bool pendingAfter = false;   // ShortPending as it closed
    bool nonDouble = false;      // it reported its lone shorts (no duplicate, tolerance step < 5)
    bool duplicate = false;      // read at a saved place: its events hold no bytes
    bool saves = false;          // it ended as a new program
    RecordedEvents events = {};  // what it emitted after the sync byte

    // Whether a sweep comparing with limit, at a block that does (nonDouble) or does not
    // report lone shorts and that is or is not a duplicate, would read just this.
    bool Serves(int32_t limit, bool reportsNonDouble, bool isDuplicate) const {
        return limits.Hold(limit) && (nonDouble || !reportsNonDouble) &&
               (isDuplicate || !duplicate);
    }
};

// The reads of one sweep mode and polarity by the selected interval after their sync byte;
// the two threads' sweeps may share them.
class SharedReads {
  public:
    std::shared_ptr<const SharedRead> Find(int32_t at, int32_t limit, bool reportsNonDouble,
                                           bool isDuplicate) const {
        const std::lock_guard lock(mutex_);
        const auto it = reads_.find(at);
        if (it == reads_.end()) return nullptr;
        for (const auto& read : it->second) {
            if (read->Serves(limit, reportsNonDouble, isDuplicate)) return read;
        }
        return nullptr;
    }
    void Add(int32_t at, std::shared_ptr<const SharedRead> read) {
        const std::lock_guard lock(mutex_);
        reads_[at].push_back(std::move(read));
    }

  private:
    mutable std::mutex mutex_;
    std::map<int32_t, std::vector<std::shared_ptr<const SharedRead>>> reads_;
};

// A stretch of a sweep's hunt from a cleared hunt to the interval that cleared it again or
// completed a sync byte: the same for every sweep of the mode and polarity that starts it
// at the same place with the same ShortPending and takes its intervals alike.
struct SharedHunt {
    SameLimits limits;
    int32_t end;       // the interval that ended it
    bool pendingFrom;  // ShortPending where it started
    bool sync;         // the sync byte completed at end; otherwise end cleared the hunt
    // At end: the hunt before the sync byte's last bit, the counters and ShortPending after.
    uint8_t shift;
    int32_t zeros;
    int32_t ones;
    bool pending;
    int bit;
};

// Only stretches at least this long are kept: a shorter one is hunted faster than looked up.
constexpr int32_t kSharedHunt = 64;

// The hunts of one mode and polarity, for the sweeps of one thread: each sweep looks them
// up in the order of its intervals.
class SharedHunts {
  public:
    // A sweep begins.
    void Rewind() { at_ = hunts_.begin(); }
    // The stretch from at, for a sweep at or after any it was asked for since Rewind.
    const SharedHunt* Find(int32_t at, bool pending, int32_t limit) {
        while (at_ != hunts_.end() && at_->first < at) ++at_;
        if (at_ == hunts_.end() || at_->first != at) return nullptr;
        for (const SharedHunt& h : at_->second) {
            if (h.pendingFrom == pending && h.limits.Hold(limit)) return &h;
        }
        return nullptr;
    }
    void Add(int32_t at, const SharedHunt& hunt) { hunts_[at].push_back(hunt); }

  private:
    std::map<int32_t, std::vector<SharedHunt>> hunts_;
    std::map<int32_t, std::vector<SharedHunt>>::iterator at_ = hunts_.end();
};

}  // namespace zantor
