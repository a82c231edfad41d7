#pragma once
// Blocks read once for the sweeps of one mode and polarity. A block opened at the same
// selected interval reads the same in every sweep whose short limit takes each interval it
// read the same way: the same bits, the same close, the same events. Only whether it is a
// duplicate and whether it reports lone shorts differ, and a replay of the events sets both.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "decoder/block_parser.h"

namespace zantor {

struct SharedRead {
    // The short limits (mode 1: the limits of the sums) that give this read: above every
    // length taken as short, at or below every one taken as long.
    int32_t aboveShort = std::numeric_limits<int32_t>::min();
    int32_t upToLong = std::numeric_limits<int32_t>::max();
    int32_t close = 0;           // the selected interval after the one that closed it
    bool pendingAfter = false;   // ShortPending as it closed
    bool nonDouble = false;      // it reported its lone shorts (no duplicate, tolerance step < 5)
    bool duplicate = false;      // read at a saved place: its events hold no bytes
    bool saves = false;          // it ended as a new program
    RecordedEvents events = {};  // what it emitted after the sync byte

    // Whether a sweep comparing with limit, at a block that does (nonDouble) or does not
    // report lone shorts and that is or is not a duplicate, would read just this.
    bool Serves(int32_t limit, bool reportsNonDouble, bool isDuplicate) const {
        return aboveShort < limit && limit <= upToLong && (nonDouble || !reportsNonDouble) &&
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

}  // namespace zantor
