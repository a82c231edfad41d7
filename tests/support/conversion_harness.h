#pragma once
// A conversion over samples held in memory, with recording sinks and a fresh folder.

#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/conversion.h"
#include "decoder/stepwise_run.h"
#include "job/convert_job.h"
#include "support/recorders.h"
#include "support/wav_builder.h"

namespace zantor::test {

// samples as a recording at 44100 Hz, held in memory.
SampleBuffer InMemory(const std::vector<uint8_t>& samples);

struct Harness {
    explicit Harness(const std::vector<uint8_t>& samples = {}, RecognitionSettings settings = {},
                     ConversionOptions options = Strict());

    static ConversionOptions Strict() {
        ConversionOptions o;
        o.NoiseTolerant = false;
        return o;
    }

    // The whole run, then what waits for its end is saved and the result filled: by the
    // conversion, or by the stepwise reference run.
    void Run();
    void RunStepwise();

    SampleBuffer buffer;
    LogRecorder log;
    StatusRecorder status;
    TempDir dir;
    std::unique_ptr<RunOutputs> outputs;
    std::unique_ptr<Conversion> conv;
    std::unique_ptr<StepwiseConversion> stepwise;
    ConversionResult result;
};

// A cleaned-up segment list: alternating rising and falling records whose lengths are
// given, positions running on from 0.
std::vector<Segment> SlopeSegments(const std::vector<int32_t>& lens, int8_t firstDirection);

// Segment lengths that the falling slopes carry: a 0 bit is one long fall, a 1 bit two
// short falls; every fall follows a rise of riseLen (too short for any class).
struct SlopeStream {
    int32_t shortLen = 10;
    int32_t longLen = 60;
    int32_t riseLen = 5;
    std::vector<int32_t> lens;  // rise, fall, rise, fall, ...

    SlopeStream& Long(int count = 1);
    SlopeStream& Short(int count = 1);
    SlopeStream& Fall(int32_t len);
    SlopeStream& Bits(uint8_t byte);  // most significant bit first
    SlopeStream& Bytes(const std::vector<uint8_t>& bytes);
    SlopeStream& Leader(int zeroBits = 70) { return Long(zeroBits); }
    SlopeStream& Sync() { return Bits(0xA5); }
};

// Block bytes after the sync byte: name, 0, start lo/hi, length lo/hi, data, checksum, end.
std::vector<uint8_t> BlockBytes(const std::string& name, uint16_t start,
                                const std::vector<uint8_t>& data, uint8_t endByte = 0);

}  // namespace zantor::test
