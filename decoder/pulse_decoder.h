#pragma once
// Reads bits straight from the samples, without the slope segmentation, for recordings
// whose slopes noise, hum or filtering have broken up: finds one event per tape pulse,
// then measures the intervals between events against the bit cell.
//
// Tape format it expects: every bit cell begins with a pulse (or an edge of a square or
// sine wave); a 0 bit is one whole cell, a 1 bit has a second pulse at half cell. The
// cell is learnt from the leader, so recordings played 15% too fast or too slow read too.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zantor {

// Finds the events: one per pulse, whatever the pulse's shape or polarity.
//
// Two envelopes follow the signal's extremes (instantly outwards, slowly back inwards),
// so their middle is a baseline that follows drift, DC shifts and mains hum, and their
// distance is the signal's level. An event is the sample at which the signal rises
// through middle + hysteresis after it has been below middle - hysteresis; the
// hysteresis is a fixed share of the level, so noise near either threshold cannot give
// a second event. A positive pulse gives its event at its rising edge, an inverted one
// at its trailing edge; a square or sine wave at each rise. Below a minimum level
// (silence) there are no events.
class EdgeDetector {
  public:
    // True when the sample is an event. Samples are fed in tape order, one call each.
    bool Step(uint8_t x) {
        const float v = x;
        if (!started_) {
            upper_ = lower_ = v;
            started_ = true;
        }
        if (v > upper_) {
            upper_ = v;
        } else {
            upper_ -= (upper_ - v) * kDecay;
        }
        if (v < lower_) {
            lower_ = v;
        } else {
            lower_ += (v - lower_) * kDecay;
        }
        const float swing = upper_ - lower_;
        if (swing < kMinSwing) return false;
        const float middle = (upper_ + lower_) * 0.5f;
        const float hysteresis = swing * kHysteresis;
        if (armed_) {
            if (v >= middle + hysteresis) {
                armed_ = false;
                return true;
            }
        } else if (v <= middle - hysteresis) {
            armed_ = true;
        }
        return false;
    }

    // Share of the way back to the signal that an envelope moves per sample: slow
    // against a bit cell (about 12% over a whole cell), fast against 50 Hz hum.
    static constexpr float kDecay = 1.0f / 512;
    // Hysteresis on either side of the middle, as a share of the envelopes' distance.
    static constexpr float kHysteresis = 0.15f;
    // Envelope distance below which the signal counts as silence, in sample steps.
    static constexpr float kMinSwing = 16;

  private:
    bool started_ = false;
    bool armed_ = false;
    float upper_ = 0;
    float lower_ = 0;
};

// One thing read off the tape.
struct PulseSymbol {
    enum class Kind : uint8_t {
        Zero,  // a whole cell
        One,   // two half cells
        Lost,  // the interval was too long: the tape stopped, or a pulse went missing
    };
    Kind kind = Kind::Lost;
    // Zero: the event that began the cell. One: the event that began the second half.
    // Lost: the last event before the break.
    int64_t pos = 0;
    // Zero: a lone half cell came before the whole one and was dropped; it still counts
    // as a short interval.
    bool strayHalf = false;
    // Lost: the interval after the last event lasted at least as long as a whole cell,
    // so it can be the final 0 bit of a tape whose last pulse has no successor.
    bool mayBeZero = false;
};

using PulseSymbolSink = std::function<void(const PulseSymbol&)>;

// Turns event positions into symbols.
//
// Unlocked, it waits for kLockRun intervals in a row that agree within kLockTolerance
// and lie within the cell range: a piece of leader. Their mean is the cell. Locked,
// every interval is classed by its ratio to the cell: below kClickRatio the event is
// taken for a click and ignored; below kHalfRatio a half cell; below kLostRatio a whole
// cell; longer ones are Lost and unlock. Two half cells make a 1 bit; a half cell
// followed by a whole one is dropped, as the sweeps drop a lone short slope. Every bit
// moves the cell 1/16 of the way towards its own length, so slow speed drift is followed.
class IntervalClassifier {
  public:
    // The cell range is scaled from 44100 Hz to sampleRate.
    explicit IntervalClassifier(uint32_t sampleRate = 44100);

    // The next event, at a position after the previous one.
    void Event(int64_t pos, const PulseSymbolSink& sink);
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

    double minCell_;
    double maxCell_;
    bool haveEvent_ = false;
    int64_t last_ = 0;  // the event that began the current interval
    bool locked_ = false;
    double cell_ = 0;
    int runCount_ = 0;  // unlocked: agreeing intervals so far
    double runSum_ = 0;
    bool halfPending_ = false;
    int64_t halfLen_ = 0;
};

// EdgeDetector and IntervalClassifier in a row: samples in, symbols out. Positions are
// sample indices counted from the first sample fed.
class PulseDecoder {
  public:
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
