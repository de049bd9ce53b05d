// The command line of proc-render, callable in-process.
//
//   proc-render [--informat C] [--outformat C] [--set ID=VALUE]...
//               [--block N] [--compensate] IN.wav OUT.wav
//   proc-render --generate-scene FILE
//
// The report goes to stdout; a problem is one line on stderr beginning
// "error: ". Exit status 0 on success, 1 when the work fails (unreadable or
// unsuitable input, write error), 2 for a malformed command line (including
// unknown parameter IDs and values outside a parameter's range). A failed
// run leaves no output file.
#pragma once

namespace procrender {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int procRenderMain(int argc, char** argv);

} // namespace procrender
