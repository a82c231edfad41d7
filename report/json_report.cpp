/*
 * Turns a ConversionResult into the text of a JSON report; writing it to disk is left to the
 * caller. JsonReportText builds the arrays of places, programs and other channels, the first two
 * through helpers that each return one JSON value, and sets them beside the recording, settings
 * and totals. Values that were not read or do not apply are mostly written as null under their
 * usual key, so that a reader can tell them from a real zero or empty text.
 */
#include "report/json_report.h"

#include <nlohmann/json.hpp>

#include "core/win1250.h"
#include "report/outcome_text.h"
#include "report/saved_content.h"
#include "tape/listing_json.h"

namespace zantor {

namespace {

// Fields in the order they are written here, not sorted: a person reads the file too.
using json = nlohmann::ordered_json;

json SettingsJson(const RecognitionSettings& settings) {
    json out = json::object();
    // Each table entry pairs a report key with a pointer to a member of the settings, so an entry
    // added to kSettings shows up in the report without a change here.
    for (const SettingInfo& info : kSettings)
        out[std::string(info.reportKey)] = settings.*info.field;
    return out;
}

// The sweep parameters are written only for a sweep; a reader must look at "kind" before expecting
// the other keys.
json MethodJson(const ReadMethod& method) {
    if (method.kind == ReadMethod::Kind::NoiseTolerant) return {{"kind", "noise_tolerant"}};
    return {{"kind", "sweep"},
            {"sweep_mode", method.sweepMode},
            {"tolerance_step", method.tolStep},
            {"polarity", method.polarity}};
}

json Seconds(int64_t samples, uint32_t sampleRate) {
    // An unknown rate gives null instead of a division by zero. Otherwise 66150 samples at 44100
    // Hz give 1.5.
    if (sampleRate == 0) return nullptr;
    return static_cast<double>(samples) / sampleRate;
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (char c : bytes) {
        // A plain char may be negative, and its shifted value would then index before the table.
        // As unsigned, the byte 0xE1 gives "E1".
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// A path's own bytes where its text had to replace some: null for a UTF-8 path.
json BytesUnlessUtf8(const std::string& path) {
    return IsUtf8(path) ? json(nullptr) : json(Hex(path));
}

// The value is evaluated even when done is false, so this does not suit an empty optional:
// PlaceJson tests savedBy, program, vote and otherChannel with a conditional before it
// dereferences them.
template <typename T>
json IfRead(bool done, T value) {
    return done ? json(value) : json(nullptr);
}

// A voice is a decoder: a sweep's tolerance steps are one.
json VoiceJson(const VoteVoice& voice) {
    json v = {{"group", voice.group}};
    if (voice.method.kind == ReadMethod::Kind::NoiseTolerant) {
        v["kind"] = "noise_tolerant";
    } else {
        v["kind"] = "sweep";
        v["sweep_mode"] = voice.method.sweepMode;
        v["polarity"] = voice.method.polarity;
    }
    v["reads"] = voice.reads;
    return v;
}

// Byte ranges as [{"first": f, "count": n}, ...].
json RangesJson(const std::vector<ByteRange>& ranges) {
    // Made an array from the start, so that no ranges give [] and not null.
    json out = json::array();
    for (const ByteRange& r : ranges) out.push_back({{"first", r.first}, {"count", r.count}});
    return out;
}

json VoteJson(const VoteRecord& vote) {
    json voices = json::array();
    for (const VoteVoice& v : vote.voices) voices.push_back(VoiceJson(v));
    // The refusal decides which details mean anything: the first undecided byte belongs to
    // BytesUndecided, the two checksums and the disputed bytes to ChecksumWrong. Under any other
    // outcome they are null, so that a leftover default is not taken for a finding.
    const bool undecided = vote.refusal == VoteRefusal::BytesUndecided;
    const bool checksum = vote.refusal == VoteRefusal::ChecksumWrong;
    return {
        {"refused", vote.Refused() ? json(VoteRefusalKey(vote.refusal)) : json(nullptr)},
        {"voices", std::move(voices)},
        {"undecided_bytes", vote.undecidedBytes},
        {"first_undecided", undecided ? json(vote.firstUndecided) : json(nullptr)},
        {"unreached_bytes", vote.unreachedBytes},
        {"undecided_ranges", RangesJson(vote.undecided)},
        {"heard_once_ranges", RangesJson(vote.heardOnce)},
        {"checksum_voted", checksum ? json(vote.checksumVoted) : json(nullptr)},
        {"checksum_of_voted_data", checksum ? json(vote.checksumComputed) : json(nullptr)},
        {"disputed_bytes", checksum ? json(vote.disputedBytes) : json(nullptr)},
    };
}

// Mixes two sources: the header fields, checksums and end byte come from the best read, the
// outcome and the counts from the place as a whole. Each field of the read has its own done flag,
// so a read that broke off can show a name and start but a null checksum. "name_bytes" has no such
// test and gives whatever name bytes the read holds, even where "name" is null.
json PlaceJson(const Place& place, uint32_t sampleRate) {
    const BlockRead& best = place.best;
    return {
        {"position", place.position},
        {"end", place.end},
        {"time", Seconds(place.position, sampleRate)},
        {"end_time", Seconds(place.end, sampleRate)},
        {"name", IfRead(best.nameDone, place.nameText)},
        {"name_bytes", Hex(best.name)},
        {"start", IfRead(best.startDone, best.start)},
        {"length", IfRead(best.lengthDone, best.length)},
        {"outcome", OutcomeKey(place.outcome)},
        {"reads", place.reads},
        {"good_reads", place.goodReads},
        {"saved_by", place.savedBy ? MethodJson(*place.savedBy) : json(nullptr)},
        {"best_read_by", MethodJson(best.method)},
        {"checksum_read", IfRead(best.checksumDone, best.checksumRead)},
        {"checksum_computed", IfRead(best.dataDone, best.checksumComputed)},
        {"end_byte", IfRead(best.endDone, best.endByte)},
        {"program", place.program ? json(*place.program) : json(nullptr)},
        {"inside_block", place.insideBlock},
        {"unconfirmed", place.unconfirmed},
        {"repaired", place.repaired},
        {"voted_bytes", place.votedBytes},
        {"end_byte_assumed", place.endByteAssumed},
        {"vote", place.vote ? VoteJson(*place.vote) : json(nullptr)},
        {"other_channel", place.otherChannel ? json(*place.otherChannel) : json(nullptr)},
        {"weak_bytes", RangesJson(place.weakBytes)},
    };
}

json ProgramJson(const ConversionResult& result, const SavedProgram& program) {
    // A program has only its position in samples; the rate that turns it into seconds is the
    // recording's.
    const uint32_t sampleRate = result.recording.sampleRate;
    return {
        {"file", program.file},
        {"file_bytes", BytesUnlessUtf8(program.file)},
        {"name", program.nameText},
        {"position", program.position},
        {"time", Seconds(program.position, sampleRate)},
        {"places", program.places},
        {"complete", program.complete},
        {"first_missing", program.firstMissing},
        {"missing_after", program.continuationMissing ? json(program.lastBlock) : json(nullptr)},
        {"repaired", program.repaired},
        {"renamed", program.renamed},
        {"content", ContentJson(SavedContent(result, program))},
    };
}

}  // namespace

// Places, programs and other channels keep the order they have in the result; nothing is sorted or
// left out.
std::string JsonReportText(const ConversionResult& result) {
    const RecordingInfo& rec = result.recording;
    const RecognitionSettings& s = result.settings;
    json places = json::array();
    for (const Place& place : result.places) places.push_back(PlaceJson(place, rec.sampleRate));
    json programs = json::array();
    for (const SavedProgram& program : result.programs) {
        programs.push_back(ProgramJson(result, program));
    }
    json otherChannels = json::array();
    for (const OtherChannelRead& o : result.otherChannels) {
        otherChannels.push_back({{"channel", o.channel},
                                 {"loaded", o.loaded},
                                 {"too_weak", o.tooWeak},
                                 {"blocks_offered", o.offered},
                                 {"blocks_helped", o.helped}});
    }
    // The three arrays are moved into the report and must not be used after this.
    const json report = {
        {"format", "zantor-report"},
        {"version", 1},
        {"generator", std::string("zantor ") + ZANTOR_VERSION},
        {"recording",
         {
             {"file", rec.file},
             {"file_bytes", BytesUnlessUtf8(rec.file)},
             {"sample_rate", rec.sampleRate},
             {"samples", rec.samples},
             {"source_format", rec.sourceFormat.empty() ? json(nullptr) : json(rec.sourceFormat)},
             {"conversion", rec.conversion.empty() ? json(nullptr) : json(rec.conversion)},
             {"truncated", rec.truncated},
         }},
        {"settings", SettingsJson(s)},
        {"options", {{"noise_tolerant", result.options.NoiseTolerant}}},
        {"log", result.logFile},
        {"programs_saved", result.ProgramsSaved()},
        {"blocks_failed", result.PlacesFailed()},
        {"places", std::move(places)},
        {"programs", std::move(programs)},
        {"other_channels", std::move(otherChannels)},
    };
    // Indents by two spaces and leaves non-ASCII characters unescaped. With the replace handler,
    // bytes that are not UTF-8 become U+FFFD; the default handler would throw and the whole report
    // would be lost over one odd file name. The exact bytes of such a path are in its
    // "file_bytes".
    return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace zantor
