#include "job/convert_job.h"

#include <algorithm>
#include <set>
#include <utility>

#include "assemble/block_repair.h"
#include "assemble/file_names.h"
#include "assemble/program_chains.h"
#include "core/time_text.h"
#include "core/win1250.h"
#include "decoder/conversion.h"
#include "input/sound_input.h"
#include "output/conversion_log.h"
#include "output/htp_writer.h"
#include "report/outcome_text.h"

namespace zantor {

namespace {

bool OtherChannelMayHelp(const Place& p) {
    return p.vote && !p.insideBlock && MoreReadsMayDecide(*p.vote);
}

// Puts what the vote on places[i] decided into it; true when a block came of it. An end
// byte no read reached is taken as 0 only where no block with an empty name, which would
// continue it, follows.
bool TakeVote(std::vector<Place>& places, size_t i, std::optional<RepairedBlock> repaired,
              VoteRecord vote) {
    Place& place = places[i];
    if (repaired && repaired->endByteAssumed && FollowedByContinuation(places, i)) {
        repaired.reset();
        vote.refusal = VoteRefusal::EndByteUnknown;
    }
    place.vote = std::move(vote);
    if (!repaired) return false;
    place.endByteAssumed = repaired->endByteAssumed;
    place.best = std::move(repaired->read);
    place.outcome = place.best.outcome;
    place.repaired = true;
    place.votedBytes = std::move(repaired->votedBytes);
    return true;
}

}  // namespace

RunWriters::RunWriters(LogSink& log, StatusSink& status, std::filesystem::path outputFolder,
                       uint32_t sampleRate, std::string timeSeparator, ConversionOptions options)
    : logSink_(log),
      log_(log, sampleRate, std::move(timeSeparator)),
      status_(status),
      folder_(std::move(outputFolder)),
      sampleRate_(sampleRate),
      options_(options) {}

void RunWriters::OnEvent(const TapeEvent& e) {
    log_.OnEvent(e);
    status_.OnEvent(e);
    collector_.OnEvent(e);
    if (e.kind == TapeEventKind::BlockEnded && e.read->outcome == BlockOutcome::Saved) {
        if (options_.NoiseTolerant && e.read->name.empty()) {
            waiting_.emplace(e.read->position, *e.read);
        } else {
            Save(*e.read);
        }
    }
}

PlacedFile RunWriters::Write(const std::vector<const BlockRead*>& blocks, std::string_view suffix) {
    if (!saveFiles_) return {};
    return SaveHtp(blocks, folder_, sampleRate_, logSink_, suffix);
}

void RunWriters::Save(const BlockRead& read) { saved_[read.position] = Write({&read}); }

void RunWriters::MarkInside(std::vector<Place>& places) {
    const std::vector<bool> inside = InsideOtherBlocks(places);
    for (size_t i = 0; i < places.size(); ++i) places[i].insideBlock = inside[i];
}

void RunWriters::CollectPlaces(ConversionResult& result) {
    collected_ = true;
    result.places = collector_.TakePlaces();
    std::vector<Place>& places = result.places;
    for (Place& place : places) place.nameText = Win1250ToUtf8(ConvertPrgName(place.best.name));
    MarkInside(places);
    // Places no read got whole may still be read by agreement of their reads; a repaired
    // block then counts as read whole, for chains too.
    if (!options_.NoiseTolerant) return;
    bool any = false;
    for (size_t i = 0; i < places.size(); ++i) {
        Place& place = places[i];
        if (!OfferedToVote(place)) continue;
        VoteRecord vote;
        std::optional<RepairedBlock> repaired = RepairPlace(place, &vote);
        if (!TakeVote(places, i, std::move(repaired), std::move(vote))) continue;
        log_.RepairedBlockLine(place.best.name, place.votedBytes.size(), place.position);
        any = true;
    }
    if (any) MarkInside(places);
}

void RunWriters::VoteWithOtherChannel(ConversionResult& result, const ConversionResult& other,
                                      OtherChannelRead& read) {
    std::vector<Place>& places = result.places;
    bool any = false;
    for (size_t i = 0; i < places.size(); ++i) {
        Place& place = places[i];
        if (!OtherChannelMayHelp(place)) continue;
        ++read.offered;
        const Place* same = SamePlace(other.places, place);
        const BlockRead* whole = same && !same->repaired ? WholeRead(*same) : nullptr;
        if (whole) {
            // The same tape: the block keeps its own channel's position.
            const int64_t position = place.best.position;
            place.best = *whole;
            place.best.position = position;
            place.outcome = place.best.outcome;
            place.otherChannel = read.channel;
            log_.OtherChannelBlockLine(place.best.name, read.channel, read.channels, true, 0,
                                       place.position);
            ++read.helped;
            any = true;
            continue;
        }
        VoteRecord vote;
        std::optional<RepairedBlock> repaired = RepairWithOtherChannel(place, same, &vote);
        if (!TakeVote(places, i, std::move(repaired), std::move(vote))) continue;
        place.otherChannel = read.channel;
        log_.OtherChannelBlockLine(place.best.name, read.channel, read.channels, false,
                                   place.votedBytes.size(), place.position);
        ++read.helped;
        any = true;
    }
    if (any) MarkInside(places);
}

void RunWriters::Finish(ConversionResult& result) {
    if (!collected_) CollectPlaces(result);
    std::vector<Place>& places = result.places;
    for (const Place& place : places) {
        if (place.vote && place.vote->Refused() && !place.insideBlock && !WholeRead(place)) {
            log_.RepairRefusedLine(place.best.name, *place.vote, place.best.length, place.position);
        }
    }

    // A block may be followed by another for some seconds of leader: 10 s leaves room for
    // the longest leader tools write and a pause.
    std::vector<ProgramChain> chains;
    if (options_.NoiseTolerant) chains = FindProgramChains(places, 10 * int64_t{sampleRate_});
    std::set<int64_t> chained;
    for (const ProgramChain& chain : chains) {
        for (size_t i : chain.places) chained.insert(places[i].best.position);
    }
    for (const auto& [position, read] : waiting_) {
        if (!chained.count(position)) Save(read);
    }
    waiting_.clear();

    std::vector<SavedProgram>& programs = result.programs;
    // A program of one block is a chain of one.
    auto addProgram = [&](const ProgramChain& chain, const PlacedFile& file, bool repaired) {
        SavedProgram program;
        program.file = file.path;
        program.renamed = file.renamed;
        program.nameText = places[chain.places.front()].nameText;
        program.position = places[chain.places.front()].position;
        program.lastBlock = places[chain.places.back()].position;
        program.places = chain.places;
        program.complete = chain.Complete();
        program.firstMissing = chain.firstMissing;
        program.continuationMissing = chain.continuationMissing;
        program.repaired = repaired;
        programs.push_back(std::move(program));
    };
    for (size_t i = 0; i < places.size(); ++i) {
        const Place& place = places[i];
        if (place.outcome != BlockOutcome::Saved || chained.count(place.best.position)) continue;
        if ((place.repaired || place.otherChannel) && !place.insideBlock) {
            saved_[place.best.position] = Write({&place.best}, ProgramSuffix(true, place.repaired));
        }
        const auto file = saved_.find(place.best.position);
        if (file == saved_.end()) continue;
        addProgram(ProgramChain{.places = {i}}, file->second, place.repaired);
    }
    for (const ProgramChain& chain : chains) {
        std::vector<const BlockRead*> blocks;
        for (size_t i : chain.places) blocks.push_back(WholeRead(places[i]));
        const BlockRead& first = *blocks.front();
        log_.ProgramChainLines(first.name, blocks.size(), chain.firstMissing, first.position,
                               chain.continuationMissing, blocks.back()->position);
        bool repaired = false;
        for (size_t i : chain.places) repaired = repaired || places[i].repaired;
        addProgram(chain, Write(blocks, ProgramSuffix(chain.Complete(), repaired)), repaired);
    }
    std::sort(programs.begin(), programs.end(),
              [](const SavedProgram& a, const SavedProgram& b) { return a.position < b.position; });
    for (size_t k = 0; k < programs.size(); ++k) {
        for (size_t i : programs[k].places) places[i].program = k;
    }
}

namespace {

// Below this share of the used channel's signal to noise, the other channel is not read.
constexpr double kWeakChannelShare = 4;

bool AnyVoteRefused(const ConversionResult& result) {
    return std::any_of(result.places.begin(), result.places.end(), OtherChannelMayHelp);
}

class NullLog final : public LogSink {
  public:
    void LogLine(const std::string&) override {}
};

class NullMessages final : public MessageSink {
  public:
    void ShowMessage(const std::string&) override {}
};

// The other channel's run shows its stages under the channel's name.
class ChannelStatus final : public StatusSink {
  public:
    ChannelStatus(StatusSink& status, std::string prefix)
        : status_(status), prefix_(std::move(prefix)) {}
    void ReportStatus(const std::string& text) override { status_.ReportStatus(prefix_ + text); }
    void PumpMessages() override { status_.PumpMessages(); }

