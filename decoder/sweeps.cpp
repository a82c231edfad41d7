// The 66 sweeps over the compact list: they hunt on one byte per interval until a sync byte,
// read an open block inline (once for the sweeps that read it alike, shared_reads.h), and
// mode 1's run dry on a second core while mode 0's run here. Their events are the stepwise
// sweeps'.

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <atomic>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include "decoder/bit_rules.h"
#include "decoder/detection.h"
#include "decoder/dry_sweeps.h"
#include "decoder/slope_sweeps.h"
#include "decoder/sweep_lengths.h"

namespace zantor {

template <typename T>
void SlopeSweeps::FastSweep(const SweepInput<T>& in, std::vector<SyncSpan>* spans) {
    const T* len = in.lens;
    const T* sum = in.sums;
    const int32_t count = in.count;
    const int32_t minLoHi = minLoHi_;
    const int32_t maxLoHi = maxLoHi_;
    const int32_t shortLimit = in.shortLimit;
    const int32_t doubleLimit = Wrap32(2 * static_cast<int64_t>(shortLimit));
    const bool modeSum = in.sweepMode == 1;
    int32_t j = in.from;
    // A piece read at other limits may have left a block open.
    if (parser_.Current().HeaderFound) j = ReadOpenBlock(in, j);
    if (!in.hunt) {
        if (!parser_.Current().HeaderFound) ForgetHunt();
        return;
    }
    bool pending = shortPending_;
    // After a reset, the stretch up to the next run where a block may open is passed over.
    size_t run = 0;
    const auto passGap = [&](int32_t at) {
        if (!in.runs) return at;
        while (in.runs->ends[run] <= at) ++run;
        // A piece of a sweep ends at its own count.
        const int32_t next = std::min(in.runs->starts[run], count);
        if (next <= at + 1) return at;
        pending = PendingAfter(in, at + 1, next, pending);
        return next - 1;
    };
    // A hunt that starts cleared goes the way a hunt at the same place with the same
    // ShortPending went where the limits take its intervals alike (shared_reads.h).
    SharedHunts* const hunts = in.hunts;
    if (hunts) hunts->Rewind();
    const int32_t limit = modeSum ? doubleLimit : shortLimit;
    while (j < count) {
        // Hunting: only the shift register and the counters change until a sync byte.
        const BlockParser::Hunt hunt = parser_.HuntState();
        uint32_t shift = hunt.shift;
        int32_t zeros = hunt.zeros;
        int32_t ones = hunt.ones;
        bool found = false;
        // The stretch since the hunt was last cleared (none: not shared).
        int32_t from = hunts && shift == 0 && zeros == 0 && ones == 0 ? j : -1;
        bool pendingFrom = pending;
        // SameLimits, kept apart here, where the hunt's registers are few.
        int32_t aboveShort = std::numeric_limits<int32_t>::min();
        int32_t upToLong = std::numeric_limits<int32_t>::max();
        int bit = 0;
        const auto keep = [&](bool sync) {
            if (from < 0 || j - from < kSharedHunt) return;
            hunts->Add(from, SharedHunt{.limits = {aboveShort, upToLong},
                                        .end = j,
                                        .pendingFrom = pendingFrom,
                                        .sync = sync,
                                        .shift = static_cast<uint8_t>(shift),
                                        .zeros = zeros,
                                        .ones = ones,
                                        .pending = pending,
                                        .bit = bit});
        };
        const auto clear = [&] {
            shift = 0;
            zeros = 0;
            ones = 0;
            j = passGap(j);
            from = hunts ? j + 1 : -1;
            pendingFrom = pending;
            aboveShort = std::numeric_limits<int32_t>::min();
            upToLong = std::numeric_limits<int32_t>::max();
        };
        for (; j < count; ++j) {
            if (j == from) {
                if (const SharedHunt* h = hunts->Find(j, pending, limit)) {
                    j = h->end;
                    pending = h->pending;
                    if (!h->sync) {
                        clear();
                        continue;
                    }
                    shift = h->shift;
                    zeros = h->zeros;
                    ones = h->ones;
                    bit = h->bit;
                    from = -1;
                    found = true;
                    break;
                }
            }
            const int32_t l = len[j];
            if (l < minLoHi) {
                keep(false);
                clear();
                continue;
            }
            const int32_t compared = modeSum ? static_cast<int32_t>(sum[j]) : l;
            const bool isShort = compared < limit;
            aboveShort = std::max(aboveShort, isShort ? compared : aboveShort);
            upToLong = std::min(upToLong, isShort ? upToLong : compared);
            if (isShort) {
                CountShort(ones, zeros);
                if (!pending) {
                    pending = true;
                    continue;
                }
                pending = false;
                bit = 1;
            } else if (l < maxLoHi) {
                CountLong(ones, zeros);
                pending = false;
                bit = 0;
            } else {
                keep(false);
                clear();
                continue;
            }
            const uint32_t next = (shift * 2 + static_cast<uint32_t>(bit)) & 0xFF;
            if (CompletesSync(zeros, next)) {
                keep(true);
                found = true;
                break;
            }
            shift = next;
        }
        if (found) {
            OpenFromHunt({.j = j,
                          .shift = static_cast<uint8_t>(shift),
                          .zeros = zeros,
                          .ones = ones,
                          .pending = pending,
                          .bit = bit},
                         in.list.StartPos(in.first + 2 * j), spans);
            ++j;
        } else {
            parser_.SetHunt({static_cast<uint8_t>(shift), zeros, ones});
            shortPending_ = pending;
            return;
        }
        j = ReadOrShare(in, j, spans ? &spans->back() : nullptr);
        pending = shortPending_;
    }
    shortPending_ = pending;
}

void SlopeSweeps::OpenFromHunt(const SyncSpan& at, int32_t pos, std::vector<SyncSpan>* spans) {
    if (spans) spans->push_back(at);
    parser_.SetHunt({at.shift, at.zeros, at.ones});
    shortPending_ = at.pending;
    parser_.HandleBit(at.bit, pos);
}

template <typename T>
int32_t SlopeSweeps::ReadOrShare(const SweepInput<T>& in, int32_t j, SyncSpan* span) {
    const bool duplicate = parser_.Current().Duplicate;
    const bool nonDouble = !duplicate && in.tolStep < 5;
    const int32_t limit =
        in.sweepMode == 1 ? Wrap32(2 * static_cast<int64_t>(in.shortLimit)) : in.shortLimit;
    if (in.reads) {
        std::shared_ptr<const SharedRead> read = in.reads->Find(j, limit, nonDouble, duplicate);
        // A new program is saved with its bytes, which only reading gives; a dry sweep
        // saves nothing.
        if (read && (span || duplicate || !read->saves)) {
            if (span) {
                span->read = read;
                parser_.ResetCurPrg();
            } else {
                parser_.Replay(read->events, nonDouble);
            }
            shortPending_ = read->pendingAfter;
            return read->close;
        }
    }
    auto read = std::make_shared<SharedRead>();
    parser_.RecordInto(&read->events);
    const int32_t close = ReadOpenBlock(in, j);
    parser_.RecordInto(nullptr);
    // A block open at the end is ended by the sweep's end: read again where needed.
    if (parser_.Current().HeaderFound) return close;
    read->limits = readLimits_;
    read->close = close;
    read->pendingAfter = shortPending_;
    read->nonDouble = nonDouble;
    read->duplicate = duplicate;
    for (const auto& [e, r] : read->events) {
        if (r && r->outcome == BlockOutcome::Saved) read->saves = true;
    }
    if (span) span->read = read;
    if (in.reads) in.reads->Add(j, std::move(read));
    return close;
}

template <typename T>
int32_t SlopeSweeps::ReadOpenBlock(const SweepInput<T>& in, int32_t j) {
    // A block is open. Valid intervals are counted, paired and assembled here; an
    // invalid one, whose events and end-of-tape rule need the exact length, and a lone
    // short's diagnostic take the full way.
    const CleanList& L = in.list;
    const T* len = in.lens;
    const T* sum = in.sums;
    const int32_t minLoHi = minLoHi_;
    const int32_t maxLoHi = maxLoHi_;
    const int32_t shortLimit = in.shortLimit;
    const int32_t doubleLimit = Wrap32(2 * static_cast<int64_t>(shortLimit));
    const bool modeSum = in.sweepMode == 1;
    const TPrgInfo& p = parser_.Current();
    bool pending = shortPending_;
    const int32_t limit = modeSum ? doubleLimit : shortLimit;
    SameLimits seen;
    // The counters and the byte under way are kept here and handed to the parser around
    // whatever reads them there; in between, an interval's bit is worked out without a
    // branch, as short and long come at random in a block's data.
    BlockParser::Hunt hunt;
    BlockParser::ByteState byte;
    bool open = false, nonDoubleCheck = false;
    const auto take = [&] {
        hunt = parser_.HuntState();
        byte = parser_.Byte();
        open = p.HeaderFound;
        nonDoubleCheck = !p.Duplicate && in.tolStep < 5;
    };
    const auto give = [&] {
        parser_.SetHunt(hunt);
        parser_.SetByte(byte);
    };
    take();
    while (j < in.count && open) {
        const int32_t i = in.first + 2 * j;
        const int32_t l = len[j];
        const int32_t compared = modeSum ? static_cast<int32_t>(sum[j]) : l;
        const bool isShort = compared < limit;
        // A length too short for any limit is no bit under any.
        if (l >= minLoHi) seen.Take(compared, isShort);
        if (l < minLoHi || (!isShort && l >= maxLoHi) || (!isShort && pending && nonDoubleCheck)) {
            give();
            shortPending_ = pending;
            Interval(L, i, isShort, in.tolStep);
            pending = shortPending_;
            take();
            ++j;
            continue;
        }
        // Both counted, one taken.
        BlockParser::Hunt asShort = hunt, asLong = hunt;
        CountShort(asShort.ones, asShort.zeros);
        CountLong(asLong.ones, asLong.zeros);
        hunt.ones = isShort ? asShort.ones : asLong.ones;
        hunt.zeros = isShort ? asShort.zeros : asLong.zeros;
        // A long is a 0 bit, the second short of a pair a 1 bit.
        const bool bitDone = !isShort || pending;
        pending = isShort && !pending;
        ++j;
        if (byte.bits + (bitDone ? 1 : 0) == 8) {
            give();
            parser_.BlockBit(isShort ? 1 : 0, [&L, i] { return L.StartPos(i); });
            take();
            continue;
        }
        byte.byte = static_cast<uint8_t>(bitDone ? byte.byte * 2 + (isShort ? 1 : 0) : byte.byte);
        byte.bits += bitDone ? 1 : 0;
    }
    if (open) give();
    shortPending_ = pending;
    readLimits_ = seen;
    return j;
}

template <typename T>
bool SlopeSweeps::PendingAfter(const SweepInput<T>& in, int32_t from, int32_t to,
                               bool pending) const {
    // Only the last long interval of the stretch and the shorts after it matter: looked for
    // from the end.
    const T* len = in.lens;
    const T* sum = in.sums;
    const int32_t doubleLimit = Wrap32(2 * static_cast<int64_t>(in.shortLimit));
    const bool modeSum = in.sweepMode == 1;
    bool odd = false;
    int32_t k = to;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, uint8_t>) {
        // Byte lengths: every limit lies below 256, and one at or below 0 holds for none.
        const auto limit = [](int32_t v) {
            return _mm_set1_epi8(static_cast<char>(std::clamp(v, 0, 255)));
        };
        const __m128i minLoHi = limit(minLoHi_), maxLoHi = limit(maxLoHi_);
        const __m128i shortLimit = limit(modeSum ? doubleLimit : in.shortLimit);
        const __m128i zero = _mm_setzero_si128();
        // All ones where v < lim.
        const auto below = [zero](__m128i v, __m128i lim) {
            return _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(lim, v), zero),
                                 _mm_cmpeq_epi8(zero, zero));
        };
        for (; k - from >= 16; k -= 16) {
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(len + k - 16));
            const __m128i c =
                modeSum ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + k - 16)) : l;
            const __m128i valid = _mm_andnot_si128(below(l, minLoHi), _mm_cmpeq_epi8(zero, zero));
            const __m128i isShort = _mm_and_si128(valid, below(c, shortLimit));
            const __m128i isLong =
                _mm_and_si128(_mm_andnot_si128(isShort, valid), below(l, maxLoHi));
            const auto shorts = static_cast<unsigned>(_mm_movemask_epi8(isShort));
            const auto longs = static_cast<unsigned>(_mm_movemask_epi8(isLong));
            if (longs != 0) {
                const int last = 31 - __builtin_clz(longs);
                return odd != (__builtin_popcount(shorts >> last) % 2 == 1);
            }
            odd = odd != (__builtin_popcount(shorts) % 2 == 1);
        }
    }
