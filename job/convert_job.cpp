#include "job/convert_job.h"

#include <algorithm>
#include <utility>

#include "core/time_text.h"
#include "core/win1250.h"
#include "decoder/conversion.h"
#include "input/sound_input.h"
#include "output/conversion_log.h"
#include "output/htp_writer.h"
#include "output/report_files.h"
#include "report/outcome_text.h"
#include "report/saved_content.h"

namespace zantor {

RunOutputs::RunOutputs(LogSink& log, StatusSink& status, std::filesystem::path outputFolder,
                       uint32_t sampleRate, std::string timeSeparator, ConversionOptions options)
    : logSink_(log),
      log_(log, sampleRate, std::move(timeSeparator)),
      status_(status, options.StatusLanguage),
      folder_(std::move(outputFolder)),
      sampleRate_(sampleRate),
      keepDamaged_(options.KeepDamaged && options.NoiseTolerant),
      assembly_(*this, sampleRate, options.NoiseTolerant) {}

void RunOutputs::Finish(ConversionResult& result) {
    assembly_.Finish(result);
    if (!keepDamaged_ || !saveFiles_) return;
    for (const Place& place : result.places) {
        if (WorthSalvaging(place)) SaveDamaged(place, folder_, sampleRate_, logSink_);
    }
}

void RunOutputs::OnEvent(const TapeEvent& e) {
    log_.OnEvent(e);
    status_.OnEvent(e);
    assembly_.OnEvent(e);
}

SavedFile RunOutputs::SaveProgram(const std::vector<const BlockRead*>& blocks,
                                  std::string_view suffix) {
    if (!saveFiles_) return {};
    const PlacedFile file = SaveHtp(blocks, folder_, sampleRate_, logSink_, suffix);
    return SavedFile{.path = file.path, .renamed = file.renamed};
}

void RunOutputs::LogBasicProblems(const ConversionResult& result) {
    for (const SavedProgram& program : result.programs) {
        const ProgramContent content = SavedContent(result, program);
        if (!content.problems.empty()) {
            log_.BasicStructureLine(program.nameText, content.problems, program.position);
        }
    }
}

std::string RunOutputs::NameText(const std::string& tapeName) {
    return Win1250ToUtf8(ConvertPrgName(tapeName));
}

void RunOutputs::RepairedBlock(const Place& place) {
    log_.RepairedBlockLine(place.best.name, place.votedBytes.size(), place.position);
}

void RunOutputs::OtherChannelBlock(const Place& place, const OtherChannelRead& read, bool whole) {
    log_.OtherChannelBlockLine(place.best.name, read.channel, read.channels, whole,
                               whole ? 0 : place.votedBytes.size(), place.position);
}

void RunOutputs::DataNotSaved(const Place& place) {
    log_.DataNotSavedLine(place.best.name, place.position);
}

void RunOutputs::RepairRefused(const Place& place) {
    log_.RepairRefusedLine(place.best.name, *place.vote, place.best.length, place.position);
}

void RunOutputs::ProgramChainFound(const ProgramChain& chain,
                                   const std::vector<const BlockRead*>& blocks) {
    const BlockRead& first = *blocks.front();
    log_.ProgramChainLines(first.name, blocks.size(), chain.firstMissing, first.position,
                           chain.continuationMissing, blocks.back()->position);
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
        RunOutputs outputs(nullLog, status, folder, stretch.SampleRate, LocaleTimeSeparator(),
                           options);
        outputs.SetSaveFiles(false);
        {
            Conversion conversion(stretch, result.settings, outputs, options);
            conversion.ProcessTape();
        }
        ConversionResult part;
        outputs.Finish(part);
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
                       StatusSink& status, RunOutputs& outputs, ConversionResult& result) {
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
            outputs.LogOtherChannel(channel, source.channels, 0, false, true);
            result.otherChannels.push_back(read);
            continue;
        }
        SampleBuffer other;
        NullMessages messages;
        SoundInputOptions input;
        input.channel = channel == 0 ? ChannelChoice::Left : ChannelChoice::Right;
        input.cancel = options.cancel;
        // The file may have changed since it was loaded: only the same length is the same
        // recording.
        read.loaded = LoadSound(wavPath, other, messages, input) &&
                      other.SampleCount == samples.SampleCount &&
                      other.SampleRate == samples.SampleRate;
        const size_t failed = static_cast<size_t>(
            std::count_if(result.places.begin(), result.places.end(), OtherChannelMayHelp));
        outputs.LogOtherChannel(channel, source.channels, failed, read.loaded, false);
        if (read.loaded) {
            std::string prefix = TheChannelText(channel, source.channels) + ": ";
            prefix[0] = 'A';  // starts the status line
            ChannelStatus channelStatus(status, prefix);
            const ConversionResult otherResult =
                ConvertAround(other, result, folder, options, channelStatus);
            outputs.VoteWithOtherChannel(result, otherResult, read);
        }
        result.otherChannels.push_back(read);
    }
}

}  // namespace

