/*
 * Streams mono 16-bit samples through libsndfile into an OutputFile. SoundWriter chooses the
 * format from the container, bit depth and announced length, then opens it on callbacks that get
 * the writer as user data and work on its file. An IoError must not unwind through libsndfile's C
 * code, so the callbacks keep it in error_ and Fail throws it once the library has returned. Close
 * reports whether the file was completed; the destructor closes silently.
 */
#include "output/sound_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zantor {

namespace {

// Room for the chunks libsndfile writes before and around the samples.
constexpr uint64_t kHeaderRoom = 4096;
// A RIFF size field has 32 bits; an AIFF's is signed.
constexpr uint64_t kRiffLimit = 0xFFFFFFFFull;
constexpr uint64_t kAiffLimit = 0x7FFFFFFFull;
// FLAC counts samples in 36 bits.
constexpr int64_t kFlacFrames = int64_t{1} << 36;
// Silence goes out in pieces of this many samples.
constexpr std::size_t kSilencePiece = 1 << 20;
// Writes at least this long that hold only zeros become holes.
constexpr std::size_t kHoleMinimum = 65536;

// One channel, so a frame is one sample: 44100 frames of 16 bits are 88200 bytes. A negative count
// would turn into a huge one.
uint64_t DataBytes(const SoundFormat& f, int64_t frames) {
    return static_cast<uint64_t>(frames) * static_cast<uint64_t>(f.bits / 8);
}

int FormatCode(const SoundFormat& f, bool rf64) {
    int major = SF_FORMAT_WAV;
    if (f.container == SoundContainer::Flac) major = SF_FORMAT_FLAC;
    if (f.container == SoundContainer::Aiff) major = SF_FORMAT_AIFF;
    if (rf64) major = SF_FORMAT_RF64;
    // Every depth other than 16 gets an 8-bit code, signed for AIFF and FLAC, unsigned for WAV;
    // Writable therefore tests the depth itself.
    const int sub =
        f.bits == 16 ? SF_FORMAT_PCM_16
                     : (f.container == SoundContainer::Aiff || f.container == SoundContainer::Flac
                            ? SF_FORMAT_PCM_S8
                            : SF_FORMAT_PCM_U8);
    return major | sub;
}

std::string Gigabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

bool AllZero(const char* p, std::size_t n) {
    // Comparing the buffer with itself shifted by one byte shows that all bytes equal the first,
    // which is zero. The test of n comes first because n - 1 would wrap for an empty buffer.
    return n > 0 && p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0;
}

}  // namespace

// libsndfile's virtual I/O on the output file: errors are kept for the writer to throw, and
// long runs of zero bytes become holes.
struct SoundWriterIo {
    static SoundWriter& Of(void* user) { return *static_cast<SoundWriter*>(user); }
    static sf_count_t Length(void* user) { return static_cast<sf_count_t>(Of(user).file_.Size()); }
    static sf_count_t Tell(void* user) {
        return static_cast<sf_count_t>(Of(user).file_.Position());
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        OutputFile& f = Of(user).file_;
        sf_count_t base = 0;
        if (whence == SEEK_CUR) base = static_cast<sf_count_t>(f.Position());
        if (whence == SEEK_END) base = static_cast<sf_count_t>(f.Size());
        // Only a target before the start is refused; one past the end is allowed and leaves a gap.
        if (base + offset < 0) return -1;
        return Guard(user, -1, [&] {
            f.Seek(static_cast<uint64_t>(base + offset));
            return base + offset;
        });
    }
    static sf_count_t Read(void* buffer, sf_count_t count, void* user) {
        return Guard(user, 0, [&] {
            return static_cast<sf_count_t>(
                Of(user).file_.Read(buffer, static_cast<std::size_t>(count)));
        });
    }
    static sf_count_t Write(const void* buffer, sf_count_t count, void* user) {
        return Guard(user, 0, [&] {
            const auto* p = static_cast<const char*>(buffer);
            const auto n = static_cast<std::size_t>(count);
            // Silence in an unsigned 8-bit WAV is the byte 0x80, not zero, so it is written out in
            // full.
            if (n >= kHoleMinimum && AllZero(p, n)) {
                Of(user).file_.WriteZeros(n);
            } else {
                Of(user).file_.Write(std::string_view(p, n));
            }
            return count;
        });
    }
    template <typename F>
    static sf_count_t Guard(void* user, sf_count_t failed, F&& f) {
        try {
            return f();
        } catch (const IoError& e) {
            // The first error names the cause; later ones may only follow from it.
            if (!Of(user).error_) Of(user).error_ = e;
            return failed;
        }
    }
};

