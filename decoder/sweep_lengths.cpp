#include "decoder/sweep_lengths.h"

#include <algorithm>
#include <future>
#include <limits>

namespace zantor {

namespace {

// Interval lengths of one polarity's selected records, and for mode 1 the length plus the
// record before (whatever its direction). Lengths are clamped to what T holds, which keeps
// every comparison when all limits fit in T.
template <typename T>
void SelectedLengths(const CleanList& L, int32_t first, T* lens, T* sums) {
    const int32_t n = L.Count();
    const int64_t cap = std::numeric_limits<T>::max();
    size_t j = 0;
    for (int32_t i = first; i < n; i += 2, ++j) {
        const int64_t len = L.Len(i);
        lens[j] = static_cast<T>(std::min(len, cap));
        if (i == 0) {
            sums[j] = static_cast<T>(cap);  // the first record is never short in mode 1
        } else {
            // The stepwise sweep adds in 32 bits.
            const int64_t sum = Wrap32(len + L.Len(i - 1));
            sums[j] = static_cast<T>(std::clamp<int64_t>(sum, 0, cap));
        }
    }
}

// In bytes the list's own lengths serve, a long one being kLongLen already; two lengths of
// one recording never add up to 2^31.
template <>
void SelectedLengths(const CleanList& L, int32_t first, uint8_t* lens, uint8_t* sums) {
    static_assert(CleanList::kLongLen == 255);
    const int32_t n = L.Count();
    const uint8_t* in = L.Lens.data();
    size_t j = 0;
    int32_t i = first;
    if (i == 0 && n > 0) {
        lens[0] = in[0];
        sums[0] = 255;  // the first record is never short in mode 1
        ++j;
        i += 2;
    }
    for (; i < n; i += 2, ++j) {
        lens[j] = in[i];
        sums[j] = static_cast<uint8_t>(std::min(255, in[i] + in[i - 1]));
    }
}

// Byte lengths are exact while every limit lies below 256; a limit at or below 0 holds for
// no length either way.
bool LimitsFitInBytes(const RecognitionSettings& settings) {
    int64_t maxLimit = std::max<int64_t>(settings.MinLoHi, settings.MaxLoHi);
    bool sumsExact = true;
    for (int step = 0; step <= 10; ++step) {
        const int32_t shortLimit = ShortLimitOf(settings.MostPossibleLoHiLen, step);
        maxLimit = std::max<int64_t>(maxLimit, shortLimit);
        maxLimit = std::max<int64_t>(maxLimit, Wrap32(2 * static_cast<int64_t>(shortLimit)));
        // A negative wrapped sum never occurs with real lengths; keep it exact anyway.
        if (Wrap32(2 * static_cast<int64_t>(shortLimit)) < 0) sumsExact = false;
    }
    return maxLimit <= 255 && sumsExact;
}

// The runs where a sweep may complete a sync byte (see HuntRuns). An interval resets every
// sweep's hunt when it is too short, or too long and short in no sweep of either mode.
template <typename T>
HuntRuns FindHuntRuns(const T* lens, const T* sums, int32_t count,
                      const RecognitionSettings& settings) {
    int32_t maxShort = std::numeric_limits<int32_t>::min();
    int32_t maxDouble = std::numeric_limits<int32_t>::min();
    for (int step = 0; step <= 10; ++step) {
        const int32_t shortLimit = ShortLimitOf(settings.MostPossibleLoHiLen, step);
        maxShort = std::max(maxShort, shortLimit);
        maxDouble = std::max(maxDouble, Wrap32(2 * static_cast<int64_t>(shortLimit)));
    }
    const int32_t minLoHi = settings.MinLoHi;
    const int32_t maxLoHi = settings.MaxLoHi;
    HuntRuns runs;
    int32_t length = 0;
    for (int32_t j = 0; j < count; ++j) {
        const int32_t l = lens[j];
        const bool reset = l < minLoHi || (l >= maxLoHi && l >= maxShort &&
                                           static_cast<int32_t>(sums[j]) >= maxDouble);
        if (!reset) {
            ++length;
            continue;
        }
        if (length > kZerosBeforeSync) {
            runs.starts.push_back(j - length);
            runs.ends.push_back(j);
        }
        length = 0;
    }
    runs.starts.push_back(count - length);
    runs.ends.push_back(count);
    return runs;
}

}  // namespace

SweepLengths::SweepLengths(CleanList& list, const RecognitionSettings& settings,
                           int32_t parallelFrom)
    : list_(list), settings_(settings), bytes_(LimitsFitInBytes(settings)) {
    const int32_t n = list.Count();
    // Each polarity reads only the lengths and writes its own room: on a long list the
    // second is worked out on another core meanwhile.
    const auto polarityLengths = [this, &list, n](int polarity) {
        const int8_t wanted = polarity == 0 ? -1 : 1;
        first_[polarity] = (n > 0 && list.Direction(0) == wanted) ? 0 : 1;
        selected_[polarity] = n > first_[polarity] ? (n - first_[polarity] + 1) / 2 : 0;
        if (n == 0) return;
        if (bytes_) {
            uint8_t* room = polarity == 0 ? list.StartLevels.data() : list.EndLevels.data();
            lens8_[polarity] = room;
            sums8_[polarity] = room + selected_[polarity];
            SelectedLengths(list, first_[polarity], lens8_[polarity], sums8_[polarity]);
            runs_[polarity] =
                FindHuntRuns(lens8_[polarity], sums8_[polarity], selected_[polarity], settings_);
        } else {
            lens32_[polarity].Allocate(static_cast<size_t>(selected_[polarity]) + 1);
            sums32_[polarity].Allocate(static_cast<size_t>(selected_[polarity]) + 1);
            SelectedLengths(list, first_[polarity], lens32_[polarity].data(),
                            sums32_[polarity].data());
            runs_[polarity] = FindHuntRuns(lens32_[polarity].data(), sums32_[polarity].data(),
                                           selected_[polarity], settings_);
        }
    };
    if (n < parallelFrom) {
        polarityLengths(0);
        polarityLengths(1);
        return;
    }
    std::future<void> other = std::async(std::launch::async, polarityLengths, 1);
    polarityLengths(0);
    other.get();
}

}  // namespace zantor
