/*
 * Turns block reads into program files in two phases. During the run, OnEvent collects the reads
 * and either saves a block at once or puts it in waiting_. Afterwards CollectPlaces builds the
 * places and votes on failed ones, VoteWithOtherChannel may follow, and Finish settles the waiting
 * blocks, saves chains and recovered blocks, and links programs to places. saved_, waiting_ and
 * the chained set use a read's own position as key, not Place::position, and that key ties a file
 * to its place.
 */
#include "assemble/run_assembly.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "assemble/block_repair.h"
#include "assemble/file_names.h"
#include "assemble/header_evidence.h"

namespace zantor {

namespace {

// Puts what the vote on places[i] decided into it; true when a block came of it. An end
// byte no read reached is taken as 0 only where no block with an empty name, which would
// continue it, follows.
bool TakeVote(std::vector<Place>& places, size_t i, std::optional<RepairedBlock> repaired,
              VoteRecord vote) {
    Place& place = places[i];
    if (repaired && repaired->endByteAssumed && FollowedByContinuation(places, i)) {
        repaired.reset();
        vote.refusal = VoteRefusal::EndByteUnknown;
    }
    // Kept even when no block came of it: OtherChannelMayHelp and ReportRefusedVotes read the
    // refusal from here later.
    place.vote = std::move(vote);
    if (!repaired) return false;
    place.endByteAssumed = repaired->endByteAssumed;
    place.best = std::move(repaired->read);
    place.outcome = place.best.outcome;
    place.repaired = true;
    place.weakBytes = RepairedWeakBytes(*repaired);
    place.votedBytes = std::move(repaired->votedBytes);
    return true;
}

}  // namespace

bool OtherChannelMayHelp(const Place& p) {
    // vote is empty for a place that was never put to a vote, so such a place is not offered to
    // the other channel.
    return p.vote && !p.insideBlock && MoreReadsMayDecide(*p.vote);
}

RunAssembly::RunAssembly(AssemblyOutput& output, uint32_t sampleRate, bool noiseTolerant)
    : output_(output), sampleRate_(sampleRate), noiseTolerant_(noiseTolerant) {}

void RunAssembly::OnEvent(const TapeEvent& e) {
    collector_.OnEvent(e);
    if (e.kind == TapeEventKind::BlockEnded && e.read->outcome == BlockOutcome::Saved) {
        if (noiseTolerant_ && (e.read->name.empty() || !TypeableName(e.read->name))) {
            // Only the file waits: the collector already has the read, so the block still takes
            // part in places and chains.
            waiting_.emplace(e.read->position, *e.read);
        } else {
            Save(*e.read);
        }
    }
}

void RunAssembly::Save(const BlockRead& read) {
    saved_[read.position] = output_.SaveProgram({&read}, {});
}

void RunAssembly::MarkInside(std::vector<Place>& places) {
    const std::vector<bool> inside = InsideOtherBlocks(places);
    // Writes both true and false, so a second call also clears marks that no longer hold.
    for (size_t i = 0; i < places.size(); ++i) places[i].insideBlock = inside[i];
}

void RunAssembly::CollectPlaces(ConversionResult& result) {
    // TakePlaces empties the collector, so a second collection would replace the places with none;
    // Finish tests this flag.
    collected_ = true;
    result.places = collector_.TakePlaces();
    std::vector<Place>& places = result.places;
    for (Place& place : places) place.nameText = output_.NameText(place.best.name);
    // Has to come before the voting, which passes over places inside other blocks, and before
    // FollowedByContinuation, which skips them.
    MarkInside(places);
    // Places no read got whole may still be read by agreement of their reads; a repaired
    // block then counts as read whole, for chains too.
    if (!noiseTolerant_) return;
    bool any = false;
    for (size_t i = 0; i < places.size(); ++i) {
        Place& place = places[i];
        if (!OfferedToVote(place)) continue;
        VoteRecord vote;
        std::optional<RepairedBlock> repaired = RepairPlace(place, &vote);
        if (!TakeVote(places, i, std::move(repaired), std::move(vote))) continue;
        output_.RepairedBlock(place);
        any = true;
    }
    // A repaired block now covers the headers in its data, so the marks are taken again once all
    // votes are in.
    if (any) MarkInside(places);
}

void RunAssembly::VoteWithOtherChannel(ConversionResult& result, const ConversionResult& other,
                                       OtherChannelRead& read) {
    std::vector<Place>& places = result.places;
    bool any = false;
    for (size_t i = 0; i < places.size(); ++i) {
        Place& place = places[i];
        if (!OtherChannelMayHelp(place)) continue;
        // Counted even when the other channel has no matching place, so offered can exceed helped.
        ++read.offered;
        const Place* same = SamePlace(other.places, place);
        // A block the other channel got only by a vote is not taken over as whole; its place goes
        // into the joint vote below instead.
        const BlockRead* whole = same && !same->repaired ? WholeRead(*same) : nullptr;
        if (whole) {
            // The same tape: the block keeps its own channel's position.
            const int64_t position = place.best.position;
            place.best = *whole;
            // Chains and saved files are looked up by best.position, so the other channel's
            // position would put the block under a foreign key.
            place.best.position = position;
            place.outcome = place.best.outcome;
            place.otherChannel = read.channel;
            output_.OtherChannelBlock(place, read, true);
            ++read.helped;
            any = true;
            continue;
        }
        VoteRecord vote;
        std::optional<RepairedBlock> repaired = RepairWithOtherChannel(place, same, &vote);
        // Replaces the vote of the first round, so a place refused again is reported with the
        // reason of this round.
        if (!TakeVote(places, i, std::move(repaired), std::move(vote))) continue;
        place.otherChannel = read.channel;
        output_.OtherChannelBlock(place, read, false);
        ++read.helped;
        any = true;
    }
    if (any) MarkInside(places);
}

void RunAssembly::Finish(ConversionResult& result) {
    if (!collected_) CollectPlaces(result);
    for (Place& place : result.places) {
        if (!place.repaired) place.weakBytes = WeakBytes(place);
    }
    ReportRefusedVotes(result.places);
    std::set<int64_t> chained;
    // Chains come first: SingleBlockPrograms needs the chained positions to leave those blocks
    // out, and the files of waiting blocks to be in saved_.
    const std::vector<ProgramChain> chains = SaveUnchained(result.places, chained);
    SingleBlockPrograms(result, chained);
    ChainPrograms(result, chains);
    std::vector<SavedProgram>& programs = result.programs;
    std::sort(programs.begin(), programs.end(),
              [](const SavedProgram& a, const SavedProgram& b) { return a.position < b.position; });
    // Place::program is an index into the sorted list, so it can be set only after the sort.
    for (size_t k = 0; k < programs.size(); ++k) {
        for (size_t i : programs[k].places) result.places[i].program = k;
    }
    // Runs last because a place that belongs to a program counts as confirmed, and program has
    // only just been set.
    MarkUnconfirmed(result.places, sampleRate_);
}

void RunAssembly::ReportRefusedVotes(const std::vector<Place>& places) {
    for (const Place& place : places) {
        // A block taken whole from the other channel still carries its old refused vote, so
        // WholeRead is what keeps it out of the report.
        if (place.vote && place.vote->Refused() && !place.insideBlock && !WholeRead(place)) {
            output_.RepairRefused(place);
        }
    }
}

std::vector<ProgramChain> RunAssembly::SaveUnchained(const std::vector<Place>& places,
                                                     std::set<int64_t>& chained) {
    // A block may be followed by another for some seconds of leader: 10 s leaves room for
    // the longest leader tools write and a pause.
    std::vector<ProgramChain> chains;
    // At 44100 Hz the next block may start up to 441000 samples after the end of the one before.
    // Under the classic rules there are no chains and nothing is waiting.
    if (noiseTolerant_) chains = FindProgramChains(places, 10 * int64_t{sampleRate_});
    for (const ProgramChain& chain : chains) {
        for (size_t i : chain.places) chained.insert(places[i].best.position);
    }
    for (const auto& [position, read] : waiting_) {
        // A waiting block that belongs to a chain gets no file of its own; ChainPrograms writes it
        // as part of the chain's file.
        if (!chained.count(position)) SaveWaiting(places, read);
    }
    waiting_.clear();
    return chains;
}

void RunAssembly::SaveWaiting(const std::vector<Place>& places, const BlockRead& read) {
    for (size_t i = 0; i < places.size(); ++i) {
        const Place& place = places[i];
        if (place.best.position != read.position) continue;
        // A block with an empty name is saved even here; only a name that cannot be typed makes it
        // pass for data. Returning without Save leaves no entry in saved_, so SingleBlockPrograms
        // makes no program of it.
        if (!read.name.empty() && InDataOfEarlierBlock(places, i, sampleRate_)) {
            output_.DataNotSaved(place);
            return;
        }
        break;
    }
    Save(read);
}

// A program of one block is a chain of one.
void RunAssembly::AddProgram(ConversionResult& result, const ProgramChain& chain,
                             const SavedFile& file, bool repaired) {
    const std::vector<Place>& places = result.places;
    SavedProgram program;
    program.file = file.path;
    program.renamed = file.renamed;
    // The chain must hold at least one place, as front and back are read without a test.
    program.nameText = places[chain.places.front()].nameText;
    program.position = places[chain.places.front()].position;
    program.lastBlock = places[chain.places.back()].position;
    program.places = chain.places;
    program.complete = chain.Complete();
    program.firstMissing = chain.firstMissing;
    program.continuationMissing = chain.continuationMissing;
    program.repaired = repaired;
    result.programs.push_back(std::move(program));
}

void RunAssembly::SingleBlockPrograms(ConversionResult& result, const std::set<int64_t>& chained) {
    const std::vector<Place>& places = result.places;
    for (size_t i = 0; i < places.size(); ++i) {
        const Place& place = places[i];
        if (place.outcome != BlockOutcome::Saved || chained.count(place.best.position)) continue;
        // These blocks came out of the vote or the other channel after the run, so OnEvent never
        // saved them under this position.
        if ((place.repaired || place.otherChannel) && !place.insideBlock) {
            saved_[place.best.position] =
                output_.SaveProgram({&place.best}, ProgramSuffix(true, place.repaired));
        }
        const auto file = saved_.find(place.best.position);
        if (file == saved_.end()) continue;
        // The missing flags keep their default false, so a single block counts as complete.
        AddProgram(result, ProgramChain{.places = {i}}, file->second, place.repaired);
    }
}

void RunAssembly::ChainPrograms(ConversionResult& result, const std::vector<ProgramChain>& chains) {
    const std::vector<Place>& places = result.places;
    for (const ProgramChain& chain : chains) {
        std::vector<const BlockRead*> blocks;
        // Not null, since FindProgramChains takes only whole blocks and the places have not
        // changed since. The pointers aim into result.places, which must stay as it is until
        // SaveProgram returns.
        for (size_t i : chain.places) blocks.push_back(WholeRead(places[i]));
        output_.ProgramChainFound(chain, blocks);
        bool repaired = false;
        // One voted block marks the whole file: a complete chain of three with the second repaired
        // gets "_javitott", and "_hianyos_javitott" if its continuation is missing too.
        for (size_t i : chain.places) repaired = repaired || places[i].repaired;
        AddProgram(result, chain,
                   output_.SaveProgram(blocks, ProgramSuffix(chain.Complete(), repaired)),
                   repaired);
    }
}

}  // namespace zantor