std::optional<SoundContainer> ContainerOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can have.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".wav") return SoundContainer::Wav;
    if (ext == ".flac") return SoundContainer::Flac;
    if (ext == ".aiff" || ext == ".aif") return SoundContainer::Aiff;
    return std::nullopt;
}

bool Writable(const SoundFormat& format) {
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = 1;
    info.format = FormatCode(format, false);
    return (format.bits == 8 || format.bits == 16) && sf_format_check(&info);
}

// With 16 bits the switch comes at 2147481600 samples, about 13.5 hours at 44100 Hz: their
// 4294963200 bytes plus the 4096 of header room are one more than the limit.
bool NeedsRf64(const SoundFormat& format, int64_t frames) {
    return format.container == SoundContainer::Wav &&
           DataBytes(format, frames) + kHeaderRoom > kRiffLimit;
}

std::string TooLongFor(const SoundFormat& format, int64_t frames) {
    const uint64_t bytes = DataBytes(format, frames);
    if (format.container == SoundContainer::Aiff && bytes + kHeaderRoom > kAiffLimit) {
        return "an AIFF file holds at most 2 GiB of samples, this recording needs " +
               Gigabytes(bytes) + "; write a .wav or .flac instead";
    }
    if (format.container == SoundContainer::Flac && frames >= kFlacFrames) {
        return "a FLAC file holds at most 2^36 samples, this recording needs " +
               std::to_string(frames) + "; write a .wav instead";
    }
    return {};
}

SoundWriter::SoundWriter(OutputFile& file, const SoundFormat& format, int64_t frames)
    : file_(file) {
    const std::string tooLong = TooLongFor(format, frames);
    if (!tooLong.empty()) throw IoError(file.Path(), tooLong);
    static SF_VIRTUAL_IO io = {SoundWriterIo::Length, SoundWriterIo::Seek, SoundWriterIo::Read,
                               SoundWriterIo::Write, SoundWriterIo::Tell};
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = 1;
    // WAV or RF64 is settled here once, so frames must cover all the samples that will be written.
    info.format = FormatCode(format, NeedsRf64(format, frames));
    sf_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
    if (!sf_) Fail(sf_strerror(nullptr));
}

SoundWriter::~SoundWriter() {
    // libsndfile may still write through the callbacks here, so the OutputFile must outlive the
    // writer.
    if (sf_) sf_close(sf_);
}

void SoundWriter::Fail(const std::string& fallback) {
    // The kept error holds the system's reason, which says more than libsndfile's text.
    if (error_) throw *error_;
    throw IoError(file_.Path(), fallback);
}

void SoundWriter::Write(std::span<const short> samples) {
    const auto n = static_cast<sf_count_t>(samples.size());
    // error_ is checked even when the full count comes back, and as it is never cleared, each
    // later Write fails too.
    if (sf_write_short(sf_, samples.data(), n) != n || error_) Fail(sf_strerror(sf_));
}

void SoundWriter::WriteSilence(int64_t count) {
    static const std::vector<short> kSilence(kSilencePiece, 0);
    // For example, 2500000 samples go out as 1048576, 1048576 and 402848; a count of zero or less
    // writes nothing.
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<int64_t>(count, kSilencePiece));
        Write(std::span(kSilence.data(), n));
        count -= static_cast<int64_t>(n);
    }
}

void SoundWriter::Close() {
    SNDFILE* sf = sf_;
    // Cleared before closing, so that the destructor does not close the handle again when Fail
    // throws. No Write may follow.
    sf_ = nullptr;
    if (sf_close(sf) != 0 || error_) Fail("the file could not be completed");
}

}  // namespace zantor
