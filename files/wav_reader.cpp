/*
 * Reads a WAV file chunk by chunk into a newly allocated block of samples. LoadWav clears the
 * buffer, runs Load and turns its exceptions into messages. Load moves strictly forward through
 * one WavFile, and the descriptor's offset is the state that Read, Skip, FindChunk and BytesLeft
 * share, so the fmt chunk has to come before the data chunk. The buffer is filled only once the
 * last sample has been read, which is why a failure leaves it empty.
 */
#include "files/wav_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "decoder/big_array.h"
#include "files/io_error.h"

namespace zantor {

namespace {

constexpr const char* kExceptionPrefix = "Hiba (exception) fájlolvasás közben: ";

// The header fields as they arrive from the file, piece by piece.
struct WavHeader {
    char RiffId[4];
    uint32_t RiffSize;
    char WaveId[4];
    char FmtId[4];
    uint32_t FmtSize;
    uint16_t FormatTag;
    uint16_t Channels;
    uint32_t SampleRate;
    uint32_t ByteRate;
    uint16_t BlockAlign;
    uint16_t BitsPerSample;
    char DataId[4];
    uint32_t DataSize;
};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a signed
// int. The bytes 44 AC 00 00 give 0xAC44, that is 44100.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IdIs(const char (&id)[4], const char* expected) { return std::memcmp(id, expected, 4) == 0; }

class WavFile {
  public:
    explicit WavFile(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A throw here skips the destructor, so close never sees a negative descriptor.
        if (fd_ < 0) throw IoError(path_, errno);
    }
    ~WavFile() { ::close(fd_); }
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Reads up to n bytes; fewer only at the end of the file. Throws IoError.
    std::size_t Read(void* buffer, std::size_t n) {
        auto* out = static_cast<uint8_t*>(buffer);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::read(fd_, out + done, n - done);
            if (got < 0) {
                // A signal that interrupts the read before any byte arrives is no failure; the
                // same range is asked for again.
                if (errno == EINTR) continue;
                throw IoError(path_, errno);
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    // Moves forward; a position past the end is allowed (the next read comes up short).
    void Skip(uint64_t amount) {
        if (::lseek(fd_, static_cast<off_t>(amount), SEEK_CUR) < 0) throw IoError(path_, errno);
    }

    uint64_t BytesLeft() {
        struct stat st;
        if (::fstat(fd_, &st) != 0) throw IoError(path_, errno);
        const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
        if (pos < 0) throw IoError(path_, errno);
        // After a Skip past the end the difference would be negative and turn into a huge unsigned
        // number, hence 0.
        return st.st_size > pos ? static_cast<uint64_t>(st.st_size - pos) : 0;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

// Steps past chunks until one with the wanted id; false when a chunk header comes up short.
bool FindChunk(WavFile& file, const char* wanted, char (&id)[4], uint32_t& size) {
    for (;;) {
        uint8_t raw[8];
        if (file.Read(raw, sizeof raw) < sizeof raw) return false;
        std::memcpy(id, raw, 4);
        size = Le32(raw + 4);
        if (IdIs(id, wanted)) return true;
        // Chunks are padded to an even length: size 5 skips 6 bytes. The sum is made in 64 bits,
        // so size 0xFFFFFFFF does not wrap to 0.
        file.Skip(uint64_t{size} + (size & 1));
    }
}

// Refused means a message has already been shown; CutShort leaves the failure silent.
enum class Outcome { Loaded, Refused, CutShort };

Outcome Load(const std::string& fileName, SampleBuffer& buffer, MessageSink& messages) {
    const auto refuse = [&](const char* text) {
        messages.ShowMessage(text);
        return Outcome::Refused;
    };
    WavFile file(fileName);
    WavHeader h{};

    uint8_t riff[12];
    if (file.Read(riff, sizeof riff) < sizeof riff) return refuse("Fájl korrupt (tűl rövid)!");
    std::memcpy(h.RiffId, riff, 4);
    h.RiffSize = Le32(riff + 4);
    std::memcpy(h.WaveId, riff + 8, 4);
    if (!IdIs(h.RiffId, "RIFF")) return refuse("Nem RIFF formátum!");
    if (!IdIs(h.WaveId, "WAVE")) return refuse("Nem WAVE formátum!");

    if (!FindChunk(file, "fmt ", h.FmtId, h.FmtSize)) {
        return refuse("A fájlban nem található 'fmt' chunk!");
    }
    uint8_t fmt[14];
    if (file.Read(fmt, sizeof fmt) < sizeof fmt) return refuse("A 'fmt' chunk túl rövid!");
    h.FormatTag = Le16(fmt);
    h.Channels = Le16(fmt + 2);
    h.SampleRate = Le32(fmt + 4);
    h.ByteRate = Le32(fmt + 8);
    h.BlockAlign = Le16(fmt + 12);
    if (h.FormatTag != 1) return refuse("Nem PCM WAV fájl");
    uint8_t bits[2];
    if (file.Read(bits, sizeof bits) < sizeof bits) return refuse("WAV fájl korrupt");
    h.BitsPerSample = Le16(bits);
    // The 16 bytes read so far are taken off the declared size. 18 leaves 2 to skip; 14 wraps
    // around and becomes -2, which is refused, as are sizes from 0x80000010 up.
    const auto rest = static_cast<int32_t>(h.FmtSize - 16);
    if (rest < 0) return refuse("WAV fájl korrupt");
    if (rest > 0) file.Skip(uint64_t(rest) + (h.FmtSize & 1));

    if (!FindChunk(file, "data", h.DataId, h.DataSize)) {
        return refuse("A fájlban nem található 'data' chunk!");
    }
    // These checks wait until the data chunk is found, so a stereo file without one is reported
    // for the missing chunk.
    if (h.Channels != 1) return refuse("Nem mono!");
    if (h.SampleRate != 44100) return refuse("Mintavétel nem 44100Hz!");
    if (h.BitsPerSample != 8) return refuse("Nem 8 bites hangfájl!");

    // A size the file cannot hold would only end in a short read; refusing it first keeps
    // a bogus header from allocating gigabytes.
    if (h.DataSize >= 0x80000000u || h.DataSize > file.BytesLeft()) return Outcome::CutShort;
    std::unique_ptr<uint8_t[]> samples(new uint8_t[h.DataSize]);
    AdviseHugePages(samples.get(), h.DataSize);
    // The file may have shrunk since BytesLeft was asked, so the count is checked again. An empty
    // data chunk passes and loads zero samples.
    if (file.Read(samples.get(), h.DataSize) != h.DataSize) return Outcome::CutShort;
    buffer.Samples = std::move(samples);
    buffer.SampleCount = h.DataSize;
    buffer.SampleRate = h.SampleRate;
    return Outcome::Loaded;
}

}  // namespace

bool LoadWav(const std::string& FileName, SampleBuffer& buffer, MessageSink& messages) {
    buffer.Clear();
    try {
        return Load(FileName, buffer, messages) == Outcome::Loaded;
    } catch (const IoError& e) {
        messages.ShowMessage(kExceptionPrefix + std::string(e.what()));
    } catch (const std::bad_alloc&) {
        messages.ShowMessage(kExceptionPrefix + std::string(std::strerror(ENOMEM)));
    }
    // Reached only after an exception; Refused and CutShort return from inside the try, with the
    // buffer still empty from the first Clear.
    buffer.Clear();
    return false;
}

}  // namespace zantor
