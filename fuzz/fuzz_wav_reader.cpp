// libFuzzer entry: LoadWav on arbitrary bytes, copied and mapped (see fuzz_targets.h).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_targets.h"

namespace {

// One file, rewritten for every input; /dev/shm keeps the disk out of the loop.
const std::string& ScratchFile() {
    static const std::string path = [] {
        const std::string base = std::filesystem::exists("/dev/shm")
                                     ? std::string("/dev/shm")
                                     : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/zantor-fuzz-wav-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern + "/input.wav";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        zantor::fuzz::CheckWavReader(data, size, ScratchFile());
    } catch (const zantor::fuzz::Violation& v) {
        std::fprintf(stderr, "fuzz_wav_reader: %s\n", v.what());
        std::abort();
    }
    return 0;
}
