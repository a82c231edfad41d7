#include "input/sound_input.h"

#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/big_array.h"
#include "input/regular_file.h"
#include "input/resampler.h"

namespace zantor {

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kMaxSamples = 0x7FFFFFFF;
// The swing is mapped to 128 +- this: most of the range, with room for the few samples
// beyond the robust extremes.
constexpr double kHalfSwing = 124;
// Share of samples allowed beyond each robust extreme: clicks, not the signal's peaks.
constexpr double kOutlierShare = 1e-5;
// Frames per read: small enough that the source never sits in memory whole.
constexpr sf_count_t kChunkSamples = 1 << 16;
// Recordings up to this many frames (three minutes at 44100 Hz) are measured whole.
constexpr sf_count_t kEveryChunkFrames = 8'000'000;
// Frames of a longer one that tell its channels apart: a minute and a half, spread over it.
constexpr sf_count_t kMeasuredFrames = 4'000'000;

const char kAccepted[] =
    "Betölthető: WAV (8-32 bites egész vagy lebegőpontos, WAVE_FORMAT_EXTENSIBLE is), W64, "
    "RF64, AIFF, FLAC és Ogg hangfájl, 8000-768000 Hz mintavétellel, mono vagy többcsatornás.";

// Counts of floats by the top 16 bits of their bit pattern: sign, exponent and 7 bits of
// mantissa, so every bin is under 1 % wide at any level, from a 24-bit file's faintest
// hiss to full scale, and adding a sample is one increment.
class FloatHistogram {
  public:
    FloatHistogram() : counts_(65536, 0) {}
    void Add(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        ++counts_[bits >> 16];
    }
    // The value with at most `skip` finite samples below it (Lowest) or above it (Highest).
    double Lowest(uint64_t skip) const { return Walk(skip, false); }
    double Highest(uint64_t skip) const { return Walk(skip, true); }
    void Merge(const FloatHistogram& other) {
        for (size_t i = 0; i < counts_.size(); ++i) counts_[i] += other.counts_[i];
    }

