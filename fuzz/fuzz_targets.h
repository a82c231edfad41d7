#pragma once
// What the fuzz targets run and check for one input; the regression test replays the
// seeds and every kept finding through the same code. A broken expectation throws
// Violation; anything else that escapes (IoError, bad_alloc) is a finding as well.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/reporting.h"
#include "core/sample_buffer.h"
#include "core/settings.h"
#include "decoder/conversion.h"
#include "decoder/stepwise_run.h"
#include "input/sound_input.h"
#include "input/wav_reader.h"
#include "job/convert_job.h"

namespace zantor::fuzz {

struct Violation : std::logic_error {
    using std::logic_error::logic_error;
};

inline void Expect(bool condition, const char* what) {
    if (!condition) throw Violation(what);
}

// ---------------------------------------------------------------------------
// LoadWav on arbitrary file contents: whatever the header says, it must return with the
// buffer either loaded consistently or empty, and never allocate what the file cannot hold
// (the fuzzer's malloc limit catches that).

inline void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Expect(fd >= 0, "the scratch file cannot be created");
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) break;
        data += n;
        size -= static_cast<size_t>(n);
    }
    ::close(fd);
    Expect(size == 0, "the scratch file cannot be written");
}

struct CountingMessages : MessageSink {
    int count = 0;
    void ShowMessage(const std::string& text) override {
        Expect(!text.empty(), "an empty message");
        ++count;
    }
};

// What one load gave: refused, or the samples.
struct LoadOutcome {
    bool loaded = false;
    int messages = 0;
    SilentFailure silent = SilentFailure::None;
    std::string samples;
};

inline LoadOutcome CheckLoad(const std::string& file, size_t size, SampleAccess access) {
    SampleBuffer buffer;
    // A previous load must be dropped by every attempt, whatever its outcome.
    buffer.Samples.reset(new uint8_t[3]{1, 2, 3});
    buffer.SampleCount = 3;
    buffer.SampleRate = 44100;
    CountingMessages messages;
    LoadOutcome outcome;
    outcome.loaded = LoadWav(file, buffer, messages, access, &outcome.silent);
    outcome.messages = messages.count;
    if (outcome.loaded) {
        Expect(messages.count == 0, "a message for a loaded file");
        Expect(buffer.SampleRate == 44100, "loaded with another rate");
        Expect(buffer.SampleCount <= size, "more samples than the file has bytes");
        Expect(buffer.SampleCount == 0 || buffer.data() != nullptr, "samples without a block");
        Expect(buffer.Samples == nullptr || buffer.Mapped == nullptr, "samples held twice");
        // Every sample is read, so a block or mapping shorter than its count shows under
        // ASan (or as SIGBUS past a mapped file's end).
        outcome.samples.assign(reinterpret_cast<const char*>(buffer.data()), buffer.SampleCount);
    } else {
        Expect(buffer.Samples == nullptr && buffer.Mapped == nullptr && buffer.SampleCount == 0,
               "refused but not empty");
        Expect(messages.count <= 1, "more than the first problem reported");
        Expect((messages.count == 0) == (outcome.silent != SilentFailure::None),
               "a silent failure without its reason, or a reason with a message");
    }
    return outcome;
}

// scratchFile is rewritten with the input, then loaded both ways: as a copy (the window)
// and mapped (the command line), which must give the same.
inline void CheckWavReader(const uint8_t* data, size_t size, const std::string& scratchFile) {
    WriteWholeFile(scratchFile, data, size);
    const LoadOutcome copied = CheckLoad(scratchFile, size, SampleAccess::Copy);
    const LoadOutcome mapped = CheckLoad(scratchFile, size, SampleAccess::Map);
    Expect(copied.loaded == mapped.loaded, "the mapped read accepts other files");
    Expect(copied.messages == mapped.messages && copied.silent == mapped.silent,
           "the mapped read reports otherwise");
    Expect(copied.samples == mapped.samples, "the mapped read gives other samples");
}

