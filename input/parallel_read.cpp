#include "input/parallel_read.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "input/resampler.h"
#include "input/sound_file.h"
#include "input/sound_input_detail.h"

namespace zantor::loading {

namespace {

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

// Takes a part's samples and measures into out.
void Collect(PartResult& part, ReadResult& out) {
    out.samples.Splice(part.samples);
    out.used.Merge(part.used);
    out.usedCount += part.usedCount;
    out.extremes.Merge(part.extremes);
    out.frames += part.frames;
}

}  // namespace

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

}  // namespace zantor::loading
