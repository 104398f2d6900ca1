#!/usr/bin/env bash
# Checks the instrument's separate outputs in Ardour 7 without a sound card, set up as the README's
# steps say: in a throw-away home it installs the built VST3 and the factory sound set, runs
# scripts/ardour-outputs.lua in ardour7-lua (Dummy backend) and checks that with "T<n> Solo" on,
# for each n in turn, only the buses "Output" and "Track <n>" carry sound. Needs Debian's ardour
# package (apt-get install ardour) and a build of the VST3 and the factory set (cmake --build build
# --target Brevonix_VST3).
# Usage: scripts/ardour-outputs.sh [build folder]
# BREVONIX_ARDOUR_PANNER=keep leaves the track's panner in place; the check then fails, which shows
# what Ardour's panner does to the separate outputs, and scripts/ardour-outputs-panner.lua shows the
# same with no plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=$(realpath "${1:-${BREVONIX_BUILD_DIR:-build}}")
bundle="$build_dir/Brevonix_artefacts/Release/VST3/Brevonix 4.vst3"
command -v ardour7-lua >/dev/null || { echo "ardour7-lua not found: apt-get install ardour" >&2; exit 2; }
[ -d "$bundle" ] && [ -x "$build_dir/tools/brevonix_factory" ] ||
  { echo "no VST3 in $build_dir: cmake --build $build_dir --target Brevonix_VST3" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brevonix-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" BREVONIX_ARDOUR_DIR="$work"
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7"
cp -r --preserve=timestamps "$bundle" "$HOME/.vst3/"

# Ardour lists its Dummy backend only when asked to.
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF

# The factory set as its installation leaves it, so that the instrument's first pattern has sounds
# on every track; the program that makes the set keeps its installed copy on request.
"$build_dir/tools/brevonix_factory" "$work/set" --work "$work/set-work" --keep-work >/dev/null
mkdir -p "$XDG_CONFIG_HOME/Halvorsteen" "$HOME/Music/Halvorsteen"
mv "$work/set-work/AppData" "$XDG_CONFIG_HOME/Halvorsteen/Brevonix 4"
mv "$work/set-work/Library" "$HOME/Music/Halvorsteen/Brevonix 4"

# Ardour's own scanner indexes the bundle (as a rescan in Ardour does); the plug-in it opens finds
# the set already in place.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/Brevonix 4.vst3"

# One Ardour run; per soloed track it prints the levels of the nine buses and of the track's own
# 18 channels.
ardour7-lua scripts/ardour-outputs.lua > "$work/levels.txt" 2> "$work/ardour.log" || true
grep -h "^plug-in outputs\|^output pins\|^track panner\|new patterns" "$work/ardour.log" || true
[ "$(grep -c "^solo " "$work/levels.txt")" = 8 ] || { cat "$work/levels.txt" "$work/ardour.log" >&2; exit 1; }

# With the panner kept, the same panner with no plug-in at all: one sine on channel 3 of a track
# with 18 outputs, panner in place and bypassed.
if [ "${BREVONIX_ARDOUR_PANNER:-}" = keep ]; then
  for bypass in 0 1; do
    BREVONIX_ARDOUR_BYPASS=$bypass ardour7-lua scripts/ardour-outputs-panner.lua 2>/dev/null | grep "^no plug-in" || true
  done
fi

# Per soloed track, the buses that sound (above -60 dB) must be "Output" and the track's own. The
# track's own pairs show what the plug-in played, before Ardour's panner and outputs.
python3 - "$work/levels.txt" <<'EOF'
import sys
names = ["Output"] + [f"Track {t}" for t in range(1, 9)]
def sounding(line):
    levels = [float(v) for v in line.split(":", 1)[1].split()]
    return [names[b] for b in range(9) if max(levels[2 * b], levels[2 * b + 1]) > -60.0]
lines = open(sys.argv[1]).read().splitlines()
buses = [l for l in lines if l.startswith("solo ")]
own = [l for l in lines if l.startswith("track ")]
wrong = 0
for track, (bus_line, own_line) in enumerate(zip(buses, own), start=1):
    heard, played = sounding(bus_line), sounding(own_line)
    expected = ["Output", f"Track {track}"]
    wrong += heard != expected
    print(f"T{track} Solo: sound on {', '.join(heard) or 'nothing'}"
          f"{'' if heard == expected else '  <- should be ' + ' and '.join(expected)}"
          f"{'' if played == expected else ' (the plug-in played ' + (', '.join(played) or 'nothing') + ')'}")
print("every track on its own bus" if not wrong else f"{wrong} of 8 tracks on the wrong buses")
sys.exit(1 if wrong else 0)
EOF
