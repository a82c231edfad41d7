/*
 * Answers questions about an array of places by index, relying on their order by position.
 * WholeRead decides which blocks cover the headers in their data and which can be links of a
 * chain; FindProgramChains first leaves out covered headers, then walks forward from each possible
 * first block. InsideOtherBlocks goes further and lets failed reads cover weaker ones.
 */
#include "assemble/program_chains.h"

#include <optional>

#include "assemble/result_collector.h"

namespace zantor {

const BlockRead* WholeRead(const Place& place) {
    const BlockRead& b = place.best;
    // A block whose end byte is not 0 counts as whole too, or no chain could have a first link.
    const bool whole =
        place.outcome == BlockOutcome::Saved || place.outcome == BlockOutcome::EndByteNotZero;
    return whole && b.ChecksumOk() && b.endDone ? &b : nullptr;
}

bool FollowedByContinuation(const std::vector<Place>& places, size_t i) {
    for (size_t k = i + 1; k < places.size(); ++k) {
        // Relies on insideBlock being up to date, so MarkInside has to run before this.
        if (places[k].insideBlock || places[k].position <= places[i].end) continue;
        if (!places[k].best.nameDone) continue;
        return places[k].best.name.empty();
    }
    return false;
}

std::vector<bool> InsideWholeBlocks(const std::vector<Place>& places) {
    const size_t n = places.size();
    std::vector<bool> inside(n, false);
    for (size_t i = 0; i < n; ++i) {
        const BlockRead* whole = WholeRead(places[i]);
        if (!whole) continue;
        // Stops at the first place past the end, which is right only in tape order: a block ending
        // at 9000 marks a header at 5000 and stops at one at 9500.
        for (size_t k = i + 1; k < n && places[k].position <= whole->end; ++k) inside[k] = true;
    }
    return inside;
}

std::vector<bool> InsideOtherBlocks(const std::vector<Place>& places) {
    std::vector<bool> inside = InsideWholeBlocks(places);
    const size_t n = places.size();
    for (size_t i = 0; i < n; ++i) {
        const BlockRead& outer = places[i].best;
        // inside grows during this loop, so a place already marked by an earlier block covers
        // nothing itself.
        if (inside[i] || outer.data.empty()) continue;
        for (size_t k = i + 1; k < n && places[k].position <= outer.end; ++k) {
            if (BetterRead(outer, places[k].best)) inside[k] = true;
        }
    }
    return inside;
}

std::vector<ProgramChain> FindProgramChains(const std::vector<Place>& places, int64_t maxGap) {
    const size_t n = places.size();
    // Headers read inside a whole block's data are none of the tape's blocks.
    const std::vector<bool> inside = InsideWholeBlocks(places);
    // A failed place that read no name is taken for noise between blocks.
    auto unreadBlock = [&](size_t k) { return !WholeRead(places[k]) && places[k].best.nameDone; };

    // The block after place i, when one follows within maxGap of its end: its index, or
    // nullopt with the chain's continuation missing.
    auto next = [&](size_t i) -> std::optional<size_t> {
        const int64_t end = WholeRead(places[i])->end;
        // Headers before end give a negative gap and pass this test, but they are already marked
        // inside and skipped.
        for (size_t k = i + 1; k < n && places[k].position - end <= maxGap; ++k) {
            if (inside[k]) continue;
            const BlockRead* whole = WholeRead(places[k]);
            if (whole && whole->name.empty()) return k;
            // A whole block with a name starts another program, and a failed one with a name may
            // be the missing link, so the search must not jump over either.
            if (whole || unreadBlock(k)) return std::nullopt;
        }
        return std::nullopt;
    };
    // Whether an unread block stands right before place i.
    auto unreadBefore = [&](size_t i) {
        for (size_t k = i; k-- > 0;) {
            if (inside[k]) continue;
            if (places[i].position - places[k].end > maxGap) return false;
            if (WholeRead(places[k])) return false;
            if (unreadBlock(k)) return true;
        }
        return false;
    };

    std::vector<ProgramChain> chains;
    std::vector<bool> used(n, false);
    for (size_t i = 0; i < n; ++i) {
        const BlockRead* first = WholeRead(places[i]);
        if (!first || used[i] || inside[i]) continue;
        ProgramChain chain;
        chain.firstMissing = first->name.empty() && unreadBefore(i);
        // A block ending with 0 is left to be a program of its own, unless it has an empty name
        // and an unread block before it.
        if (first->endByte == 0 && !chain.firstMissing) continue;
        size_t cur = i;
        chain.places.push_back(cur);
        used[cur] = true;
        // Ends because next returns only higher indices, each a whole block, so WholeRead cannot
        // be null here.
        while (WholeRead(places[cur])->endByte != 0) {
            const std::optional<size_t> k = next(cur);
            if (!k) {
                chain.continuationMissing = true;
                break;
            }
            cur = *k;
            chain.places.push_back(cur);
            used[cur] = true;
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

}  // namespace zantor
