// zantor-render: HTP files back to a clean recording, to load into a real Homelab or to
// put on tape.

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/io_error.h"
#include "tape/htp_reader.h"
#include "tape/tape_encoder.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: zantor-render [OPTIONS] FILE.htp... -o OUT.wav\n"
    "Renders Homelab tape images (.htp) as a clean cassette recording, the programs one\n"
    "after another, to load into a real Homelab 2 or 3 through a sound card or to record\n"
    "on tape. Each block gets a leader of 256 zero bytes and two zero bytes after its end\n"
    "byte; multi-block files are played block after block as they are stored. A bit cell\n"
    "lasts 1.6 ms and begins with a pulse, a 1 bit has a second pulse at half cell.\n"
    "Every file is checked first: if one is not a valid HTP file, nothing is written.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE      the recording to write; its extension chooses the format:\n"
    "                         .wav, .flac, .aiff or .aif\n"
    "  --rate N               samples per second (44100)\n"
    "  --bits 8|16            bits per sample (16); 8 writes the classic unsigned 8-bit\n"
    "                         WAV that zantor-convert reads\n"
    "  --pulse-us N           pulse width, microseconds, under 800 (150)\n"
    "  --gap SECONDS          silence between programs (1)\n"
    "  --level X              pulse height, a fraction of full scale, above 0 up to 1 (0.9)\n"
    "  --polarity positive|negative\n"
    "                         pulses rise from the resting level, or fall (positive)\n"
    "  --quiet                print no summary\n"
    "  --help                 show this text\n"
    "  --version              show the version\n"
    "\n"
    "Exit status: 0 written, 1 a file was refused or the output failed (nothing is\n"
    "written then), 2 usage error.\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "zantor-render: %s\nTry 'zantor-render --help'.\n", message.c_str());
    return 2;
}

