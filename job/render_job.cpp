/*
 * Renders HTP tape images into one sound file for the command line. ParseRenderArgs turns the
 * arguments into a RenderJob or an exit status, and RunRenderJob carries the job out: it loads and
 * checks the inputs, tests the output's name, works out the length, and then renders into a
 * temporary file that gets its real name last. Samples pass from RenderPrograms through WriterSink
 * to the SoundWriter. A cancel request is looked for in the sink and once more before the file is
 * placed, and it travels up as an Interrupted exception.
 */
#include "job/render_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string_view>

#include "core/io_error.h"
#include "decoder/bit_rules.h"
#include "output/output_file.h"
#include "output/sound_writer.h"
#include "tape/htp_reader.h"

namespace zantor {

namespace {

namespace fs = std::filesystem;

// The ranges and defaults quoted here are plain text, so a changed limit in Apply or a changed
// default has to be repeated here by hand.
const char kUsage[] =
    "Usage: zantor-render [OPTIONS] FILE.htp... -o OUT.wav\n"
    "Renders Homelab tape images (.htp) as a clean cassette recording, the programs one\n"
    "after another, to load into a real Homelab 2 or 3 through a sound card or to record\n"
    "on tape. Each block gets a leader of 256 zero bytes and two zero bytes after its end\n"
    "byte; multi-block files are played block after block as they are stored. A bit cell\n"
    "lasts 1.6 ms and begins with a pulse, a 1 bit has a second pulse at half cell.\n"
    "Every file is checked first: if one is not a valid HTP file, nothing is written.\n"
    "A file that ends after its last block's data (no checksum, no end byte) is read\n"
    "with a warning: the checksum is computed, the end byte is 0.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE      the recording to write; its extension chooses the format:\n"
    "                         .wav, .flac, .aiff or .aif. A WAV past 4 GiB is written as\n"
    "                         RF64; an AIFF holds at most 2 GiB\n"
    "  --force                replace the output if it exists (never one of the inputs)\n"
    "  --rate N               samples per second (44100)\n"
    "  --bits 8|16            bits per sample (16); 8 writes the classic unsigned 8-bit\n"
    "                         WAV that zantor-convert reads\n"
    "  --pulse-us N           pulse width, microseconds, under 800 (150)\n"
    "  --gap SECONDS          silence between programs (1)\n"
    "  --level X              pulse height, a fraction of full scale, above 0 up to 1 (0.9)\n"
    "  --polarity positive|negative\n"
    "                         pulses rise from the resting level, or fall (positive)\n"
    "  --lang hu|en           the language of the summary and the messages (the\n"
    "                         system's: Hungarian unless it names another)\n"
    "  --quiet                print no summary\n"
    "  --help                 show this text\n"
    "  --version              show the version\n"
    "\n"
    "Exit status: 0 written, 1 a file was refused or the output failed (nothing is\n"
    "written then), 2 usage error, 128 + the signal when stopped by one (130 Ctrl-C,\n"
    "143 SIGTERM, 129 SIGHUP; nothing is written then either).\n";

// Shared by the early check in NameRefusal and the late one in Write, so a taken name reads the
// same whenever it is noticed.
std::string Exists(Language l) {
    return Say(l, "a fájl már létezik; a --force felülírja",
               "the file exists; --force replaces it");
}
std::string IsInput(Language l) {
    return Say(l, "ez az egyik lejátszandó fájl; nem írom felül",
               "this is one of the files being rendered; it is not replaced");
}

// Returns the usage status, so that the caller can print and return in one expression.
int UsageError(std::FILE* err, const std::string& message, Language l) {
    std::fprintf(err, "zantor-render: %s\n%s\n", message.c_str(),
                 Say(l, "Súgó: zantor-render --help", "Try 'zantor-render --help'."));
    return kRenderUsage;
}

// The whole text has to be a number. from_chars skips no leading blanks, takes no plus sign and
// reports overflow in ec, and stopping before the end is refused too, so "44100Hz", " 8" and "+8"
// give nothing.
template <typename T>
std::optional<T> Parse(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    // from_chars accepts "inf" and "nan" for floating-point types. A NaN would pass a test such as
    // x < 0 || x > 3600, since both comparisons are false.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

// One valued option into job; the usage error's text, or empty.
std::string Apply(RenderJob& job, std::string_view name, const std::string& v) {
    const Language l = job.language;
    // The two languages order the parts differently: "'7' is not 8 or 16 for --bits" in English,
    // "--bits '7': 8 vagy 16 kell" in Hungarian.
    const auto bad = [&](const char* hungarian, const char* english) {
        if (l == Language::English) {
            return "'" + v + "' is not " + english + " for " + std::string(name);
        }
        return std::string(name) + " '" + v + "': " + hungarian;
    };
    RenderOptions& r = job.render;
    if (name == "-o" || name == "--output") {
        if (v.empty()) return bad("fájlnév kell", "a file name");
        job.output = v;
    } else if (name == "--rate") {
        auto n = Parse<int>(v);
        if (!n || *n < 8000 || *n > 384000) {
            return bad("8000 és 384000 közti mintavételi ráta kell",
                       "a sample rate from 8000 to 384000");
        }
        r.sampleRate = *n;
    } else if (name == "--bits") {
        auto n = Parse<int>(v);
        if (!n || (*n != 8 && *n != 16)) return bad("8 vagy 16 kell", "8 or 16");
        job.bits = *n;
    } else if (name == "--pulse-us") {
        auto x = Parse<double>(v);
        // The second pulse of a 1 bit starts at half cell, so the first has to end before it. With
        // the 1.6 ms cell of the help text the limit is 800 microseconds, itself excluded. The
        // message spells out 800, so it must follow any change of cellMicros.
        if (!x || !(*x > 0) || !(*x < r.cellMicros / 2)) {
            return bad("0-nál nagyobb, 800 mikroszekundumnál kisebb impulzusszélesség kell",
                       "a pulse width above 0 and under 800 microseconds");
        }
        r.pulseMicros = *x;
    } else if (name == "--gap") {
        auto x = Parse<double>(v);
        // Zero is allowed here, unlike for the pulse width and the level: it asks for no silence
        // between programs.
        if (!x || *x < 0 || *x > 3600) {
            return bad("0 és 3600 közti másodperc kell", "a number of seconds from 0 to 3600");
        }
        r.gapSeconds = *x;
    } else if (name == "--level") {
        auto x = Parse<double>(v);
        if (!x || !(*x > 0) || *x > 1) {
            return bad("0-nál nagyobb, legfeljebb 1 szint kell", "a level above 0 up to 1");
        }
        r.level = *x;
    } else if (name == "--polarity") {
        if (v != "positive" && v != "negative") {
            return bad("positive vagy negative kell", "positive or negative");
        }
        r.negative = v == "negative";
    }
    // --lang also ends up here, with no branch of its own: ParseRenderArgs has read it beforehand,
    // because the messages above already need the language.
    return {};
}

// The container follows from the output's extension. The fallback to WAV matters just for a job
// not built by ParseRenderArgs, which refuses an unknown extension before it calls this.
SoundFormat FormatOf(const RenderJob& job) {
    return {ContainerOf(job.output).value_or(SoundContainer::Wav), job.render.sampleRate, job.bits};
}

// One decimal, with a decimal comma in Hungarian: 12.34 becomes "12.3 s" or "12,3 mp".
std::string Seconds(double s, Language l) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s);
    std::string seconds = text;
    if (l == Language::Hungarian) std::replace(seconds.begin(), seconds.end(), '.', ',');
    return seconds + (l == Language::English ? " s" : " mp");
}

// The job stopped on request.
struct Interrupted {};

// Levels as 8- or 16-bit samples. The 8-bit ones are rounded here and handed over in the top
// byte of a 16-bit sample, which libsndfile stores unchanged.
class WriterSink final : public RenderSink {
  public:
    // Holds references to the writer and the token, so both must outlive the sink.
    WriterSink(SoundWriter& writer, int bits, const CancelToken& cancel)
        : writer_(writer), bits_(bits), cancel_(cancel) {}
    void Levels(std::span<const double> levels) override {
        if (cancel_.IsCancelled()) throw Interrupted{};
        // The buffer is a member so that its memory is reused from one batch to the next.
        samples_.resize(levels.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (bits_ == 8) {
                // A level of 0.9 gives 114.3, rounded to 114 and stored as 114 * 256 = 29184. The
                // clamp keeps the product within a short, as -128 * 256 is exactly -32768.
                // Rounding has to happen before the multiplication, or the low byte would not be
                // zero.
                long q = std::clamp(std::lround(levels[i] * 127.0), -128L, 127L);
                samples_[i] = static_cast<short>(q * 256);
            } else {
                // A level of 0.9 becomes 29490. The clamp is for levels beyond full scale: 1.5
                // would give about 49150, which does not fit a short.
                samples_[i] = static_cast<short>(
                    std::clamp(std::lround(levels[i] * 32767.0), -32768L, 32767L));
            }
        }
        writer_.Write(samples_);
    }
    // Written in pieces so that a cancel is noticed inside a long gap: an hour at 44100 Hz is
    // 158760000 samples, which makes 152 pieces. A count of zero or less writes nothing.
    void Silence(int64_t samples) override {
        constexpr int64_t kPiece = 1 << 20;  // a few milliseconds of writing
        while (samples > 0) {
            if (cancel_.IsCancelled()) throw Interrupted{};
            const int64_t n = std::min(samples, kPiece);
            writer_.WriteSilence(n);
            samples -= n;
        }
    }

