/*
 * Opens a recording through libsndfile on a descriptor it owns, hands out its samples as floats,
 * and turns libsndfile's format and error codes into text. A read needs get() to be non-null.
 * ReadFloat and ReadMono move the same file position, so each goes on where the last read of
 * either kind stopped. Both decode into buffers kept in the object, so two threads cannot read
 * through one object at once. The free functions work from the codes or the SF_INFO alone.
 */
#include "input/sound_file.h"

#include <unistd.h>

#include <cmath>

#include "input/regular_file.h"
#include "input/sound_input_detail.h"

namespace zantor::loading {

namespace {

// One channel of 16-bit frames as floats in -1..1. Two channels, the common case, are taken
// with a stride the compiler knows, eight frames at a time with AVX2.
[[gnu::always_inline]] inline void PickShorts(const short* in, sf_count_t frames, int channels,
                                              int channel, float* out) {
    in += channel;
    // With channel 1 of a stereo recording, in now points at the first right sample, so in[0],
    // in[2], in[4] are the right samples of frames 0, 1 and 2.
    if (channels == 2) {
        for (sf_count_t i = 0; i < frames; ++i)
            out[i] = static_cast<float>(in[2 * i]) * (1.0f / 32768);
        return;
    }
    // Mono comes here too, with a stride of 1.
    for (sf_count_t i = 0; i < frames; ++i) {
        out[i] = static_cast<float>(in[i * channels]) * (1.0f / 32768);
    }
}

// Always_inline puts the loop's body into this function, where it is compiled for AVX2; an
// ordinary call would run the baseline code. Both versions give identical floats, because a short
// fits a float exactly and the factor is a power of two.
__attribute__((target("avx2"))) void PickShortsWide(const short* in, sf_count_t frames,
                                                    int channels, int channel, float* out) {
    PickShorts(in, frames, channels, channel, out);
}

}  // namespace

// IoError does not leave the constructor: a failure leaves file_ null and a code in error_. info_
// starts zeroed because libsndfile wants format 0 when it opens a file for reading.
SoundFile::SoundFile(const std::string& path) : info_{} {
    try {
        fd_ = OpenRegularFile(path);
    } catch (const IoError&) {
        error_ = SF_ERR_SYSTEM;
        return;
    }
    // SF_FALSE leaves the descriptor with this object, so the destructor closes it even when
    // libsndfile refuses the file.
    file_ = sf_open_fd(fd_, SFM_READ, &info_, SF_FALSE);
    if (!file_) {
        // With no handle to ask, libsndfile gives the error of the last failed open for a null
        // one.
        error_ = sf_error(nullptr);
        return;
    }
    // Integers read as floats come scaled to -1..1, whatever their width.
    sf_command(file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
}

SoundFile::~SoundFile() {
    // libsndfile still holds the descriptor, so its handle goes first.
    if (file_) sf_close(file_);
    if (fd_ >= 0) ::close(fd_);
}

// Samples of 16 bits or fewer come as shorts and are scaled here: libsndfile's own float path
// costs more than the rest of a pass.
sf_count_t SoundFile::ReadFloat(float* out, sf_count_t frames) {
    const int sub = info_.format & SF_FORMAT_SUBMASK;
    if (sub != SF_FORMAT_PCM_16 && sub != SF_FORMAT_PCM_S8 && sub != SF_FORMAT_PCM_U8) {
        return sf_readf_float(file_, out, frames);
    }
    // Holds interleaved samples: 1000 stereo frames need 2000 shorts.
    shorts_.resize(static_cast<size_t>(frames * info_.channels));
    const sf_count_t got = sf_readf_short(file_, shorts_.data(), frames);
    // Only what was read is converted; out beyond got frames stays as it was. libsndfile widens 8
    // bits to the top of the short, so one divisor serves both widths: a signed byte 64 comes as
    // 16384 and gives 0.5.
    for (sf_count_t i = 0; i < got * info_.channels; ++i) {
        out[i] = static_cast<float>(shorts_[static_cast<size_t>(i)]) * (1.0f / 32768);
    }
    return got;
}

// Goes by the encoding, not the container, so a 16-bit FLAC counts as integer. ReadMono uses it to
// leave out the finite check.
bool SoundFile::IntegerSamples() const {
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

// value is applied to each sample before the sum, so a NaN in one channel does not spoil the mean:
// with 1.0 and NaN in a frame, ReadMono's filter gives (1.0 + 0) / 2 = 0.5. A channel of 0 or more
// must be below the channel count, as nothing here checks it.
template <typename T, typename Value>
void SoundFile::Pick(const T* in, sf_count_t frames, int channel, float* out, Value value) const {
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

sf_count_t SoundFile::ReadMono(int channel, float* out, sf_count_t frames) {
    const int channels = info_.channels;
    const auto n = static_cast<size_t>(frames * channels);
    const int sub = info_.format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8) {
        shorts_.resize(n);
        const sf_count_t got = sf_readf_short(file_, shorts_.data(), frames);
        // PickShortsWide may run only on a processor with AVX2; elsewhere its instructions would
        // fault.
        if (channel >= 0 && WideLanes()) {
            PickShortsWide(shorts_.data(), got, channels, channel, out);
        } else if (channel >= 0) {
            PickShorts(shorts_.data(), got, channels, channel, out);
        } else {
            Pick(shorts_.data(), got, channel, out,
                 [](short s) { return static_cast<float>(s) * (1.0f / 32768); });
        }
        return got;
    }
    // Wider integers would lose their low bits as shorts, so they take the float path along with
    // float and compressed encodings.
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

// The first name is English, the second Hungarian. An encoding outside the switch gets
// libsndfile's own name for both.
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
    // n is filled in by the condition itself, before i is compared with it. Each entry is asked
    // for by its index in sub.format, which libsndfile overwrites with the subtype's code.
    for (int i = 0, n = 0;
         sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &n, sizeof n) == 0 && i < n; ++i) {
        SF_FORMAT_INFO sub{};
        sub.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &sub, sizeof sub);
        if (sub.format == fi.format && sub.name) name = sub.name;
    }
    return {name, name};
}

// Other codes, SF_ERR_SYSTEM among them, carry libsndfile's own text inside the Hungarian
// sentence.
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

// Container and encoding must both pass: a 16-bit FLAC fails on its container, a WAV with ADPCM on
// its encoding. A frame count of 0 or SF_COUNT_MAX is taken as unknown.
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

}  // namespace zantor::loading
