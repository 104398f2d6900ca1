#!/usr/bin/env bash
# Checks the instrument's separate outputs in Ardour 7 without a sound card: in a throw-away home it
# installs the built VST3 and the factory sound set, runs scripts/ardour-outputs.lua in ardour7-lua
# (Dummy backend) and checks that with "T4 Solo" on only the pairs "Output" (track ports 1-2) and
# "Track 4" (ports 9-10) carry sound. Needs Debian's ardour package (apt-get install ardour) and a
# build of the VST3 and the factory set (cmake --build build --target Brevonix_VST3).
# Usage: scripts/ardour-outputs.sh [build folder]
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
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7" "$work/export"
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

# One run per pair. Ardour 7.3 itself (with any plug-in) may abort while it closes a session after
# an export, so a run counts by the export it reports, not by its exit status.
for pair in 1 2 3 4 5 6 7 8 9; do
  BREVONIX_ARDOUR_PAIR=$pair ardour7-lua scripts/ardour-outputs.lua > "$work/ardour-$pair.log" 2>&1 || true
  grep -q "^pair $pair .* exported" "$work/ardour-$pair.log" || { cat "$work/ardour-$pair.log" >&2; exit 1; }
done
grep -h "^plug-in outputs\|^output pins" "$work/ardour-1.log" || true

# Loudest sample of each port; the pairs that must sound are 1 ("Output") and 5 ("Track 4").
python3 - "$work/export" <<'EOF'
import array, sys, wave
folder = sys.argv[1]
wrong = []
for pair in range(1, 10):
    with wave.open(f"{folder}/pair-{pair}.wav") as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 2
        samples = array.array("h", w.readframes(w.getnframes()))
    peaks = [max(map(abs, samples[ch::2]), default=0) / 32768 for ch in (0, 1)]
    sounds = max(peaks) > 0.001
    expected = pair in (1, 5)
    name = "Output" if pair == 1 else f"Track {pair - 1}"
    print(f"ports {2 * pair - 1:2}-{2 * pair:2} ({name:7}): peak {peaks[0]:.4f} {peaks[1]:.4f}"
          f"{'' if sounds == expected else '  <- ' + ('silent, should sound' if expected else 'sounds, should be silent')}")
    if sounds != expected:
        wrong.append(pair)
print("every output on its own pair" if not wrong else f"wrong pairs: {wrong}")
sys.exit(1 if wrong else 0)
EOF