#endif
    while (k > from) {
        --k;
        const int32_t l = len[k];
        if (l < minLoHi_) continue;
        if (modeSum ? static_cast<int32_t>(sum[k]) < doubleLimit : l < in.shortLimit) {
            odd = !odd;
        } else if (l < maxLoHi_) {
            return odd;
        }
    }
    return pending != odd;
}

template <typename T>
void SlopeSweeps::ReplaySweep(const SweepInput<T>& in, std::vector<SyncSpan>& spans) {
    // Between blocks a sweep only hunts, silently; a block runs its course whatever
    // FoundPrgs holds, which decides only whether it is a duplicate. So each block the dry
    // sweep found opens here from the state the hunt had when its sync byte completed,
    // and emits what the dry sweep saw it emit. Only a block to be saved is read again,
    // for its bytes, and one that ran into the end, which the sweep's end closes.
    for (SyncSpan& span : spans) {
        parser_.SetHunt({span.shift, span.zeros, span.ones});
        shortPending_ = span.pending;
        parser_.HandleBit(span.bit, in.list.StartPos(in.first + 2 * span.j));
        const bool duplicate = parser_.Current().Duplicate;
        if (!span.read || (span.read->saves && !duplicate)) {
            ReadOpenBlock(in, span.j + 1);
            continue;
        }
        parser_.Replay(span.read->events, !duplicate && in.tolStep < 5);
    }
}

