#include "input/parallel_read.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

#include "core/big_array.h"
#include "input/resampler.h"
#include "input/sound_file.h"
#include "input/sound_input_detail.h"

namespace zantor::loading {

namespace {

// Share of each part kept as 16-bit blocks while the whole file is read for its level; the
// rest is read again once the gain is known. The blocks then take 1.5 bytes per 8-bit sample
// at most, about what the conversion after loading takes at its peak, and a quarter of the
// file is read twice.
constexpr double kStoredShare = 0.75;

struct PartResult {
    PartResult(int16_t* arena, size_t capacity, int16_t* more, size_t moreCapacity)
        : samples(arena, capacity), overflow(more, moreCapacity) {}
    BlockList samples;
    BlockList overflow;  // once samples' stretch of the arena is full, in one of its own
    FloatHistogram used;
    uint64_t usedCount = 0;
    ChunkExtremes extremes;
    uint64_t frames = 0;  // own frames there were
    uint64_t count = 0;   // outputs kept
    std::vector<ScaleStep> scales;
    bool seekFailed = false;
};

// Reads part of file, the used channel resampled to 44100 Hz: put gets the outputs the part
// keeps (finite), endChunk the end of every chunk read and of the resampler's last outputs.
// The frames read; -1 when the part's start cannot be sought.
template <typename Put, typename EndChunk>
sf_count_t Stream(SoundFile& file, const Reading& reading, const Part& part, Put put,
                  EndChunk endChunk) {
    const int channels = file.info().channels;
    const auto rate = static_cast<uint32_t>(file.info().samplerate);
    const sf_count_t chunkFrames = std::max<sf_count_t>(1, kChunkSamples / channels);
    if (sf_seek(file.get(), part.start, SEEK_SET) != part.start) return -1;
    std::vector<float> mono(static_cast<size_t>(chunkFrames));
    std::vector<float> resampled;
    std::unique_ptr<Resampler> resampler;
    if (rate != kRate)
        resampler = std::make_unique<Resampler>(rate, kRate, Resampler::Quality::Tape);
    const bool finite = file.IntegerSamples();

    uint64_t outputs = 0;  // including the dropped ones
    const auto keep = [&](float* v, size_t n) {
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
        put(v, n);
    };
    const sf_count_t limit = part.own < 0 ? -1 : part.lead + part.own + part.tail;
    sf_count_t read = 0;
    while (limit < 0 || read < limit) {
        const sf_count_t want = limit < 0 ? chunkFrames : std::min(chunkFrames, limit - read);
        ThrowIfCancelled(reading.cancel);
        const sf_count_t got = file.ReadMono(reading.channel, mono.data(), want);
        if (got <= 0) break;
        read += got;
        if (outputs > part.dropOutputs && outputs - part.dropOutputs > kMaxSamples) {
            break;  // refused whole
        }
        if (resampler) {
            resampler->Process(mono.data(), static_cast<size_t>(got), resampled);
            keep(resampled.data(), resampled.size());
        } else {
            keep(mono.data(), static_cast<size_t>(got));
        }
        endChunk();
    }
    if (resampler) {
        resampler->Flush(resampled);
        keep(resampled.data(), resampled.size());
    }
    endChunk();
    return read;
}

// Reads part of file with the measures of its level, keeping its first `store` outputs as
// 16-bit blocks.
void ReadPart(SoundFile& file, const Reading& reading, const Part& part, uint64_t store,
              PartResult& r) {
    uint64_t chunkIndex = 0;
    float chunkLow = 0, chunkHigh = 0;
    bool chunkSeen = false;
    int exp = kMaxExp;
    const auto put = [&](const float* v, size_t n) {
        const auto [low, high] = Extremes(v, n);
        chunkLow = chunkSeen ? std::min(chunkLow, low) : low;
        chunkHigh = chunkSeen ? std::max(chunkHigh, high) : high;
        chunkSeen = true;
        const double peak = std::max(-static_cast<double>(low), static_cast<double>(high));
        if (std::ldexp(peak, exp) > 32767) {
            // Half the range left free, so that a slightly louder stretch needs no new scale.
            while (exp > kMinExp && std::ldexp(peak, exp) > 16383) --exp;
        }
        if (r.scales.empty() || r.scales.back().exp != exp) r.scales.push_back({r.count, exp});
        if (!reading.sparse || chunkIndex % 4 == 0) {
            for (size_t i = 0; i < n; ++i) r.used.Add(v[i]);
            r.usedCount += n;
        }
        if (r.count < store) {
            const auto take = static_cast<size_t>(std::min<uint64_t>(n, store - r.count));
            const uint64_t before = r.samples.size();
            r.samples.Append(v, take, exp);
            const auto done = static_cast<size_t>(r.samples.size() - before);
            if (done < take && !r.overflow.mapped()) r.overflow.Append(v + done, take - done, exp);
        }
        r.count += n;
    };
    const auto endChunk = [&] {
        if (chunkSeen) r.extremes.Add(chunkLow, chunkHigh);
        chunkSeen = false;
        ++chunkIndex;
    };
    const sf_count_t read = Stream(file, reading, part, put, endChunk);
    if (read < 0) {
        r.seekFailed = true;
        return;
    }
    r.frames = static_cast<uint64_t>(std::max<sf_count_t>(0, read - part.lead));
    if (part.own >= 0) r.frames = std::min(r.frames, static_cast<uint64_t>(part.own));
}

// Reads the samples of a part beyond the stored ones again and writes them as 8 bits into
// out, where the result begins; what comes beyond the first reading's end (a file still
// growing) is left out as it was then. False when they are fewer than the first time.
bool ReadAgain(SoundFile& file, const Reading& reading, const PartSamples& p, double centre,
               double scale, uint8_t* out) {
    std::vector<int16_t> scratch;
    uint64_t index = p.stored;
    size_t step = 0;
    const auto put = [&](const float* v, size_t n) {
        n = static_cast<size_t>(std::min<uint64_t>(n, p.count - index));
        while (n > 0) {
            while (step + 1 < p.scales.size() && p.scales[step + 1].at <= index) ++step;
            const uint64_t until = step + 1 < p.scales.size() ? p.scales[step + 1].at : UINT64_MAX;
            const auto take = static_cast<size_t>(std::min<uint64_t>(n, until - index));
            if (scratch.size() < take) scratch.resize(take);
            const int exp = p.scales[step].exp;
            ToInt16(v, take, exp, scratch.data());
            QuantiseRun(scratch.data(), take, exp, centre, scale, out + p.at + index);
            index += take;
            v += take;
            n -= take;
        }
    };
    if (Stream(file, reading, p.again, put, [] {}) < 0) return false;
    return index == p.count;
}

// Files from this many frames on are read in two halves at once, one on each core.
constexpr sf_count_t kSplitFrames = 1 << 18;
// What a half's resampler reads beyond its seam: far more than the filter spans.
constexpr sf_count_t kSeamFrames = 4096;

// How the file's frames map to outputs.
struct Geometry {
    uint32_t rate = kRate;
    sf_count_t frames = 0;
    sf_count_t period = 1;  // frames from one output that falls on a frame to the next
    sf_count_t lead = 0;    // what a resampler reads before a seam
    // Outputs of frames, a multiple of period.
    uint64_t OutputsOf(sf_count_t f) const {
        return static_cast<uint64_t>(f / period) *
               static_cast<uint64_t>(kRate * static_cast<uint64_t>(period) / rate);
    }
};

// part read again from its own frame `from` (a multiple of period) on.
Part Rest(const Part& part, sf_count_t from, const Geometry& g) {
    Part rest;
    rest.start = part.start + part.lead + from - g.lead;
    rest.lead = g.lead;
    rest.own = part.own < 0 ? -1 : part.own - from;
    rest.tail = part.tail;
    rest.dropOutputs = g.OutputsOf(g.lead);
    rest.keepOutputs =
        part.keepOutputs == UINT64_MAX ? UINT64_MAX : part.keepOutputs - g.OutputsOf(from);
    return rest;
}

// Where a part's 16-bit blocks lie and how many it keeps.
struct Place {
    uint64_t byte = 0;
    uint64_t capacity = 0;  // 16-bit samples
    uint64_t overflowByte = 0;
    uint64_t overflowCapacity = 0;
    uint64_t store = UINT64_MAX;
    sf_count_t from = 0;  // own frame the rest is read again from; 0: nothing is
};

// Lays the parts' blocks out in an arena when the length is known beforehand. With rests read
// again where the resampler allows, the blocks of each part lie apart from the 8-bit samples
// and blocks of the other, so that the two are quantised at once: the second part's from
// where its 8-bit samples begin, the first part's before them and, what does not fit there,
// beyond the second part's blocks; each part's 8-bit samples are written over its blocks
// already quantised. Else all blocks one after another.
std::vector<Place> Layout(const std::vector<Part>& parts, const SF_INFO& sf, const Geometry& g,
                          uint64_t& bytes, bool& apart) {
    std::vector<Place> places(parts.size());
    bytes = 0;
    apart = false;
    if (!KnownLength(sf)) return places;
    const uint64_t capacity = SamplesOf(static_cast<uint64_t>(g.frames), g.rate) + 64;
    bool again = g.rate == kRate || RationalResampler::Takes(g.rate, kRate);
    for (size_t i = 0; i < parts.size() && again; ++i) {
        const Part& p = parts[i];
        const sf_count_t own = p.own >= 0 ? p.own : g.frames - (p.start + p.lead);
        const auto share = static_cast<sf_count_t>(static_cast<double>(own) * kStoredShare);
        places[i].from = share / g.period * g.period;
        places[i].store = g.OutputsOf(places[i].from);
        places[i].capacity = places[i].store;
        again = places[i].from > 0 && p.start + p.lead + places[i].from >= g.lead;
    }
    if (again) {
        apart = true;
        if (parts.size() == 2) {
            const uint64_t second = parts[0].keepOutputs;  // where its 8-bit samples begin
            places[1].byte = (second + 1) / 2 * 2;
            places[0].capacity = std::min(places[0].store, second / 2);
            places[0].overflowByte = places[1].byte + 2 * places[1].capacity;
            places[0].overflowCapacity = places[0].store - places[0].capacity;
        }
        bytes = capacity;
        for (const Place& p : places) {
            bytes =
                std::max({bytes, p.byte + 2 * p.capacity, p.overflowByte + 2 * p.overflowCapacity});
        }
        return places;
    }
    uint64_t left = capacity;
    for (size_t i = 0; i < parts.size(); ++i) {
        places[i] = Place{};
        places[i].byte = 2 * (capacity - left);
        places[i].capacity = std::min(left, parts[i].keepOutputs);
        left -= places[i].capacity;
    }
    bytes = 2 * capacity;
    return places;
}

// Reads the parts at once, the second through other; false when a part's start cannot be
// sought.
bool ReadParts(SoundFile& file, SoundFile* other, const Reading& reading,
               const std::vector<Part>& parts, const Geometry& g, ReadResult& out) {
    uint64_t bytes = 0;
    bool apart = false;
    const std::vector<Place> places = Layout(parts, file.info(), g, bytes, apart);
    std::unique_ptr<uint8_t[]> arena;
    if (bytes > 0) {
        arena.reset(new uint8_t[bytes]);
        AdviseHugePages(arena.get(), bytes);
    }
    std::vector<std::unique_ptr<PartResult>> results;
    const auto in = [&](uint64_t byte) {
        return arena ? reinterpret_cast<int16_t*>(arena.get() + byte) : nullptr;
    };
    for (const Place& place : places) {
        results.push_back(std::make_unique<PartResult>(
            in(place.byte), place.capacity,
            place.overflowCapacity > 0 ? in(place.overflowByte) : nullptr, place.overflowCapacity));
    }
    if (parts.size() == 2) {
        Worker worker([&] { ReadPart(*other, reading, parts[1], places[1].store, *results[1]); });
        ReadPart(file, reading, parts[0], places[0].store, *results[0]);
        worker.Join();
    } else {
        ReadPart(file, reading, parts[0], places[0].store, *results[0]);
    }
    size_t kept = parts.size();
    if (parts.size() == 2 && !results[0]->seekFailed &&
        results[0]->frames < static_cast<uint64_t>(parts[0].own)) {
        // The file ends before the seam, short of what its header says: the first half
        // holds all of it.
        kept = 1;
    }
    for (size_t i = 0; i < kept; ++i) {
        if (results[i]->seekFailed) return false;
    }
    uint64_t at = 0;
    for (size_t i = 0; i < kept; ++i) {
        PartResult& r = *results[i];
        PartSamples p;
        p.at = at;
        p.stored = r.samples.size() + r.overflow.size();
        p.count = places[i].from > 0 ? r.count : p.stored;
        if (places[i].from > 0) p.again = Rest(parts[i], places[i].from, g);
        p.scales = std::move(r.scales);
        at += p.count;
        out.parts.push_back(std::move(p));
        out.samples.Splice(r.samples);
        out.samples.Splice(r.overflow);
        out.used.Merge(r.used);
        out.usedCount += r.usedCount;
        out.extremes.Merge(r.extremes);
        out.frames += r.frames;
    }
    out.arena = std::move(arena);
    out.arenaBytes = bytes;
    out.apart = apart;
    return true;
}

}  // namespace

uint64_t ReadResult::Count() const {
    uint64_t n = 0;
    for (const PartSamples& p : parts) n += p.count;
    return n;
}

bool ReadAll(const std::string& path, SoundFile& file, const Reading& reading, int maxParts,
             ReadResult& out) {
    const SF_INFO& sf = file.info();
    Geometry g;
    g.rate = static_cast<uint32_t>(sf.samplerate);
    g.frames = sf.frames;
    const auto rate = static_cast<sf_count_t>(sf.samplerate);
    // The second half starts where one resampler over the whole file has an output of its
    // own: at a multiple of period frames.
    g.period = rate / std::gcd(rate, static_cast<sf_count_t>(kRate));
    g.lead = rate == kRate ? 0 : (kSeamFrames + g.period - 1) / g.period * g.period;
    const sf_count_t frames = sf.frames;
    const sf_count_t seam = frames / 2 / g.period * g.period;
    const bool split = maxParts >= 2 && sf.seekable && frames >= kSplitFrames &&
                       frames < SF_COUNT_MAX && (sf.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG &&
                       g.period <= frames / 4 && seam >= g.lead && seam > 0;
    if (split) {
        Part first;
        first.own = seam;
        first.tail = rate == kRate ? 0 : kSeamFrames;
        first.keepOutputs = g.OutputsOf(seam);
        Part second;
        second.start = seam - g.lead;
        second.lead = g.lead;
        second.dropOutputs = g.OutputsOf(g.lead);
        SoundFile other(path);
        if (other.get() && ReadParts(file, &other, reading, {first, second}, g, out)) {
            return true;
        }
    }
    return ReadParts(file, nullptr, reading, {Part{}}, g, out);
}

bool Finish(const std::string& path, SoundFile& file, const Reading& reading, ReadResult& read,
            double centre, double scale, uint8_t* out) {
    if (!read.arena) {
        QuantiseMapped(read.samples, centre, scale, out);
        return true;
    }
    // The blocks of each part.
    const std::vector<Block>& blocks = read.samples.blocks();
    std::vector<std::span<const Block>> own;
    size_t block = 0;
    for (const PartSamples& p : read.parts) {
        const size_t first = block;
        for (uint64_t n = 0; block < blocks.size() && n < p.stored; ++block) {
            n += blocks[block].count;
        }
        own.push_back(std::span(blocks).subspan(first, block - first));
    }
    const auto finish = [&](size_t i, SoundFile& from) {
        const PartSamples& p = read.parts[i];
        QuantiseInPlace(own[i], centre, scale, out + p.at);
        return p.count == p.stored || ReadAgain(from, reading, p, centre, scale, out);
    };
    if (read.apart && read.parts.size() == 2) {
        SoundFile other(path);
        if (other.get()) {
            bool second = false;
            Worker worker([&] { second = finish(1, other); });
            const bool first = finish(0, file);
            worker.Join();
            return first && second;
        }
    }
    // In order: a part's 8-bit samples may land where the blocks of the part before lay.
    bool ok = true;
    for (size_t i = 0; i < read.parts.size(); ++i) ok = finish(i, file) && ok;
    return ok;
}

}  // namespace zantor::loading
