#include "assemble/header_evidence.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

namespace zantor {
namespace {

// Homelab codes of the Hungarian letters above ASCII (the name table's upper half).
constexpr uint8_t kHungarianCodes[] = {149, 157, 169, 181, 188, 189};

bool HasControlCode(std::string_view name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool FullHeader(const BlockRead& r) { return r.nameDone && r.startDone && r.lengthDone; }

// Decoders that read the same header as the place's best read: a sweep's tolerance steps
// are one decoder, as in a vote.
size_t AgreeingDecoders(const Place& place) {
    const BlockRead& best = place.best;
    std::set<std::tuple<int, int, int>> decoders;
    for (const BlockRead& r : place.allReads) {
        if (r.nameDone != best.nameDone || r.name != best.name) continue;
        if (FullHeader(best) &&
            (!FullHeader(r) || r.start != best.start || r.length != best.length))
            continue;
        decoders.emplace(static_cast<int>(r.method.kind), r.method.sweepMode, r.method.polarity);
    }
    return decoders.size();
}

bool FromLeader(const Place& place) {
    return std::any_of(place.allReads.begin(), place.allReads.end(), [](const BlockRead& r) {
        return r.method.kind == ReadMethod::Kind::NoiseTolerant;
    });
}

// What speaks for a place whatever stands around it: a file saved from it, a leader, or a
// second decoder.
bool StrongEvidence(const Place& place) { return place.program || SecondWitness(place); }

// A block of the tape whose data would hold what follows it.
bool CoversWhatFollows(const Place& place) {
    return !place.insideBlock && !place.unconfirmed && TypeableName(place.best.name) &&
           ProgramAddress(place.best);
}

bool Evidence(const Place& place) {
    const BlockRead& b = place.best;
    return StrongEvidence(place) || place.outcome == BlockOutcome::Saved ||
           (b.nameDone && TypeableName(b.name)) || (ProgramAddress(b) && !HasControlCode(b.name));
}

// Where the data of place's block should end on the tape: its bytes at the pace its read
// kept, or at the standard pace (a bit cell of 1.51 ms) when it read too little to tell.
int64_t ExpectedEnd(const Place& place, uint32_t sampleRate) {
    const BlockRead& b = place.best;
    const double standard = 8 * 0.00151 * sampleRate;
    const size_t read =
        b.name.size() + 1 + (b.startDone ? 2 : 0) + (b.lengthDone ? 2 : 0) + b.data.size();
    double pace = standard;
    if (read >= 4 && b.end > b.position) {
        pace =
            std::clamp(static_cast<double>(b.end - b.position) / read, standard / 2, standard * 2);
    }
    const size_t bytes = b.name.size() + 1 + 4 + size_t{b.length} + 2;
    return b.position + static_cast<int64_t>(pace * bytes);
}

}  // namespace

bool TypeableName(std::string_view tapeName) {
    if (tapeName.empty()) return false;
    return std::all_of(tapeName.begin(), tapeName.end(), [](char c) {
        const auto u = static_cast<uint8_t>(c);
        return (u >= 0x20 && u <= 0x7F) ||
               std::find(std::begin(kHungarianCodes), std::end(kHungarianCodes), u) !=
                   std::end(kHungarianCodes);
    });
}

bool ProgramAddress(const BlockRead& read) {
    return read.startDone && read.lengthDone && read.start >= 0x4000 && read.length >= 1 &&
           uint32_t{read.start} + read.length <= 0x10000;
}

bool SecondWitness(const Place& place) { return FromLeader(place) || AgreeingDecoders(place) >= 2; }

bool InDataOfEarlierBlock(const std::vector<Place>& places, size_t i, uint32_t sampleRate) {
    for (size_t k = i; k-- > 0;) {
        if (CoversWhatFollows(places[k]) &&
            places[i].position <= ExpectedEnd(places[k], sampleRate)) {
            return true;
        }
    }
    return false;
}

void MarkUnconfirmed(std::vector<Place>& places, uint32_t sampleRate) {
    for (Place& p : places) p.unconfirmed = !p.insideBlock && !Evidence(p);
    // In tape order, so that a place found to be data covers nothing itself. Where the
    // furthest data of the blocks so far would end is kept as it goes (InDataOfEarlierBlock's
    // test in one pass, not one pass per place: a noisy tape has thousands).
    std::optional<int64_t> coveredTo;
    for (Place& place : places) {
        if (!place.insideBlock && !place.program && coveredTo && place.position <= *coveredTo) {
            // Where data should be, decoders agree on the bytes and zero bytes pass for
            // leader: only a name a Homelab can type, read by more than the decoder that found
            // it, is another block.
            if (!TypeableName(place.best.name) || !SecondWitness(place)) place.unconfirmed = true;
        }
        if (CoversWhatFollows(place)) {
            const int64_t end = ExpectedEnd(place, sampleRate);
            coveredTo = coveredTo ? std::max(*coveredTo, end) : end;
        }
    }
}

}  // namespace zantor
