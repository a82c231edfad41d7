#include "files/sound_input.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "decoder/big_array.h"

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
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (!file_) error_ = sf_error(nullptr);
    }
    ~SoundFile() {
        if (file_) sf_close(file_);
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

  private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_;
    int error_ = 0;
    std::vector<short> shorts_;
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
    void Add(const float* v, size_t n) {
        if (n == 0) return;
        float lo = v[0], hi = v[0];
        for (size_t i = 1; i < n; ++i) {
            lo = std::min(lo, v[i]);
            hi = std::max(hi, v[i]);
        }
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
    double Low() const { return chunks >= 3 ? lows[2] : 0; }
    double High() const { return chunks >= 3 ? highs[2] : 0; }
};

struct Plan {
    int channel = 0;  // -1: mix
    double low = 0, high = 0;
    ChannelMeasure measures[2];
    uint64_t frames = 0;
};

// First pass: the frames that are really there, the range of what will be used and, for
// auto, the measure of the first two channels.
bool Analyse(SoundFile& file, ChannelChoice choice, Plan& plan) {
    const int channels = file.info().channels;
    const sf_count_t chunkFrames = std::max<sf_count_t>(1, kChunkSamples / channels);
    std::vector<float> chunk(static_cast<size_t>(chunkFrames * channels));
    std::vector<float> series(static_cast<size_t>(chunkFrames));

    int fixed = 0;
    if (choice == ChannelChoice::Right && channels > 1) fixed = 1;
    const bool mix = choice == ChannelChoice::Mix && channels > 1;
    const bool measure = choice == ChannelChoice::Auto && channels > 1;
    std::vector<ChannelStats> stats;
    if (measure) stats.assign(2, ChannelStats(static_cast<uint32_t>(file.info().samplerate)));
    FloatHistogram used;
    uint64_t usedCount = 0;
    ChunkExtremes extremes[2];

    // Beyond a few minutes every fourth chunk gives the level and tells the channels apart as
    // well as all do; every chunk still gives its extremes, so that a short loud stretch in
    // a chunk not measured still sets the gain.
    const bool sparse = file.info().frames > kEveryChunkFrames;
    for (uint64_t index = 0;; ++index) {
        const sf_count_t got = file.ReadFloat(chunk.data(), chunkFrames);
        if (got <= 0) break;
        plan.frames += static_cast<uint64_t>(got);
        const bool all = !sparse || index % 4 == 0;
        const int seriesCount = measure ? 2 : 1;
        for (int k = 0; k < seriesCount; ++k) {
            const float* f = chunk.data();
            for (sf_count_t i = 0; i < got; ++i, f += channels) {
                float v;
                if (mix) {
                    float sum = 0;
                    for (int c = 0; c < channels; ++c) sum += std::isfinite(f[c]) ? f[c] : 0.0f;
                    v = sum / static_cast<float>(channels);
                } else {
                    const float x = f[measure ? k : fixed];
                    v = std::isfinite(x) ? x : 0.0f;
                }
                series[static_cast<size_t>(i)] = v;
            }
            extremes[k].Add(series.data(), static_cast<size_t>(got));
            if (!all) continue;
            if (measure) {
                for (sf_count_t i = 0; i < got; ++i) stats[k].Add(series[static_cast<size_t>(i)]);
            } else {
                for (sf_count_t i = 0; i < got; ++i) used.Add(series[static_cast<size_t>(i)]);
                usedCount += static_cast<uint64_t>(got);
            }
        }
    }
    const auto skip = static_cast<uint64_t>(static_cast<double>(usedCount) * kOutlierShare);
    int taken = 0;  // the series whose extremes count
    if (measure) {
        plan.measures[0] = stats[0].Measure();
        plan.measures[1] = stats[1].Measure();
        plan.channel = plan.measures[1].Score() > plan.measures[0].Score() ? 1 : 0;
        plan.low = plan.measures[plan.channel].low;
        plan.high = plan.measures[plan.channel].high;
        taken = plan.channel;
    } else {
        plan.channel = mix ? -1 : fixed;
        if (usedCount > 0) {
            plan.low = used.Lowest(skip);
            plan.high = used.Highest(skip);
        }
    }
    if (sparse) {
        plan.low = std::min(plan.low, extremes[taken].Low());
        plan.high = std::max(plan.high, extremes[taken].High());
    }
    return true;
}

// Second pass: the used channel, resampled, scaled and quantised into out; returns the
// samples written (at most capacity).
uint64_t Convert(SoundFile& file, const Plan& plan, double centre, double scale, uint8_t* out,
                 uint64_t capacity) {
    const int channels = file.info().channels;
    const uint32_t rate = static_cast<uint32_t>(file.info().samplerate);
    const sf_count_t chunkFrames = std::max<sf_count_t>(1, kChunkSamples / channels);
    std::vector<float> chunk(static_cast<size_t>(chunkFrames * channels));
    std::vector<float> mono(static_cast<size_t>(chunkFrames));
    const size_t resampledCap = static_cast<size_t>(chunkFrames) * kRate / rate + 64;
    std::vector<float> resampled(rate == kRate ? 0 : resampledCap);

    std::unique_ptr<std::remove_pointer_t<soxr_t>, decltype(&soxr_delete)> resampler(nullptr,
                                                                                     &soxr_delete);
    if (rate != kRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        // 16-bit precision is far beyond what 8 bits keep.
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        resampler.reset(soxr_create(rate, kRate, 1, &error, &io, &quality, &runtime));
        if (error || !resampler) throw std::bad_alloc();
    }

    uint64_t written = 0;
    const auto put = [&](const float* v, size_t n) {
        for (size_t i = 0; i < n && written < capacity; ++i) {
            double y = 128 + (static_cast<double>(v[i]) - centre) * scale;
            if (!(y >= 0)) y = y < 0 ? 0 : 128;  // NaN to the middle
            out[written++] = static_cast<uint8_t>(std::min(255.0, y) + 0.5);
        }
    };
    const auto resample = [&](const float* in, size_t n) {
        // Fed until all input is taken; a null input flushes what the filter holds.
        for (;;) {
            size_t taken = 0, made = 0;
            if (soxr_process(resampler.get(), in, n, &taken, resampled.data(), resampled.size(),
                             &made)) {
                throw std::bad_alloc();
            }
            put(resampled.data(), made);
            if (in) {
                in += taken;
                n -= taken;
                if (n == 0) return;
            } else if (made == 0) {
                return;
            }
        }
    };

    uint64_t frames = 0;
    while (frames < plan.frames && written < capacity) {
        const sf_count_t want =
            static_cast<sf_count_t>(std::min<uint64_t>(chunkFrames, plan.frames - frames));
        const sf_count_t got = file.ReadFloat(chunk.data(), want);
        if (got <= 0) break;
        frames += static_cast<uint64_t>(got);
        const float* f = chunk.data();
        for (sf_count_t i = 0; i < got; ++i, f += channels) {
            float v;
            if (plan.channel < 0) {
                float sum = 0;
                for (int c = 0; c < channels; ++c) sum += std::isfinite(f[c]) ? f[c] : 0.0f;
                v = sum / static_cast<float>(channels);
            } else {
                v = std::isfinite(f[plan.channel]) ? f[plan.channel] : 0.0f;
            }
            mono[static_cast<size_t>(i)] = v;
        }
        if (resampler) {
            resample(mono.data(), static_cast<size_t>(got));
        } else {
            put(mono.data(), static_cast<size_t>(got));
        }
    }
    if (resampler) resample(nullptr, 0);
    return written;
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
    // Integers read as floats come scaled to -1..1, whatever their width.
    sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

    Plan plan;
    Analyse(file, options.channel, plan);
    const auto rate = static_cast<uint32_t>(sf.samplerate);
    const uint64_t capacity =
        static_cast<uint64_t>(std::ceil(static_cast<double>(plan.frames) * kRate / rate)) + 64;
    if (capacity - 64 > kMaxSamples) {
        Refuse(messages, TooLongReason(capacity - 64));
        return false;
    }
    if (sf_seek(file.get(), 0, SEEK_SET) != 0) {
        Refuse(messages, SfReason(sf_error(file.get())));
        return false;
    }

    const double swing = (plan.high - plan.low) / 2;
    const double centre = (plan.high + plan.low) / 2;
    // A recording without any swing keeps its level as it is.
    const double scale = swing > 1e-9 ? kHalfSwing / swing : 128;

    std::unique_ptr<uint8_t[]> samples(new uint8_t[capacity]);
    AdviseHugePages(samples.get(), capacity);
    const uint64_t count = Convert(file, plan, centre, scale, samples.get(), capacity);

    buffer.Samples = std::move(samples);
    buffer.SampleCount = static_cast<uint32_t>(count);
    buffer.SampleRate = kRate;

    info.converted = true;
    info.sourceRate = rate;
    info.sourceChannels = sf.channels;
    info.channelUsed = plan.channel;
    info.gain = scale / 128;

    SourceNotes& notes = buffer.Source;
    notes.channels = sf.channels;
    notes.channelUsed = plan.channel;
    notes.channelAuto = options.channel == ChannelChoice::Auto;
    const auto [encodingEn, encodingHu] = EncodingName(sf.format);
    const std::string container = ContainerName(sf.format);
    notes.format = container + ", " + encodingEn + ", " + std::to_string(rate) + " Hz, " +
                   std::to_string(sf.channels) + (sf.channels == 1 ? " channel" : " channels");
    std::string conversion;
    if (sf.channels > 1) {
        conversion = ChannelNameEn(plan.channel, sf.channels);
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
            std::string("Használt csatorna: ") + ChannelNameHu(plan.channel, sf.channels);
        if (options.channel == ChannelChoice::Auto) {
            line += std::string(" (automatikus választás; jel/zaj arány: ") +
                    ChannelNameHu(0, sf.channels) + " " + Number(plan.measures[0].Score(), 1, ',') +
                    ", " + ChannelNameHu(1, sf.channels) + " " +
                    Number(plan.measures[1].Score(), 1, ',') + ")";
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
               plan.frames < static_cast<uint64_t>(sf.frames)) {
        CutShortTexts(static_cast<uint64_t>(sf.frames), plan.frames, "frames", "mintányi", info,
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

    const WavReadResult classic = ReadWav(fileName, buffer, options.access, !options.strict);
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
    }
    buffer.Clear();
    info = SoundInputInfo{};
    return false;
}

}  // namespace zantor
