#include "decoder/dry_sweeps.h"

#include <memory>

#include "decoder/block_parser.h"

namespace zantor {

void DrySweeps::Work() {
    Unheard unheard;
    auto parser = std::make_unique<BlockParser>(unheard, settings_.MaxPrgSize, nullptr);
    SlopeSweeps sweeps(*parser, settings_);
    SharedHunts hunts[2][2];  // by mode and polarity: this thread's own
    // However it stops (a throw too), the main thread waits for no mode 0 sweep of it:
    // one half swept, or never taken, is swept there.
    int taken = -1;
    struct Release {
        DrySweeps& dry;
        const int& taken;
        ~Release() { dry.Release(taken); }
    } release{*this, taken};
    for (int job; (job = next_.fetch_add(1)) < 44;) {
        // A cancelled run throws on the main thread, which then waits for this one.
        if (cancel_ && cancel_->IsCancelled()) break;
        const int mode = job < 22 ? 1 : 0;
        const int index = job < 22 ? job : 43 - job;
        const int tolStep = index / 2;
        const int polarity = index % 2;
        if (mode == 0) {
            if (!Claim(tolStep, polarity, kDry)) break;
            taken = index;
        }
        parser->Start(ReadMethod{.kind = ReadMethod::Kind::Sweep,
                                 .sweepMode = static_cast<int8_t>(mode),
                                 .tolStep = static_cast<int8_t>(tolStep),
                                 .polarity = static_cast<int8_t>(polarity)});
        lengths_.With(mode, tolStep, polarity, [&](const auto& in) {
            auto mine = in;
            mine.hunts = &hunts[mode][polarity];
            sweeps.FastSweep(mine, &plans_[mode][tolStep][polarity]);
        });
        parser->Finish();
        if (mode == 0) {
            Set(claims_[tolStep][polarity], kDryDone);
            taken = -1;
        }
    }
}

}  // namespace zantor
