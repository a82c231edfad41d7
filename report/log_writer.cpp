/*
 * Renders tape events as Hungarian log lines, and as status texts with a share of the run done.
 * LogWriter::OnEvent deals with stage events first, then narrows block events step by step
 * according to whether they are duplicates. It remembers that the noise-tolerant stage has
 * started, so that event has to arrive before the block events of that pass. The other line
 * methods take their data directly and depend on no earlier event. StatusWriter keeps nothing
 * between events: it gets the share from ShareDone and shares the stage wording with the log.
 */
#include "report/log_writer.h"

#include <cstdio>
#include <utility>

#include "core/time_text.h"
#include "core/win1250.h"
#include "output/htp_writer.h"
#include "report/outcome_text.h"
#include "tape/listing_text.h"

namespace zantor {

namespace {

// Pads with spaces, not zeros, to four places: 0x400 gives " 400". A larger value is written in
// full.
std::string Hex4(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%4X", value);
    return buf;
}

// The stage's own line, or nullptr.
const char* StageText(Stage stage) {
    switch (stage) {
        case Stage::Start:
            return "Feldolgozás indul.";
        case Stage::Segmentation:
            return "Szakaszok detektálása";
        case Stage::MergeMonotone:
            return "Monoton növekvő szakaszok egyesítése";
        case Stage::SpreadFlat:
            return "Vízszintes jel szakaszok szétosztása";
        case Stage::DropFlat:
            return "Vízszintes jel szakaszok megszüntetése";
        case Stage::MergeSameDirection:
            return "Azonosan irányba növekvő szomszédos szakaszok egyesítése";
        case Stage::Detection:
            return "Programok detektálása indul";
        case Stage::NoiseTolerant:
            return "Zajtűrő dekódolás";
        case Stage::Done:
            return "Kész!";
        // These two have texts built from numbers, so callers must handle them before asking here:
        // making a std::string from the nullptr would be undefined behaviour.
        case Stage::NoisePass:
        case Stage::Sweep:
            return nullptr;
    }
    return nullptr;
}

// The number comes last in English and before a suffix in Hungarian: pass 2 ends in "pass 2" or
// "2. menet".
std::string NoisePassText(int32_t pass, Language l) {
    return Say(l, "Zaj (rövid és alacsony amplitúdójú lokális tüskék) eltávolítása. ",
               "Removing noise (short, low local spikes), pass ") +
           std::to_string(pass) + Say(l, ". menet", "");
}

// The status line's text of a stage: the log's own in Hungarian.
const char* StageStatusText(Stage stage, Language l) {
    if (l == Language::Hungarian) return StageText(stage);
    switch (stage) {
        case Stage::Segmentation:
            return "Finding the slopes";
        case Stage::MergeMonotone:
            return "Joining monotone slopes";
        case Stage::SpreadFlat:
            return "Sharing out flat stretches";
        case Stage::DropFlat:
            return "Removing flat stretches";
        case Stage::MergeSameDirection:
            return "Joining neighbouring slopes of one direction";
        case Stage::NoiseTolerant:
            return "Noise-tolerant decoding";
        case Stage::Done:
            return "Done!";
        default:
            // Start, Detection, NoisePass and Sweep land here. StatusWriter returns before asking
            // for any of them, so an English status line gets neither Hungarian text nor nullptr.
            return StageText(stage);
    }
}

}  // namespace

LogWriter::LogWriter(LogSink& log, uint32_t sampleRate, std::string timeSeparator)
    : log_(log), sampleRate_(sampleRate), timeSeparator_(std::move(timeSeparator)) {}

// The count is narrowed to 32 bits, so it must stay below 2^31 samples, about 13.5 hours at 44100
// Hz.
std::string LogWriter::Time(int64_t samples) const {
    return PosToLogTime(static_cast<int32_t>(samples), sampleRate_, timeSeparator_);
}

void LogWriter::ProgramChainLines(const std::string& tapeName, size_t blocks, bool firstMissing,
                                  int64_t firstBlock, bool continuationMissing, int64_t lastBlock) {
    Line("");
    // The raw tape name goes through ConvertPrgName first, and its result is then turned into
    // UTF-8 for the log; the other lines that take a tape name do the same.
    Line("Többblokkos program: " + Win1250ToUtf8(ConvertPrgName(tapeName)) + ", " +
         std::to_string(blocks) + " blokk");
    // The two gaps are independent, so a program lacking both its start and its continuation gets
    // both lines, each with the time of the block next to the gap.
    if (firstMissing) Line("Hiányzik az első blokk: " + Time(firstBlock));
    if (continuationMissing) Line("Hiányzik a folytatás: " + Time(lastBlock));
}

void LogWriter::RepairedBlockLine(const std::string& tapeName, size_t votedBytes,
                                  int64_t position) {
    Line("");
    Line("Javított blokk: " + Win1250ToUtf8(ConvertPrgName(tapeName)) + ", " +
         std::to_string(votedBytes) + " bájt szavazással, " + Time(position));
}

void LogWriter::DataNotSavedLine(const std::string& tapeName, int64_t position) {
    Line("");
    Line("Nem mentve: " + Win1250ToUtf8(ConvertPrgName(tapeName)) + ", " + Time(position) +
         " - a neve nem Homelab-karakterekből áll, és egy előtte álló blokk adatai közé esik");
}

// Meant for a vote that was refused: with VoteRefusal::None the reason is empty and the line would
// have nothing between its commas.
void LogWriter::RepairRefusedLine(const std::string& tapeName, const VoteRecord& vote,
                                  uint16_t length, int64_t position) {
    Line("");
    Line("Javítás sikertelen: " + Win1250ToUtf8(ConvertPrgName(tapeName)) + ", " +
         VoteRefusalWords(vote, length) + ", " + Time(position));
}

void LogWriter::OtherChannelLine(int channel, int channels, size_t failedBlocks, bool loaded,
                                 bool tooWeak) {
    Line("");
    std::string channelText = TheChannelText(channel, channels);
    // Both Hungarian articles, "a" and "az", begin with the same one-byte letter, so replacing one
    // char is enough: "a jobb csatorna" becomes "A jobb csatorna".
    channelText[0] = 'A';  // the article starts the line
    // Tested before loaded, since a channel passed over as too weak was not loaded either and
    // would otherwise be logged as unreadable.
    if (tooWeak) {
        Line(channelText +
             " nem olvasva a hibás blokkokhoz: jel/zaj aránya a használt "
             "csatornáénak negyedénél is kisebb");
    } else if (loaded) {
        Line(channelText + " is beolvasva " + std::to_string(failedBlocks) + " hibás blokk miatt");
    } else {
        Line(channelText + " nem olvasható be újra; a hibás blokkok nélküle maradnak");
    }
}

// votedBytes is used only when whole is false. Unlike its neighbours, this method puts no empty
// line before its text.
void LogWriter::OtherChannelBlockLine(const std::string& tapeName, int channel, int channels,
                                      bool whole, size_t votedBytes, int64_t position) {
    const std::string name = Win1250ToUtf8(ConvertPrgName(tapeName));
    const std::string from = TheChannelText(channel, channels);
    if (whole) {
        Line("Blokk " + from + " olvasatából: " + name + ", " + Time(position));
    } else {
        Line("Javított blokk " + from + " olvasataival is: " + name + ", " +
             std::to_string(votedBytes) + " bájt szavazással, " + Time(position));
    }
}

void LogWriter::BasicStructureLine(const std::string& nameText,
                                   const std::vector<BasicProblem>& problems, int64_t position) {
    // A copy is changed, so the shared constant keeps its lower-case start for use inside a
    // sentence. Only one byte is replaced, so the constant must begin with a one-byte letter.
    std::string words = kBasicStructureWords;
    words[0] = 'H';  // starts the line
    Line("");
    Line(words + " (az ellenőrző összeg jó): " + nameText + ", " + BasicProblemsText(problems) +
         ", " + Time(position));
}

void LogWriter::OnEvent(const TapeEvent& e) {
    using K = TapeEventKind;
    // Stage events return from this switch and never reach the duplicate tests below, which
    // concern blocks only.
    switch (e.kind) {
        case K::StageStarted:
            // Nothing sets this back to false, so a writer serves one run; used for a second, it
            // would drop the duplicates' headers and checksum errors from the start.
            if (e.stage == Stage::NoiseTolerant) noiseTolerant_ = true;
            if (e.stage == Stage::NoisePass) {
                Line(NoisePassText(e.value, Language::Hungarian));
            } else if (e.stage != Stage::Done && e.stage != Stage::Sweep) {
                // Done and Sweep write no log line, although StageText has words for Done: those
                // are for the status line.
                Line(StageText(e.stage));
            }
            return;
        case K::StageCount:
            // The unit follows the stage: slopes registered after the segmentation, spikes removed
            // after a noise pass, and a plain count of slopes for the rest.
            Line(std::to_string(e.value) + (e.stage == Stage::Segmentation ? " szakasz regisztrálva"
                                            : e.stage == Stage::NoisePass  ? " tüske eltávolítva"
                                                                           : " darab szakasz"));
            return;
        case K::Progress:
            return;
        default:
            break;
    }
    // A block. The noise-tolerant pass reads the blocks the sweeps saved without a word.
    if (e.duplicate && noiseTolerant_) return;
    // Headers and checksum errors are handled before the second duplicate test, so that in the
    // sweeps they are logged for repeated blocks too.
    switch (e.kind) {
        case K::HeaderFound:
            Line("");
            Line("Fejlécet (A5) találtam: " + Time(e.pos));
            return;
        case K::ChecksumError:
            Line("Abort! Checksum hiba!");
            return;
        default:
            break;
    }
    if (e.duplicate) return;
    switch (e.kind) {
        case K::NameRead:
            Line("Programnév: " + Win1250ToUtf8(ConvertPrgName(e.name)));
            break;
        case K::NameTooLong:
            Line("Abort. Programnév túl hosszú! (>64)");
            break;
        case K::StartRead:
            Line("Start: " + Hex4(static_cast<unsigned>(e.value)));
            break;
        case K::LengthRead:
            // The length appears in hex and decimal: 1024 gives "Len:  400 (1024dec)", the second
            // space being the padding of Hex4.
            Line("Len: " + Hex4(static_cast<unsigned>(e.value)) + " (" + std::to_string(e.value) +
                 "dec)");
            break;
        case K::LengthOverLimit:
            Line("Abort. Program túl hosszú");
            break;
        case K::IntervalTooShort:
            // value is the length of the interval and pos its place on the tape; both are sample
            // counts, so both are written as times.
            Line("Túl rövid időköz: " + Time(e.value) + " @" + Time(e.pos));
            break;
        case K::IntervalTooLong:
            Line("Túl hosszú időköz: " + Time(e.value) + " @" + Time(e.pos));
            break;
        case K::NonDoubleInterval: {
            std::string line = "Nem dupla rövid időköz! Az első rövid után rögtön hosszú jön ";
            // around holds the earlier lengths, then the offending one at index before, then the
            // later ones. With before 2, after 2 and lengths 9, 10, 30, 11, 12 the text is
            // "9,10,[30],11,12,". The array must hold before + 1 + after entries.
            for (int k = 0; k < e.before; ++k) line += std::to_string(e.around[k]) + ",";
            line += "[" + std::to_string(e.around[e.before]) + "],";
            // The fourth length after it ends the list without a comma.
            for (int k = 1; k <= e.after; ++k) {
                line += std::to_string(e.around[e.before + k]);
                if (k < 4) line += ",";
            }
            line += " --> Idő  @" + Time(e.pos);
            Line(line);
            break;
        }
        case K::NonDoubleStopped:
            Line("Nem dupla időközök számlálása megállítva. Túl sok van belőle");
            break;
        case K::ChecksumOk:
            Line("Checksum rendben!");
            break;
        case K::EndByteNotZero:
            Line("Blokk vége nem 0!");
            break;
        case K::PulsesLost:
            // value carries a BlockOutcome as a number; anything but ClockLost is worded as a lost
            // signal.
            Line(std::string("Zajtűrő dekódolás: ") +
                 (e.value == static_cast<int32_t>(BlockOutcome::ClockLost) ? "a bitórajel elveszett"
                                                                           : "a jel elveszett") +
                 " @" + Time(e.pos));
            break;
        case K::BlockEnded:
            // read may be null and is tested first. Blocks ending in any other outcome get no
            // closing line here.
            if (e.read && e.read->outcome == BlockOutcome::Saved) Line("HLT mentése");
            break;
        default:
            break;
    }
}

double ShareDone(const TapeEvent& e) {
    // On a 60-minute recording the segmentation takes about half the run, the noise passes
    // a sixth, the 66 sweeps (with the pulse reading beside them) the rest.
    constexpr double kCleanUp = 0.5, kDetection = 0.66, kSweeps = 66;
    switch (e.stage) {
        case Stage::Start:
        case Stage::Segmentation:
            return 0;
        case Stage::MergeMonotone:
        case Stage::SpreadFlat:
        case Stage::DropFlat:
        case Stage::MergeSameDirection:
            return kCleanUp;
        case Stage::NoisePass:
            // Passes count from 1 and share the range in fifths: pass 1 gives 0.5, pass 5 gives
            // 0.628, and the detection then starts at 0.66.
            return kCleanUp + (kDetection - kCleanUp) * (e.value - 1) / 5;
        case Stage::Detection:
            return kDetection;
        case Stage::Sweep: {
            // Numbers the sweeps 0 to 65: 3 modes of 11 tolerance steps of 2 polarities, polarity
            // changing fastest. Mode 1, step 3, polarity 1 gives 22 + 6 + 1 = 29, a share of about
            // 0.80. The share grows steadily only if the sweeps run in this order; a change in
            // their number must also change 22 and kSweeps.
            const int index = e.method.sweepMode * 22 + e.method.tolStep * 2 + e.method.polarity;
            return kDetection + (0.97 - kDetection) * index / kSweeps;
        }
        case Stage::NoiseTolerant:
            return 0.97;
        case Stage::Done:
            return 1;
    }
    return 0;
}

void StatusWriter::OnEvent(const TapeEvent& e) {
    if (e.kind == TapeEventKind::Progress) {
        // Progress events change neither share nor text; they only give the sink its turn to
        // handle messages during a long stage.
        status_.PumpMessages();
        return;
    }
    if (e.kind != TapeEventKind::StageStarted) return;
    // Reported before the texts are chosen, so stages without a status text still move the
    // progress on.
    status_.ReportProgress(ShareDone(e));
    switch (e.stage) {
        case Stage::Start:
        case Stage::Detection:
            return;  // log lines only
        case Stage::NoisePass:
            status_.ReportStatus(NoisePassText(e.value, language_));
            return;
        case Stage::Sweep:
            status_.ReportStatus(Say(language_, "Programok kivonatolása ", "Reading programs ") +
                                 std::to_string(e.method.polarity) + "/" +
                                 std::to_string(e.method.tolStep) + "/" +
                                 std::to_string(e.method.sweepMode));
            return;
        default:
            status_.ReportStatus(StageStatusText(e.stage, language_));
            return;
    }
}

}  // namespace zantor
