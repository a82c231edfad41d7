#pragma once
// Reads bits straight from the samples, without the slope segmentation, for recordings
// whose slopes noise, hum or filtering have broken up: finds one event per tape pulse,
// then measures the intervals between events against the bit cell.
//
// Tape format it expects: every bit cell begins with a pulse (or an edge of a square or
// sine wave); a 0 bit is one whole cell, a 1 bit has a second pulse at half cell. The
// cell is learnt from the leader, so recordings played 15% too fast or too slow read too.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/cancel_token.h"

namespace zantor {

// Finds the events: one per pulse, or per period of a square or sine wave.
//
// A slow baseline (a first-order high-pass at about 55 Hz) takes out drift, DC shifts
// and most mains hum. Two envelopes follow the extremes of what is left, instantly
// outwards and slowly back inwards; their middle is the threshold and their distance the
// signal's level. The signal counts as high once it rises through middle + hysteresis and
// as low once it falls through middle - hysteresis, the hysteresis being a fixed share of
// the level, so noise near one threshold cannot flip the state back. Each change from low
// to high is an event, timed where the signal last rose through the middle itself, which
// noise and filtering move far less than the threshold crossing. A positive pulse gives
// its event at its onset, an inverted one at its trailing edge, a wave at each rise; all
// of them once per pulse or period, so both polarities read alike. Below a minimum level
// (silence) the state is forgotten.
class EdgeDetector {
  public:
    // True when this sample completes an event; EventPos() then gives where it lies.
    // Samples are fed in tape order, pos counting up by one per call.
    bool Step(uint8_t x, int64_t pos) {
        bool event = false;
        Run(&x, 1, pos, [&event](double) { event = true; });
        return event;
    }

    // Step over count samples, the first at firstPos, calling onEvent(EventPos()) for each
    // event. Faster than Step: the state stays in registers.
    template <typename OnEvent>
    void Run(const uint8_t* samples, size_t count, int64_t firstPos, OnEvent&& onEvent) {
        if (count == 0) return;
        Lane a(*this, samples, firstPos);
        for (size_t from = 0; from < count; from += kPiece) {
            const size_t n = std::min(kPiece, count - from);
            a.BeginPiece(from);
            for (size_t i = 0; i < n; ++i) a.Step(i, onEvent);
            a.EndPiece();
        }
        a.Store(*this);
    }

    // Two detectors in the same state find the same events from here on.
    bool SameState(const EdgeDetector& other) const {
        const State& a = state_;
        const State& b = other.state_;
        return a.started == b.started && a.level == b.level && a.baseline == b.baseline &&
               a.upper == b.upper && a.lower == b.lower && a.previousAbove == b.previousAbove &&
               a.riseAt == b.riseAt && a.riseBefore == b.riseBefore && a.riseAfter == b.riseAfter;
    }

    // The event that Step last reported, in samples (between two samples, interpolated).
    double EventPos() const { return state_.event; }

    // Levels are fixed point, 16 fraction bits; the filters below move by powers of two.
    static constexpr int kFractionBits = 16;
    // The baseline moves 1/128 of the way towards each sample.
    static constexpr int kBaselineShift = 7;
    // An envelope moves back 1/256 of the way towards the signal per sample: slowly against
    // a bit cell, fast enough for what hum the baseline leaves.
    static constexpr int kDecayShift = 8;
    // Hysteresis on either side of the middle: a quarter of the envelopes' distance.
    static constexpr int kHysteresisShift = 2;
    // Envelope distance below which the signal counts as silence: 16 sample steps.
    static constexpr int32_t kMinSwing = 16 << kFractionBits;
    // Samples Run reads at a time.
    static constexpr size_t kPiece = 4096;

  private:
    enum class Level : uint8_t { Unknown, High, Low };
    struct State {
        bool started = false;
        Level level = Level::Unknown;
        int32_t baseline = 0;
        int32_t upper = 0;
        int32_t lower = 0;
        int32_t previousAbove = 0;
        // The last rise through the middle: between the samples before and at riseAt.
        int64_t riseAt = 0;
        int32_t riseBefore = 0;
        int32_t riseAfter = 0;
        double event = 0;
    };