template <typename T>
std::optional<T> Parse(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

// The container for the output's extension, or 0.
int MajorFormat(const fs::path& out) {
    std::string ext = out.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".wav") return SF_FORMAT_WAV;
    if (ext == ".flac") return SF_FORMAT_FLAC;
    if (ext == ".aiff" || ext == ".aif") return SF_FORMAT_AIFF;
    return 0;
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// The recording is written under a temporary name beside the output and renamed when it is
// complete, so the output is either whole under its name or not touched at all.
class SafeOutput {
  public:
    explicit SafeOutput(const fs::path& out) : out_(out) {
        const fs::path dir = out.has_parent_path() ? out.parent_path() : fs::path(".");
        std::string pattern = (dir / ("." + out.filename().string() + ".XXXXXX")).string();
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) throw zantor::IoError(out.string(), errno);
        temp_ = pattern;
        // mkstemp makes a private file; the recording gets the permissions of a new file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    ~SafeOutput() {
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // The descriptor, handed to whoever writes and closes it.
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Commit() {
        if (::rename(temp_.c_str(), out_.c_str()) != 0) throw zantor::IoError(out_.string(), errno);
        temp_.clear();
    }

  private:
    fs::path out_;
    std::string temp_;
    int fd_ = -1;
};

// Writes the levels as 8- or 16-bit samples. The 8-bit ones are rounded here and handed to
// libsndfile in the top byte of a 16-bit sample, which it stores unchanged.
int64_t WriteRecording(const fs::path& out, const SF_INFO& format, int bits,
                       const std::vector<std::vector<zantor::HtpBlock>>& programs,
                       const zantor::RenderOptions& options) {
    SafeOutput output(out);
    SF_INFO info = format;
    SNDFILE* file = sf_open_fd(output.Release(), SFM_WRITE, &info, SF_TRUE);
    if (!file) throw zantor::IoError(out.string(), sf_strerror(nullptr));
    std::vector<short> samples;
    std::string failure;
    int64_t count = 0;
    try {
        count = zantor::RenderPrograms(programs, options, [&](std::span<const double> levels) {
            if (!failure.empty()) return;
            samples.resize(levels.size());
            for (std::size_t i = 0; i < levels.size(); ++i) {
                if (bits == 8) {
                    long q = std::clamp(std::lround(levels[i] * 127.0), -128L, 127L);
                    samples[i] = static_cast<short>(q * 256);
                } else {
                    samples[i] = static_cast<short>(
                        std::clamp(std::lround(levels[i] * 32767.0), -32768L, 32767L));
                }
            }
            auto n = static_cast<sf_count_t>(samples.size());
            if (sf_write_short(file, samples.data(), n) != n) failure = sf_strerror(file);
        });
    } catch (...) {
        sf_close(file);
        throw;
    }
    if (sf_close(file) != 0 && failure.empty()) failure = "the file could not be completed";
    if (!failure.empty()) throw zantor::IoError(out.string(), failure);
    output.Commit();
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    zantor::RenderOptions options;
    int bits = 16;
    bool quiet = false;
    std::string output;
    std::vector<std::string> files;

    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zantor-render %s\n", ZANTOR_VERSION);
            return 0;
        }
        if (arg == "--quiet" || arg == "-q") {
            quiet = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        static const std::string_view kValued[] = {
            "-o", "--output", "--rate", "--bits", "--pulse-us", "--gap", "--level", "--polarity"};
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued))
            return UsageError("unknown option '" + std::string(arg) + "'");
        if (!value) {
            if (i + 1 >= argc) return UsageError(std::string(name) + " needs a value");
            value = argv[++i];
        }
        const std::string v(*value);
        auto bad = [&](const std::string& what) {
            return UsageError("'" + v + "' is not " + what + " for " + std::string(name));
        };
        if (name == "-o" || name == "--output") {
            if (v.empty()) return bad("a file name");
            output = v;
        } else if (name == "--rate") {
            auto n = Parse<int>(v);
            if (!n || *n < 8000 || *n > 384000) return bad("a sample rate from 8000 to 384000");
            options.sampleRate = *n;
        } else if (name == "--bits") {
            auto n = Parse<int>(v);
            if (!n || (*n != 8 && *n != 16)) return bad("8 or 16");
            bits = *n;
        } else if (name == "--pulse-us") {
            auto x = Parse<double>(v);
            if (!x || !(*x > 0) || !(*x < options.cellMicros / 2))
                return bad("a pulse width above 0 and under 800 microseconds");
            options.pulseMicros = *x;
        } else if (name == "--gap") {
            auto x = Parse<double>(v);
            if (!x || *x < 0 || *x > 3600) return bad("a number of seconds from 0 to 3600");
            options.gapSeconds = *x;
        } else if (name == "--level") {
            auto x = Parse<double>(v);
            if (!x || !(*x > 0) || *x > 1) return bad("a level above 0 up to 1");
            options.level = *x;
        } else if (name == "--polarity") {
            if (v != "positive" && v != "negative") return bad("positive or negative");
            options.negative = v == "negative";
        }
    }
    if (files.empty()) return UsageError("no HTP file given");
    if (output.empty()) return UsageError("no output file given (-o OUT.wav)");

    SF_INFO format{};
    format.samplerate = options.sampleRate;
    format.channels = 1;
    const int major = MajorFormat(output);
    if (major == 0)
        return UsageError("'" + output + "': the output must end in .wav, .flac, .aiff or .aif");
    const int sub = bits == 16 ? SF_FORMAT_PCM_16
                               : (major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8);
    format.format = major | sub;
    if (!sf_format_check(&format)) {
        return UsageError("'" + output + "': this format cannot hold " + std::to_string(bits) +
                          "-bit samples at " + std::to_string(options.sampleRate) + " Hz");
    }

    // Every file is read and checked before anything is written.
    int status = 0;
    std::vector<std::vector<zantor::HtpBlock>> programs;
    std::size_t blocks = 0;
    for (const std::string& file : files) {
        try {
            programs.push_back(zantor::LoadHtp(file));
            blocks += programs.back().size();
        } catch (const zantor::HtpError& e) {
            std::fprintf(stderr, "%s: not a valid HTP file: %s\n", file.c_str(), e.what());
            status = 1;
        } catch (const std::exception& e) {  // IoError names the file itself
            std::fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
    }
    if (status != 0) {
        std::fprintf(stderr, "%s: not written\n", output.c_str());
        return status;
    }

    int64_t samples = 0;
    try {
        samples = WriteRecording(output, format, bits, programs, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n%s: not written\n", e.what(), output.c_str());
        return 1;
    }
    if (!quiet) {
        const double seconds = static_cast<double>(samples) / options.sampleRate;
        std::fprintf(stderr, "%s: %zu program%s, %zu block%s, %s, %d-bit, %d Hz\n", output.c_str(),
                     programs.size(), programs.size() == 1 ? "" : "s", blocks,
                     blocks == 1 ? "" : "s", Seconds(seconds).c_str(), bits, options.sampleRate);
    }
    return 0;
}
