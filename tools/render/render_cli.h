// The command lines of the renderer tools, callable in-process.
//
//   abdec-render [--informat C] [--outformat C] [--block N] [--histres D]
//                [--set FIELD=VALUE]... [--compensate] IN.wav OUT.wav
//   abdec-render --generate FILE
//   abdec-levels [--outformat C] [--interval S] FILE.wav
//
// Reports go to stdout; a problem is one line on stderr. Exit status 0 on
// success, 1 when the work fails (unreadable or unsuitable input, engine
// refusal, write error), 2 for a malformed command line.
#pragma once

namespace render {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int renderMain(int argc, char** argv);
int levelsMain(int argc, char** argv);

} // namespace render