  private:
    StatusSink& status_;
    std::string prefix_;
};

// The stretches of a recording of `count` samples around the places the other channel may
// help with, in order and apart: from some seconds of leader before each block to past its
// end at even the slowest bit speed read.
std::vector<std::pair<int64_t, int64_t>> Stretches(const std::vector<Place>& places, int64_t count,
                                                   uint32_t rate) {
    constexpr int64_t kCellSamples = 67;  // at 44100 Hz
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const Place& p : places) {
        if (!OtherChannelMayHelp(p)) continue;
        // Header, data, checksum and end byte, 8 cells a byte, cells up to twice the standard.
        const int64_t blockEnd =
            p.position + (int64_t{p.best.length} + 12) * 8 * 2 * kCellSamples * rate / 44100;
        const int64_t from = std::max<int64_t>(0, p.position - 6 * int64_t{rate});
        const int64_t to = std::min(count, std::max(p.end, blockEnd) + int64_t{rate});
        if (!out.empty() && from <= out.back().second) {
            out.back().second = std::max(out.back().second, to);
        } else {
            out.emplace_back(from, to);
        }
    }
    return out;
}

// The other channel converted only around the places it may help with (files not saved,
// no log): a long recording with a few failed blocks costs little more than its loading.
// The places returned lie at their positions in the whole recording.
ConversionResult ConvertAround(const SampleBuffer& other, const ConversionResult& result,
                               const std::filesystem::path& folder,
                               const ConversionOptions& options, StatusSink& status) {
    ConversionResult out;
    for (const auto& [from, to] : Stretches(result.places, other.SampleCount, other.SampleRate)) {
        SampleBuffer stretch;
        stretch.SampleCount = static_cast<uint32_t>(to - from);
        stretch.SampleRate = other.SampleRate;
        stretch.Samples.reset(new uint8_t[stretch.SampleCount]);
        std::copy(other.data() + from, other.data() + to, stretch.Samples.get());
        NullLog nullLog;
        RunWriters writers(nullLog, status, folder, stretch.SampleRate, LocaleTimeSeparator(),
                           options);
        writers.SetSaveFiles(false);
        {
            Conversion conversion(stretch, result.settings, writers, options);
            conversion.ProcessTape();
        }
        ConversionResult part;
        writers.Finish(part);
        for (Place& p : part.places) {
            p.position += from;
            p.end += from;
            p.best.position += from;
            p.best.end += from;
            for (BlockRead& r : p.allReads) {
                r.position += from;
                r.end += from;
            }
            out.places.push_back(std::move(p));
        }
    }
    return out;
}

// The first two channels are the ones a stereo recorder writes. A channel (or the mix)
// the user chose is read alone: the choice says the rest is not wanted.
void ReadOtherChannels(const SampleBuffer& samples, const std::string& wavPath,
                       const std::filesystem::path& folder, const ConversionOptions& options,
                       StatusSink& status, RunWriters& writers, ConversionResult& result) {
    const SourceNotes& source = samples.Source;
    if (!source.channelAuto) return;
    for (int channel = 0; channel < std::min(source.channels, 2); ++channel) {
        if (channel == source.channelUsed || !AnyVoteRefused(result)) continue;
        OtherChannelRead read;
        read.channel = channel;
        read.channels = source.channels;
        // A channel whose signal to noise is a small share of the used one's (a dead or
        // hissing channel) is not worth reading a long recording again for.
        const double usedScore = source.channelScores[std::max(0, source.channelUsed)];
        if (usedScore > 0 && source.channelScores[channel] * kWeakChannelShare < usedScore) {
            read.tooWeak = true;
            writers.LogOtherChannel(channel, source.channels, 0, false, true);
            result.otherChannels.push_back(read);
            continue;
        }
        SampleBuffer other;
        NullMessages messages;
        SoundInputOptions input;
        input.channel = channel == 0 ? ChannelChoice::Left : ChannelChoice::Right;
        // The file may have changed since it was loaded: only the same length is the same
        // recording.
        read.loaded = LoadSound(wavPath, other, messages, input) &&
                      other.SampleCount == samples.SampleCount &&
                      other.SampleRate == samples.SampleRate;
        const size_t failed = static_cast<size_t>(
            std::count_if(result.places.begin(), result.places.end(), OtherChannelMayHelp));
        writers.LogOtherChannel(channel, source.channels, failed, read.loaded, false);
        if (read.loaded) {
            std::string prefix = TheChannelText(channel, source.channels) + ": ";
            prefix[0] = 'A';  // starts the status line
            ChannelStatus channelStatus(status, prefix);
            const ConversionResult otherResult =
                ConvertAround(other, result, folder, options, channelStatus);
            writers.VoteWithOtherChannel(result, otherResult, read);
        }
        result.otherChannels.push_back(read);
    }
}

}  // namespace