// ---------------------------------------------------------------------------
// The whole conversion on arbitrary samples with arbitrary settings.
//
// Input: six little-endian int32 settings (MostPossibleLoHiLen, NoiseMaxLen, NoiseMaxDiff,
// MinLoHi, MaxLoHi, MaxPrgSize), one flag byte (bit 0: the noise-tolerant pass), then the
// samples. HTP files go into root/out; afterwards root must hold nothing but out, and out
// nothing but regular .Htp files, which are then removed. The run is made twice, by
// ProcessTape and by its stepwise reference, and both must log, show and write the same.

constexpr size_t kConversionHeaderSize = 6 * 4 + 1;

// Every log text reaches the Windows-1250 writer as UTF-8; a broken sequence means a name
// conversion went wrong.
inline bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<uint8_t>(s[i]);
        const size_t len = c < 0x80             ? 1
                           : (c & 0xE0) == 0xC0 ? 2
                           : (c & 0xF0) == 0xE0 ? 3
                           : (c & 0xF8) == 0xF0 ? 4
                                                : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

struct CheckingLog : LogSink {
    std::vector<std::string> lines;
    void LogLine(const std::string& text) override {
        Expect(IsValidUtf8(text), "a log line that is not UTF-8");
        lines.push_back(text);
    }
};

struct StatusTexts : StatusSink {
    std::vector<std::string> texts;
    void ReportStatus(const std::string& text) override { texts.push_back(text); }
    void PumpMessages() override { texts.emplace_back(); }
};

