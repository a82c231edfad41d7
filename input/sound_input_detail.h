#pragma once
// What the pieces of the converting loader share: the format they convert to, the limits of
// a read, and the worker thread that reads or quantises a second stretch at once.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace zantor::loading {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kMaxSamples = 0x7FFFFFFF;
// Share of samples allowed beyond each robust extreme: clicks, not the signal's peaks.
constexpr double kOutlierShare = 1e-5;
// Frames per read: small enough that the source never sits in memory whole.
constexpr sf_count_t kChunkSamples = 1 << 16;
// Recordings up to this many frames (three minutes at 44100 Hz) are measured whole.
constexpr sf_count_t kEveryChunkFrames = 8'000'000;

// Whether the processor runs the loader's loops eight floats at a time (AVX2).
inline bool WideLanes() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
#else
    return false;
#endif
}

// Samples at 44100 Hz that frames at rate give.
inline uint64_t SamplesOf(uint64_t frames, uint32_t rate) {
    return static_cast<uint64_t>(std::ceil(static_cast<double>(frames) * kRate / rate));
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

}  // namespace zantor::loading
