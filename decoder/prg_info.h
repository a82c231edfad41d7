#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zantor {

// State and content of one program block. ResetCurPrg keeps StartAddr, PrgLen, Data
// and EndByte; they are always written before they are read.
struct TPrgInfo {
    bool HeaderFound = false;
    uint8_t SyncShift = 0;
    int32_t HeaderPos = 0;  // StartPos of the segment that completed the sync byte
    bool Duplicate = false;
    bool NameDone = false;
    std::string Name;  // raw bytes from tape, unconverted, at most 64
    bool StartDone = false;
    uint16_t StartAddr = 0;
    bool LenDone = false;
    uint16_t PrgLen = 0;
    std::array<uint8_t, 65536> Data{};
    bool DataDone = false;
    bool ChecksumDone = false;
    uint8_t ChecksumRead = 0;
    bool EndDone = false;
    uint8_t EndByte = 0;
    uint8_t Checksum = 0;  // sum of the data bytes read so far, mod 256
    int32_t ZeroCount = 0;
    int32_t OneCount = 0;
    int32_t NonDoubleCount = 0;
    int32_t BitCount = 0;
    uint8_t CurByte = 0;
};

}  // namespace zantor
