#pragma once
// What a conversion found, as data: every block read, grouped into places on the tape, and
// the programs saved from them. Front ends and writers (log, summary, report, labels, the
// window) read it; nothing here formats text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"

namespace zantor {

// How one read of a block ended. The order is the order of preference when the reads of a
// place are compared: a lower value got further.
enum class BlockOutcome : uint8_t {
    Saved,           // read whole, checksum right, end byte 0, and saved
    Duplicate,       // read again at the place of a block already saved
    EndByteNotZero,  // read whole, checksum right, end byte not 0 (another block follows)
    // Read whole, checksum right, but guessed bits could be wrong together and still
    // match: not saved, a voice in a vote.
    BytesUnsure,
    ChecksumError,     // read whole, the checksum did not match
    RecordingEnded,    // the recording (or the sweep) ended inside the block
    IntervalTooLong,   // an interval too long for a bit ended the block
    IntervalTooShort,  // an interval too short for a bit ended the block
    SignalLost,        // the noise-tolerant pass lost the signal inside the block
    ClockLost,         // the noise-tolerant pass lost the bit clock inside the block
    DataOverrun,       // a length of 0: the data never ended
    LengthOverLimit,   // the length was at or above the program size limit
    NameTooLong,       // the name ran past 64 bytes
};

// Which decoder read a block.
struct ReadMethod {
    enum class Kind : uint8_t { Sweep, NoiseTolerant };
    Kind kind = Kind::Sweep;
    int8_t sweepMode = 0;  // Sweep: 0 slope length, 1 sum with the slope before
    int8_t tolStep = 0;    // Sweep: tolerance step 0..10
    int8_t polarity = 0;   // Sweep: 0 falling slopes, 1 rising slopes
    friend bool operator==(const ReadMethod&, const ReadMethod&) = default;
};

// A run of bytes of a block: positions as Place::votedBytes (data, checksum, end byte).
struct ByteRange {
    uint32_t first = 0;
    uint32_t count = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Adds byte i to ranges kept in order, joining it to the last range where it follows it.
inline void AddToRanges(std::vector<ByteRange>& ranges, uint32_t i) {
    if (!ranges.empty() && ranges.back().first + ranges.back().count == i) {
        ++ranges.back().count;
    } else if (ranges.empty() || ranges.back().first + ranges.back().count < i) {
        ranges.push_back({i, 1});
    }
}

inline bool InRanges(const std::vector<ByteRange>& ranges, uint32_t i) {
    for (const ByteRange& r : ranges) {
        if (i >= r.first && i - r.first < r.count) return true;
    }
    return false;
}

inline uint32_t RangeBytes(const std::vector<ByteRange>& ranges) {
    uint32_t n = 0;
    for (const ByteRange& r : ranges) n += r.count;
    return n;
}

// One read of one block, as far as it got. Positions are sample indices.
struct BlockRead {
    int64_t position = 0;  // where the sync byte completed (the block's tape position)
    int64_t end = 0;       // start of the last interval read
    ReadMethod method;
    BlockOutcome outcome = BlockOutcome::RecordingEnded;
    bool duplicate = false;  // met at the place of a block already saved
    // Fields, each valid once its flag says it was read.
    bool nameDone = false, startDone = false, lengthDone = false, dataDone = false,
         checksumDone = false, endDone = false;
    std::string name;  // tape bytes (Homelab character codes)
    uint16_t start = 0;
    uint16_t length = 0;
    // The data bytes read, in order; may be fewer than length. Kept for the reads a place
    // needs (the saved one; every read of a place that was not saved), empty otherwise.
    std::vector<uint8_t> data;
    uint8_t checksumRead = 0;
    uint8_t checksumComputed = 0;  // of the data bytes read
    uint8_t endByte = 0;
    // Bytes after the header that a decoder able to tell decided without confidence (the
    // careful reader: on a coasting clock or near the line between 0 and 1): erasures, which
    // give no voice in a vote.
    std::vector<ByteRange> unsure;

