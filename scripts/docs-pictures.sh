#!/usr/bin/env bash
# Remakes the README's small pictures in docs/ from the gallery: the real editor in a throw-away home,
# each main page drawn at 1024 x 768 and scaled to half size.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BREVONIX_BUILD_DIR:-build}
cmake --build "$build_dir" --target brevonix_gallery
run=()
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1600x1200x24"); fi
"${run[@]}" "$build_dir/tools/gallery/brevonix_gallery" "$build_dir/gallery" docs/editor-main.png
ls -l docs/