template void SlopeSweeps::FastSweep(const SweepInput<uint8_t>&, std::vector<SyncSpan>*);
template void SlopeSweeps::FastSweep(const SweepInput<int32_t>&, std::vector<SyncSpan>*);

namespace {

// A recording with turbo stretches: every sweep in pieces, each at its own limits; mode 1's
// here too, as their dry reads know one set of limits only.
void SweepInPieces(Detection& detection, const SweepLengths& lengths,
                   const RecognitionSettings& settings) {
    for (int sweepMode = 0; sweepMode <= 2; ++sweepMode) {
        for (int tolStep = 0; tolStep <= 10; ++tolStep) {
            for (int polarity = 0; polarity <= 1; ++polarity) {
                SlopeSweeps& sweeps = detection.BeginSweep(sweepMode, tolStep, polarity);
                if (sweepMode < 2) {
                    lengths.With(sweepMode, tolStep, polarity, [&](const auto& in) {
                        ForEachPiece(detection.Turbo(), settings, sweepMode, tolStep, in.first,
                                     in.count, [&](int32_t from, int32_t to, const SweepLimits& l) {
                                         auto piece = in;
                                         piece.from = from;
                                         piece.count = to;
                                         piece.shortLimit = l.shortLimit;
                                         piece.hunt = l.hunt;
                                         // The runs and the reads hold for the standard
                                         // limits only.
                                         piece.runs = nullptr;
                                         piece.reads = nullptr;
                                         piece.hunts = nullptr;
                                         sweeps.SetLimits(l.minLoHi, l.maxLoHi);
                                         sweeps.FastSweep(piece);
                                     });
                    });
                    sweeps.SetLimits(settings.MinLoHi, settings.MaxLoHi);
                }
                detection.EndSweep();
            }
        }
    }
}

}  // namespace

