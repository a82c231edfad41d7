#pragma once
// What the block reads of one run come to: places, repair by agreement, the other channel's
// help, chains of blocks, and which program is saved in which file under which suffix. The
// assembly decides; its decisions reach an AssemblyOutput, which writes the files and the
// log lines.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assemble/program_chains.h"
#include "assemble/result_collector.h"
#include "core/conversion_result.h"
#include "core/tape_events.h"

namespace zantor {

// A program file as written.
struct SavedFile {
    std::string path;      // empty when no file is written (a take of a merge)
    bool renamed = false;  // the usual name was taken: a numbered name was used
};

// Where the assembly's decisions go.
class AssemblyOutput {
  public:
    virtual ~AssemblyOutput() = default;
    // Saves blocks (each read whole, in tape order) as one program file named by the first
    // block's time and name, with suffix.
    virtual SavedFile SaveProgram(const std::vector<const BlockRead*>& blocks,
                                  std::string_view suffix) = 0;
    // A name from tape as users read it.
    virtual std::string NameText(const std::string& tapeName) = 0;
    // A failed block repaired by a vote over its own reads.
    virtual void RepairedBlock(const Place& place) = 0;
    // A failed block got with the other channel's help: read whole there, or voted.
    virtual void OtherChannelBlock(const Place& place, const OtherChannelRead& read,
                                   bool whole) = 0;
    // A failed block whose vote gave none.
    virtual void RepairRefused(const Place& place) = 0;
    // A block read whole but not saved: its name is none a Homelab can type and it lies
    // where the data of an earlier block should be.
    virtual void DataNotSaved(const Place& place) = 0;
    // A program of several blocks, before its file is saved.
    virtual void ProgramChainFound(const ProgramChain& chain,
                                   const std::vector<const BlockRead*>& blocks) = 0;
};

// Whether the other channel of the recording may help with a place: its vote was refused,
// and more reads could turn it.
bool OtherChannelMayHelp(const Place& place);

// Under the classic rules (noiseTolerant off) every program is saved the moment it is read;
// otherwise a block with an empty name, which may continue a program of several blocks, or
// with a name no Homelab can type, which may be bytes of another block, is saved once the
// whole tape has been read (Finish), and failed blocks are voted.
class RunAssembly final : public TapeEventSink {
  public:
    // output must outlive the assembly.
    RunAssembly(AssemblyOutput& output, uint32_t sampleRate, bool noiseTolerant);
    void OnEvent(const TapeEvent& e) override;
    // After the run: fills the places of result, each failed one voted over its own reads.
    // Finish does it when it was not done.
    void CollectPlaces(ConversionResult& result);
    // After CollectPlaces: votes each place whose vote was refused again, over its reads and
    // those of the same block in other, the conversion of another channel of the recording
    // (files not saved); takes the block from other where other read it whole. Counts in
    // read what it helped to.
    void VoteWithOtherChannel(ConversionResult& result, const ConversionResult& other,
                              OtherChannelRead& read);
    // After the run: saves what waits, and fills places and programs of result.
    void Finish(ConversionResult& result);

  private:
    void Save(const BlockRead& read);
    // The places changed: which lie inside other blocks.
    static void MarkInside(std::vector<Place>& places);
    void ReportRefusedVotes(const std::vector<Place>& places);
    // The chains among places, and in chained the positions of their blocks; blocks waiting
    // that no chain holds are saved.
    std::vector<ProgramChain> SaveUnchained(const std::vector<Place>& places,
                                            std::set<int64_t>& chained);
    // A waiting block that is no chain's: saved, unless it is another block's data.
    void SaveWaiting(const std::vector<Place>& places, const BlockRead& read);
    // The programs of one block: those saved as read, and the blocks a vote or the other
    // channel gave, saved now under their suffix.
    void SingleBlockPrograms(ConversionResult& result, const std::set<int64_t>& chained);
    void ChainPrograms(ConversionResult& result, const std::vector<ProgramChain>& chains);
    void AddProgram(ConversionResult& result, const ProgramChain& chain, const SavedFile& file,
                    bool repaired);

    AssemblyOutput& output_;
    uint32_t sampleRate_;
    bool noiseTolerant_;
    ResultCollector collector_;
    bool collected_ = false;
    std::map<int64_t, SavedFile> saved_;    // by block position
    std::map<int64_t, BlockRead> waiting_;  // saved blocks whose files wait for Finish
};

}  // namespace zantor