inline std::vector<std::string> ListFolder(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    Expect(dir != nullptr, "a scratch folder is gone");
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

inline int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

struct RunOutput {
    std::vector<std::string> log;
    std::vector<std::string> status;
    std::map<std::string, std::string> files;  // HTP name -> bytes
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    Expect(static_cast<bool>(in), "an output file cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One conversion into root/out; takes what it wrote and empties out again.
inline RunOutput RunOnce(const SampleBuffer& samples, const RecognitionSettings& settings,
                         const ConversionOptions& options, const std::filesystem::path& root,
                         bool fused) {
    const std::filesystem::path out = root / "out";
    CheckingLog log;
    StatusTexts status;
    // A conversion holds a whole program record: keep it off the stack.
    RunOutputs outputs(log, status, out, samples.SampleRate, ":", options);
    if (fused) {
        std::make_unique<Conversion>(samples, settings, outputs, options)->ProcessTape();
    } else {
        std::make_unique<StepwiseConversion>(samples, settings, outputs, options)->ProcessTape();
    }
    ConversionResult ignored;
    outputs.Finish(ignored);

    const auto beside = ListFolder(root);
    Expect(beside.size() == 1 && beside[0] == "out", "a file written beside the output folder");
    RunOutput result;
    for (const std::string& name : ListFolder(out)) {
        const std::filesystem::path p = out / name;
        Expect(name.size() > 4 && name.compare(name.size() - 4, 4, ".Htp") == 0,
               "an output file that is not .Htp");
        Expect(std::filesystem::is_regular_file(std::filesystem::symlink_status(p)),
               "an output entry that is not a regular file");
        result.files[name] = ReadWholeFile(p);
        Expect(::unlink(p.c_str()) == 0, "an output file cannot be removed");
    }
    result.log = std::move(log.lines);
    result.status = std::move(status.texts);
    return result;
}

// root must exist and hold only the empty folder out.
inline void CheckConversion(const uint8_t* data, size_t size, const std::filesystem::path& root) {
    if (size < kConversionHeaderSize) return;
    RecognitionSettings settings;
    settings.MostPossibleLoHiLen = Le32(data);
    settings.NoiseMaxLen = Le32(data + 4);
    settings.NoiseMaxDiff = Le32(data + 8);
    settings.MinLoHi = Le32(data + 12);
    settings.MaxLoHi = Le32(data + 16);
    settings.MaxPrgSize = Le32(data + 20);
    ConversionOptions options;
    options.NoiseTolerant = (data[24] & 1) != 0;

    // An exact-size block, so a read past the last sample is caught.
    SampleBuffer samples;
    samples.SampleCount = static_cast<uint32_t>(size - kConversionHeaderSize);
    samples.Samples.reset(new uint8_t[samples.SampleCount]);
    if (samples.SampleCount > 0) {
        std::memcpy(samples.Samples.get(), data + kConversionHeaderSize, samples.SampleCount);
    }
    samples.SampleRate = 44100;

    // The fused run must say and write exactly what the stepwise reference does.
    const RunOutput fused = RunOnce(samples, settings, options, root, true);
    const RunOutput stepwise = RunOnce(samples, settings, options, root, false);
    Expect(fused.log == stepwise.log, "the fused run logs other lines than the stepwise one");
    Expect(fused.status == stepwise.status, "the fused run shows other stages");
    Expect(fused.files == stepwise.files, "the fused run writes other HTP files");
}

// ---------------------------------------------------------------------------
// Arbitrary bytes as a sound file: LoadSound, then the conversion of what it loaded.
// The channel choice comes from the input's size (auto, left, right, mix in turn), so the
// file's bytes stay whole. Under strict the result must be the classic reader's, exactly.
// HTP files go into root/out as in CheckConversion.

struct TextMessages : MessageSink {
    std::vector<std::string> texts;
    void ShowMessage(const std::string& text) override {
        Expect(!text.empty(), "an empty message");
        Expect(IsValidUtf8(text), "a message that is not UTF-8");
        texts.push_back(text);
    }
};

inline std::string Contents(const SampleBuffer& b) {
    Expect(b.SampleCount == 0 || b.data() != nullptr, "samples without a block");
    return b.SampleCount == 0 ? std::string()
                              : std::string(reinterpret_cast<const char*>(b.data()), b.SampleCount);
}

inline void CheckSoundInput(const uint8_t* data, size_t size, const std::string& scratchFile,
                            const std::filesystem::path& root) {
    WriteWholeFile(scratchFile, data, size);

    // Strict is the classic reader, messages and samples alike.
    SampleBuffer classic, strict;
    CountingMessages classicMessages;
    TextMessages strictMessages;
    const bool classicLoaded = LoadWav(scratchFile, classic, classicMessages);
    SoundInputOptions options;
    options.strict = true;
    SoundInputInfo info;
    const bool strictLoaded = LoadSound(scratchFile, strict, strictMessages, options, &info);
    Expect(classicLoaded == strictLoaded, "strict loads what the classic reader does not");
    Expect(classicMessages.count == static_cast<int>(strictMessages.texts.size()),
           "strict reports otherwise than the classic reader");
    Expect(Contents(classic) == Contents(strict), "strict loads other samples");
    Expect(strict.Source.logLines.empty() && !info.converted, "strict converted something");
    Expect(strictLoaded || !strictMessages.texts.empty() || !info.silentFailure.empty(),
           "a strict failure that says nothing");

    SampleBuffer buffer;
    buffer.Samples.reset(new uint8_t[3]{1, 2, 3});
    buffer.SampleCount = 3;
    buffer.SampleRate = 44100;
    buffer.Source.logLines.push_back("left over");
    TextMessages messages;
    options = SoundInputOptions{};
    options.channel = static_cast<ChannelChoice>(size % 4);
    if (!LoadSound(scratchFile, buffer, messages, options, &info)) {
        Expect(buffer.data() == nullptr && buffer.SampleCount == 0, "refused but not empty");
        Expect(buffer.Source.logLines.empty(), "refused with notes left");
        Expect(messages.texts.size() == 1, "a refusal without exactly one message");
        return;
    }
    Expect(messages.texts.empty(), "a message for a loaded file");
    Expect(buffer.SampleRate == 44100, "loaded with another rate");
    Expect(buffer.SampleCount <= 0x7FFFFFFFu, "more samples than a recording may have");
    Expect(info.converted == !buffer.Source.format.empty() || info.truncated,
           "a conversion without its format");
    Expect(info.converted || Contents(buffer) == Contents(classic) || info.truncated,
           "an 8-bit mono file not taken as it stood");
    for (const std::string& line : buffer.Source.logLines) {
        Expect(IsValidUtf8(line), "a note that is not UTF-8");
    }
    // Every sample is read, so a block shorter than its count shows under ASan.
    const std::string samples = Contents(buffer);
    const RunOutput out = RunOnce(buffer, RecognitionSettings{}, ConversionOptions{}, root, true);
    Expect(!out.log.empty(), "a conversion that logged nothing");
    (void)samples;
}

}  // namespace zantor::fuzz
