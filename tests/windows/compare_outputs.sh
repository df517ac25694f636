#!/usr/bin/env bash
# compare_outputs.sh LINUX_BIN WINDOWS_BIN CORPUS WORK: runs the Linux build's programs (in
# LINUX_BIN) and the Windows build's (in WINDOWS_BIN, under Wine) with the same arguments on
# every file of CORPUS, from the same working directory, and compares exit status, stdout
# and stderr. WORK is scratch space. The caller has prepared both sides: the Wine
# environment (WINEPREFIX and the rest) with the Windows module registered, and
# VT_REGISTRY_FILE with the Linux module registered (for render).
#
# Samples leave the two output pins on two threads, so their interleaving differs from run
# to run on either system; packet listings are compared pin by pin, in each pin's order.
# Prints one line per difference; exits 1 when there is any.
set -euo pipefail
linux_bin="$1"
windows_bin="$2"
corpus="$(cd "$3" && pwd)"
work="$4"
mkdir -p "$work"
export LC_ALL=C

wine_run="$(cd "$(dirname "$0")" && pwd)/wine_run.sh"
differences=0
cases=0

run_linux() { "$linux_bin/$1" "${@:2}"; }
run_windows() { "$wine_run" "$windows_bin/$1.exe" "${@:2}"; }

# Keeps each pin's rows in their order and puts the pins one after the other. The key is the
# first field of a text or CSV row, or the "pin" member of a JSON row.
per_pin() {
    sed 's/},$/}/' | awk '{
        key = $0
        if (match($0, /"pin":"[^"]*"/)) key = substr($0, RSTART, RLENGTH)
        else { split($0, field, /[ ,]/); key = field[1] }
        print key "\t" $0
    }' | sort -s -t "$(printf '\t')" -k1,1 | cut -f2-
}

as_is() { cat; }

# compare NAME NORMALISE DIR PROGRAM ARGS...: one case, both systems, run in DIR.
compare() {
    local name="$1" normalise="$2" dir="$3"
    shift 3
    local out="$work/$name"
    mkdir -p "$out"
    cases=$((cases + 1))
    local side
    for side in linux windows; do
        local status=0
        (cd "$dir" && "run_$side" "$@") >"$out/$side.raw" 2>"$out/$side.raw-err" || status=$?
        echo "$status" >"$out/$side.status"
        "$normalise" <"$out/$side.raw" >"$out/$side.out"
        "$normalise" <"$out/$side.raw-err" >"$out/$side.err"
    done
    local what
    for what in status out err; do
        if ! cmp -s "$out/linux.$what" "$out/windows.$what"; then
            echo "DIFFERENT $what: $name: $*"
            diff "$out/linux.$what" "$out/windows.$what" | head -n 10 | sed 's/^/    /' || true
            differences=$((differences + 1))
        fi
    done
}

# The render report names the module file, which is where each system registered it.
without_module() { sed '/^  module /d'; }
# A module named on the command line is reported by its absolute path.
without_directory() { sed -E 's#^(flvsplit: ).*[/\\]#\1#'; }

packet_options=(
    "--hash"
    "--format csv --hash --start 1.2"
    "--format json --hash --start 0.5 --stop 2"
    "--keyframe-seek --start 1.7 --hash"
    "--avc-annexb --hash"
    "--hevc-annexb --hash"
    "--thumbnail --hash"
)

for file in "$corpus"/*.flv; do
    name="$(basename "$file" .flv)"
    compare "$name/info" as_is "$corpus" flvsplit info "$name.flv"
    compare "$name/info-json" as_is "$corpus" flvsplit info --json "$name.flv"
    i=0
    for options in "${packet_options[@]}"; do
        i=$((i + 1))
        # shellcheck disable=SC2086 # each option set splits into its words
        compare "$name/packets-$i" per_pin "$corpus" flvsplit packets $options "$name.flv"
    done
    compare "$name/render" without_module "$corpus" flvsplit render "$name.flv"
done

# extract writes beside the working directory; each side gets its own, with the same name.
for file in "$corpus"/sample.flv "$corpus"/hevc13.flv "$corpus"/h263_mp3.flv; do
    name="$(basename "$file" .flv)"
    for side in linux windows; do
        rm -rf "$work/extract-$side" && mkdir -p "$work/extract-$side/run"
        cp "$file" "$work/extract-$side/run/"
    done
    # The files written are named with the system's own separator.
    run_extract_case() {
        local side="$1"
        (cd "$work/extract-$side/run" && "run_$side" flvsplit extract "$name.flv" -o out |
            tr '\\' / && cd out && md5sum ./*)
    }
    cases=$((cases + 1))
    if ! cmp -s <(run_extract_case linux) <(run_extract_case windows); then
        echo "DIFFERENT extracted files: $name"
        differences=$((differences + 1))
    fi
done

# Refusals: the same status and the same one-line message.
echo "not an FLV file" >"$work/not-flv.flv"
compare errors/missing as_is "$corpus" flvsplit info missing.flv
compare errors/not-flv as_is "$work" flvsplit packets not-flv.flv
compare errors/usage as_is "$corpus" flvsplit packets --bogus sample.flv
compare errors/module without_directory "$corpus" flvsplit info --module nowhere.ax sample.flv

# The runtime's graph under a seek storm and state cycles, and the thumbnail event.
for file in sample.flv h264_aac_no_metadata.flv h263_mp3.flv hevc13.flv; do
    compare "runtime-checks/$file" as_is "$corpus" vt_runtime_checks "$file"
done

echo "$cases cases compared, $differences differences"
[ "$differences" -eq 0 ]
