/*
 * Groups reads as they arrive and keeps the best of each place beside the list of all its reads.
 * places_ is in order of arrival and only grows, so the indices in byPosition_ hold until
 * TakePlaces empties both.
 */
#include "assemble/result_collector.h"

#include <algorithm>
#include <cstdlib>

namespace zantor {

namespace {

// How far a read got, field by field.
int Progress(const BlockRead& r) {
    return r.nameDone + r.startDone + r.lengthDone + r.dataDone + r.checksumDone + r.endDone;
}

}  // namespace

bool BetterRead(const BlockRead& a, const BlockRead& b) {
    // Outcomes compare by their enum order, the smaller value being the better.
    if (a.outcome != b.outcome) return a.outcome < b.outcome;
    if (Progress(a) != Progress(b)) return Progress(a) > Progress(b);
    return a.data.size() > b.data.size();
}

void ResultCollector::OnEvent(const TapeEvent& e) {
    if (e.kind == TapeEventKind::BlockEnded && e.read) Add(*e.read);
}

void ResultCollector::Add(const BlockRead& read) {
    size_t index = places_.size();
    // The key stays the first read's position whichever read becomes best: a place at 10000 takes
    // reads from 9501 to 10499.
    auto it = byPosition_.lower_bound(read.position - 499);
    if (it != byPosition_.end() && it->first < read.position + 500) {
        index = it->second;
    } else {
        Place place;
        place.position = read.position;
        place.end = read.end;
        place.best = read;
        place.outcome = read.outcome;
        places_.push_back(std::move(place));
        byPosition_.emplace(read.position, index);
    }
    Place& p = places_[index];
    p.end = std::max(p.end, read.end);
    ++p.reads;
    if (read.ChecksumOk()) ++p.goodReads;
    if (read.outcome == BlockOutcome::Saved) p.savedBy = read.method;
    if (p.reads > 1 && BetterRead(read, p.best)) {
        p.best = read;
        p.outcome = read.outcome;
    }
    // Once a place is saved its other reads are kept without their bytes: only the reads of
    // a place that failed are worth combining.
    BlockRead kept = read;
    if (p.savedBy) {
        if (read.outcome != BlockOutcome::Saved) kept.data = {};
        // The bytes survive in p.best, so clearing the earlier copies loses nothing.
        if (read.outcome == BlockOutcome::Saved) {
            for (BlockRead& other : p.allReads) other.data = {};
        }
    }
    p.allReads.push_back(std::move(kept));
}

std::vector<Place> ResultCollector::TakePlaces() {
    std::vector<Place> out;
    out.reserve(places_.size());
    // Walking the map gives tape order, which the chain and inside searches need.
    for (const auto& [position, index] : byPosition_) out.push_back(std::move(places_[index]));
    places_ = {};
    byPosition_ = {};
    return out;
}

}  // namespace zantor