  private:
    SoundWriter& writer_;
    int bits_;
    const CancelToken& cancel_;
    std::vector<short> samples_;
};

// Reads every input; false when one was refused (said on err).
bool LoadInputs(const RenderJob& job, std::vector<Program>& programs, std::vector<FileId>& inputs,
                std::FILE* err) {
    // A refused file clears this flag but does not end the loop, so one run reports the problems
    // of the other inputs as well.
    bool ok = true;
    const Language l = job.language;
    for (const std::string& file : job.inputs) {
        try {
            std::vector<HtpWarning> warnings;
            Program program = LoadHtp(file, HtpCheck::Full, &warnings);
            for (const HtpWarning& w : warnings) {
                std::fprintf(err, "%s: %s %s\n", file.c_str(), Say(l, "figyelem:", "warning:"),
                             HtpWarningText(w, l).c_str());
            }
            for (std::size_t i = 0; i < program.size(); ++i) {
                // Such a block has passed LoadHtp but is longer than the machine reads. Throwing
                // HtpError sends it through the handler below, so it is reported like an invalid
                // file, with blocks counted from 1. It must come before push_back, so that a
                // refused program is not added.
                if (program[i].name.size() > kMaxNameBytes) {
                    const std::string block = std::to_string(i + 1);
                    const std::string size = std::to_string(program[i].name.size());
                    const std::string most = std::to_string(kMaxNameBytes);
                    throw HtpError("block " + block + ": the name is " + size +
                                       " bytes long, a Homelab reads at most " + most,
                                   block + ". blokk: a név " + size +
                                       " bájt hosszú, egy Homelab legfeljebb " + most +
                                       " bájtot olvas",
                                   program[i].offset);
                }
            }
            programs.push_back(std::move(program));
            // A file without an identity is skipped here but stays in programs, so the two lists
            // can differ in length and must not be indexed together.
            if (auto id = IdentityOf(file)) inputs.push_back(*id);
        } catch (const HtpError& e) {
            std::fprintf(err, "%s: %s %s\n", file.c_str(),
                         Say(l, "nem érvényes HTP fájl:", "not a valid HTP file:"),
                         e.Reason(l).c_str());
            ok = false;
        } catch (const std::exception& e) {  // IoError names the file itself
            std::fprintf(err, "%s\n", e.what());
            ok = false;
        }
    }
    return ok;
}

// Why the output's name may not be used, or empty.
std::string NameRefusal(const RenderJob& job, const std::vector<FileId>& inputs) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link that points nowhere still counts as a taken
    // name. When lstat fails nothing is refused here, and a real problem with the path is left for
    // Write to meet.
    if (::lstat(job.output.c_str(), &st) != 0) return {};
    // Tested before force is looked at: --force gives no leave to replace an input, and without it
    // the message names the more serious reason.
    for (const FileId& input : inputs) {
        if (NamesFile(job.output, input)) return IsInput(job.language);
    }
    return job.force ? std::string() : Exists(job.language);
}

