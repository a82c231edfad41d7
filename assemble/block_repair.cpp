#include "assemble/block_repair.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include "assemble/program_chains.h"

namespace zantor {

int DecoderSource(const ReadMethod& method) {
    if (method.kind == ReadMethod::Kind::NoiseTolerant) return 4;
    return method.sweepMode * 2 + method.polarity;
}

namespace {

bool SameHeader(const BlockRead& a, const BlockRead& b) {
    return a.nameDone && a.startDone && a.lengthDone && b.nameDone && b.startDone && b.lengthDone &&
           a.name == b.name && a.start == b.start && a.length == b.length;
}

// A read that broke off on a bad interval or a lost signal broke where the sound went wrong,
// and the sound seldom goes wrong at once (a dropout fades in): the last bytes it completed
// may already be damaged, so they give no voice.
constexpr size_t kSuspectBeforeBreak = 2;
// Before an undecided stretch, the bytes the confidence map counts as weak.
constexpr uint32_t kWeakBeforeUndecided = 8;

bool BrokeOff(BlockOutcome o) {
    return o == BlockOutcome::IntervalTooLong || o == BlockOutcome::IntervalTooShort ||
           o == BlockOutcome::SignalLost || o == BlockOutcome::ClockLost;
}

// The byte at position i of a read (data, then checksum, then end byte), if it got there.
std::optional<uint8_t> ByteAt(const BlockRead& r, uint32_t i) {
    const uint32_t length = r.length;
    if (i < length) {
        const size_t trusted = BrokeOff(r.outcome) && !r.dataDone
                                   ? r.data.size() - std::min(r.data.size(), kSuspectBeforeBreak)
                                   : r.data.size();
        if (i < trusted) return r.data[i];
        return std::nullopt;
    }
    if (i == length) {
        if (r.checksumDone) return r.checksumRead;
        return std::nullopt;
    }
    if (r.endDone) return r.endByte;
    return std::nullopt;
}

// A byte the read got to but decided without confidence: an erasure, no voice.
bool Erased(const BlockRead& r, uint32_t i) { return !r.unsure.empty() && InRanges(r.unsure, i); }

}  // namespace

namespace {

using Sources = std::map<std::pair<int, int>, std::vector<const BlockRead*>>;  // group, source

// How far any read got, in bytes of data, checksum and end byte.
uint32_t Reach(const Sources& bySource, uint32_t total) {
    uint32_t reach = 0;
    for (const auto& [source, list] : bySource) {
        for (const BlockRead* r : list) {
            uint32_t n = 0;
            while (n < total && ByteAt(*r, n)) ++n;
            reach = std::max(reach, n);
        }
    }
    return reach;
}

// The vote on byte i: each source gives the value most of its reads agree on (none when
// they tie), and the value most sources gave wins.
struct ByteVote {
    int value = -1;         // -1: no source gave a value
    int count = 0;          // sources that gave it
    int voicing = 0;        // sources that heard the byte (a tied one gives no value)
    int erased = 0;         // sources that reached it but heard it in none of their reads
    bool unanimous = true;  // every read that heard it read the same
    // Some source that heard it marks what it hears without confidence (the noise-tolerant
    // pass): a read of it that did not mark the byte heard it surely.
    bool heardSurely = false;

    // At least two voices and more than half of those that heard it; or the only voice
    // that heard it where others reached it and could not (an erasure is no voice, and
    // the checksum still has to agree).
    bool Decided() const {
        if (count >= 2) return 2 * count > voicing;
        return count == 1 && voicing == 1 && erased > 0;
    }
};

// How often each value was seen, in the order values first came: a source has a few reads,
// so a short list beats clearing a table of 256 counts for every byte.
class Tallies {
  public:
    void Clear() { n_ = 0; }
    // Counts one more b; returns its count now.
    int Add(uint8_t b) {
        for (size_t k = 0; k < n_; ++k) {
            if (values_[k] == b) return ++counts_[k];
        }
        values_[n_] = b;
        counts_[n_++] = 1;
        return 1;
    }
    // The value counted most often, the smallest of those that tie; -1 when none was.
    int Most(int& count) const {
        int best = -1;
        count = 0;
        for (size_t k = 0; k < n_; ++k) {
            if (counts_[k] > count || (counts_[k] == count && values_[k] < best)) {
                best = values_[k];
                count = counts_[k];
            }
        }
        return best;
    }

