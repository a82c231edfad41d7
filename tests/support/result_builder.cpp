/*
 * Makes conversion results without running a conversion. MakePlace fills in one read and wraps it
 * in a place, AddProgram ties places to a new program, and MixedTape combines the two into one
 * varied result. The order matters: AddProgram looks places up by index, so they must already
 * stand in the result.
 */
#include "support/result_builder.h"

#include <utility>

namespace zantor::test {

Place MakePlace(int64_t position, const std::string& name, BlockOutcome outcome, uint16_t start,
                uint16_t length) {
    BlockRead read;
    read.position = position;
    read.end = position + 200 + 540 * int64_t{length};
    read.outcome = outcome;
    read.duplicate = outcome == BlockOutcome::Duplicate;
    read.name = name;
    read.start = start;
    read.length = length;
    const bool nameTooLong = outcome == BlockOutcome::NameTooLong;
    const bool headerOnly =
        outcome == BlockOutcome::LengthOverLimit || outcome == BlockOutcome::DataOverrun;
    const bool whole = outcome == BlockOutcome::Saved || outcome == BlockOutcome::Duplicate ||
                       outcome == BlockOutcome::EndByteNotZero ||
                       outcome == BlockOutcome::ChecksumError;
    if (nameTooLong) read.name = std::string(65, 'N');
    read.nameDone = !nameTooLong;
    read.startDone = read.lengthDone = !nameTooLong;
    read.dataDone = read.checksumDone = whole;
    read.endDone = whole && outcome != BlockOutcome::ChecksumError;
    // With length 100 a whole read holds 100 data bytes, one that stopped at the name or header
    // holds none, and the remaining outcomes hold 50.
    const size_t dataRead = whole ? length : headerOnly || nameTooLong ? 0 : length / 2;
    for (size_t i = 0; i < dataRead; ++i) {
        // Values run 0, 7, 14 and on, cut to a byte: i = 37 gives 259, stored as 3. The checksum
        // is cut the same way, so three bytes give 21.
        read.data.push_back(static_cast<uint8_t>(i * 7));
        read.checksumComputed = static_cast<uint8_t>(read.checksumComputed + read.data.back());
    }
    // One more than the computed sum differs from it even at 255, where it wraps to 0.
    read.checksumRead = outcome == BlockOutcome::ChecksumError
                            ? static_cast<uint8_t>(read.checksumComputed + 1)
                            : read.checksumComputed;
    read.endByte = outcome == BlockOutcome::EndByteNotZero ? 0xD8 : 0;
    // Replaces the end set above: at position 0 with length 100, a whole read ends at 54200 and
    // any other at 27200.
    if (!whole) read.end = position + 200 + 270 * int64_t{length};

    Place place;
    place.position = position;
    place.end = read.end;
    place.outcome = outcome;
    place.reads = 1;
    place.goodReads = read.ChecksumOk() ? 1 : 0;
    if (outcome == BlockOutcome::Saved) place.savedBy = read.method;
    place.nameText = read.nameDone ? name : "";
    place.best = read;
    // Moves the read away, so the copy into best has to come first.
    place.allReads.push_back(std::move(read));
    return place;
}

SavedProgram& AddProgram(ConversionResult& result, std::vector<size_t> places,
                         const std::string& file) {
    SavedProgram program;
    program.file = file;
    program.nameText = result.places.at(places.at(0)).nameText;
    program.position = result.places.at(places.at(0)).position;
    // The size before the push_back below is the index the new program will get.
    for (size_t index : places) result.places.at(index).program = result.programs.size();
    program.places = std::move(places);
    result.programs.push_back(std::move(program));
    // Adding another program may move this one, so finish with the reference before the next call.
    return result.programs.back();
}

ConversionResult MixedTape() {
    ConversionResult r;
    r.recording.file = "tapes/side1.wav";
    r.recording.sampleRate = 44100;
    r.recording.samples = 600 * 44100;
    r.logFile = "tapes/side1log";
    r.places.push_back(MakePlace(175910, "BOMBAZO", BlockOutcome::Saved, 0x4016, 2687));
    r.places[0].reads = 22;
    r.places[0].goodReads = 22;
    r.places.push_back(MakePlace(1000000, "TETRIS", BlockOutcome::ChecksumError, 0x4016, 6634));
    r.places[1].reads = 3;
    r.places.push_back(MakePlace(1500000, "", BlockOutcome::NameTooLong));
    r.places.push_back(MakePlace(2000000, "falbonto", BlockOutcome::Saved, 0x4016, 166));
    r.places.push_back(MakePlace(2100000, "", BlockOutcome::Saved, 0x4100, 8069));
    r.places[4].best.method = ReadMethod{ReadMethod::Kind::NoiseTolerant};
    // MakePlace has already copied the default method into savedBy, so a change to best has to be
    // repeated here.
    r.places[4].savedBy = r.places[4].best.method;
    AddProgram(r, {0}, "tapes/00.03.988_BOMBAZO.Htp");
    SavedProgram& chain = AddProgram(r, {3, 4}, "tapes/00.45.351_falbonto_2.Htp");
    chain.complete = false;
    chain.continuationMissing = true;
    chain.lastBlock = 2300000;
    chain.renamed = true;
    return r;
}

}  // namespace zantor::test