namespace {

// The log's lines as NAMElog.txt: UTF-8, LF line ends, control characters left out.
class Utf8Log final : public LogSink {
  public:
    void LogLine(const std::string& text) override {
        for (char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u != 0x7F) text_ += c;
        }
        text_ += '\n';
    }
    void Write(const std::string& logPath, const std::string& wavPath) const {
        WriteOutputFile(logPath + ".txt", text_, wavPath);
    }

  private:
    std::string text_;
};

// The log's lines, also to a copy.
class TeeLog final : public LogSink {
  public:
    TeeLog(LogSink& log, LogSink* copy) : log_(log), copy_(copy) {}
    void LogLine(const std::string& text) override {
        log_.LogLine(text);
        if (copy_) copy_->LogLine(text);
    }

  private:
    LogSink& log_;
    LogSink* copy_;
};

}  // namespace

ConversionResult RunConversionJob(const SampleBuffer& samples, const std::string& wavPath,
                                  const std::function<RecognitionSettings()>& readSettings,
                                  const ConversionOptions& options, StatusSink& status,
                                  const std::filesystem::path& outputFolder, bool saveFiles,
                                  LogSink* logCopy) {
    ConversionResult result;
    result.recording.file = wavPath;
    result.recording.sampleRate = samples.SampleRate;
    result.recording.samples = samples.SampleCount;
    result.recording.sourceFormat = samples.Source.format;
    result.recording.conversion = samples.Source.conversion;
    result.recording.sourceFormatHu = samples.Source.formatHu;
    result.recording.conversionHu = samples.Source.conversionHu;
    result.recording.truncated = samples.Source.truncated;
    result.options = options;
    result.options.cancel = nullptr;  // the result outlives the run
    ThrowIfCancelled(options.cancel);
    ConversionLog file;
    file.Open(wavPath, outputFolder);
    Utf8Log utf8;
    TeeLog copies(utf8, logCopy);
    TeeLog log(file, options.LogUtf8 ? &copies : logCopy);
    result.logFile = file.Path();
    std::filesystem::path folder =
        outputFolder.empty() ? std::filesystem::path(wavPath).parent_path() : outputFolder;
    if (folder.empty()) folder = ".";
    try {
        // What loading converted or found cut short comes first; nothing for a recording
        // taken as it stood.
        for (const std::string& line : samples.Source.logLines) log.LogLine(line);
        result.settings = readSettings();
        RunOutputs outputs(log, status, folder, samples.SampleRate, LocaleTimeSeparator(), options);
        outputs.SetSaveFiles(saveFiles);
        {
            Conversion conversion(samples, result.settings, outputs, options);
            conversion.ProcessTape();
        }
        outputs.CollectPlaces(result);
        if (options.NoiseTolerant) {
            ReadOtherChannels(samples, wavPath, folder, options, status, outputs, result);
        }
        outputs.Finish(result);
        // Not in the classic run, whose log stays as it always was.
        if (options.NoiseTolerant) outputs.LogBasicProblems(result);
    } catch (const Cancelled&) {
        try {
            log.LogLine(kRunCancelledLine);
            file.Close();
        } catch (...) {
        }
        throw;
    } catch (...) {
        // The run's own error is the one to report; the log keeps what was written.
        try {
            file.Close();
        } catch (...) {
        }
        throw;
    }
    file.Close();
    if (options.LogUtf8) utf8.Write(file.Path(), wavPath);
    return result;
}

}  // namespace zantor
