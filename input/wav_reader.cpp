#include "input/wav_reader.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "core/big_array.h"
#include "core/fatal_signal.h"
#include "core/io_error.h"
#include "input/regular_file.h"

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

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IdIs(const char (&id)[4], const char* expected) { return std::memcmp(id, expected, 4) == 0; }

class WavFile {
  public:
    explicit WavFile(const std::string& path) : path_(path), fd_(OpenRegularFile(path)) {}
    ~WavFile() { ::close(fd_); }
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Reads up to n bytes; fewer only at the end of the file. Throws IoError. Small reads
    // come from a buffer: a header of millions of tiny chunks costs a few reads, not
    // millions.
    std::size_t Read(void* buffer, std::size_t n) {
        auto* out = static_cast<uint8_t*>(buffer);
        std::size_t done = std::min(n, Buffered());
        // The buffer is made by the first Fill: before it nothing is copied from it.
        if (done > 0) std::memcpy(out, buffer_.get() + bufferPos_, done);
        bufferPos_ += done;
        if (done == n) return done;
        if (n - done < kBufferSize / 2) {
            Fill();
            const std::size_t more = std::min(n - done, Buffered());
            if (more > 0) std::memcpy(out + done, buffer_.get() + bufferPos_, more);
            bufferPos_ += more;
            return done + more;
        }
        return done + ReadDirect(out + done, n - done);
    }

    // Moves forward; a position past the end is allowed (the next read comes up short).
    void Skip(uint64_t amount) {
        if (amount <= Buffered()) {
            bufferPos_ += static_cast<std::size_t>(amount);
            return;
        }
        amount -= Buffered();
        Drop();
        if (::lseek(fd_, static_cast<off_t>(amount), SEEK_CUR) < 0) throw IoError(path_, errno);
    }

    uint64_t Position() {
        const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
        if (pos < 0) throw IoError(path_, errno);
        return static_cast<uint64_t>(pos) - Buffered();
    }

    // Maps bytes [offset, offset + size) of the file read-only; null where the system
    // cannot map this file (a pipe, say).
    std::shared_ptr<const uint8_t> Map(uint64_t offset, std::size_t size) {
        const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        const uint64_t base = offset - offset % page;
        const std::size_t length = static_cast<std::size_t>(offset - base) + size;
        // Populated at once: faulting a whole cassette in page by page costs more than
        // reading it.
        void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_,
                         static_cast<off_t>(base));
        if (p == MAP_FAILED) return nullptr;
        ::madvise(p, length, MADV_SEQUENTIAL);
        std::shared_ptr<const uint8_t> mapping(
            static_cast<const uint8_t*>(p),
            [length](const uint8_t* q) { ::munmap(const_cast<uint8_t*>(q), length); });
        return std::shared_ptr<const uint8_t>(mapping, mapping.get() + (offset - base));
    }

    uint64_t BytesLeft() {
        struct stat st;
        if (::fstat(fd_, &st) != 0) throw IoError(path_, errno);
        const auto size = static_cast<uint64_t>(st.st_size);
        const uint64_t pos = Position();
        return size > pos ? size - pos : 0;
    }

  private:
    static constexpr std::size_t kBufferSize = 65536;

    std::size_t Buffered() const { return bufferLength_ - bufferPos_; }
    void Drop() { bufferPos_ = bufferLength_ = 0; }

    // Refills the buffer from the file after what it still holds.
    void Fill() {
        if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
        const std::size_t kept = Buffered();
        std::memmove(buffer_.get(), buffer_.get() + bufferPos_, kept);
        bufferPos_ = 0;
        bufferLength_ = kept + ReadDirect(buffer_.get() + kept, kBufferSize - kept);
    }

    std::size_t ReadDirect(uint8_t* out, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::read(fd_, out + done, n - done);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw IoError(path_, errno);
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    std::string path_;
    int fd_ = -1;
    std::unique_ptr<uint8_t[]> buffer_;
    std::size_t bufferPos_ = 0, bufferLength_ = 0;
};

// Steps past chunks until one with the wanted id; false when a chunk header comes up short.
bool FindChunk(WavFile& file, const char* wanted, char (&id)[4], uint32_t& size) {
    for (;;) {
        uint8_t raw[8];
        if (file.Read(raw, sizeof raw) < sizeof raw) return false;
        std::memcpy(id, raw, 4);
        size = Le32(raw + 4);
        if (IdIs(id, wanted)) return true;
        file.Skip(uint64_t{size} + (size & 1));
    }
}

using Kind = WavReadResult::Kind;