    static void Start(State& st, uint8_t first) {
        if (st.started) return;
        st.baseline = static_cast<int32_t>(first) << kFractionBits;
        st.started = true;
    }

    // Between the samples before and at riseAt, where the signal rose through the middle.
    static double EventAt(int64_t riseAt, int32_t before, int32_t after) {
        return static_cast<double>(riseAt - 1) + static_cast<double>(before) / (before - after);
    }

    // One detector's state while Run steps it: locals rather than the struct, so that the
    // compiler keeps each in a register (one kept in memory would put a store and a load in
    // every sample's chain). For the same reason the values around a rise are looked up
    // when an event needs them, in the piece's record of `above`, instead of carried along.
    struct Lane {
        Lane(const EdgeDetector& d, const uint8_t* samples, int64_t firstPos)
            : st(d.state_), x(samples), first(firstPos) {
            Start(st, samples[0]);
            baseline = st.baseline;
            upper = st.upper;
            lower = st.lower;
            previousAbove = st.previousAbove;
            level = st.level;
        }
        void BeginPiece(size_t from) {
            pieceFrom = from;
            aboveBefore = previousAbove;
            rise = -1;
        }
        void RiseValues() {
            st.riseAt = first + static_cast<int64_t>(pieceFrom) + rise;
            st.riseBefore = rise == 0 ? aboveBefore : aboves[rise - 1];
            st.riseAfter = aboves[rise];
        }
        void EndPiece() {
            if (rise >= 0) RiseValues();
        }
        template <typename OnEvent>
        [[gnu::always_inline]] void Step(size_t i, OnEvent& onEvent) {
            const int32_t in = static_cast<int32_t>(x[pieceFrom + i]) << kFractionBits;
            baseline += (in - baseline) >> kBaselineShift;
            const int32_t v = in - baseline;
            // Out to v at once, or back towards it: the decayed value passes v only outwards.
            upper = std::max(v, upper - ((upper - v) >> kDecayShift));
            lower = std::min(v, lower + ((v - lower) >> kDecayShift));
            const int32_t above = v - ((upper + lower) >> 1);
            aboves[i] = above;
            // The sample after the last one at or below the middle: once the signal is high,
            // that is where it last rose through the middle.
            rise = previousAbove <= 0 ? static_cast<ptrdiff_t>(i) : rise;
            previousAbove = above;

            const int32_t swing = upper - lower;
            const int32_t hysteresis = swing >> kHysteresisShift;
            if (swing < kMinSwing) {
                level = Level::Unknown;
            } else if (above >= hysteresis) {
                if (level == Level::Low) {
                    if (rise >= 0) RiseValues();
                    st.event = EventAt(st.riseAt, st.riseBefore, st.riseAfter);
                    onEvent(st.event);
                }
                level = Level::High;
            } else if (above <= -hysteresis) {
                level = Level::Low;
            }
        }
        void Store(EdgeDetector& d) {
            st.baseline = baseline;
            st.upper = upper;
            st.lower = lower;
            st.previousAbove = previousAbove;
            st.level = level;
            d.state_ = st;
        }

        State st;
        const uint8_t* x;
        int64_t first;
        int32_t baseline, upper, lower, previousAbove;
        Level level;
        size_t pieceFrom = 0;
        int32_t aboveBefore = 0;
        ptrdiff_t rise = -1;  // in the piece, the sample after the last one at or below the middle
        int32_t aboves[kPiece];
    };

    State state_;