  private:
    static bool IsFinite(uint32_t key) { return ((key >> 7) & 0xFF) != 0xFF; }
    static double Value(uint32_t key) {
        const uint32_t bits = (key << 16) | 0x8000;  // the middle of the bin
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Ascending order of value: negative keys from the largest magnitude down, then the
    // positive ones up.
    static uint32_t KeyAt(uint32_t rank) { return rank < 32768 ? 0xFFFF - rank : rank - 32768; }
    double Walk(uint64_t skip, bool fromTop) const {
        uint64_t seen = 0;
        for (uint32_t i = 0; i < 65536; ++i) {
            const uint32_t key = KeyAt(fromTop ? 65535 - i : i);
            if (!IsFinite(key)) continue;
            seen += counts_[key];
            if (seen > skip) return Value(key);
        }
        return 0;
    }
    std::vector<uint64_t> counts_;
};

// What auto needs of one channel: its level, its level with the slow part (hum, drift,
// the pulses' own baseline) taken off, and its curvature.
struct ChannelStats {
    explicit ChannelStats(uint32_t rate)
        : window(std::max<size_t>(3, static_cast<size_t>(rate * 0.0015))), ring(window, 0.0f) {}
    FloatHistogram level;
    FloatHistogram fast;       // minus the mean of about a bit cell around it
    FloatHistogram curvature;  // |second difference|
    size_t window;
    std::vector<float> ring;
    double sum = 0;
    size_t pos = 0;
    size_t mid = window / 2;
    float prev1 = 0, prev2 = 0;
    uint64_t n = 0;
    // Fed with a share of a long recording's chunks: a few values at the seams of the
    // chunks skipped are off, too few to move a robust measure.
    void Add(float v) {
        if (!std::isfinite(v)) v = 0;
        level.Add(v);
        if (n >= 2) curvature.Add(std::fabs(v - 2 * prev1 + prev2));
        prev2 = prev1;
        prev1 = v;
        sum += static_cast<double>(v) - ring[pos];
        ring[pos] = v;
        pos = pos + 1 == window ? 0 : pos + 1;
        mid = mid + 1 == window ? 0 : mid + 1;  // stays window / 2 after the oldest, pos
        ++n;
        // The sample in the middle of the window against the window's mean.
        if (n >= window) {
            fast.Add(static_cast<float>(ring[mid] - sum / static_cast<double>(window)));
        }
    }
    ChannelMeasure Measure() const {
        ChannelMeasure m;
        if (n == 0) return m;
        const auto skip = [](uint64_t count) {
            return static_cast<uint64_t>(static_cast<double>(count) * kOutlierShare);
        };
        m.low = level.Lowest(skip(n));
        m.high = level.Highest(skip(n));
        if (n >= window) m.swing = fast.Highest(skip(n)) - fast.Lowest(skip(n));
        if (n > 2) m.noise = curvature.Lowest((n - 2) / 2);
        return m;
    }
};

class SoundFile {
  public:
    explicit SoundFile(const std::string& path) : info_{} {
        try {
            fd_ = OpenRegularFile(path);
        } catch (const IoError&) {
            error_ = SF_ERR_SYSTEM;
            return;
        }
        file_ = sf_open_fd(fd_, SFM_READ, &info_, SF_FALSE);
        if (!file_) {
            error_ = sf_error(nullptr);
            return;
        }
        // Integers read as floats come scaled to -1..1, whatever their width.
        sf_command(file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    }
    ~SoundFile() {
        if (file_) sf_close(file_);
        if (fd_ >= 0) ::close(fd_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    SNDFILE* get() const { return file_; }
    const SF_INFO& info() const { return info_; }
    int error() const { return error_; }

    // Up to `frames` frames as floats in -1..1, as sf_readf_float gives them. Samples of 16
    // bits or fewer come as shorts and are scaled here: libsndfile's own float path costs
    // more than the rest of a pass.
    sf_count_t ReadFloat(float* out, sf_count_t frames) {
        const int sub = info_.format & SF_FORMAT_SUBMASK;
        if (sub != SF_FORMAT_PCM_16 && sub != SF_FORMAT_PCM_S8 && sub != SF_FORMAT_PCM_U8) {
            return sf_readf_float(file_, out, frames);
        }
        shorts_.resize(static_cast<size_t>(frames * info_.channels));
        const sf_count_t got = sf_readf_short(file_, shorts_.data(), frames);
        for (sf_count_t i = 0; i < got * info_.channels; ++i) {
            out[i] = static_cast<float>(shorts_[static_cast<size_t>(i)]) * (1.0f / 32768);
        }
        return got;
    }

    // Whether libsndfile gives the samples from integers, which are always finite.
    bool IntegerSamples() const {
        switch (info_.format & SF_FORMAT_SUBMASK) {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
            case SF_FORMAT_PCM_16:
            case SF_FORMAT_PCM_24:
            case SF_FORMAT_PCM_32:
                return true;
            default:
                return false;
        }
    }

    // Up to `frames` frames of one channel (-1: the mean of all) as floats in -1..1; samples
    // that are not finite count as 0.
    sf_count_t ReadMono(int channel, float* out, sf_count_t frames) {
        const int channels = info_.channels;
        const auto n = static_cast<size_t>(frames * channels);
        const int sub = info_.format & SF_FORMAT_SUBMASK;
        if (sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8) {
            shorts_.resize(n);
            const sf_count_t got = sf_readf_short(file_, shorts_.data(), frames);
            Pick(shorts_.data(), got, channel, out,
                 [](short s) { return static_cast<float>(s) * (1.0f / 32768); });
            return got;
        }
        floats_.resize(n);
        const sf_count_t got = sf_readf_float(file_, floats_.data(), frames);
        if (IntegerSamples()) {
            Pick(floats_.data(), got, channel, out, [](float v) { return v; });
        } else {
            Pick(floats_.data(), got, channel, out,
                 [](float v) { return std::isfinite(v) ? v : 0.0f; });
        }
        return got;
    }

  private:
    template <typename T, typename Value>
    void Pick(const T* in, sf_count_t frames, int channel, float* out, Value value) const {
        const int channels = info_.channels;
        if (channel >= 0) {
            for (sf_count_t i = 0; i < frames; ++i) out[i] = value(in[i * channels + channel]);
            return;
        }
        for (sf_count_t i = 0; i < frames; ++i, in += channels) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) sum += value(in[c]);
            out[i] = sum / static_cast<float>(channels);
        }
    }

    SNDFILE* file_ = nullptr;
    SF_INFO info_;
    int fd_ = -1;
    int error_ = 0;
    std::vector<short> shorts_;
    std::vector<float> floats_;
};

std::string Number(double v, int decimals, char point) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    if (point != '.') std::replace(s.begin(), s.end(), '.', point);
    return s;
}

std::string ContainerName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
            return "WAV";
        case SF_FORMAT_WAVEX:
            return "WAV (extensible)";
        case SF_FORMAT_W64:
            return "W64";
        case SF_FORMAT_RF64:
            return "RF64";
        case SF_FORMAT_AIFF:
            return "AIFF";
        case SF_FORMAT_FLAC:
            return "FLAC";
        case SF_FORMAT_OGG:
            return "Ogg";
        case SF_FORMAT_CAF:
            return "CAF";
        case SF_FORMAT_AU:
            return "AU";
        default:
            break;
    }
    SF_FORMAT_INFO fi{};
    fi.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.name) return fi.name;
    return "sound file";
}

// English and Hungarian names of the encoding.
std::pair<std::string, std::string> EncodingName(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return {"8 bit", "8 bites"};
        case SF_FORMAT_PCM_16:
            return {"16 bit", "16 bites"};
        case SF_FORMAT_PCM_24:
            return {"24 bit", "24 bites"};
        case SF_FORMAT_PCM_32:
            return {"32 bit", "32 bites"};
        case SF_FORMAT_FLOAT:
            return {"32 bit float", "32 bites lebegőpontos"};
        case SF_FORMAT_DOUBLE:
            return {"64 bit float", "64 bites lebegőpontos"};
        case SF_FORMAT_VORBIS:
            return {"Vorbis", "Vorbis"};
        case SF_FORMAT_OPUS:
            return {"Opus", "Opus"};
        default:
            break;
    }
    SF_FORMAT_INFO fi{};
    fi.format = format & SF_FORMAT_SUBMASK;
    std::string name = "encoding";
    for (int i = 0, n = 0;
         sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &n, sizeof n) == 0 && i < n; ++i) {
        SF_FORMAT_INFO sub{};
        sub.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &sub, sizeof sub);
        if (sub.format == fi.format && sub.name) name = sub.name;
    }
    return {name, name};
}

std::string SfReason(int error) {
    switch (error) {
        case SF_ERR_UNRECOGNISED_FORMAT:
            return "Nem ismert hangfájl-formátum.";
        case SF_ERR_MALFORMED_FILE:
            return "Hibás felépítésű hangfájl.";
        case SF_ERR_UNSUPPORTED_ENCODING:
            return "Nem támogatott hangkódolás.";
        default:
            return std::string("Hibás vagy nem támogatott hangfájl (libsndfile: ") +
                   sf_error_number(error) + ").";
    }
}

