#pragma once
// Bits into a block: the sync hunt, then name, start address, length, data, checksum and end
// byte, each reported as a TapeEvent as it is read. One parser per bit source (the sweeps,
// the noise-tolerant pass), over the found programs of their conversion.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/tape_events.h"
#include "decoder/bit_rules.h"
#include "decoder/found_programs.h"
#include "decoder/prg_info.h"

namespace zantor {

// What an open block emitted, with the block read the event carried: kept by a dry read, so
// that the block need not be read again.
using RecordedEvents = std::vector<std::pair<TapeEvent, std::optional<BlockRead>>>;

class BlockParser {
  public:
    // found: looked up when a sync byte completes and added to when a block is saved; nullptr
    // for a dry read, which neither looks up nor saves. events and found must outlive the
    // parser.
    BlockParser(TapeEventSink& events, int32_t maxPrgSize, FoundPrograms* found);

    // A sweep or pass begins: its method goes with every block read; the record is reset.
    void Start(const ReadMethod& method) {
        method_ = method;
        ResetCurPrg();
    }
    // The program record as read so far.
    const TPrgInfo& Current() const { return CurPrg; }
    // Bytes of the field under way (of the data: read so far).
    int32_t FieldBytes() const { return DataIndex; }

    // An interval counted as short or long: runs of zeros and of shorts (bit_rules.h).
    void CountShort() { zantor::CountShort(CurPrg.OneCount, CurPrg.ZeroCount); }
    void CountLong() { zantor::CountLong(CurPrg.OneCount, CurPrg.ZeroCount); }

    // The sync hunt's state, for a bit source that hunts on its own between blocks.
    struct Hunt {
        uint8_t shift = 0;
        int32_t zeros = 0;
        int32_t ones = 0;
    };
    Hunt HuntState() const { return {CurPrg.SyncShift, CurPrg.ZeroCount, CurPrg.OneCount}; }
    void SetHunt(const Hunt& h) {
        CurPrg.SyncShift = h.shift;
        CurPrg.ZeroCount = h.zeros;
        CurPrg.OneCount = h.ones;
    }

    // The open block's byte under way, for a reader that assembles bits itself and hands on
    // only the one that completes a byte.
    struct ByteState {
        uint8_t byte = 0;
        int32_t bits = 0;
    };
    ByteState Byte() const { return {CurPrg.CurByte, CurPrg.BitCount}; }
    void SetByte(const ByteState& b) {
        CurPrg.CurByte = b.byte;
        CurPrg.BitCount = b.bits;
    }

    // One bit of the sync hunt or of the open block; pos is the tape position of the interval
    // that gave it (the block's position when it completes the sync byte).
    void HandleBit(int bit, int32_t pos);
    // One bit of an open block; pos() gives its interval's position, asked for only when the
    // bit completes a byte.
    template <typename Pos>
    void BlockBit(int bit, Pos&& pos) {
        CurPrg.CurByte = static_cast<uint8_t>(CurPrg.CurByte * 2 + bit);
        if (++CurPrg.BitCount == 8) {
            CurPrg.BitCount = 0;
            lastPos_ = pos();
            ParseBlockByte(CurPrg.CurByte);
        }
    }
    // The sync byte completed at pos: a block opens there (as a duplicate at a saved place).
    void OpenBlock(int32_t pos);
    // One complete byte of the open block.
    void ParseBlockByte(uint8_t b);

    // The next bit of the open block was decided without confidence (doubt: the chance
    // that it is wrong; a coin's is a half): its byte is unsure. The doubts count for the
    // save too: a block is not saved where some of its doubtful bits, flipped together,
    // would leave the checksum matching (two top bits flipped add 256; a 64 added and one
    // taken away cancel), when they are coins that could or when the chance that two such
    // are wrong at once is not negligible. Flips that cannot cancel show in the checksum.
    void MarkUnsure(double doubt) {
        unsureBit_ = true;
        doubt_ = CurPrg.LenDone && !CurPrg.ChecksumDone ? doubt : 0;
    }

    // The open block's last interval read lies at pos.
    void MarkInterval(int32_t pos) {
        if (CurPrg.HeaderFound) lastPos_ = pos;
    }
    // A lone short before a long in the open block: how many so far.
    int32_t CountNonDouble() { return ++CurPrg.NonDoubleCount; }
    // A block event for the open block.
    void EmitBlock(TapeEventKind kind, int32_t value = 0, int32_t pos = 0);
    // Ends the open block, if any, with outcome, then resets the program record.
    void EndBlock(BlockOutcome outcome);
    // A sweep or pass is over: a block still open ran into the end of the recording.
    void Finish() { EndBlock(BlockOutcome::RecordingEnded); }
    // Clears the hunt and the block's state; keeps StartAddr, PrgLen, Data and EndByte, which
    // are always written before they are read.
    void ResetCurPrg();
    // From now on every event is also kept in into (nullptr: no longer).
    void RecordInto(RecordedEvents* into) { record_ = into; }
    // An event of the open block that its bit source makes itself.
    void EmitOwn(const TapeEvent& event) { Emit(event); }
    // The open block (just opened from the hunt) emits what a read of it at the same place
    // recorded, as a duplicate when it is one and with this parser's method; the lone shorts
    // only where nonDouble says the block reports them. The record is reset.
    void Replay(const RecordedEvents& events, bool nonDouble);

  private:
    // The doubtful bit just decided as bit.
    void AddDoubt(int bit);
    // The open block as read so far.
    BlockRead CurrentRead(BlockOutcome outcome) const;
    void Emit(const TapeEvent& event) {
        if (record_)
            record_->emplace_back(event, event.read ? std::optional(*event.read) : std::nullopt);
        events_.OnEvent(event);
    }

    TapeEventSink& events_;
    int32_t maxPrgSize_;
    FoundPrograms* found_;
    ReadMethod method_;
    TPrgInfo CurPrg;
    int32_t DataIndex = 0;
    int32_t lastPos_ = 0;     // the last interval read of the open block
    bool unsureBit_ = false;  // a bit of the byte under way was unsure
    double doubt_ = 0;        // of the next bit
    // The changes to data sum less checksum that flipping some of the coins so far gives.
    std::bitset<256> coinFlips_;
    // The doubts so far by the bit's place in its byte and whether flipping it adds or
    // takes away, and the chance that two whose flips cancel are both wrong.
    std::array<std::array<double, 2>, 8> doubts_{};
    double pairRisk_ = 0;
    bool flipsMayCancel_ = false;
    std::vector<ByteRange> unsure_;  // of the open block, after its header
    RecordedEvents* record_ = nullptr;
};

}  // namespace zantor
