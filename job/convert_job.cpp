#include "job/convert_job.h"

#include <algorithm>
#include <set>
#include <utility>

#include "decoder/block_repair.h"
#include "decoder/conversion.h"
#include "decoder/program_chains.h"
#include "files/conversion_log.h"
#include "files/htp_writer.h"
#include "files/time_text.h"
#include "files/win1250.h"

namespace zantor {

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

PlacedFile RunWriters::Write(const std::vector<const BlockRead*>& blocks,
                             std::string_view suffix) {
    if (!saveFiles_) return {};
    return SaveHtp(blocks, folder_, sampleRate_, logSink_, suffix);
}

void RunWriters::Save(const BlockRead& read) { saved_[read.position] = Write({&read}); }

void RunWriters::Finish(ConversionResult& result) {
    result.places = collector_.TakePlaces();
    std::vector<Place>& places = result.places;
    std::vector<bool> inside = InsideOtherBlocks(places);
    for (size_t i = 0; i < places.size(); ++i) {
        places[i].nameText = Win1250ToUtf8(ConvertPrgName(places[i].best.name));
        places[i].insideBlock = inside[i];
    }
    // Places no read got whole may still be read by agreement of their reads; a repaired
    // block then counts as read whole, for chains too.
    if (options_.NoiseTolerant) {
        bool any = false;
        for (size_t i = 0; i < places.size(); ++i) {
            Place& place = places[i];
            std::optional<RepairedBlock> repaired = RepairPlace(place);
            if (!repaired) continue;
            // An end byte no read reached is taken as 0 only where no block with an empty
            // name, which would continue it, follows.
            if (repaired->endByteAssumed && FollowedByContinuation(places, i)) continue;
            place.endByteAssumed = repaired->endByteAssumed;
            place.best = std::move(repaired->read);
            place.outcome = place.best.outcome;
            place.repaired = true;
            place.votedBytes = std::move(repaired->votedBytes);
            log_.RepairedBlockLine(place.best.name, place.votedBytes.size(), place.position);
            any = true;
        }
        if (any) {
            inside = InsideOtherBlocks(places);
            for (size_t i = 0; i < places.size(); ++i) places[i].insideBlock = inside[i];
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
        if (place.repaired && !place.insideBlock) {
            saved_[place.best.position] = Write({&place.best}, "_javitott");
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
        const std::string suffix =
            std::string(chain.Complete() ? "" : "_hianyos") + (repaired ? "_javitott" : "");
        addProgram(chain, Write(blocks, suffix), repaired);
    }
    std::sort(programs.begin(), programs.end(),
              [](const SavedProgram& a, const SavedProgram& b) { return a.position < b.position; });
    for (size_t k = 0; k < programs.size(); ++k) {
        for (size_t i : programs[k].places) places[i].program = k;
    }
}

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
        RunWriters writers(log, status, folder, samples.SampleRate, LocaleTimeSeparator(),
                           options);
        writers.SetSaveFiles(saveFiles);
        Conversion conversion(samples, result.settings, writers, options);
        conversion.ProcessTape();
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
