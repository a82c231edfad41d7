/*
 * Turns HTP images into the encoder's blocks and builds test recordings from blocks. ParseHtp and
 * ReadHtpFile share ToTapeBlocks; EncodeTurboTape joins two separately encoded recordings, and
 * HelloWav wraps a single one in a WAV file.
 */
#include "support/tape_encoder.h"

#include "support/wav_builder.h"
#include "tape/htp_reader.h"

namespace zantor::test {
namespace {

std::vector<TapeBlock> ToTapeBlocks(const std::vector<HtpBlock>& blocks) {
    std::vector<TapeBlock> out;
    for (const HtpBlock& h : blocks) {
        TapeBlock b{h.name, h.start, h.data, h.endByte, h.leaderZeroBytes, {}};
        // Data 1, 2 sums to 3: a stored 3 leaves the override empty, a stored 4 is kept so that
        // encoding the block again gives the same byte.
        if (h.checksum != DataChecksum(h.data)) b.checksumOverride = h.checksum;
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace

std::vector<TapeBlock> ParseHtp(const std::string& bytes) {
    if (bytes.empty()) return {};
    return ToTapeBlocks(ReadHtp(bytes, HtpCheck::LayoutOnly));
}

std::vector<TapeBlock> ReadHtpFile(const std::filesystem::path& path) {
    return ToTapeBlocks(LoadHtp(path, HtpCheck::LayoutOnly));
}

EncodeOptions TurboOptions(Shape shape, uint32_t seed) {
    EncodeOptions o = DefaultOptions(shape);
    o.seed = seed;
    // At 44100 Hz, 0.5 ms is 22.05 samples.
    o.cellSamples = 22.05;
    o.pulseRise = 2.5;
    o.pulseWidth = 2.2;
    o.leadingSilence = 0;
    o.trailingBeepPulses = 40;
    o.trailingBeepDelay = 800;
    return o;
}

std::vector<uint8_t> EncodeTurboTape(const std::vector<TapeBlock>& loader,
                                     const std::vector<TapeBlock>& turbo,
                                     const EncodeOptions& turboOptions,
                                     std::vector<std::size_t>* turboSyncs) {
    EncodeOptions standard = DefaultOptions(Shape::Homelab2Pulse);
    standard.seed = turboOptions.seed;
    // Half a second at 44100 Hz, which parts the loader from the turbo blocks.
    standard.trailingSilence = 22050;
    std::vector<uint8_t> out = EncodeTape(loader, standard);
    std::vector<std::size_t> syncs;
    const std::vector<uint8_t> fast = EncodeTape(turbo, turboOptions, syncs);
    if (turboSyncs) {
        turboSyncs->clear();
        // The marks count from the start of the turbo part. Adding the loader's length makes them
        // fit the joined tape, so this must run before fast is appended to out.
        for (const std::size_t at : syncs) turboSyncs->push_back(out.size() + at);
    }
    out.insert(out.end(), fast.begin(), fast.end());
    return out;
}

std::string HtpBytes(const TapeBlock& block) {
    // A copy, so the caller's block keeps its own leader, override and end byte.
    TapeBlock written = block;
    written.leaderZeroBytes = 256;
    written.checksumOverride.reset();
    written.endByte = 0;
    std::vector<uint8_t> bytes = TapeBytes(written);
    return std::string(bytes.begin(), bytes.end());
}

std::string HelloWav() {
    TapeBlock block;
    block.name = "HELLO";
    block.data = {1, 2, 3, 4, 5, 6, 7};
    block.leaderZeroBytes = 16;
    EncodeOptions o = DefaultOptions(Shape::Homelab2Pulse);
    o.trailingBeepPulses = 40;
    return BuildWav(EncodeTape({block}, o));
}

}  // namespace zantor::test