// Renders into a temporary file and places it; returns the sample count.
int64_t Write(const RenderJob& job, std::span<const Program> programs,
              const std::vector<FileId>& inputs, int64_t frames, const CancelToken& cancel) {
    const fs::path path(job.output);
    OutputFile out(path.parent_path(), path.filename().string());
    // The writer is told the expected length before the first sample, which is why the caller
    // works it out in advance.
    SoundWriter writer(out, FormatOf(job), frames);
    WriterSink sink(writer, job.bits, cancel);
    const int64_t samples = RenderPrograms(programs, job.render, sink);
    // Closed before the file gets its name, so that what appears there is a finished recording.
    writer.Close();
    // Catches a request that came after the sink's last check. From here on the token is not
    // looked at again, so a later cancel does not stop the placing.
    if (cancel.IsCancelled()) throw Interrupted{};
    if (job.force) {
        // The inputs go along because time has passed since NameRefusal compared the name with
        // them.
        out.PlaceReplacing(inputs, IsInput(job.language));
    } else {
        try {
            out.PlaceIfFree();
        } catch (const IoError& e) {
            // NameRefusal found the name free, but another program may have created the file
            // during the rendering. That case gets the wording of the early check; other errors
            // pass on unchanged.
            if (e.Errno() == EEXIST) throw IoError(job.output, Exists(job.language));
            throw;
        }
    }
    return samples;
}

}  // namespace

