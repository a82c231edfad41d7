#pragma once
// What a conversion run observes, in the order it observes it. The decoder emits these at
// the points where the conversion log has its lines; writers turn them into the log, the
// status texts and the result. Nothing here is text.

#include <array>
#include <cstdint>
#include <string>

#include "core/conversion_result.h"

namespace zantor {

enum class Stage : uint8_t {
    Start,               // the run begins
    Segmentation,        // cutting the samples into slopes
    MergeMonotone,       // a rise or fall broken by one flat stretch becomes one slope
    SpreadFlat,          // flat stretches shared out between their neighbours
    DropFlat,            // flat stretches dropped
    MergeSameDirection,  // neighbours running the same way joined
    NoisePass,           // one pass of noise spike removal; TapeEvent::value is its number
    Detection,           // the sweeps begin
    Sweep,               // one sweep; TapeEvent::method says which
    NoiseTolerant,       // the noise-tolerant pass
    Done,                // the run is over
};

enum class TapeEventKind : uint8_t {
    StageStarted,  // stage; value: the noise pass's number
    StageCount,    // stage; value: records after it (spikes removed for NoisePass)
    Progress,      // a stage is under way: a front end may handle pending events
    // A block. Every block event but BlockEnded carries duplicate: whether the block
    // lies at the place of one already saved.
    HeaderFound,        // pos: the block's tape position
    NameRead,           // name: the tape bytes
    NameTooLong,        // more than 64 name bytes
    StartRead,          // value: start address
    LengthRead,         // value: length
    LengthOverLimit,    // the length reached the program size limit
    IntervalTooShort,   // value: its length; pos: where it starts
    IntervalTooLong,    // value: its length; pos: where it starts
    NonDoubleInterval,  // a long interval right after a lone short one; around: the lengths
    NonDoubleStopped,   // the tenth of them: no more are reported for the block
    ChecksumError,
    ChecksumOk,
    EndByteNotZero,
    PulsesLost,  // the noise-tolerant pass gave up; value: BlockOutcome SignalLost or
                 // ClockLost; pos: the end of the last stretch read steadily
    // Any block, however it ended: read. A new program ends as BlockOutcome::Saved.
    BlockEnded,
};

struct TapeEvent {
    TapeEventKind kind = TapeEventKind::Progress;
    Stage stage = Stage::Start;
    bool duplicate = false;
    ReadMethod method;  // StageStarted of Sweep and NoiseTolerant
    int32_t value = 0;
    int32_t pos = 0;  // samples
    // NonDoubleInterval: up to five lengths before it, its own, up to four after it.
    std::array<int32_t, 10> around{};
    int8_t before = 0;  // lengths before it in around
    int8_t after = 0;   // lengths after it, after its own
    std::string name;
    // BlockEnded: the block as read; valid during the call only.
    const BlockRead* read = nullptr;
};

class TapeEventSink {
  public:
    virtual ~TapeEventSink() = default;
    // Throws IoError when a writer cannot write; the run ends with it.
    virtual void OnEvent(const TapeEvent& event) = 0;
};

}  // namespace zantor
