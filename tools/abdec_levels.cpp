// abdec-levels: per-interval channel levels of a WAV file (see render/render_cli.h).
#include "tools/render/render_cli.h"

int main(int argc, char** argv) { return render::levelsMain(argc, argv); }
