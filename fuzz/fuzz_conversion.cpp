// libFuzzer entry: the whole conversion on arbitrary samples and settings (see
// fuzz_targets.h for the input layout).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_targets.h"

namespace {

const std::filesystem::path& Root() {
    // Built on the first call only; every later input in this process reuses the folder.
    static const std::filesystem::path root = [] {
        const std::string base = std::filesystem::exists("/dev/shm")
                                     ? std::string("/dev/shm")
                                     : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/zantor-fuzz-conv-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        // The extra level below the mkdtemp folder gives CheckConversion a root that holds nothing
        // but out.
        const std::filesystem::path r = std::filesystem::path(pattern) / "root";
        std::filesystem::create_directories(r / "out");
        return r;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        zantor::fuzz::CheckConversion(data, size, Root());
    } catch (const zantor::fuzz::Violation& v) {
        std::fprintf(stderr, "fuzz_conversion: %s\n", v.what());
        // The abort makes libFuzzer report the input as a crash. Exceptions of other types are not
        // caught here and end the process as well.
        std::abort();
    }
    return 0;
}
