// proc-render: renders a WAV file through the plug-in's processor (see
// procrender/proc_render_cli.h).
#include "tools/procrender/proc_render_cli.h"

int main(int argc, char** argv) { return procrender::procRenderMain(argc, argv); }
