// LoadWav on arbitrary file contents: whatever the header says, it must return with the
// buffer either loaded consistently or empty, and never allocate what the file cannot hold.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "decoder/reporting.h"
#include "files/sample_buffer.h"
#include "files/wav_reader.h"

namespace {

volatile unsigned gSampleSum;

struct CountingMessages : zantor::MessageSink {
    int count = 0;
    void ShowMessage(const std::string& text) override {
        if (text.empty()) std::abort();
        ++count;
    }
};

// One file, rewritten for every input; /dev/shm keeps the disk out of the loop.
const std::string& InputPath() {
    static const std::string path = [] {
        std::string base = std::filesystem::exists("/dev/shm")
                               ? std::string("/dev/shm")
                               : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/zantor-fuzz-wav-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern + "/input.wav";
    }();
    return path;
}

void WriteInput(const uint8_t* data, size_t size) {
    int fd = ::open(InputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) std::abort();
        data += n;
        size -= static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteInput(data, size);
    zantor::SampleBuffer buffer;
    // A previous load must be dropped by every attempt, whatever its outcome.
    buffer.Samples.reset(new uint8_t[3]{1, 2, 3});
    buffer.SampleCount = 3;
    buffer.SampleRate = 44100;
    CountingMessages messages;
    const bool loaded = zantor::LoadWav(InputPath(), buffer, messages);
    if (loaded) {
        if (messages.count != 0) std::abort();
        if (buffer.SampleRate != 44100) std::abort();
        if (buffer.SampleCount > size) std::abort();
        if (buffer.SampleCount > 0 && buffer.Samples == nullptr) std::abort();
        // Touch every sample so a short block shows up under AddressSanitizer.
        unsigned sum = 0;
        for (uint32_t i = 0; i < buffer.SampleCount; ++i) sum += buffer.Samples[i];
        gSampleSum = sum;
    } else {
        if (buffer.Samples != nullptr || buffer.SampleCount != 0) std::abort();
        if (messages.count > 1) std::abort();
    }
    return 0;
}