// The classic reader's texts that tell what is wrong with a WAV file's structure, as
// opposed to a layout it only does not take.
bool IsStructuralWavRefusal(const std::string& text) {
    return text == "A fájlban nem található 'fmt' chunk!" || text == "A 'fmt' chunk túl rövid!" ||
           text == "WAV fájl korrupt" || text == "A fájlban nem található 'data' chunk!";
}

void Refuse(MessageSink& messages, const std::string& reason) {
    messages.ShowMessage("A fájl nem tölthető be.\nOk: " + reason + "\n" + kAccepted);
}

std::string TooLongReason(uint64_t samples) {
    return "A felvétel túl hosszú: 44100 Hz-en " + std::to_string(samples) +
           " minta lenne, legfeljebb " + std::to_string(kMaxSamples) +
           " (kb. 13,5 óra) tölthető be.";
}

void CutShortTexts(uint64_t declared, uint64_t held, const char* unit, const char* unitHu,
                   SoundInputInfo& info, SourceNotes& notes) {
    info.truncated = true;
    notes.truncated = true;
    info.warning = std::string("warning: the recording is cut short (its header declares ") +
                   std::to_string(declared) + " " + unit + ", the file holds " +
                   std::to_string(held) + "); read as far as it goes";
    info.warningText = std::string("A fájl csonka: a fejléce ") + std::to_string(declared) + " " +
                       unitHu + " hangadatot jelez, de csak " + std::to_string(held) +
                       " van benne. A meglévő rész betöltve.";
    notes.logLines.push_back(std::string("Figyelem: a fájl csonka, a fejléce ") +
                             std::to_string(declared) + " " + unitHu +
                             " hangadatot jelez, de csak " + std::to_string(held) +
                             " van benne; a meglévő rész feldolgozva.");
}

// The extremes of every chunk, as far as three chunks agree: a click stays within one chunk,
// a stretch of tape spans several.
struct ChunkExtremes {
    float lows[3] = {0, 0, 0};   // the three lowest chunk minima, lowest first
    float highs[3] = {0, 0, 0};  // the three highest chunk maxima, highest first
    int chunks = 0;
    void Add(float lo, float hi) {
        if (chunks < 3) {
            lows[chunks] = lo;
            highs[chunks] = hi;
            std::sort(lows, lows + chunks + 1);
            std::sort(highs, highs + chunks + 1, std::greater<float>());
        } else {
            if (lo < lows[2]) {
                lows[2] = lo;
                std::sort(lows, lows + 3);
            }
            if (hi > highs[2]) {
                highs[2] = hi;
                std::sort(highs, highs + 3, std::greater<float>());
            }
        }
        ++chunks;
    }
    void Merge(const ChunkExtremes& other) {
        for (int i = 0; i < std::min(other.chunks, 3); ++i) Add(other.lows[i], other.highs[i]);
        // The chunks beyond the three kept count too.
        chunks += std::max(0, other.chunks - 3);
    }
    double Low() const { return chunks >= 3 ? lows[2] : 0; }
    double High() const { return chunks >= 3 ? highs[2] : 0; }
};

