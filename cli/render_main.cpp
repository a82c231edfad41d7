// zantor-render: HTP files back to a clean recording, to load into a real Homelab or to
// put on tape.

#include <cstdio>

#include "core/cancel_token.h"
#include "job/render_job.h"
#include "job/stop_signals.h"

int main(int argc, char** argv) {
    const zantor::RenderArgs args = zantor::ParseRenderArgs(argc, argv, stdout, stderr);
    if (!args.job) return args.exitStatus;
    zantor::CancelToken cancel;
    const zantor::StopOnSignals stop(cancel);
    const int status = zantor::RunRenderJob(*args.job, cancel, stderr);
    return status == zantor::kRenderInterrupted ? stop.ExitStatus() : status;
}
