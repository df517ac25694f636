#!/usr/bin/env bash
# check_real_decoders.sh WINDOWS_BIN CORPUS: the audio pin against Wine's own decoders and
# renderer (vt_real_decoders in WINDOWS_BIN) on the files of CORPUS: MP3 connects to the ACM
# wrapper (l3codeca) and to the MP3 decoder DMO, PCM to the DirectSound renderer, and both
# play to the end through the renderer. The caller has prepared the Wine environment
# (WINEPREFIX and the rest); here Wine's decoders and its ALSA driver are enabled, and ALSA's
# default device is a null one in a home of its own, so that DirectSound has an output
# without sound hardware. On a failure, Wine's log of the failing run is shown.
set -euo pipefail
windows_bin="$(cd "$1" && pwd)"
corpus="$(cd "$2" && pwd)"
wine_run="$(cd "$(dirname "$0")" && pwd)/wine_run.sh"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
cat >"$home/.asoundrc" <<'ASOUND'
pcm.!default {
    type null
}
ASOUND
export HOME="$home"
export WINEDLLOVERRIDES=""

# FILE CHECKS...: the checks vt_real_decoders must pass on FILE.
cases=(
    "h263_mp3.flv acm dmo play"
    "mp3_22050_mono.flv acm dmo"
    "h263_pcm_s16le.flv dsound play"
    "pcm_s16be_11025_stereo.flv dsound"
)
failures=0
for c in "${cases[@]}"; do
    # shellcheck disable=SC2086 # the case splits into the file and its checks
    set -- $c
    echo "$1:"
    if ! (cd "$corpus" && "$wine_run" "$windows_bin/vt_real_decoders.exe" "$@") | sed 's/^/    /'; then
        failures=$((failures + 1))
        echo "    FAILED; Wine's log of the run:"
        (cd "$corpus" && WINEDEBUG=err+all,warn+quartz,warn+dsound timeout 120 \
            wine "$windows_bin/vt_real_decoders.exe" "$@" 2>&1 >/dev/null || true) |
            grep -E '^([0-9a-f]{4}:)?(err|warn|fixme):' | head -n 40 | sed 's/^/      /'
    fi
done
[ "$failures" -eq 0 ]