// Returns a job, or none together with the status to exit with. Options are applied from left to
// right, so a repeated one overrides the earlier. Checks that need several options together wait
// until the loop has ended.
RenderArgs ParseRenderArgs(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    RenderJob job;
    std::string badLanguage;
    // The language is looked up in a pass of its own, so an error in the first argument is already
    // reported in the language that a later --lang chooses. With a bad --lang the system's
    // language serves for the complaint.
    const std::optional<Language> language = CommandLineLanguage(argc, argv, badLanguage);
    job.language = language.value_or(SystemLanguage());
    const Language l = job.language;
    const auto usage = [&](const std::string& message) {
        return RenderArgs{std::nullopt, UsageError(err, message, l)};
    };
    if (!language) {
        return usage("--lang '" + badLanguage +
                     "': " + Say(l, "nem nyelv (hu, en)", "not a language (hu, en)"));
    }
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // An empty argument and a lone dash count as file names. After "--" everything does, which
        // lets a file called --gap be rendered.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            job.inputs.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            // Parsing ends here, so later arguments are not checked: "--help --rate 5" prints the
            // help, while "--rate 5 --help" stops at the rate.
            std::fputs(kUsage, out);
            return {std::nullopt, kRenderWritten};
        } else if (arg == "--version") {
            std::fprintf(out, "zantor-render %s\n", ZANTOR_VERSION);
            return {std::nullopt, kRenderWritten};
        } else if (arg == "--quiet" || arg == "-q") {
            job.quiet = true;
        } else if (arg == "--force") {
            job.force = true;
        } else {
            std::string_view name = arg;
            std::optional<std::string_view> value;
            // Splitting at the equals sign is for long options: --rate=48000 gives --rate and
            // 48000, but -o=x.wav stays whole and is refused as unknown. "--gap=" has an empty
            // value, which is not a missing one: the next argument is not taken, and Apply refuses
            // the empty text.
            if (auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
            static const std::string_view kValued[] = {"-o",      "--output",   "--rate",
                                                       "--bits",  "--pulse-us", "--gap",
                                                       "--level", "--polarity", "--lang"};
            // An option added to this list needs a branch in Apply too, since Apply accepts a name
            // it does not know without a word.
            if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued))
                return usage(Say(l, "ismeretlen kapcsoló: '", "unknown option '") +
                             std::string(arg) + "'");
            if (!value) {
                if (i + 1 >= argc) {
                    return usage(std::string(name) + Say(l, " után érték kell", " needs a value"));
                }
                // The next argument is taken whatever it looks like, so "-o --force" names an
                // output called --force. Advancing i keeps the loop from reading the value again
                // as an input.
                value = argv[++i];
            }
            const std::string problem = Apply(job, name, std::string(*value));
            if (!problem.empty()) return usage(problem);
        }
    }
    if (job.inputs.empty()) return usage(Say(l, "nincs megadva HTP fájl", "no HTP file given"));
    if (job.output.empty()) {
        return usage(
            Say(l, "nincs megadva kimeneti fájl (-o KI.wav)", "no output file given (-o OUT.wav)"));
    }
    // Has to come before FormatOf is used below, where an unknown extension would pass for WAV.
    if (!ContainerOf(job.output)) {
        return usage("'" + job.output + "': " +
                     Say(l, "a kimenet vége .wav, .flac, .aiff vagy .aif legyen",
                         "the output must end in .wav, .flac, .aiff or .aif"));
    }
    // Extension, rate and bits can come in any order, so whether they fit together is known only
    // after the loop. Asking here refuses the combination before any input is read.
    if (!Writable(FormatOf(job))) {
        const std::string bits = std::to_string(job.bits);
        const std::string rate = std::to_string(job.render.sampleRate);
        return usage(
            "'" + job.output + "': " +
            (l == Language::English
                 ? "this format cannot hold " + bits + "-bit samples at " + rate + " Hz"
                 : "ez a formátum nem tárol " + bits + " bites mintákat " + rate + " Hz-en"));
    }
    return {std::move(job), kRenderWritten};
}

