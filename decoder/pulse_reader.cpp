#include "decoder/pulse_reader.h"

#include <algorithm>
#include <climits>

#include "decoder/pulse_block_scan.h"

namespace zantor {

namespace {

using Kind = PulseSymbol::Kind;
using pulse_detail::BlockScan;
using pulse_detail::Symbol;

// Cells of leader before a sync byte, at most, that are looked through for it.
constexpr size_t kLongestLeader = 8192;

// How far the event reader's symbols read a block: INT_MAX for a block read whole with
// its checksum matching, else the most bits read after a sync byte.
int EventProgress(const std::vector<PulseSymbol>& symbols, size_t from, size_t to) {
    int best = 0;
    BlockScan scan(false);
    for (size_t i = from; i < to; ++i) {
        const PulseSymbol& s = symbols[i];
        if (s.kind == Kind::Lost) {
            if (s.mayBeZero && scan.NextBitIsLast()) scan.Bit(0);
        } else {
            scan.Bit(s.kind == Kind::One ? 1 : 0);
        }
        if (scan.state() == BlockScan::State::Done && scan.ChecksumOk()) return INT_MAX;
        best = std::max(best, scan.BitsAfterSync());
        if (s.kind == Kind::Lost || scan.state() == BlockScan::State::Done ||
            scan.state() == BlockScan::State::Failed) {
            scan = BlockScan(false);
        }
    }
    return best;
}

// Where the event reader's symbols from index `from` on read a whole block with its
// checksum matching straight out of the leader they begin in: the position of the block's
// last symbol; -1 when they break off first.
int64_t EventBlockEnd(const std::vector<PulseSymbol>& symbols, size_t from) {
    BlockScan scan(false);
    for (size_t i = from; i < symbols.size(); ++i) {
        // A leader longer than this is no leader the scanner locked on.
        if (scan.state() == BlockScan::State::Hunt && i - from > kLongestLeader) return -1;
        const PulseSymbol& s = symbols[i];
        if (s.kind == Kind::Lost) {
            if (!(s.mayBeZero && scan.NextBitIsLast())) return -1;
            scan.Bit(0);
        } else {
            scan.Bit(s.kind == Kind::One ? 1 : 0);
        }
        if (scan.state() == BlockScan::State::Done) return scan.ChecksumOk() ? s.pos : -1;
        if (scan.state() == BlockScan::State::Failed) return -1;
    }
    return -1;
}

// The stretches in which the event reader's symbols read a block whole with its checksum
// matching: from the first symbol after the break before it (where the reader locked on
// its leader) to the block's last symbol.
std::vector<std::pair<int64_t, int64_t>> BlocksReadWhole(const std::vector<PulseSymbol>& symbols) {
    std::vector<std::pair<int64_t, int64_t>> out;
    BlockScan scan(false);
    int64_t since = symbols.empty() ? 0 : symbols.front().pos;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const PulseSymbol& s = symbols[i];
        if (s.kind == Kind::Lost && !(s.mayBeZero && scan.NextBitIsLast())) {
            scan = BlockScan(false);
            since = i + 1 < symbols.size() ? symbols[i + 1].pos : s.pos;
            continue;
        }
        scan.Bit(s.kind == Kind::One ? 1 : 0);
        if (scan.state() == BlockScan::State::Done) {
            if (scan.ChecksumOk()) out.emplace_back(since, s.pos);
            scan = BlockScan(false);
            since = s.pos;
        } else if (scan.state() == BlockScan::State::Failed) {
            scan = BlockScan(false);
        }
    }
    return out;
}

}  // namespace

PulseReading ReadPulses(const uint8_t* samples, size_t count, uint32_t sampleRate,
                        const CancelToken* cancel) {
    PulseReading r;
    r.symbols = PulseDecoder::ReadAll(samples, count, sampleRate, cancel);
    const std::vector<PulseSymbol>& events = r.symbols;
    // Leaders are looked for only where the event reader read no block whole: on a good
    // recording that is little more than the gaps between programs.
    std::vector<std::pair<int64_t, int64_t>> skip = BlocksReadWhole(events);
    skip.emplace_back(static_cast<int64_t>(count), static_cast<int64_t>(count));
    int64_t from = 0;
    for (const auto& [a, b] : skip) {
        if (a > from) {
            LeaderScanner scanner(sampleRate, from);
            // In pieces, so that a cancel is seen soon.
            constexpr int64_t kPiece = int64_t{1} << 22;
            for (int64_t at = from; at < a; at += kPiece) {
                ThrowIfCancelled(cancel);
                scanner.Feed(samples + at, static_cast<size_t>(std::min(kPiece, a - at)),
                             [&r](const LeaderLock& l) { r.leaders.push_back(l); });
            }
        }
        from = std::max(from, b);
    }
    SortLeaders(r.leaders);

    // The blocks are read here, on the pulse thread, while the sweeps run; which of them
    // the sweeps saved is known only afterwards.
    const auto never = [](int32_t) { return false; };
    double readUpTo = -1;
    for (const LeaderLock& lock : r.leaders) {
        if (lock.pos < readUpTo) continue;
        const auto at =
            std::lower_bound(events.begin(), events.end(), lock.pos,
                             [](const PulseSymbol& s, double pos) { return s.pos < pos; });
        const int64_t end = EventBlockEnd(events, static_cast<size_t>(at - events.begin()));
        if (end >= 0) {
            readUpTo = static_cast<double>(end);
            continue;
        }
        ThrowIfCancelled(cancel);
        CarefulRead b = BlockReader::Read(samples, count, lock, never);
        readUpTo = std::max<double>(b.to, lock.pos + 1);
        if (b.synced) r.reads.push_back(std::move(b));
    }
    return r;
}

std::vector<PulseSymbol> ReadCarefully(PulseReading reading,
                                       const std::function<bool(int32_t)>& savedAt) {
    const std::vector<PulseSymbol>& events = reading.symbols;
    // Built only once a block is put in place: most recordings need no copy.
    std::vector<PulseSymbol> out;
    bool replaced = false;
    size_t next = 0;  // the first event symbol not yet passed on
    for (const CarefulRead& b : reading.reads) {
        if (savedAt(b.syncPos)) continue;
        auto first =
            std::lower_bound(events.begin() + static_cast<std::ptrdiff_t>(next), events.end(),
                             b.from, [](const PulseSymbol& s, int32_t pos) { return s.pos < pos; });
        auto last = std::upper_bound(first, events.end(), b.to,
                                     [](int32_t pos, const PulseSymbol& s) { return pos < s.pos; });
        const size_t i0 = static_cast<size_t>(first - events.begin());
        const size_t i1 = static_cast<size_t>(last - events.begin());
        const int theirs = EventProgress(events, i0, i1);
        if (theirs == INT_MAX) continue;
        // A block read mostly on a coasting clock may match its checksum by chance: it is
        // not offered for saving.
        const bool whole = b.complete && b.checksumOk;
        if (whole && b.coastedAfterSync * 4 > b.bitsAfterSync) continue;
        if (!whole && b.bitsAfterSync <= theirs) continue;
        if (!replaced) out.reserve(events.size() + b.symbols.size());
        replaced = true;
        out.insert(out.end(), events.begin() + static_cast<std::ptrdiff_t>(next), first);
        out.push_back(Symbol(Kind::Lost, b.from));
        out.insert(out.end(), b.symbols.begin(), b.symbols.end());
        next = i1;
    }
    if (!replaced) return std::move(reading.symbols);
    out.insert(out.end(), events.begin() + static_cast<std::ptrdiff_t>(next), events.end());
    return out;
}

}  // namespace zantor
