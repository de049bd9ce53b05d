// abdec-render: renders a WAV file through the engine (see render/render_cli.h).
#include "tools/render/render_cli.h"

int main(int argc, char** argv) { return render::renderMain(argc, argv); }