int RunRenderJob(const RenderJob& job, const CancelToken& cancel, std::FILE* err) {
    const Language l = job.language;
    // An empty reason means that it is already on err, as after LoadInputs; then the closing line
    // alone is printed.
    const auto notWritten = [&](const std::string& why) {
        if (!why.empty()) std::fprintf(err, "%s\n", why.c_str());
        std::fprintf(err, "%s: %s\n", job.output.c_str(), Say(l, "nem írtam meg", "not written"));
        return kRenderFailed;
    };
    std::vector<Program> programs;
    std::vector<FileId> inputs;
    if (!LoadInputs(job, programs, inputs, err)) return notWritten("");
    // Asked before rendering, so that a taken name does not cost the whole run first.
    if (const std::string why = NameRefusal(job, inputs); !why.empty())
        return notWritten(job.output + ": " + why);

    int64_t samples = 0;
    try {
        // Worked out from the programs alone, so a recording too long for its format is refused
        // while there is still no temporary file.
        const int64_t frames = RenderLength(programs, job.render);
        if (const std::string why = TooLongFor(FormatOf(job), frames); !why.empty())
            return notWritten(job.output + ": " + why);
        samples = Write(job, programs, inputs, frames, cancel);
    } catch (const Interrupted&) {
        // Interrupted has no base class, so the std::exception handler below would not catch it.
        // It gets a status of its own, which lets the caller tell a stopped run from a failed one.
        std::fprintf(err, "%s: %s\n", job.output.c_str(),
                     Say(l, "megszakítva, nem írtam meg", "interrupted, not written"));
        return kRenderInterrupted;
    } catch (const std::exception& e) {
        return notWritten(e.what());
    }
    if (!job.quiet) {
        std::size_t blocks = 0;
        for (const Program& p : programs) blocks += p.size();
        // The cast keeps the fraction: 463050 samples at 44100 Hz make 10.5 seconds, where integer
        // division would give 10.
        const double seconds = static_cast<double>(samples) / job.render.sampleRate;
        const bool en = l == Language::English;
        // Hungarian keeps the noun in the singular after a number, so the choice between two forms
        // is for English.
        const char* programWord = en ? (programs.size() == 1 ? "program" : "programs") : "program";
        const char* blockWord = en ? (blocks == 1 ? "block" : "blocks") : "blokk";
        // The summary goes to err like the messages. Its RF64 note is decided by the number of
        // samples really rendered, not by the length predicted before.
        std::fprintf(err, "%s: %zu %s, %zu %s, %s, %d%s, %d Hz%s\n", job.output.c_str(),
                     programs.size(), programWord, blocks, blockWord, Seconds(seconds, l).c_str(),
                     job.bits, en ? "-bit" : " bites", job.render.sampleRate,
                     NeedsRf64(FormatOf(job), samples) ? ", RF64" : "");
    }
    return kRenderWritten;
}

}  // namespace zantor
