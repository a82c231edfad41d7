#include "assemble/take_merge.h"

#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "assemble/block_repair.h"
#include "assemble/program_chains.h"

namespace zantor {

namespace {

using Key = std::tuple<std::string, uint16_t, uint16_t, int>;  // name, start, length, nth

struct Entry {
    size_t take;
    size_t place;
};

bool HeaderRead(const BlockRead& r) { return r.nameDone && r.startDone && r.lengthDone; }

}  // namespace

MergeResult MergeTakes(const std::vector<const ConversionResult*>& takes) {
    std::map<Key, std::vector<Entry>> byKey;
    std::vector<Key> order;
    std::set<Key> notFirst;  // later blocks of a program: saved with their first block
    for (size_t t = 0; t < takes.size(); ++t) {
        const ConversionResult& r = *takes[t];
        std::map<std::tuple<std::string, uint16_t, uint16_t>, int> seen;
        std::vector<std::optional<Key>> keyOf(r.places.size());
        for (size_t i = 0; i < r.places.size(); ++i) {
            const Place& p = r.places[i];
            if (p.insideBlock || !HeaderRead(p.best)) continue;
            const BlockRead& b = p.best;
            const int nth = seen[{b.name, b.start, b.length}]++;
            const Key key{b.name, b.start, b.length, nth};
            keyOf[i] = key;
            auto [it, added] = byKey.try_emplace(key);
            if (added) order.push_back(key);
            it->second.push_back({t, i});
        }
        for (const SavedProgram& program : r.programs) {
            for (size_t k = 1; k < program.places.size(); ++k) {
                if (keyOf[program.places[k]]) notFirst.insert(*keyOf[program.places[k]]);
            }
        }
    }

    MergeResult out;
    for (const Key& key : order) {
        if (notFirst.count(key)) continue;
        const std::vector<Entry>& entries = byKey[key];
        const Place& firstPlace = takes[entries.front().take]->places[entries.front().place];
        MergedProgram m;
        m.nameText = firstPlace.nameText;
        m.start = firstPlace.best.start;
        m.length = firstPlace.best.length;
        m.take = entries.front().take;
        m.position = firstPlace.position;

        // The program a take found starting at this place, if any.
        auto programOf = [&](const Entry& e) -> const SavedProgram* {
            const ConversionResult& r = *takes[e.take];
            const Place& p = r.places[e.place];
            if (!p.program || *p.program >= r.programs.size()) return nullptr;
            const SavedProgram& prog = r.programs[*p.program];
            return prog.places.front() == e.place ? &prog : nullptr;
        };
        auto take = [&](const Entry& e, const SavedProgram& prog) {
            const ConversionResult& r = *takes[e.take];
            m.take = e.take;
            m.position = r.places[e.place].position;
            m.complete = prog.complete;
            m.repaired = prog.repaired;
            for (size_t i : prog.places) m.endByteAssumed |= r.places[i].endByteAssumed;
            for (size_t i : prog.places) {
                m.blocks.push_back(r.places[i].best);
                if (r.places[i].repaired) {
                    m.votedBytes.insert(m.votedBytes.end(), r.places[i].votedBytes.begin(),
                                        r.places[i].votedBytes.end());
                }
            }
        };

        const SavedProgram* chosen = nullptr;
        Entry chosenAt{};
        for (const Entry& e : entries) {
            m.metIn.push_back(e.take);
            const SavedProgram* prog = programOf(e);
            if (prog && prog->complete && !prog->repaired) {
                m.wholeIn.push_back(e.take);
                if (!chosen) {
                    chosen = prog;
                    chosenAt = e;
                }
            }
        }
        if (chosen) {
            take(chosenAt, *chosen);
            out.programs.push_back(std::move(m));
            continue;
        }

        // No take read it whole: every read of every take votes, each decoder of each take
        // one voice.
        std::vector<VoteRead> reads;
        for (const Entry& e : entries) {
            for (const BlockRead& r : takes[e.take]->places[e.place].allReads) {
                // A take's decoders vote apart from another take's.
                reads.push_back({DecoderSource(r.method), &r, static_cast<int>(e.take)});
            }
        }
        // Under the classic rules nothing is voted, across takes neither.
        std::optional<RepairedBlock> voted;
        if (takes[entries.front().take]->options.NoiseTolerant) {
            m.vote.emplace();
            voted = RepairByAgreement(firstPlace.best, reads, &*m.vote);
        }
        // An end byte no read reached is taken as 0 only where no continuation follows.
        if (voted && voted->endByteAssumed) {
            for (const Entry& e : entries) {
                if (FollowedByContinuation(takes[e.take]->places, e.place)) voted.reset();
                if (!voted) break;
            }
            if (!voted) m.vote->refusal = VoteRefusal::EndByteUnknown;
        }
        if (voted && voted->read.endByte != 0) m.vote->refusal = VoteRefusal::SeveralBlocks;
        if (voted && voted->read.endByte == 0) {
            m.blocks.push_back(std::move(voted->read));
            m.repaired = true;
            m.acrossTakes = true;
            m.votedBytes = std::move(voted->votedBytes);
            m.endByteAssumed = voted->endByteAssumed;
            out.programs.push_back(std::move(m));
            continue;
        }
        // What one take made of it by itself: repaired from its own reads, or incomplete.
        for (const Entry& e : entries) {
            const SavedProgram* prog = programOf(e);
            if (prog && (!chosen || (prog->complete && !chosen->complete))) {
                chosen = prog;
                chosenAt = e;
            }
        }
        if (chosen) {
            take(chosenAt, *chosen);
            out.programs.push_back(std::move(m));
        } else {
            out.failed.push_back(std::move(m));
        }
    }
    return out;
}

}  // namespace zantor
