/*
 * Makes input for the decoder at several levels: samples in a buffer, segment records, and block
 * bytes. Harness gives the normal and the stepwise decoder the same buffer and the same outputs,
 * and either run ends with the outputs filling result. SlopeStream turns bytes, such as those from
 * BlockBytes, into slope lengths, which SlopeSegments can turn into records.
 */
#include "support/conversion_harness.h"

#include <cstring>

namespace zantor::test {

SampleBuffer InMemory(const std::vector<uint8_t>& samples) {
    SampleBuffer buffer;
    buffer.SampleCount = static_cast<uint32_t>(samples.size());
    buffer.SampleRate = 44100;
    if (!samples.empty()) {
        buffer.Samples.reset(new uint8_t[samples.size()]);
        std::memcpy(buffer.Samples.get(), samples.data(), samples.size());
    }
    return buffer;
}

Harness::Harness(const std::vector<uint8_t>& samples, RecognitionSettings settings,
                 ConversionOptions options)
    : buffer(InMemory(samples)) {
    // Has to exist before the two decoders, which are both constructed with it.
    outputs = std::make_unique<RunOutputs>(log, status, dir.path(), 44100, ":", options);
    conv = std::make_unique<Conversion>(buffer, settings, *outputs, options);
    stepwise = std::make_unique<StepwiseConversion>(buffer, settings, *outputs, options);
}

void Harness::Run() {
    conv->ProcessTape();
    outputs->Finish(result);
}

void Harness::RunStepwise() {
    stepwise->ProcessTape();
    outputs->Finish(result);
}

std::vector<Segment> SlopeSegments(const std::vector<int32_t>& lens, int8_t firstDirection) {
    std::vector<Segment> segments(lens.size());
    int32_t pos = 0;
    int8_t dir = firstDirection;
    for (size_t i = 0; i < lens.size(); ++i) {
        Segment& s = segments[i];
        s.StartPos = pos;
        // Len is EndPos - StartPos and the next record starts one position further on: lengths 5
        // and 10 give 0..5 and 6..16.
        s.EndPos = pos + lens[i];
        s.Len = lens[i];
        s.Direction = dir;
        s.StartLevel = dir > 0 ? 100 : 150;
        s.EndLevel = dir > 0 ? 150 : 100;
        s.LevelDiff = s.EndLevel - s.StartLevel;
        pos = s.EndPos + 1;
        dir = static_cast<int8_t>(-dir);
    }
    return segments;
}

SlopeStream& SlopeStream::Fall(int32_t len) {
    // The rise goes in first, so lens starts with a rise and matches a positive firstDirection in
    // SlopeSegments.
    lens.push_back(riseLen);
    lens.push_back(len);
    return *this;
}

SlopeStream& SlopeStream::Long(int count) {
    for (int i = 0; i < count; ++i) Fall(longLen);
    return *this;
}

SlopeStream& SlopeStream::Short(int count) {
    for (int i = 0; i < count; ++i) Fall(shortLen);
    return *this;
}

SlopeStream& SlopeStream::Bits(uint8_t byte) {
    // The sync byte 0xA5 is 10100101, four ones and four zeros, so it gives 8 short and 4 long
    // falls.
    for (int bit = 7; bit >= 0; --bit) {
        if (byte >> bit & 1) {
            Short(2);
        } else {
            Long();
        }
    }
    return *this;
}

SlopeStream& SlopeStream::Bytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) Bits(b);
    return *this;
}

std::vector<uint8_t> BlockBytes(const std::string& name, uint16_t start,
                                const std::vector<uint8_t>& data, uint8_t endByte) {
    std::vector<uint8_t> out(name.begin(), name.end());
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(start & 0xFF));
    out.push_back(static_cast<uint8_t>(start >> 8));
    out.push_back(static_cast<uint8_t>(data.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(data.size() >> 8));
    // The sum covers the data alone, not the name, start or length, and wraps at 256: 0x80 and
    // 0x90 give 0x10.
    uint8_t sum = 0;
    for (uint8_t b : data) {
        out.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    out.push_back(sum);
    out.push_back(endByte);
    return out;
}

}  // namespace zantor::test