Kind Load(const std::string& fileName, SampleBuffer& buffer, WavReadResult& r, SampleAccess access,
          bool takeCutShort, const CancelToken* cancel) {
    const auto refuse = [&](const char* text) {
        r.message = text;
        return Kind::Refused;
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
    const auto rest = static_cast<int32_t>(h.FmtSize - 16);
    if (rest < 0) return refuse("WAV fájl korrupt");
    if (rest > 0) file.Skip(uint64_t(rest) + (h.FmtSize & 1));

    if (!FindChunk(file, "data", h.DataId, h.DataSize)) {
        return refuse("A fájlban nem található 'data' chunk!");
    }
    r.dataFound = true;
    r.declaredBytes = h.DataSize;
    r.bytesInFile = file.BytesLeft();
    if (h.Channels != 1) return refuse("Nem mono!");
    if (h.SampleRate != 44100) return refuse("Mintavétel nem 44100Hz!");
    if (h.BitsPerSample != 8) return refuse("Nem 8 bites hangfájl!");

    // A size the file cannot hold would only end in a short read; refusing it first keeps
    // a bogus header from allocating gigabytes.
    uint64_t size = h.DataSize;
    if (size > r.bytesInFile) {
        if (!takeCutShort || r.bytesInFile >= 0x80000000u) return Kind::CutShort;
        size = r.bytesInFile;
        r.cutShort = true;
    }
    if (size >= 0x80000000u) return Kind::TooLarge;
    const auto count = static_cast<uint32_t>(size);
    buffer.SampleCount = count;
    buffer.SampleRate = h.SampleRate;
    if (access == SampleAccess::Map && count > 0) {
        buffer.Mapped = file.Map(file.Position(), count);
        if (buffer.Mapped) return Kind::Loaded;
    }
    std::unique_ptr<uint8_t[]> samples(new uint8_t[count]);
    AdviseHugePages(samples.get(), count);
    // In pieces, so that a stop asked for during a long read is seen soon.
    constexpr uint32_t kPiece = 32u << 20;
    for (uint32_t done = 0; done < count;) {
        ThrowIfCancelled(cancel);
        const uint32_t want = std::min(kPiece, count - done);
        if (file.Read(samples.get() + done, want) != want) return Kind::CutShort;
        done += want;
    }
    buffer.Samples = std::move(samples);
    buffer.SampleRate = h.SampleRate;
    return Kind::Loaded;
}

// Read by the signal handler, so a plain buffer rewritten only between conversions.
char g_faultMessage[1024];
std::size_t g_faultMessageLength = 0;

void OnMappedReadFault(int) {
    // The log of the run takes its name with the lines that reached the disk.
    PlaceOnFatalSignal();
    ssize_t ignored = ::write(STDERR_FILENO, g_faultMessage, g_faultMessageLength);
    (void)ignored;
    ::_exit(1);
}

}  // namespace

void ExitOnMappedReadFault(const std::string& message) {
    const std::string line = message + "\n";
    g_faultMessageLength = std::min(line.size(), sizeof g_faultMessage);
    std::memcpy(g_faultMessage, line.data(), g_faultMessageLength);
    struct sigaction action {};
    action.sa_handler = OnMappedReadFault;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

WavReadResult ReadWav(const std::string& FileName, SampleBuffer& buffer, SampleAccess access,
                      bool takeCutShort, const CancelToken* cancel) {
    buffer.Clear();
    WavReadResult r;
    try {
        r.kind = Load(FileName, buffer, r, access, takeCutShort, cancel);
    } catch (const NotRegularFile& e) {
        // Not a failure of reading: the user named something else than a file.
        r.kind = Kind::ReadError;
        r.message = e.Sentence();
    } catch (const IoError& e) {
        r.kind = Kind::ReadError;
        r.message = kExceptionPrefix + std::string(e.what());
    } catch (const std::bad_alloc&) {
        r.kind = Kind::ReadError;
        r.message = kExceptionPrefix + std::string(std::strerror(ENOMEM));
    } catch (const Cancelled&) {
        buffer.Clear();
        throw;
    }
    if (r.kind != Kind::Loaded) {
        buffer.Clear();
        r.cutShort = false;
    }
    return r;
}

bool LoadWav(const std::string& FileName, SampleBuffer& buffer, MessageSink& messages,
             SampleAccess access, SilentFailure* silent) {
    const WavReadResult r = ReadWav(FileName, buffer, access);
    if (r.kind == Kind::Refused || r.kind == Kind::ReadError) messages.ShowMessage(r.message);
    if (silent != nullptr) {
        *silent = r.kind == Kind::CutShort   ? SilentFailure::CutShort
                  : r.kind == Kind::TooLarge ? SilentFailure::TooLong
                                             : SilentFailure::None;
    }
    return r.kind == Kind::Loaded;
}

}  // namespace zantor
