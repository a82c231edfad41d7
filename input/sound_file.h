#pragma once
// The file adapter over libsndfile: one open recording read as floats in -1..1, whole frames
// or one channel (or the mean of all), and the names and reasons the loader's texts give.

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

namespace zantor::loading {

class SoundFile {
  public:
    // Opens path for reading, refusing at once what is no regular file; get() is null and
    // error() says why when it cannot.
    explicit SoundFile(const std::string& path);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    SNDFILE* get() const { return file_; }
    const SF_INFO& info() const { return info_; }
    int error() const { return error_; }

    // Up to `frames` frames as floats in -1..1, as sf_readf_float gives them.
    sf_count_t ReadFloat(float* out, sf_count_t frames);
    // Whether libsndfile gives the samples from integers, which are always finite.
    bool IntegerSamples() const;
    // Up to `frames` frames of one channel (-1: the mean of all) as floats in -1..1; samples
    // that are not finite count as 0.
    sf_count_t ReadMono(int channel, float* out, sf_count_t frames);

  private:
    template <typename T, typename Value>
    void Pick(const T* in, sf_count_t frames, int channel, float* out, Value value) const;

    SNDFILE* file_ = nullptr;
    SF_INFO info_;
    int fd_ = -1;
    int error_ = 0;
    std::vector<short> shorts_;
    std::vector<float> floats_;
};

// The container's name ("WAV", "FLAC", ...) for the notes.
std::string ContainerName(int format);
// English and Hungarian names of the encoding.
std::pair<std::string, std::string> EncodingName(int format);
// Why libsndfile could not open or read a file, in Hungarian.
std::string SfReason(int error);
// Whether libsndfile counts the frames from the length of the data, which it bounds by the
// file's: true of uncompressed samples in the common containers, not of a FLAC or Ogg header.
bool KnownLength(const SF_INFO& sf);

}  // namespace zantor::loading