    bool ChecksumOk() const { return checksumDone && checksumRead == checksumComputed; }
};

// Why a vote gave no block.
enum class VoteRefusal : uint8_t {
    None,            // a block came of it
    TooFewVoices,    // fewer than two decoders read the header
    BytesUndecided,  // some bytes had no majority of at least two voices
    ChecksumWrong,   // every byte decided, but the voted data do not sum to the voted checksum
    EndByteUnknown,  // no read reached the end byte, and a block that may continue it follows
    // A merge only: the voted block's end byte is not 0, and programs of several blocks are
    // not assembled from different takes.
    SeveralBlocks,
};

// One decoder that voted: every read it gave of the block counts as one voice.
struct VoteVoice {
    // 0 the recording's own reads, 1 another channel of it; in a merge, the take.
    int group = 0;
    ReadMethod method;  // of its first read; a sweep's tolerance steps are one voice
    int reads = 0;
};

// What a vote on the reads of a failed block decided.
struct VoteRecord {
    VoteRefusal refusal = VoteRefusal::None;
    std::vector<VoteVoice> voices;  // the decoders that read the block's header
    // Byte positions as Place::votedBytes. BytesUndecided: how many, and where the first is;
    // of them, how many fewer than two voices reached at all.
    uint32_t undecidedBytes = 0;
    uint32_t firstUndecided = 0;
    uint32_t unreachedBytes = 0;
    std::vector<ByteRange> undecided;  // BytesUndecided: where they are
    // BytesUndecided: those of them a single voice heard surely, no other reaching them (one
    // read alone past a dropout): no vote, but not badly heard either.
    std::vector<ByteRange> heardOnce;
    // BytesUndecided: the data as voted, the bytes heard once as heard, the other undecided
    // bytes 0 (what --keep-damaged writes).
    std::vector<uint8_t> votedData;
    // ChecksumWrong: the checksum voted and the sum of the voted data, and how many bytes
    // the reads disagreed on (0: every read agrees, the tape holds that checksum).
    uint8_t checksumVoted = 0;
    uint8_t checksumComputed = 0;
    uint32_t disputedBytes = 0;
    bool Refused() const { return refusal != VoteRefusal::None; }
};

// The reads of one place on the tape: every header within 500 samples of the first one.
struct Place {
    int64_t position = 0;                                 // of its first read
    int64_t end = 0;                                      // the furthest end of its reads
    BlockOutcome outcome = BlockOutcome::RecordingEnded;  // the best of its reads
    int reads = 0;                                        // how many reads met it
    int goodReads = 0;                                    // how many read it to a correct checksum
    std::optional<ReadMethod> savedBy;
    // The read that gives the place its outcome: the saved read, or the failed read that
    // got furthest. Its fields describe the place.
    BlockRead best;
    std::string nameText;  // best.name as UTF-8, through the Homelab name table
    // Every read, in the order they were made; data kept only where the place was not saved.
    std::vector<BlockRead> allReads;
    // Index into ConversionResult::programs of the program this place went into.
    std::optional<size_t> program;
    // Read inside the data of a block read whole: bytes of a program that happen to look
    // like a header, not a block of the tape. Kept for the record, not shown as a failure.
    bool insideBlock = false;
    // Nothing shows that the header is a block of the tape (noise before a leader, the data
    // of a block whose read failed): kept for the record, shown only when asked for, never
    // counted.
    bool unconfirmed = false;
    // A block of the tape: a header neither inside another block nor unconfirmed.
    bool OfTheTape() const { return !insideBlock && !unconfirmed; }
    // No read got it whole, but its reads agreed on every byte: best is the combined block.
    bool repaired = false;
    // The byte positions whose reads disagreed and were voted: data 0 .. length-1, then the
    // checksum (length) and the end byte (length+1).
    std::vector<uint32_t> votedBytes;
    // Repaired, and no read got to its end byte (reads stop at a wrong checksum): taken as 0.
    bool endByteAssumed = false;
    // Set when the place was offered to a vote (no read got it whole, its header was read):
    // what the vote decided and which decoders took part; the last vote when there were two.
    std::optional<VoteRecord> vote;
    // Read with the help of another channel of the recording (its index, 0 the first): its
    // read was whole, or repaired with its reads voting too.
    std::optional<int> otherChannel;
    // The confidence map: the bytes after the header (positions as votedBytes) that were not
    // heard surely, in order. Saved whole: the bytes its read guessed (at most one).
    // Repaired: the bytes voted among disagreeing reads or decided by a single voice. Not
    // got: the bytes its vote left undecided but those a single voice heard surely
    // (VoteRecord::heardOnce), and the few before each such stretch (reads that broke off
    // there may have gone wrong before), or, without a vote, those the best read guessed or
    // never reached.
    std::vector<ByteRange> weakBytes;
};

// One file written with a program.
struct SavedProgram {
    std::string file;            // path of the HTP file written
    std::string nameText;        // the first block's name as UTF-8
    int64_t position = 0;        // of the first block
    std::vector<size_t> places;  // indices into ConversionResult::places, in tape order
    // Whether the program is whole: its last block ends with 0 and no block before its first
    // one is missing.
    bool complete = true;
    // Not complete: the block before the first one read is missing (it was met but could
    // not be read), or the continuation after the last one read is.
    bool firstMissing = false;
    bool continuationMissing = false;
    int64_t lastBlock = 0;  // position of the last block read
    bool repaired = false;  // some bytes were voted from several reads
    bool renamed = false;   // the usual name was taken: a numbered name was used
};

// Recording facts a report names.
struct RecordingInfo {
    std::string file;
    uint32_t sampleRate = 0;
    int64_t samples = 0;
    // Set when the file was not 8-bit mono 44100 Hz PCM WAV and was converted on loading.
    std::string sourceFormat;  // e.g. "FLAC, 16 bit, 48000 Hz, 2 channels"
    std::string conversion;    // e.g. "left channel, gain 3.2"
    // The same two in Hungarian, for the summary ("FLAC, 16 bit, 48000 Hz, 2 csatorna").
    std::string sourceFormatHu;
    std::string conversionHu;
    bool truncated = false;  // the data chunk was shorter than its header said
};

// Another channel of a stereo recording, read because blocks of the chosen one failed.
struct OtherChannelRead {
    int channel = 0;      // 0 the first (left), 1 the second (right)
    int channels = 2;     // of the recording
    bool loaded = false;  // false: it could not be read again, nothing was voted
    // Not read at all: its signal is far below the used channel's, so its reads would
    // decide nothing the used channel's could not.
    bool tooWeak = false;
    size_t offered = 0;  // failed places voted again with its reads
    size_t helped = 0;   // of them, saved
};

struct ConversionResult {
    RecordingInfo recording;
    RecognitionSettings settings;
    ConversionOptions options;
    std::string logFile;
    std::vector<Place> places;           // in tape order
    std::vector<SavedProgram> programs;  // in tape order
    // Empty unless a block failed in a recording of several channels.
    std::vector<OtherChannelRead> otherChannels;

    size_t ProgramsSaved() const { return programs.size(); }
    // Blocks of the tape whose name was read and from which nothing was saved.
    size_t PlacesFailed() const {
        size_t n = 0;
        for (const Place& p : places) {
            if (p.best.nameDone && !p.program && p.OfTheTape()) ++n;
        }
        return n;
    }
};

}  // namespace zantor