// Lowest and highest of n finite floats. Compared as integers, which the compiler runs
// several at a time: the resampled stream passes here whole.
std::pair<float, float> Extremes(const float* v, size_t n) {
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (size_t i = 0; i < n; ++i) {
        int32_t bits;
        std::memcpy(&bits, &v[i], sizeof bits);
        // Negative floats count down as their bits count up: flip them into order.
        const int32_t key = bits ^ ((bits >> 31) & 0x7FFFFFFF);
        low = std::min(low, key);
        high = std::max(high, key);
    }
    const auto toFloat = [](int32_t key) {
        const int32_t bits = key ^ ((key >> 31) & 0x7FFFFFFF);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    return {toFloat(low), toFloat(high)};
}

// Resampled samples are kept as 16-bit integers until the gain is known: half the memory of
// floats. Each block has a power-of-two scale of its own, so that a quiet 24-bit or float
// recording keeps its steps; the scale only falls, when a louder stretch needs room.
constexpr size_t kBlockSamples = size_t{1} << 21;  // 4 MiB: two huge pages
constexpr int kMaxExp = 100;                       // a float recording may be far below -100 dB
constexpr int kMinExp = -126;                      // room for the largest float

struct Block {
    int16_t* data = nullptr;
    size_t count = 0;
    int exp = 0;  // data = value * 2^exp
};

// Mapped on its own, so that it is given back to the system once quantised, and aligned to
// huge pages, which fault in far cheaper.
int16_t* MapBlock() {
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    constexpr size_t kBytes = kBlockSamples * sizeof(int16_t);
    void* p =
        mmap(nullptr, kBytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t raw = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = (raw + kHuge - 1) & ~(kHuge - 1);
    if (begin > raw) munmap(p, begin - raw);
    if (raw + kHuge > begin) munmap(reinterpret_cast<void*>(begin + kBytes), raw + kHuge - begin);
    AdviseHugePages(reinterpret_cast<void*>(begin), kBytes);
    return reinterpret_cast<int16_t*>(begin);
}

void UnmapBlock(Block& b) {
    if (b.data) munmap(b.data, kBlockSamples * sizeof(int16_t));
    b.data = nullptr;
}

// Blocks are carved one after another from an arena when the length of the result is known
// beforehand, else each is mapped on its own.
class BlockList {
  public:
    BlockList() = default;
    BlockList(int16_t* arena, size_t capacity) : arena_(arena), capacity_(capacity) {}
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;
    ~BlockList() {
        if (!arena_) {
            for (Block& b : blocks_) UnmapBlock(b);
        }
    }
    // Appends n values at 2^exp, as far as an arena has room; no |value| * 2^exp may pass
    // 32767.
    void Append(const float* v, size_t n, int exp) {
        const float scale = std::ldexp(1.0f, exp);
        while (n > 0) {
            if (arena_ && size_ == capacity_) return;
            if (blocks_.empty() || blocks_.back().exp != exp ||
                (!arena_ && blocks_.back().count == kBlockSamples)) {
                blocks_.reserve(blocks_.size() + 1);
                blocks_.push_back({arena_ ? arena_ + size_ : MapBlock(), 0, exp});
            }
            Block& b = blocks_.back();
            const size_t room = arena_ ? capacity_ - size_ : kBlockSamples - b.count;
            const size_t take = std::min(n, room);
            int16_t* out = b.data + b.count;
            for (size_t i = 0; i < take; ++i) {
                // Adding 1.5 * 2^23 leaves the value rounded to an integer in the low bits
                // of the float: a rounding the compiler runs several at a time.
                const float x = v[i] * scale + 12582912.0f;
                int32_t bits;
                std::memcpy(&bits, &x, sizeof bits);
                out[i] = static_cast<int16_t>(bits - 0x4B400000);
            }
            b.count += take;
            size_ += take;
            v += take;
            n -= take;
        }
    }
    // Takes other's blocks after these.
    void Splice(BlockList& other) {
        blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
        size_ += other.size_;
        other.blocks_.clear();
        other.size_ = 0;
        if (!arena_) arena_ = other.arena_;
    }
    std::vector<Block>& blocks() { return blocks_; }
    uint64_t size() const { return size_; }
    bool mapped() const { return !arena_; }

  private:
    int16_t* arena_ = nullptr;
    size_t capacity_ = 0;
    std::vector<Block> blocks_;
    uint64_t size_ = 0;
};

// Turns n 16-bit samples at 2^exp into 8-bit ones with the gain: y = 128 + (value - centre)
// * scale, clamped, rounded.
void QuantiseRun(const int16_t* in, size_t n, int exp, double centre, double scale, uint8_t* out) {
    // In integers the clamp runs several samples at a time. Bounded so that no sample passes
    // the int range: a gain beyond them sends every sample away from the centre to a
    // limit all the same.
    const auto a = static_cast<float>(std::clamp(std::ldexp(scale, -exp), -3e4, 3e4));
    const auto c = static_cast<float>(std::clamp(128.5 - centre * scale, -1e9, 1e9));
    for (size_t i = 0; i < n; ++i) {
        const int y = static_cast<int>(static_cast<float>(in[i]) * a + c);
        out[i] = static_cast<uint8_t>(std::clamp(y, 0, 255));
    }
}

// Runs body on its own thread, or at once where no thread can be started; its exception
// comes out of Join.
class Worker {
  public:
    explicit Worker(std::function<void()> body) : body_(std::move(body)) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            Run();
        }
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() {
        if (thread_.joinable()) thread_.join();
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
        if (error_) std::rethrow_exception(error_);
    }

  private:
    void Run() {
        try {
            body_();
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    std::function<void()> body_;
    std::exception_ptr error_;
    std::thread thread_;
};

// How a file is read: the channel, and whether the level is measured on a share of it.
struct Reading {
    int channel = 0;  // -1: the mix of all
    bool sparse = false;
    const CancelToken* cancel = nullptr;
};

// A stretch of the file read by one resampler. The resampler sees lead frames before the
// stretch and tail frames after it, whose outputs are dropped, so that its outputs at the
// seams are those one resampler over the whole file gives.
struct Part {
    sf_count_t start = 0;  // first frame read
    sf_count_t lead = 0;
    sf_count_t own = -1;  // -1: to the end of the file
    sf_count_t tail = 0;
    uint64_t dropOutputs = 0;           // those of the lead
    uint64_t keepOutputs = UINT64_MAX;  // those of the own frames
};

struct PartResult {
    PartResult(int16_t* arena, size_t capacity) : samples(arena, capacity) {}
    BlockList samples;
    FloatHistogram used;
    uint64_t usedCount = 0;
    ChunkExtremes extremes;
    uint64_t frames = 0;  // own frames there were
    bool seekFailed = false;
};

// Reads part of file: the used channel, resampled to 44100 Hz, kept as 16-bit blocks with
// the measures of its level.
void ReadPart(SoundFile& file, const Reading& reading, const Part& part, PartResult& r) {
    const int channels = file.info().channels;
    const uint32_t rate = static_cast<uint32_t>(file.info().samplerate);
    const sf_count_t chunkFrames = std::max<sf_count_t>(1, kChunkSamples / channels);
    if (sf_seek(file.get(), part.start, SEEK_SET) != part.start) {
        r.seekFailed = true;
        return;
    }
    std::vector<float> mono(static_cast<size_t>(chunkFrames));
    std::vector<float> resampled;
    std::unique_ptr<Resampler> resampler;
    if (rate != kRate)
        resampler = std::make_unique<Resampler>(rate, kRate, Resampler::Quality::Tape);
    const bool finite = file.IntegerSamples();

    uint64_t outputs = 0;  // including the dropped ones
    uint64_t chunkIndex = 0;
    float chunkLow = 0, chunkHigh = 0;
    bool chunkSeen = false;
    int exp = kMaxExp;
    const auto put = [&](float* v, size_t n) {
        if (outputs < part.dropOutputs) {
            const size_t skip =
                static_cast<size_t>(std::min<uint64_t>(n, part.dropOutputs - outputs));
            v += skip;
            n -= skip;
            outputs += skip;
        }
        const uint64_t kept = outputs - part.dropOutputs;
        n = static_cast<size_t>(
            std::min<uint64_t>(n, part.keepOutputs - std::min(kept, part.keepOutputs)));
        if (n == 0) return;
        outputs += n;
        // A float source may hold anything; the filter may carry its largest values past the
        // float range.
        if (!finite) {
            for (size_t i = 0; i < n; ++i) v[i] = std::isfinite(v[i]) ? v[i] : 0.0f;
        }
        const auto [low, high] = Extremes(v, n);
        chunkLow = chunkSeen ? std::min(chunkLow, low) : low;
        chunkHigh = chunkSeen ? std::max(chunkHigh, high) : high;
        chunkSeen = true;
        const double peak = std::max(-static_cast<double>(low), static_cast<double>(high));
        if (std::ldexp(peak, exp) > 32767) {
            // Half the range left free, so that a slightly louder stretch needs no new scale.
            while (exp > kMinExp && std::ldexp(peak, exp) > 16383) --exp;
        }
        if (!reading.sparse || chunkIndex % 4 == 0) {
            for (size_t i = 0; i < n; ++i) r.used.Add(v[i]);
            r.usedCount += n;
        }
        r.samples.Append(v, n, exp);
    };
    const auto endChunk = [&] {
        if (chunkSeen) r.extremes.Add(chunkLow, chunkHigh);
        chunkSeen = false;
        ++chunkIndex;
    };
    const sf_count_t limit = part.own < 0 ? -1 : part.lead + part.own + part.tail;
    sf_count_t read = 0;
    while (limit < 0 || read < limit) {
        const sf_count_t want = limit < 0 ? chunkFrames : std::min(chunkFrames, limit - read);
        ThrowIfCancelled(reading.cancel);
        const sf_count_t got = file.ReadMono(reading.channel, mono.data(), want);
        if (got <= 0) break;
        read += got;
        if (r.samples.size() > kMaxSamples) break;  // refused whole
        if (resampler) {
            resampler->Process(mono.data(), static_cast<size_t>(got), resampled);
            put(resampled.data(), resampled.size());
        } else {
            put(mono.data(), static_cast<size_t>(got));
        }
        endChunk();
    }
    if (resampler) {
        resampler->Flush(resampled);
        put(resampled.data(), resampled.size());
    }
    endChunk();
    r.frames = static_cast<uint64_t>(std::max<sf_count_t>(0, read - part.lead));
    if (part.own >= 0) r.frames = std::min(r.frames, static_cast<uint64_t>(part.own));
}

// Files from this many frames on are read in two halves at once, one on each core.
constexpr sf_count_t kSplitFrames = 1 << 18;
// What a half's resampler reads beyond its seam: far more than the filter spans.
constexpr sf_count_t kSeamFrames = 4096;

// Everything read of the file: the used channel at 44100 Hz and its level.
struct ReadResult {
    BlockList samples;
    FloatHistogram used;
    uint64_t usedCount = 0;
    ChunkExtremes extremes;
    uint64_t frames = 0;
    int parts = 1;
};

// Takes a part's samples and measures into out.
void Collect(PartResult& part, ReadResult& out) {
    out.samples.Splice(part.samples);
    out.used.Merge(part.used);
    out.usedCount += part.usedCount;
    out.extremes.Merge(part.extremes);
    out.frames += part.frames;
}

// Reads the file in one part or, when it is long and seeks exactly, in two halves at once;
// path opens the second half's own handle. With an arena the samples are kept there, at most
// capacity of them. False when the file cannot seek to its start.
bool ReadAll(const std::string& path, SoundFile& file, const Reading& reading, int maxParts,
             int16_t* arena, uint64_t capacity, ReadResult& out) {
    const SF_INFO& sf = file.info();
    const auto rate = static_cast<sf_count_t>(sf.samplerate);
    const sf_count_t frames = sf.frames;
    // The second half starts where one resampler over the whole file has an output of its
    // own: at a multiple of period frames.
    const sf_count_t period = rate / std::gcd(rate, static_cast<sf_count_t>(kRate));
    const sf_count_t lead = rate == kRate ? 0 : (kSeamFrames + period - 1) / period * period;
    const sf_count_t seam = frames / 2 / period * period;
    const bool split = maxParts >= 2 && sf.seekable && frames >= kSplitFrames &&
                       frames < SF_COUNT_MAX && (sf.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG &&
                       period <= frames / 4 && seam >= lead && seam > 0;
    if (split) {
        const auto outputsOf = [&](sf_count_t f) {
            return static_cast<uint64_t>(f / period) * static_cast<uint64_t>(kRate * period / rate);
        };
        Part first;
        first.own = seam;
        first.tail = rate == kRate ? 0 : kSeamFrames;
        first.keepOutputs = outputsOf(seam);
        Part second;
        second.start = seam - lead;
        second.lead = lead;
        second.dropOutputs = outputsOf(lead);
        SoundFile other(path);
        if (other.get()) {
            const uint64_t firstCapacity = std::min(capacity, first.keepOutputs);
            PartResult a(arena, firstCapacity);
            PartResult b(arena ? arena + firstCapacity : nullptr, capacity - firstCapacity);
            {
                Worker worker([&] { ReadPart(other, reading, second, b); });
                ReadPart(file, reading, first, a);
                worker.Join();
            }
            if (!a.seekFailed && a.frames < static_cast<uint64_t>(seam)) {
                // The file ends before the seam, short of what its header says: the first
                // half holds all of it.
                Collect(a, out);
                return true;
            }
            if (!a.seekFailed && !b.seekFailed) {
                Collect(a, out);
                Collect(b, out);
                out.parts = 2;
                return true;
            }
        }
    }
    PartResult whole(arena, capacity);
    ReadPart(file, reading, Part{}, whole);
    if (whole.seekFailed) return false;
    Collect(whole, out);
    return true;
}

// Measures one channel for auto: every chunk of a short recording, a spread of chunks of a
// long one, sought without reading the rest.
ChannelMeasure MeasureChannel(SoundFile& file, int channel) {
    const int channels = file.info().channels;
    const sf_count_t chunkFrames = std::max<sf_count_t>(1, kChunkSamples / channels);
    std::vector<float> chunk(static_cast<size_t>(chunkFrames * channels));
    ChannelStats stats(static_cast<uint32_t>(file.info().samplerate));
    const sf_count_t frames = file.info().frames;
    const bool sparse = frames > kEveryChunkFrames && frames < SF_COUNT_MAX && file.info().seekable;
    const sf_count_t chunks = sparse ? (frames + chunkFrames - 1) / chunkFrames : 0;
    const sf_count_t measured = std::max<sf_count_t>(1, kMeasuredFrames / chunkFrames);
    if (sf_seek(file.get(), 0, SEEK_SET) != 0) return stats.Measure();
    for (sf_count_t index = 0;; ++index) {
        if (sparse) {
            if (index == measured) break;
            const sf_count_t at = index * chunks / measured * chunkFrames;
            if (sf_seek(file.get(), at, SEEK_SET) != at) break;
        }
        const sf_count_t got = file.ReadFloat(chunk.data(), chunkFrames);
        if (got <= 0) break;
        const float* f = chunk.data() + channel;
        for (sf_count_t i = 0; i < got; ++i, f += channels) stats.Add(*f);
    }
    return stats.Measure();
}

// The first two channels measured at once, the second through a handle of its own.
void MeasureChannels(const std::string& path, SoundFile& file, ChannelMeasure measures[2]) {
    SoundFile other(path);
    if (!other.get()) {
        measures[0] = MeasureChannel(file, 0);
        measures[1] = MeasureChannel(file, 1);
        return;
    }
    Worker worker([&] { measures[1] = MeasureChannel(other, 1); });
    measures[0] = MeasureChannel(file, 0);
    worker.Join();
}

// Quantises the blocks into out with the gain, in two halves at once, giving each block back
// as soon as it is done.
void QuantiseMapped(BlockList& list, double centre, double scale, uint8_t* out) {
    std::vector<Block>& blocks = list.blocks();
    const auto run = [&](size_t from, size_t to, uint64_t at) {
        for (size_t i = from; i < to; ++i) {
            QuantiseRun(blocks[i].data, blocks[i].count, blocks[i].exp, centre, scale, out + at);
            at += blocks[i].count;
            UnmapBlock(blocks[i]);
        }
    };
    // The block where the second half begins, and the sample it begins at.
    size_t middle = 0;
    uint64_t before = 0;
    while (middle < blocks.size() && before + blocks[middle].count <= list.size() / 2) {
        before += blocks[middle].count;
        ++middle;
    }
    if (middle == 0 || middle == blocks.size()) {
        run(0, blocks.size(), 0);
        return;
    }
    Worker worker([&] { run(middle, blocks.size(), before); });
    run(0, middle, 0);
    worker.Join();
}

// Quantises blocks that lie one after another from the start of arena into its front, in
// order: each 8-bit sample lands where 16-bit ones were already read.
void QuantiseInPlace(BlockList& list, double centre, double scale, uint8_t* arena) {
    constexpr size_t kStep = 4096;
    int16_t step[kStep];
    uint64_t at = 0;
    for (const Block& b : list.blocks()) {
        for (size_t i = 0; i < b.count; i += kStep) {
            const size_t n = std::min(kStep, b.count - i);
            std::memcpy(step, b.data + i, n * sizeof(int16_t));
            QuantiseRun(step, n, b.exp, centre, scale, arena + at);
            at += n;
        }
    }
}

const char* ChannelNameHu(int channel, int channels) {
    if (channel < 0) return "a csatornák átlaga";
    if (channels == 2) return channel == 0 ? "bal" : "jobb";
    return channel == 0 ? "első" : "második";
}

const char* ChannelNameEn(int channel, int channels) {
    if (channel < 0) return "mix of all channels";
    if (channels == 2) return channel == 0 ? "left channel" : "right channel";
    return channel == 0 ? "first channel" : "second channel";
}

// Whether libsndfile counts the frames from the length of the data, which it bounds by the
// file's: true of uncompressed samples in the common containers, not of a FLAC or Ogg header.
bool KnownLength(const SF_INFO& sf) {
    if (sf.frames <= 0 || sf.frames >= SF_COUNT_MAX) return false;
    switch (sf.format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_W64:
        case SF_FORMAT_RF64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_AU:
        case SF_FORMAT_CAF:
            break;
        default:
            return false;
    }
    switch (sf.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            return true;
        default:
            return false;
    }
}

// Gives the pages of [p + keep, p + total) back to the system; the allocation stays whole.
void ReleaseTail(uint8_t* p, uint64_t keep, uint64_t total) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + keep + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + total) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// Reads a file the classic reader does not take through libsndfile. classic is what the
// classic reader found.
bool LoadConverted(const std::string& fileName, const WavReadResult& classic, SampleBuffer& buffer,
                   MessageSink& messages, const SoundInputOptions& options, SoundInputInfo& info) {
    SoundFile file(fileName);
    if (!file.get()) {
        std::string reason = SfReason(file.error());
        if (classic.kind == WavReadResult::Kind::Refused && IsStructuralWavRefusal(classic.message))
            reason = classic.message;
        Refuse(messages, reason);
        return false;
    }
    const SF_INFO& sf = file.info();
    if (sf.channels < 1) {
        Refuse(messages, "Hibás felépítésű hangfájl.");
        return false;
    }
    // Below 8000 Hz a bit cell is a handful of samples; above 768000 no sound card records.
    if (sf.samplerate < 8000 || sf.samplerate > 768000) {
        Refuse(messages, "A mintavétel (" + std::to_string(sf.samplerate) +
                             " Hz) nem 8000 és 768000 Hz közé esik.");
        return false;
    }
    const auto rate = static_cast<uint32_t>(sf.samplerate);
    const auto samplesOf = [&](uint64_t frames) {
        return static_cast<uint64_t>(std::ceil(static_cast<double>(frames) * kRate / rate));
    };
    if (sf.frames > 0 && sf.frames < SF_COUNT_MAX &&
        samplesOf(static_cast<uint64_t>(sf.frames)) > kMaxSamples) {
        Refuse(messages, TooLongReason(samplesOf(static_cast<uint64_t>(sf.frames))));
        return false;
    }

    Reading reading;
    reading.cancel = options.cancel;
    ChannelMeasure measures[2];
    if (options.channel == ChannelChoice::Auto && sf.channels > 1) {
        MeasureChannels(fileName, file, measures);
        reading.channel = measures[1].Score() > measures[0].Score() ? 1 : 0;
    } else if (options.channel == ChannelChoice::Mix && sf.channels > 1) {
        reading.channel = -1;
    } else {
        reading.channel = options.channel == ChannelChoice::Right && sf.channels > 1 ? 1 : 0;
    }
    // Beyond a few minutes every fourth chunk gives the level as well as all do; every chunk
    // still gives its extremes, so that a short loud stretch in a chunk not measured still
    // sets the gain.
    reading.sparse = sf.frames > kEveryChunkFrames;

    // Where libsndfile counts the frames from the length of the data, the result's length is
    // known beforehand: its 16-bit samples are kept in the buffer that then holds the 8-bit
    // ones at its front.
    const uint64_t capacity =
        KnownLength(sf) ? samplesOf(static_cast<uint64_t>(sf.frames)) + 64 : 0;
    std::unique_ptr<uint8_t[]> arena;
    if (capacity > 0) {
        arena.reset(new uint8_t[2 * capacity]);
        AdviseHugePages(arena.get(), 2 * capacity);
    }
    ReadResult read;
    if (!ReadAll(fileName, file, reading, options.parts, reinterpret_cast<int16_t*>(arena.get()),
                 capacity, read)) {
        Refuse(messages, SfReason(sf_error(file.get())));
        return false;
    }
    const uint64_t count = read.samples.size();
    if (count > kMaxSamples) {
        Refuse(messages, TooLongReason(std::max(count, samplesOf(read.frames))));
        return false;
    }

    double low = 0, high = 0;
    if (read.usedCount > 0) {
        const auto skip =
            static_cast<uint64_t>(static_cast<double>(read.usedCount) * kOutlierShare);
        low = read.used.Lowest(skip);
        high = read.used.Highest(skip);
    }
    if (reading.sparse) {
        low = std::min(low, read.extremes.Low());
        high = std::max(high, read.extremes.High());
    }
    const double swing = (high - low) / 2;
    const double centre = (high + low) / 2;
    // A recording without any swing keeps its level as it is.
    const double scale = swing > 1e-9 ? kHalfSwing / swing : 128;

    std::unique_ptr<uint8_t[]> samples;
    if (arena) {
        QuantiseInPlace(read.samples, centre, scale, arena.get());
        ReleaseTail(arena.get(), count, 2 * capacity);
        samples = std::move(arena);
    } else {
        samples.reset(new uint8_t[std::max<uint64_t>(count, 1)]);
        AdviseHugePages(samples.get(), count);
        QuantiseMapped(read.samples, centre, scale, samples.get());
    }

    buffer.Samples = std::move(samples);
    buffer.SampleCount = static_cast<uint32_t>(count);
    buffer.SampleRate = kRate;

    info.converted = true;
    info.sourceRate = rate;
    info.sourceChannels = sf.channels;
    info.channelUsed = reading.channel;
    info.parts = read.parts;
    info.gain = scale / 128;

    SourceNotes& notes = buffer.Source;
    notes.channels = sf.channels;
    notes.channelUsed = reading.channel;
    notes.channelAuto = options.channel == ChannelChoice::Auto;
    if (notes.channelAuto && sf.channels > 1) {
        notes.channelScores[0] = measures[0].Score();
        notes.channelScores[1] = measures[1].Score();
    }
    const auto [encodingEn, encodingHu] = EncodingName(sf.format);
    const std::string container = ContainerName(sf.format);
    notes.format = container + ", " + encodingEn + ", " + std::to_string(rate) + " Hz, " +
                   std::to_string(sf.channels) + (sf.channels == 1 ? " channel" : " channels");
    std::string conversion;
    if (sf.channels > 1) {
        conversion = ChannelNameEn(reading.channel, sf.channels);
        if (options.channel == ChannelChoice::Auto) conversion += " (auto)";
        conversion += ", ";
    }
    if (rate != kRate) conversion += std::to_string(rate) + " -> 44100 Hz, ";
    conversion += "gain " + Number(info.gain, 2, '.');
    notes.conversion = conversion;

    notes.logLines.push_back("Átalakított bemenet: " + container + ", " + encodingHu + ", " +
                             std::to_string(rate) + " Hz, " + std::to_string(sf.channels) +
                             " csatorna");
    if (sf.channels > 1) {
        std::string line =
            std::string("Használt csatorna: ") + ChannelNameHu(reading.channel, sf.channels);
        if (options.channel == ChannelChoice::Auto) {
            line += std::string(" (automatikus választás; jel/zaj arány: ") +
                    ChannelNameHu(0, sf.channels) + " " + Number(measures[0].Score(), 1, ',') +
                    ", " + ChannelNameHu(1, sf.channels) + " " +
                    Number(measures[1].Score(), 1, ',') + ")";
        } else {
            line += " (megadva)";
        }
        notes.logLines.push_back(line);
    }
    notes.logLines.push_back(
        "Átalakítás: " + (rate != kRate ? std::to_string(rate) + " Hz -> 44100 Hz, " : "") +
        "8 bit, mono, erősítés " + Number(info.gain, 2, ',') + " (" +
        Number(20 * std::log10(info.gain), 1, ',') + " dB)");

    // A RIFF data chunk longer than the file is read by libsndfile as far as it goes;
    // other files show it as fewer frames than their header promised.
    if (classic.dataFound && classic.declaredBytes > classic.bytesInFile) {
        CutShortTexts(classic.declaredBytes, classic.bytesInFile, "bytes", "bájt", info, notes);
    } else if (sf.frames > 0 && sf.frames < SF_COUNT_MAX &&
               read.frames < static_cast<uint64_t>(sf.frames)) {
        CutShortTexts(static_cast<uint64_t>(sf.frames), read.frames, "frames", "mintányi", info,
                      notes);
    }
    return true;
}

}  // namespace

double ChannelMeasure::Score() const {
    // White noise of deviation sigma has a median |second difference| of 1.65 sigma. The
    // floor keeps a noiseless channel finite: a hundredth of an 8-bit level.
    const double sigma = std::max(noise / 1.65, 1.0 / 12800);
    // The noise's own extremes widen the swing by about 8.5 sigma.
    const double signal = swing - 8.5 * sigma;
    if (!(signal > 0)) return 0;
    // Hum and drift far larger than the signal break its slopes: the more of the swing is
    // slow, the lower the score.
    const double slowShare = std::max(1.0, (high - low) / swing);
    return signal / sigma / (slowShare * slowShare);
}

std::optional<ChannelChoice> ParseChannelChoice(std::string_view text) {
    if (text == "auto") return ChannelChoice::Auto;
    if (text == "left") return ChannelChoice::Left;
    if (text == "right") return ChannelChoice::Right;
    if (text == "mix") return ChannelChoice::Mix;
    return std::nullopt;
}

bool LoadSound(const std::string& fileName, SampleBuffer& buffer, MessageSink& messages,
               const SoundInputOptions& options, SoundInputInfo* infoOut) {
    SoundInputInfo local;
    SoundInputInfo& info = infoOut ? *infoOut : local;
    info = SoundInputInfo{};
    using Kind = WavReadResult::Kind;

    const WavReadResult classic =
        ReadWav(fileName, buffer, options.access, !options.strict, options.cancel);
    switch (classic.kind) {
        case Kind::Loaded:
            info.sourceRate = kRate;
            info.sourceChannels = 1;
            info.channelUsed = 0;
            if (classic.cutShort) {
                CutShortTexts(classic.declaredBytes, classic.bytesInFile, "bytes", "bájt", info,
                              buffer.Source);
                buffer.Source.format = "WAV, 8 bit, 44100 Hz, 1 channel";
            }
            return true;
        case Kind::ReadError:
            messages.ShowMessage(classic.message);
            return false;
        case Kind::CutShort:
            if (options.strict) {
                info.silentFailure = "the data chunk is cut short (it declares " +
                                     std::to_string(classic.declaredBytes) +
                                     " bytes, the file holds " +
                                     std::to_string(classic.bytesInFile) + ")";
                return false;
            }
            // Cut short with 2 GiB or more still there.
            Refuse(messages, TooLongReason(classic.bytesInFile));
            return false;
        case Kind::TooLarge:
            if (options.strict) {
                info.silentFailure = "the data chunk holds " +
                                     std::to_string(classic.declaredBytes) +
                                     " bytes, 2 GiB or more, which the reader does not take";
                return false;
            }
            Refuse(messages, TooLongReason(classic.declaredBytes));
            return false;
        case Kind::Refused:
            if (options.strict) {
                messages.ShowMessage(classic.message);
                return false;
            }
            break;
    }
    try {
        if (LoadConverted(fileName, classic, buffer, messages, options, info)) return true;
    } catch (const std::bad_alloc&) {
        messages.ShowMessage("Hiba (exception) fájlolvasás közben: " +
                             std::string(std::strerror(ENOMEM)));
    } catch (const Cancelled&) {
        buffer.Clear();
        info = SoundInputInfo{};
        throw;
    }
    buffer.Clear();
    info = SoundInputInfo{};
    return false;
}

}  // namespace zantor