  private:
    std::array<uint8_t, 256> values_;
    std::array<int, 256> counts_;
    size_t n_ = 0;
};

ByteVote VoteByte(const Sources& bySource, uint32_t i) {
    ByteVote vote;
    Tallies voices;
    Tallies counts;
    std::optional<uint8_t> firstSeen;
    for (const auto& [source, list] : bySource) {
        counts.Clear();
        int best = -1, bestCount = 0, reached = 0, erased = 0;
        bool tie = false;
        for (const BlockRead* r : list) {
            const std::optional<uint8_t> b = ByteAt(*r, i);
            if (!b) continue;
            if (Erased(*r, i)) {
                ++erased;
                continue;
            }
            ++reached;
            if (firstSeen && *firstSeen != *b) vote.unanimous = false;
            if (!firstSeen) firstSeen = b;
            const int c = counts.Add(*b);
            if (c > bestCount) {
                best = *b;
                bestCount = c;
                tie = false;
            } else if (c == bestCount && *b != best) {
                tie = true;
            }
        }
        if (reached == 0) {
            if (erased > 0) ++vote.erased;
            continue;
        }
        ++vote.voicing;
        vote.heardSurely |=
            source.second == DecoderSource({.kind = ReadMethod::Kind::NoiseTolerant});
        if (!tie) voices.Add(static_cast<uint8_t>(best));
    }
    vote.value = voices.Most(vote.count);
    return vote;
}

// A voted block whose bytes were all decided: accepted when its checksum agrees.
std::optional<RepairedBlock> Accepted(RepairedBlock out, uint8_t sum, VoteRecord& rec) {
    out.read.checksumComputed = sum;
    if (out.read.checksumRead != sum) {
        rec.refusal = VoteRefusal::ChecksumWrong;
        rec.checksumVoted = out.read.checksumRead;
        rec.checksumComputed = sum;
        rec.disputedBytes = static_cast<uint32_t>(out.votedBytes.size());
        return std::nullopt;
    }
    out.read.dataDone = out.read.checksumDone = out.read.endDone = true;
    out.read.outcome = out.read.endByte == 0 ? BlockOutcome::Saved : BlockOutcome::EndByteNotZero;
    out.read.duplicate = false;
    return out;
}

}  // namespace

std::optional<RepairedBlock> RepairByAgreement(const BlockRead& header,
                                               const std::vector<VoteRead>& reads,
                                               VoteRecord* record) {
    VoteRecord local;
    VoteRecord& rec = record ? *record : local;
    rec = VoteRecord{};
    Sources bySource;
    for (const VoteRead& v : reads) {
        if (v.read && SameHeader(header, *v.read)) bySource[{v.group, v.source}].push_back(v.read);
    }
    for (const auto& [key, list] : bySource) {
        rec.voices.push_back({key.first, list.front()->method, static_cast<int>(list.size())});
    }
    if (bySource.size() < 2) {
        rec.refusal = VoteRefusal::TooFewVoices;
        return std::nullopt;
    }

    RepairedBlock out;
    out.read = header;
    out.read.data.assign(header.length, 0);
    out.sources = static_cast<int>(bySource.size());
    const uint32_t total = uint32_t{header.length} + 2;
    // Past the furthest byte any read gave, no voice speaks: those bytes are counted, not
    // voted (a header read from noise may promise tens of kilobytes).
    const uint32_t reach = Reach(bySource, total);
    if (reach + 1 < total) {
        rec.undecidedBytes = total - 1 - reach;  // the end byte would be taken as 0
        rec.unreachedBytes = rec.undecidedBytes;
        rec.firstUndecided = reach;
    }
    uint8_t sum = 0;
    // Every byte is voted even after one stays undecided: the record says how many did.
    for (uint32_t i = 0; i < total && (i < reach || i + 1 == total); ++i) {
        const ByteVote vote = VoteByte(bySource, i);
        if (i == total - 1 && vote.voicing == 0 && vote.erased == 0) {
            out.endByteAssumed = true;
            out.read.endByte = 0;
            break;
        }
        if (!vote.Decided()) {
            if (i < rec.firstUndecided || rec.undecidedBytes == 0) rec.firstUndecided = i;
            ++rec.undecidedBytes;
            if (vote.voicing + vote.erased < 2) ++rec.unreachedBytes;
            AddToRanges(rec.undecided, i);
            if (vote.count == 1 && vote.voicing == 1 && vote.erased == 0 && vote.heardSurely) {
                AddToRanges(rec.heardOnce, i);
                if (i < header.length) out.read.data[i] = static_cast<uint8_t>(vote.value);
            }
            continue;
        }
        const auto b = static_cast<uint8_t>(vote.value);
        if (!vote.unanimous) out.votedBytes.push_back(i);
        if (vote.count == 1) AddToRanges(out.oneVoice, i);
        if (i < header.length) {
            out.read.data[i] = b;
            sum = static_cast<uint8_t>(sum + b);
        } else if (i == header.length) {
            out.read.checksumRead = b;
        } else {
            out.read.endByte = b;
        }
    }
    if (reach + 1 < total) rec.undecided.push_back({reach, total - 1 - reach});
    if (rec.undecidedBytes > 0) {
        rec.refusal = VoteRefusal::BytesUndecided;
        rec.votedData = std::move(out.read.data);
        return std::nullopt;
    }
    return Accepted(std::move(out), sum, rec);
}

std::vector<ByteRange> RepairedWeakBytes(const RepairedBlock& repaired) {
    std::vector<uint32_t> all(repaired.votedBytes);
    for (const ByteRange& r : repaired.oneVoice) {
        for (uint32_t k = 0; k < r.count; ++k) all.push_back(r.first + k);
    }
    std::sort(all.begin(), all.end());
    std::vector<ByteRange> out;
    for (uint32_t i : all) AddToRanges(out, i);
    return out;
}

namespace {

// The bytes of ranges that are not in taken; both in order.
std::vector<ByteRange> Without(const std::vector<ByteRange>& ranges,
                               const std::vector<ByteRange>& taken) {
    std::vector<ByteRange> out;
    size_t t = 0;
    for (const ByteRange& r : ranges) {
        uint32_t at = r.first;
        const uint32_t end = r.first + r.count;
        while (at < end) {
            while (t < taken.size() && taken[t].first + taken[t].count <= at) ++t;
            const uint32_t stop = t < taken.size() ? std::min(end, taken[t].first) : end;
            if (stop > at) out.push_back({at, stop - at});
            at = t < taken.size() ? std::max(stop, taken[t].first + taken[t].count) : end;
        }
    }
    return out;
}

}  // namespace

std::vector<ByteRange> WeakBytes(const Place& place) {
    const BlockRead& b = place.best;
    if (!b.lengthDone) return {};
    if (place.vote && place.vote->Refused() && !place.vote->undecided.empty()) {
        // The reads that broke off at an undecided stretch may have gone wrong some bytes
        // before it, agreeing (a sweep's modes read the same slopes): those are weak too.
        std::vector<ByteRange> out;
        for (const ByteRange& r : Without(place.vote->undecided, place.vote->heardOnce)) {
            const uint32_t from = r.first - std::min(r.first, kWeakBeforeUndecided);
            const uint32_t end = r.first + r.count;
            if (!out.empty() && out.back().first + out.back().count >= from) {
                out.back().count = end - out.back().first;
            } else {
                out.push_back({from, end - from});
            }
        }
        return out;
    }
    std::vector<ByteRange> out = b.unsure;
    // Bytes the best read never got to: data, checksum and end byte.
    const uint32_t total = uint32_t{b.length} + 2;
    const uint32_t got = b.endDone        ? total
                         : b.checksumDone ? total - 1
                                          : static_cast<uint32_t>(b.data.size());
    if (got < total && !b.duplicate) {
        if (!out.empty() && out.back().first + out.back().count >= got) {
            out.back().count = total - out.back().first;
        } else {
            out.push_back({got, total - got});
        }
    }
    return out;
}

bool MoreReadsMayDecide(const VoteRecord& vote) {
    if (!vote.Refused()) return false;
    return vote.refusal != VoteRefusal::ChecksumWrong || vote.disputedBytes > 0;
}

bool OfferedToVote(const Place& place) {
    const BlockRead& b = place.best;
    return !WholeRead(place) && !place.insideBlock && b.nameDone && b.startDone && b.lengthDone;
}

std::optional<RepairedBlock> RepairPlace(const Place& place, VoteRecord* record) {
    if (!OfferedToVote(place)) return std::nullopt;
    std::vector<VoteRead> reads;
    for (const BlockRead& r : place.allReads) reads.push_back({DecoderSource(r.method), &r});
    // The header most reads agree on is the one voted; the best read carries it.
    return RepairByAgreement(place.best, reads, record);
}

std::optional<RepairedBlock> RepairWithOtherChannel(const Place& place, const Place* other,
                                                    VoteRecord* record) {
    if (!OfferedToVote(place)) return std::nullopt;
    std::vector<VoteRead> reads;
    for (const BlockRead& r : place.allReads) reads.push_back({DecoderSource(r.method), &r, 0});
    if (other) {
        for (const BlockRead& r : other->allReads) {
            reads.push_back({DecoderSource(r.method), &r, 1});
        }
    }
    return RepairByAgreement(place.best, reads, record);
}

const Place* SamePlace(const std::vector<Place>& places, const Place& place) {
    const Place* found = nullptr;
    for (const Place& p : places) {
        if (std::llabs(p.position - place.position) >= 500 || !SameHeader(p.best, place.best)) {
            continue;
        }
        if (!found || std::llabs(p.position - place.position) <
                          std::llabs(found->position - place.position)) {
            found = &p;
        }
    }
    return found;
}

}  // namespace zantor
