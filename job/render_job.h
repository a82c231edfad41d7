#pragma once
// zantor-render's job: HTP files to one clean recording (tape/render.h), from the command
// line's arguments to its exit status.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel_token.h"
#include "core/language.h"
#include "tape/render.h"

namespace zantor {

struct RenderJob {
    std::vector<std::string> inputs;  // HTP files, one program each, in this order
    std::string output;               // its extension chooses the container
    RenderOptions render;
    int bits = 16;
    bool force = false;                       // an existing output (never an input) may be replaced
    bool quiet = false;                       // no summary line
    Language language = Language::Hungarian;  // of the summary and the messages
};

// Exit statuses. Interrupted is for the caller to turn into the signal's status.
constexpr int kRenderWritten = 0;
constexpr int kRenderFailed = 1;
constexpr int kRenderUsage = 2;
constexpr int kRenderInterrupted = -1;

// The job the arguments ask for, or the exit status once out (help, version) or err (usage
// errors) has been written to.
struct RenderArgs {
    std::optional<RenderJob> job;
    int exitStatus = kRenderWritten;
};
RenderArgs ParseRenderArgs(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// Runs the job. Every input is read and checked first, and the output's name too (it is
// never an input, and is free unless force); nothing is written when one is refused. The
// recording is written under a temporary name, flushed to disk and only then given its
// name. Stops at the first failed write, or soon after cancel is set; the temporary file is
// removed then. Messages and the summary go to err. Returns an exit status above.
int RunRenderJob(const RenderJob& job, const CancelToken& cancel, std::FILE* err);

}  // namespace zantor
