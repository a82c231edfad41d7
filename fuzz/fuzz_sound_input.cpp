// libFuzzer entry: arbitrary bytes as a sound file, then the conversion (see
// fuzz_targets.h).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_targets.h"

namespace {

struct Scratch {
    std::string file;
    std::filesystem::path root;
};

// One file, rewritten for every input, and the conversion's folder; /dev/shm keeps the
// disk out of the loop.
const Scratch& ScratchPlace() {
    static const Scratch scratch = [] {
        const std::string base = std::filesystem::exists("/dev/shm")
                                     ? std::string("/dev/shm")
                                     : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/zantor-fuzz-sound-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        Scratch s{pattern + "/input", std::filesystem::path(pattern) / "root"};
        std::filesystem::create_directories(s.root / "out");
        return s;
    }();
    return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Scratch& s = ScratchPlace();
    try {
        zantor::fuzz::CheckSoundInput(data, size, s.file, s.root);
    } catch (const zantor::fuzz::Violation& v) {
        std::fprintf(stderr, "fuzz_sound_input: %s\n", v.what());
        std::abort();
    }
    return 0;
}