    friend class EdgeLanes;
};

// One thing read off the tape.
struct PulseSymbol {
    enum class Kind : uint8_t {
        Zero,  // a whole cell
        One,   // two half cells
        Lost,  // the interval was too long: the tape stopped, or a pulse went missing
    };
    // Zero: the event that began the cell. One: the event that began the second half.
    // Lost: the last event before the break. Recordings hold fewer than 2^31 samples.
    int32_t pos = 0;
    Kind kind = Kind::Lost;
    // Zero: a lone half cell came before the whole one and was dropped; it still counts
    // as a short interval.
    bool strayHalf = false;
    // Lost: the interval after the last event lasted long enough for a whole cell (at
    // least three quarters of one), so it can be the final 0 bit of a tape whose last pulse
    // has no successor.
    bool mayBeZero = false;
    // Lost: why the reading broke off. None: a block was read to its end, or another
    // reading takes over.
    enum class Loss : uint8_t { None, Signal, Clock };
    Loss loss = Loss::Signal;
    // Zero, One: decided without confidence (on a coasting clock, or too near the line
    // between the two); the byte it falls in is an erasure, not a voice.
    bool weak = false;
    // Weak: the chance that it is wrong, in 1/65536 (kCoin: no better than a coin).
    uint16_t doubt = 0;
    static constexpr uint16_t kCoin = 32768;
};

using PulseSymbolSink = std::function<void(const PulseSymbol&)>;

// Turns event positions into symbols.
//
// Unlocked, it waits for kLockRun intervals in a row that agree within kLockTolerance and
// lie within the cell range: a piece of leader. Their mean is the cell, and they are
// reported as 0 bits once the run is complete. Locked, every interval is classed by its
// ratio to the cell: below kClickRatio the event is taken for a click and ignored; below
// kHalfRatio a half cell; below kLostRatio a whole cell; longer ones are Lost and unlock.
// Two half cells make a 1 bit; a half cell followed by a whole one is dropped, as the
// sweeps drop a lone short slope. Every bit moves the cell 1/16 of the way towards its own
// length, so slow speed drift is followed.
class IntervalClassifier {
  public:
    // The cell range is scaled from 44100 Hz to sampleRate.
    explicit IntervalClassifier(uint32_t sampleRate = 44100);

    // The next event, at a position after the previous one (fractions allowed).
    void Event(double pos, const PulseSymbolSink& sink);
    // The recording ended at endPos (one past its last sample): a locked classifier
    // reports its unterminated last interval as Lost.
    void Finish(int64_t endPos, const PulseSymbolSink& sink);

    bool Locked() const { return locked_; }
    // The cell in samples; meaningful while Locked.
    double Cell() const { return cell_; }

    static constexpr int kLockRun = 16;
    static constexpr double kLockTolerance = 0.12;
    static constexpr double kClickRatio = 0.3;
    static constexpr double kHalfRatio = 0.75;
    static constexpr double kLostRatio = 1.4;
    // Cell range at 44100 Hz: 66.7 samples nominal, this covers 0.66 to 1.5 times it.
    static constexpr double kMinCell44k = 44;
    static constexpr double kMaxCell44k = 100;

  private:
    void Unlock();
    // Unlocked: the interval t that began at start, towards a run of leader.
    void Learn(double start, double t, const PulseSymbolSink& sink);

    double minCell_;
    double maxCell_;
    bool haveEvent_ = false;
    double last_ = 0;  // the event that began the current interval
    bool locked_ = false;
    double cell_ = 0;
    int runCount_ = 0;  // unlocked: agreeing intervals so far
    double runSum_ = 0;
    std::array<double, kLockRun> runStarts_{};
    bool halfPending_ = false;
    double halfLen_ = 0;
};

// EdgeDetector and IntervalClassifier in a row: samples in, symbols out. Positions are
// sample indices counted from the first sample fed.
class PulseDecoder {
  public:
    // Every symbol of a whole recording, in order.
    // Throws Cancelled soon after cancel is set. laneStride: samples per lane in a window
    // of the lanes (0: kLaneStride; tests make it small to cross windows).
    static std::vector<PulseSymbol> ReadAll(const uint8_t* samples, size_t count,
                                            uint32_t sampleRate,
                                            const CancelToken* cancel = nullptr,
                                            size_t laneStride = 0);
    static constexpr size_t kLaneStride = size_t{1} << 20;

    explicit PulseDecoder(uint32_t sampleRate = 44100) : classifier_(sampleRate) {}

    // The next samples of the recording, in order; may be called once or in pieces.
    void Feed(const uint8_t* samples, size_t count, const PulseSymbolSink& sink);
    // After the last sample.
    void Finish(const PulseSymbolSink& sink);

  private:
    EdgeDetector detector_;
    IntervalClassifier classifier_;
    int64_t fed_ = 0;
};

}  // namespace zantor
