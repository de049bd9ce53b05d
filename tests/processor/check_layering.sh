#!/usr/bin/env bash
# The processor library knows nothing of the display or the editor: it
# defines no plug-in entry point (the plug-in target adds that), its view
# interface includes no framework header, and none of its files includes
# anything from display/ or editor/. PluginEntry.h and .cpp sit beside it
# but belong to the plug-in target, whose editor they build.
# Usage: check_layering.sh <libpelloran_processor.a> <source root>
set -euo pipefail
library=$1
root=$2
status=0

symbols=$(nm -C --defined-only "$library")
entries=$(grep -c createPluginFilter <<<"$symbols" || true)
if [ "$entries" -ne 0 ]; then
    echo "$library defines createPluginFilter ($entries symbols)"
    status=1
fi

if grep -nE '^\s*#\s*include\s*[<"]juce' "$root/processor/SoundFieldView.h"; then
    echo "processor/SoundFieldView.h includes a framework header"
    status=1
fi

if grep -rnE --exclude='PluginEntry.*' '^\s*#\s*include\s*[<"](\.\./)*(display|editor)/' "$root/processor"; then
    echo "processor/ includes display or editor code"
    status=1
fi

[ "$status" -eq 0 ] && echo "layering holds"
exit $status
