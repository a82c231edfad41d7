#pragma once
// What the careful reader's pieces share: BlockScan, which follows a block's bytes as the
// parser will, and the symbols they give.

#include <cmath>
#include <cstdint>

#include "decoder/pulse_decoder.h"

namespace zantor::pulse_detail {

// Follows a block's bytes as the parser will, to know where it ends and how far it got.
class BlockScan {
  public:
    // strictHunt: before the sync byte, a 1 bit that cannot begin A5 ends the hunt (a
    // reader that locked on something that is no leader stops there); otherwise the hunt
    // goes on as the sweeps' does.
    explicit BlockScan(bool strictHunt) : strict_(strictHunt) {}

    enum class State { Hunt, Name, Header, Data, Checksum, End, Done, Failed };

    void Bit(int bit) {
        if (state_ == State::Hunt) {
            Hunt(bit);
            return;
        }
        if (state_ == State::Done || state_ == State::Failed) return;
        ++bitsAfterSync_;
        byte_ = static_cast<uint8_t>(byte_ * 2 + bit);
        if (++bitCount_ < 8) return;
        bitCount_ = 0;
        Byte(byte_);
    }

    State state() const { return state_; }
    bool HeaderRead() const { return state_ == State::Data || state_ >= State::Checksum; }
    bool NextBitIsLast() const { return state_ == State::End && bitCount_ == 7; }
    bool ChecksumOk() const { return checksumOk_; }
    int BitsAfterSync() const { return bitsAfterSync_; }
    // Bytes left after the header: data, checksum and end byte.
    int BytesLeft() const { return len_ - dataRead_ + 2; }

  private:
    void Hunt(int bit) {
        shift_ = static_cast<uint8_t>(shift_ * 2 + bit);
        if (!strict_) {
            if (bit == 1 && ++ones_ > 16) zeros_ = 0;
            if (bit == 0) {
                ++zeros_;
                ones_ = 0;
            }
            if (shift_ == 0xA5 && zeros_ > 64) Sync();
            return;
        }
        if (bit == 0 && sinceOne_ < 0) {
            ++zeros_;
            return;
        }
        sinceOne_ = sinceOne_ < 0 ? 1 : sinceOne_ + 1;
        const unsigned mask = (1u << sinceOne_) - 1;
        if ((shift_ & mask) != ((0xA5u >> (8 - sinceOne_)) & mask) || zeros_ < kMinZeros) {
            state_ = State::Failed;
        } else if (sinceOne_ == 8) {
            Sync();
        }
    }
    void Sync() {
        state_ = State::Name;
        bitCount_ = 0;
    }

    void Byte(uint8_t b) {
        switch (state_) {
            case State::Name:
                if (b == 0) {
                    state_ = State::Header;
                } else if (++nameLen_ > 64) {
                    state_ = State::Failed;
                }
                break;
            case State::Header:
                header_[headerRead_++] = b;
                if (headerRead_ == 4) {
                    len_ = header_[2] + 256 * header_[3];
                    // A length of 0 never ends the data, as the parser reads it.
                    state_ = len_ == 0 ? State::Failed : State::Data;
                }
                break;
            case State::Data:
                sum_ = static_cast<uint8_t>(sum_ + b);
                if (++dataRead_ == len_) state_ = State::Checksum;
                break;
            case State::Checksum:
                checksumOk_ = b == sum_;
                state_ = State::End;
                break;
            case State::End:
                state_ = State::Done;
                break;
            default:
                break;
        }
    }

    static constexpr int kMinZeros = 32;
    bool strict_;
    State state_ = State::Hunt;
    uint8_t shift_ = 0;
    int zeros_ = 0;
    int ones_ = 0;
    int sinceOne_ = -1;
    int bitsAfterSync_ = 0;
    int bitCount_ = 0;
    uint8_t byte_ = 0;
    int nameLen_ = 0;
    uint8_t header_[4] = {};
    int headerRead_ = 0;
    int len_ = 0;
    int dataRead_ = 0;
    uint8_t sum_ = 0;
    bool checksumOk_ = false;
};

inline PulseSymbol Symbol(PulseSymbol::Kind kind, double pos,
                          PulseSymbol::Loss loss = PulseSymbol::Loss::None) {
    PulseSymbol s;
    s.kind = kind;
    s.pos = static_cast<int32_t>(std::llround(pos));
    s.loss = loss;
    return s;
}

}  // namespace zantor::pulse_detail
