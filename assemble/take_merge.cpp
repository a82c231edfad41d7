#include "assemble/take_merge.h"

#include <algorithm>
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

// Every block of every take under its key, keys in the order first met; a program's later
// blocks are saved with its first one, so their keys are marked.
struct Blocks {
    std::map<Key, std::vector<Entry>> byKey;
    std::vector<Key> order;
    std::set<Key> notFirst;
};

Blocks GroupBlocks(const std::vector<const ConversionResult*>& takes) {
    Blocks out;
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
            auto [it, added] = out.byKey.try_emplace(key);
            if (added) out.order.push_back(key);
            it->second.push_back({t, i});
        }
        for (const SavedProgram& program : r.programs) {
            for (size_t k = 1; k < program.places.size(); ++k) {
                if (keyOf[program.places[k]]) out.notFirst.insert(*keyOf[program.places[k]]);
            }
        }
    }
    return out;
}

// One matched block across the takes and the program made of it.
class Matched {
  public:
    Matched(const std::vector<const ConversionResult*>& takes, const std::vector<Entry>& entries)
        : takes_(takes), entries_(entries), first_(PlaceOf(entries.front())) {
        m_.nameText = first_.nameText;
        m_.start = first_.best.start;
        m_.length = first_.best.length;
        m_.take = entries.front().take;
        m_.place = entries.front().place;
        m_.position = first_.position;
    }

    // From the first take that read it whole; notes where it was met and read whole.
    bool FromWholeTake() {
        const SavedProgram* chosen = nullptr;
        Entry chosenAt{};
        for (const Entry& e : entries_) {
            m_.metIn.push_back(e.take);
            const SavedProgram* prog = ProgramOf(e);
            if (prog && prog->complete && !prog->repaired) {
                m_.wholeIn.push_back(e.take);
                if (!chosen) {
                    chosen = prog;
                    chosenAt = e;
                }
            }
        }
        if (chosen) Take(chosenAt, *chosen);
        return chosen != nullptr;
    }

    // No take read it whole: every read of every take votes, each decoder of each take one
    // voice. Under the classic rules nothing is voted, across takes neither.
    bool Voted() {
        std::vector<VoteRead> reads;
        for (const Entry& e : entries_) {
            for (const BlockRead& r : PlaceOf(e).allReads) {
                // A take's decoders vote apart from another take's.
                reads.push_back({DecoderSource(r.method), &r, static_cast<int>(e.take)});
            }
        }
        if (!takes_[entries_.front().take]->options.NoiseTolerant) return false;
        m_.vote.emplace();
        std::optional<RepairedBlock> voted = RepairByAgreement(first_.best, reads, &*m_.vote);
        // An end byte no read reached is taken as 0 only where no continuation follows.
        if (voted && voted->endByteAssumed) {
            for (const Entry& e : entries_) {
                if (FollowedByContinuation(takes_[e.take]->places, e.place)) voted.reset();
                if (!voted) break;
            }
            if (!voted) m_.vote->refusal = VoteRefusal::EndByteUnknown;
        }
        if (voted && voted->read.endByte != 0) m_.vote->refusal = VoteRefusal::SeveralBlocks;
        if (!voted || voted->read.endByte != 0) return false;
        m_.blocks.push_back(std::move(voted->read));
        m_.repaired = true;
        m_.acrossTakes = true;
        m_.weakBytes = RepairedWeakBytes(*voted);
        m_.votedBytes = std::move(voted->votedBytes);
        m_.endByteAssumed = voted->endByteAssumed;
        return true;
    }

    // What one take made of it by itself: repaired from its own reads, or incomplete.
    bool FromOneTake() {
        const SavedProgram* chosen = nullptr;
        Entry chosenAt{};
        for (const Entry& e : entries_) {
            const SavedProgram* prog = ProgramOf(e);
            if (prog && (!chosen || (prog->complete && !chosen->complete))) {
                chosen = prog;
                chosenAt = e;
            }
        }
        if (chosen) Take(chosenAt, *chosen);
        return chosen != nullptr;
    }

    MergedProgram Result() { return std::move(m_); }

    // Where the block lies in each take that met it: from its place to the furthest read of
    // its header. Only for a block got whole by a vote across takes, whose bytes no take's
    // own reading marked as the inside of a block.
    std::vector<std::tuple<size_t, int64_t, int64_t>> Spans() const {
        std::vector<std::tuple<size_t, int64_t, int64_t>> out;
        if (!m_.acrossTakes || m_.blocks.empty()) return out;
        for (const Entry& e : entries_) {
            const Place& p = PlaceOf(e);
            int64_t end = p.position;
            for (const BlockRead& r : p.allReads) {
                if (r.name == p.best.name && r.start == p.best.start && r.length == p.best.length)
                    end = std::max(end, r.end);
            }
            out.emplace_back(e.take, p.position, end);
        }
        return out;
    }

  private:
    const Place& PlaceOf(const Entry& e) const { return takes_[e.take]->places[e.place]; }

    // The program a take found starting at this place, if any.
    const SavedProgram* ProgramOf(const Entry& e) const {
        const ConversionResult& r = *takes_[e.take];
        const Place& p = r.places[e.place];
        if (!p.program || *p.program >= r.programs.size()) return nullptr;
        const SavedProgram& prog = r.programs[*p.program];
        return prog.places.front() == e.place ? &prog : nullptr;
    }

    void Take(const Entry& e, const SavedProgram& prog) {
        const ConversionResult& r = *takes_[e.take];
        m_.take = e.take;
        m_.place = e.place;
        m_.position = r.places[e.place].position;
        m_.complete = prog.complete;
        m_.repaired = prog.repaired;
        for (size_t i : prog.places) m_.endByteAssumed |= r.places[i].endByteAssumed;
        for (size_t i : prog.places) {
            m_.blocks.push_back(r.places[i].best);
            if (r.places[i].repaired) {
                m_.votedBytes.insert(m_.votedBytes.end(), r.places[i].votedBytes.begin(),
                                     r.places[i].votedBytes.end());
            }
        }
    }

    const std::vector<const ConversionResult*>& takes_;
    const std::vector<Entry>& entries_;
    const Place& first_;
    MergedProgram m_;
};

}  // namespace

MergeResult MergeTakes(const std::vector<const ConversionResult*>& takes) {
    const Blocks blocks = GroupBlocks(takes);
    MergeResult out;
    std::vector<std::tuple<size_t, int64_t, int64_t>> voted;  // take, from, to
    for (const Key& key : blocks.order) {
        if (blocks.notFirst.count(key)) continue;
        Matched matched(takes, blocks.byKey.at(key));
        if (matched.FromWholeTake() || matched.Voted() || matched.FromOneTake()) {
            for (const auto& span : matched.Spans()) voted.push_back(span);
            out.programs.push_back(matched.Result());
        } else {
            out.failed.push_back(matched.Result());
        }
    }
    // A header inside the data of a block voted across takes is bytes of that program, as
    // one inside a block a take read whole is: what a take saved there is not kept.
    std::erase_if(out.programs, [&](const MergedProgram& m) {
        if (m.acrossTakes) return false;
        for (const auto& [take, from, to] : voted) {
            if (m.take == take && m.position > from && m.position <= to) return true;
        }
        return false;
    });
    return out;
}

}  // namespace zantor