void Detection::SweepCleanList(CleanList& list) {
    // Before the lengths take the room of the list's levels, which the leaders are told by.
    FindTurbo(list);
    const SweepLengths lengths(list, settings_);
    if (!turbo_.empty()) {
        SweepInPieces(*this, lengths, settings_);
        NoiseTolerant();
        return;
    }

    // A sweep's course depends neither on FoundPrgs (only what it reports and saves does)
    // nor, once it has read a long interval, on the ShortPending it started with; and no
    // block can open before more than 64 of them. So mode 1's sweeps run dry on a second
    // core while mode 0's run here, then that core takes mode 0's from the last back; the
    // blocks the dry sweeps found are read afterwards, in sweep order. Once mode 0 is done
    // this core takes dry sweeps too, so that neither waits long for the other.
    DrySweeps dry(lengths, settings_, options_.cancel);
    std::future<void> second = std::async(std::launch::async, [&dry] { dry.Work(); });

    for (int sweepMode = 0; sweepMode <= 2; ++sweepMode) {
        if (sweepMode == 1) {
            dry.Work();
            second.get();
        }
        for (int tolStep = 0; tolStep <= 10; ++tolStep) {
            for (int polarity = 0; polarity <= 1; ++polarity) {
                SlopeSweeps& sweeps = BeginSweep(sweepMode, tolStep, polarity);
                if (sweepMode == 0 && dry.SweepHere(tolStep, polarity)) {
                    lengths.With(0, tolStep, polarity,
                                 [&](const auto& in) { sweeps.FastSweep(in); });
                } else if (sweepMode < 2) {
                    lengths.With(sweepMode, tolStep, polarity, [&](const auto& in) {
                        sweeps.ReplaySweep(in, dry.Plan(sweepMode, tolStep, polarity));
                    });
                }
                // Mode 2 reads no short interval, so it never completes a sync byte: it
                // emits nothing and saves nothing.
                EndSweep();
            }
        }
    }
    NoiseTolerant();
}

}  // namespace zantor
