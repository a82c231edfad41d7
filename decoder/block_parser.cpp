#include "decoder/block_parser.h"

namespace zantor {

namespace {

// The chance of two doubtful bits wrong at once whose flips cancel that a save may take: a
// saved file with a wrong byte is the worst outcome there is.
constexpr double kPairRisk = 1e-3;

}  // namespace

BlockParser::BlockParser(TapeEventSink& events, int32_t maxPrgSize, FoundPrograms* found)
    : events_(events), maxPrgSize_(maxPrgSize), found_(found) {}

void BlockParser::ResetCurPrg() {
    TPrgInfo& p = CurPrg;
    p.HeaderFound = false;
    p.SyncShift = 0;
    p.HeaderPos = 0;
    p.Duplicate = false;
    p.NameDone = false;
    p.Name = std::string();
    p.StartDone = false;
    p.LenDone = false;
    p.DataDone = false;
    p.ChecksumDone = false;
    p.ChecksumRead = 0;
    p.EndDone = false;
    p.Checksum = 0;
    p.ZeroCount = 0;
    p.OneCount = 0;
    p.NonDoubleCount = 0;
    p.BitCount = 0;
    p.CurByte = 0;
    unsureBit_ = false;
    doubt_ = 0;
    coinFlips_.reset();
    doubts_ = {};
    pairRisk_ = 0;
    flipsMayCancel_ = false;
    if (!unsure_.empty()) unsure_.clear();
}

void BlockParser::EmitBlock(TapeEventKind kind, int32_t value, int32_t pos) {
    TapeEvent e;
    e.kind = kind;
    e.duplicate = CurPrg.Duplicate;
    e.value = value;
    e.pos = pos;
    Emit(e);
}

BlockRead BlockParser::CurrentRead(BlockOutcome outcome) const {
    const TPrgInfo& p = CurPrg;
    BlockRead r;
    r.position = p.HeaderPos;
    r.end = lastPos_;
    r.method = method_;
    r.outcome = outcome;
    r.duplicate = p.Duplicate;
    r.nameDone = p.NameDone;
    r.startDone = p.StartDone;
    r.lengthDone = p.LenDone;
    r.dataDone = p.DataDone;
    r.checksumDone = p.ChecksumDone;
    r.endDone = p.EndDone;
    r.name = p.Name;
    if (p.StartDone) r.start = p.StartAddr;
    if (p.LenDone) {
        r.length = p.PrgLen;
        // Data bytes read so far: all of them once the data phase is over. A block met again
        // at a saved place needs none: its place keeps the saved read's bytes.
        const int32_t n = p.DataDone ? p.PrgLen : DataIndex;
        if (n > 0 && !p.Duplicate) r.data.assign(p.Data.begin(), p.Data.begin() + n);
    }
    r.checksumRead = p.ChecksumRead;
    r.checksumComputed = p.Checksum;
    if (p.EndDone) r.endByte = p.EndByte;
    if (!p.Duplicate) r.unsure = unsure_;
    return r;
}

void BlockParser::EndBlock(BlockOutcome outcome) {
    if (!CurPrg.HeaderFound) return;
    const BlockRead read = CurrentRead(outcome);
    TapeEvent e;
    e.kind = TapeEventKind::BlockEnded;
    e.duplicate = CurPrg.Duplicate;
    e.read = &read;
    Emit(e);
    ResetCurPrg();
}

void BlockParser::OpenBlock(int32_t pos) {
    TPrgInfo& p = CurPrg;
    p.HeaderPos = pos;
    lastPos_ = pos;
    if (found_ && found_->Has(p.HeaderPos)) p.Duplicate = true;
    p.HeaderFound = true;
    p.BitCount = 0;
    DataIndex = 0;
    unsureBit_ = false;
    EmitBlock(TapeEventKind::HeaderFound, 0, pos);
}

void BlockParser::HandleBit(int bit, int32_t pos) {
    TPrgInfo& p = CurPrg;
    if (!p.HeaderFound) {
        p.SyncShift = static_cast<uint8_t>(p.SyncShift * 2 + bit);
        if (CompletesSync(p.ZeroCount, p.SyncShift)) OpenBlock(pos);
        return;
    }
    if (doubt_ > 0) AddDoubt(bit);
    BlockBit(bit, [pos] { return pos; });
}

void BlockParser::AddDoubt(int bit) {
    const double doubt = doubt_;
    doubt_ = 0;
    const int place = 7 - CurPrg.BitCount;
    // A 1 flipped to 0 takes its weight off the byte; in the checksum byte the other way.
    const bool down = (bit == 1) != CurPrg.DataDone;
    // The top bit's flips cancel either way (256); below, an addition cancels a removal.
    std::array<double, 2>& at = doubts_[static_cast<size_t>(place)];
    pairRisk_ += doubt * (place == 7 ? at[0] + at[1] : at[down ? 0 : 1]);
    at[down ? 1 : 0] += doubt;
    if (doubt >= 0.5) {
        const int change = down ? 256 - (1 << place) : 1 << place;
        const std::bitset<256> before = coinFlips_;
        coinFlips_ |= (before << change) | (before >> (256 - change));
        coinFlips_.set(static_cast<size_t>(change));
    }
    if (coinFlips_.test(0) || pairRisk_ > kPairRisk) flipsMayCancel_ = true;
}

void BlockParser::ParseBlockByte(uint8_t b) {
    TPrgInfo& p = CurPrg;
    if (unsureBit_) {
        unsureBit_ = false;
        // Only bytes after the header: a header is read by every voice alike or not at all.
        if (p.LenDone) {
            const uint32_t at = p.DataDone ? uint32_t{p.PrgLen} + (p.ChecksumDone ? 1u : 0u)
                                           : static_cast<uint32_t>(DataIndex);
            AddToRanges(unsure_, at);
        }
    }
    if (!p.DataDone) p.Data[static_cast<size_t>(DataIndex++)] = b;

    if (!p.NameDone) {
        if (b == 0) {
            p.NameDone = true;
            DataIndex = 0;
            TapeEvent e;
            e.kind = TapeEventKind::NameRead;
            e.duplicate = p.Duplicate;
            e.name = p.Name;
            Emit(e);
        } else {
            p.Name.push_back(static_cast<char>(b));
            if (p.Name.size() > kMaxNameBytes) {
                EmitBlock(TapeEventKind::NameTooLong);
                EndBlock(BlockOutcome::NameTooLong);
            }
        }
    } else if (!p.StartDone) {
        if (DataIndex == 2) {
            p.StartDone = true;
            p.StartAddr = static_cast<uint16_t>(p.Data[0] + 256 * p.Data[1]);
            DataIndex = 0;
            EmitBlock(TapeEventKind::StartRead, p.StartAddr);
        }
    } else if (!p.LenDone) {
        if (DataIndex == 2) {
            p.LenDone = true;
            p.PrgLen = static_cast<uint16_t>(p.Data[0] + 256 * p.Data[1]);
            DataIndex = 0;
            p.Checksum = 0;
            EmitBlock(TapeEventKind::LengthRead, p.PrgLen);
            if (static_cast<int32_t>(p.PrgLen) >= maxPrgSize_) {
                EmitBlock(TapeEventKind::LengthOverLimit);
                EndBlock(BlockOutcome::LengthOverLimit);
            }
        }
    } else if (!p.DataDone) {
        p.Checksum = static_cast<uint8_t>(p.Checksum + b);
        if (DataIndex == p.PrgLen) {
            p.DataDone = true;
        } else if (DataIndex >= static_cast<int32_t>(p.Data.size())) {
            // A length of 0 never ends the data phase; drop the block before Data overflows.
            EndBlock(BlockOutcome::DataOverrun);
        }
    } else if (!p.ChecksumDone) {
        p.ChecksumRead = b;
        p.ChecksumDone = true;
        if (p.ChecksumRead != p.Checksum) {
            EmitBlock(TapeEventKind::ChecksumError);
            EndBlock(BlockOutcome::ChecksumError);
        } else {
            EmitBlock(TapeEventKind::ChecksumOk);
        }
    } else if (!p.EndDone) {
        p.EndByte = b;
        p.EndDone = true;
        if (p.EndByte != 0) {
            EmitBlock(TapeEventKind::EndByteNotZero);
            EndBlock(flipsMayCancel_ ? BlockOutcome::BytesUnsure : BlockOutcome::EndByteNotZero);
        } else if (p.Duplicate) {
            EndBlock(BlockOutcome::Duplicate);
        } else if (flipsMayCancel_) {
            EndBlock(BlockOutcome::BytesUnsure);
        } else {
            if (found_) found_->Add(p);
            EndBlock(BlockOutcome::Saved);
        }
    }
}

void BlockParser::Replay(const RecordedEvents& events, bool nonDouble) {
    // A duplicate emits what the block emitted, as a duplicate: its writers report no more
    // than its checksum error, and a good end is no new program.
    const bool duplicate = CurPrg.Duplicate;
    for (const auto& [recorded, read] : events) {
        if (!nonDouble && (recorded.kind == TapeEventKind::NonDoubleInterval ||
                           recorded.kind == TapeEventKind::NonDoubleStopped)) {
            continue;
        }
        TapeEvent e = recorded;
        BlockRead copy;
        if (read) {
            copy = *read;
            copy.method = method_;
            if (duplicate) {
                copy.duplicate = true;
                copy.data.clear();  // as a block met again reads it
                if (copy.outcome == BlockOutcome::Saved) copy.outcome = BlockOutcome::Duplicate;
            }
            e.read = &copy;
        }
        e.duplicate = duplicate;
        Emit(e);
    }
    ResetCurPrg();
}

}  // namespace zantor
