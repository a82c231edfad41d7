#pragma once
// The noise-tolerant pass: the pulse decoder's symbols, read alongside the sweeps, become
// bits of one more sweep with a block parser of its own, so that blocks the slopes could not
// carry are saved too.

#include <future>

#include "core/cancel_token.h"
#include "core/sample_buffer.h"
#include "core/tape_events.h"
#include "decoder/block_parser.h"
#include "decoder/found_programs.h"
#include "decoder/pulse_reader.h"

namespace zantor {

class NoiseTolerantPass {
  public:
    // samples, events, found and cancel must outlive the pass; samples must not change until
    // Run. Once cancel is set, the reading and the pass throw Cancelled soon.
    NoiseTolerantPass(const SampleBuffer& samples, TapeEventSink& events, int32_t maxPrgSize,
                      FoundPrograms& found, const CancelToken* cancel = nullptr);

    // Starts reading the pulse symbols on a thread of its own; once is enough.
    void StartReading();
    // The pass: its stage event, then the symbols as bits. Blocks in found are read as
    // duplicates. Starts the reading when it was not started.
    void Run();

  private:
    void Symbol(const PulseSymbol& s);
    void Lost(const PulseSymbol& s);

    const SampleBuffer& samples_;
    TapeEventSink& events_;
    FoundPrograms& found_;
    const CancelToken* cancel_;
    BlockParser parser_;
    std::future<PulseReading> symbols_;
};

}  // namespace zantor