ConversionResult RunConversionJob(const SampleBuffer& samples, const std::string& wavPath,
                                  const std::function<RecognitionSettings()>& readSettings,
                                  const ConversionOptions& options, StatusSink& status,
                                  const std::filesystem::path& outputFolder, bool saveFiles) {
    ConversionResult result;
    result.recording.file = wavPath;
    result.recording.sampleRate = samples.SampleRate;
    result.recording.samples = samples.SampleCount;
    result.recording.sourceFormat = samples.Source.format;
    result.recording.conversion = samples.Source.conversion;
    result.recording.truncated = samples.Source.truncated;
    result.options = options;
    ConversionLog log;
    log.Open(wavPath, outputFolder);
    result.logFile = log.Path();
    std::filesystem::path folder =
        outputFolder.empty() ? std::filesystem::path(wavPath).parent_path() : outputFolder;
    if (folder.empty()) folder = ".";
    try {
        // What loading converted or found cut short comes first; nothing for a recording
        // taken as it stood.
        for (const std::string& line : samples.Source.logLines) log.LogLine(line);
        result.settings = readSettings();
        RunWriters writers(log, status, folder, samples.SampleRate, LocaleTimeSeparator(), options);
        writers.SetSaveFiles(saveFiles);
        {
            Conversion conversion(samples, result.settings, writers, options);
            conversion.ProcessTape();
        }
        writers.CollectPlaces(result);
        if (options.NoiseTolerant) {
            ReadOtherChannels(samples, wavPath, folder, options, status, writers, result);
        }
        writers.Finish(result);
    } catch (...) {
        // The run's own error is the one to report; the log keeps what was written.
        try {
            log.Close();
        } catch (...) {
        }
        throw;
    }
    log.Close();
    return result;
}

}  // namespace zantor
