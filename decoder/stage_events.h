#pragma once
// The stage announcements every run emits, the fused one and the stepwise reference alike.

#include <cstdint>

#include "core/tape_events.h"

namespace zantor {

inline void EmitStage(TapeEventSink& events, Stage stage, int32_t value = 0,
                      const ReadMethod& method = {}) {
    TapeEvent e;
    e.kind = TapeEventKind::StageStarted;
    e.stage = stage;
    e.value = value;
    e.method = method;
    events.OnEvent(e);
}

inline void EmitCount(TapeEventSink& events, Stage stage, int32_t count) {
    TapeEvent e;
    e.kind = TapeEventKind::StageCount;
    e.stage = stage;
    e.value = count;
    events.OnEvent(e);
}

inline void EmitProgress(TapeEventSink& events) {
    TapeEvent e;
    e.kind = TapeEventKind::Progress;
    events.OnEvent(e);
}

// The noise passes with their events: pass() removes spikes once and returns how many; it
// runs until a pass removes nothing, five times at most.
template <typename Pass>
void RunNoisePasses(TapeEventSink& events, Pass&& pass) {
    for (int32_t number = 1;; ++number) {
        EmitStage(events, Stage::NoisePass, number);
        const int32_t removed = pass();
        EmitCount(events, Stage::NoisePass, removed);
        if (removed == 0 || number == 5) break;
    }
}

}  // namespace zantor
