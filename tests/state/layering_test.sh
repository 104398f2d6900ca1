#!/usr/bin/env bash
# The model reaches into the view only where the editor is made: the processor creates it and the
# standalone holder hands that editor's settings page its devices. Any other include of ui/ from
# state/ fails.
set -euo pipefail

root=$1
allowed='/state/(KXProcessor|KXStandaloneHolder)\.cpp:'
found=$(grep -rnE '#include +"ui/' "$root/state" --include='*.cpp' --include='*.h' | grep -vE "$allowed" || true)
if [ -n "$found" ]; then
  echo "state/ includes ui/ outside the places that create the editor:"
  echo "$found"
  exit 1
fi
echo "state/ includes ui/ only where the editor is created"
