#!/usr/bin/env bash
# Builds the libFuzzer targets (build-fuzz: clang++, ASan + UBSan) and fuzzes each of them,
# starting from seeds made by the project's FLV writer (fuzz_seeds) and by FFmpeg, and from
# the inputs kept under fuzz/regressions/. The targets that read FLV files and script data
# take the dictionary of the format's magic values, fuzz/flv.dict.
#
#   scripts/fuzz.sh                  CI: a fixed number of runs per target, one after another
#   scripts/fuzz.sh --long SECONDS   every target for SECONDS, in parallel (one process per
#                                    target, at most one per core); at the end, the inputs
#                                    run and the inputs per second of each target
#   scripts/fuzz.sh --long SECONDS --fast
#                                    the same with the fast build (build-fuzz-fast: libFuzzer
#                                    and UBSan's checks of arithmetic, without ASan and without
#                                    tracing comparisons), several times the inputs a second;
#                                    at the end the ASan build replays every corpus, so what it
#                                    detects is still detected
#   scripts/fuzz.sh --target NAME    only that target (with any of the above)
#
# The corpus of each target grows in build-fuzz/corpus/<target>/ and is kept between runs.
# Anything found (crash, sanitizer report, leak, timeout, out of memory) is written to
# build-fuzz/artifacts/<target>/ and makes the script fail. Minimise it with
#   build-fuzz/fuzz/fuzz_<target> -minimize_crash=1 -runs=10000 FILE
# fix the fault, and keep the input in fuzz/regressions/<target>/, which the test
# fuzz_regression_tests replays in every build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
fast_build="$root/build-fuzz-fast"

targets=(flv_graph flv_demuxer amf_value hevc_parameter_sets nal_units byte_reader
    mpeg_audio_header registry_text ini enhanced_tag)
# Runs per target in the CI mode, about 90 s in all on 2 cores (the graph target starts a
# graph and its threads for every input).
declare -A ci_runs=([flv_graph]=4000 [flv_demuxer]=20000 [amf_value]=300000
    [hevc_parameter_sets]=100000 [nal_units]=100000 [byte_reader]=100000
    [mpeg_audio_header]=150000 [registry_text]=100000 [ini]=15000 [enhanced_tag]=100000)
declare -A max_len=([flv_graph]=32768 [flv_demuxer]=8192 [amf_value]=4096
    [hevc_parameter_sets]=1024 [nal_units]=4096 [byte_reader]=8192 [mpeg_audio_header]=4096
    [registry_text]=4096 [ini]=4096 [enhanced_tag]=4096)
declare -A dict=([flv_graph]=1 [flv_demuxer]=1 [amf_value]=1 [enhanced_tag]=1)

long_seconds=""
only=""
fast=""
while [ $# -gt 0 ]; do
    case "$1" in
    --long)
        long_seconds="${2:?--long needs a number of seconds}"
        shift 2
        ;;
    --target)
        only="${2:?--target needs a target name}"
        shift 2
        ;;
    --fast)
        fast=1
        shift
        ;;
    -h | --help)
        awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
        exit 0
        ;;
    *)
        echo "fuzz.sh: unknown argument: $1 (see --help)" >&2
        exit 2
        ;;
    esac
done
if [ -n "$fast" ] && [ -z "$long_seconds" ]; then
    echo "fuzz.sh: --fast goes with --long" >&2
    exit 2
fi
if [ -n "$only" ]; then
    [[ " ${targets[*]} " == *" $only "* ]] || { echo "fuzz.sh: no target $only" >&2; exit 2; }
    targets=("$only")
fi

# build DIR SANITIZE TRACE_CMP: the fuzz programs (and the seed writer) of one configuration.
build() {
    cmake -S "$root" -B "$1" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_SANITIZE="$2" -DVT_BUILD_FUZZ=ON \
        -DVT_FUZZ_TRACE_CMP="$3" -DVT_BUILD_BENCH=OFF -DVT_BUILD_TESTS=OFF \
        -DVT_WERROR=ON >/dev/null
    ninja -C "$1" fuzz_seeds "${targets[@]/#/fuzz_}" >/dev/null
}
echo "=== fuzz: build"
build "$build" address ON
[ -n "$fast" ] && build "$fast_build" undefined OFF

echo "=== fuzz: seeds"
seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/fuzz_seeds" "$seeds"

# FFmpeg's files, made fresh each time (nothing large is kept in the repository). An
# input of the splitter targets starts with the plan bytes: here, play to the end only, and
# play to the end, then seek three times (to a quarter, half and three quarters).
ffmpeg_seeds() {
    local work="$build/ffmpeg"
    rm -rf "$work" && mkdir -p "$work" "$seeds/flv_graph" "$seeds/flv_demuxer" \
        "$seeds/mpeg_audio_header" \
        "$seeds/hevc_parameter_sets" "$seeds/nal_units"
    local ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)
    local video=(-f lavfi -i testsrc=size=64x48:rate=10:duration=1)
    local audio=(-f lavfi -i sine=frequency=440:duration=1:sample_rate=22050)
    local -A flv=(
        [flv1_mp3]="-c:v flv -c:a libmp3lame -b:a 32k"
        [flv1_adpcm]="-c:v flv -c:a adpcm_swf"
        [flv1_nellymoser]="-c:v flv -c:a nellymoser -ac 1"
        [flv1_pcm]="-c:v flv -c:a pcm_s16le"
        [h264_aac]="-c:v libx264 -preset ultrafast -g 4 -c:a aac -b:a 24k"
        [h264_aac_index]="-c:v libx264 -preset ultrafast -g 4 -bf 2 -c:a aac -b:a 24k -flvflags add_keyframe_index"
        [h264_speex]="-c:v libx264 -preset ultrafast -g 4 -c:a libspeex -ar 16000"
    )
    local name
    for name in "${!flv[@]}"; do
        # shellcheck disable=SC2086 # the options are words on purpose
        if "${ff[@]}" "${video[@]}" "${audio[@]}" ${flv[$name]} -f flv "$work/$name.flv"; then
            { printf '\0\0\0\0\0'; cat "$work/$name.flv"; } >"$seeds/flv_graph/ffmpeg_$name"
            { printf '\300\040\100\140\0'; cat "$work/$name.flv"; } \
                >"$seeds/flv_graph/ffmpeg_${name}_seeks"
            cp "$seeds/flv_graph/ffmpeg_$name" "$seeds/flv_graph/ffmpeg_${name}_seeks" \
                "$seeds/flv_demuxer/"
        fi
    done
    "${ff[@]}" "${audio[@]}" -t 0.2 -c:a libmp3lame -f mp3 "$work/a.mp3" &&
        { printf '\0\0'; cat "$work/a.mp3"; } >"$seeds/mpeg_audio_header/ffmpeg_mp3"
    "${ff[@]}" "${audio[@]}" -t 0.2 -c:a mp2 -f mp2 "$work/a.mp2" &&
        { printf '\0\0'; cat "$work/a.mp2"; } >"$seeds/mpeg_audio_header/ffmpeg_mp2"
    "${ff[@]}" -f lavfi -i testsrc=size=64x64:rate=25 -frames:v 1 -c:v libx265 \
        -x265-params log-level=error -f hevc "$work/v.hevc" &&
        { printf '\3'; head -c 1024 "$work/v.hevc"; } >"$seeds/hevc_parameter_sets/ffmpeg_x265"
    [ -f "$work/v.hevc" ] &&
        { printf '\4'; head -c 4096 "$work/v.hevc"; } >"$seeds/nal_units/ffmpeg_x265"
    return 0
}
if command -v ffmpeg >/dev/null; then
    ffmpeg_seeds || echo "fuzz.sh: some FFmpeg seeds could not be made" >&2
else
    echo "fuzz.sh: no ffmpeg; the project's own seeds only" >&2
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# fuzz BUILD TARGET ARGS...: one libFuzzer run of BUILD's program over the target's corpus,
# seeds and kept inputs; both builds grow the same corpus.
fuzz() {
    local programs="$1" target="$2"
    shift 2
    local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target"
    mkdir -p "$corpus" "$artifacts" "$seeds/$target"
    local kept=() options=()
    [ -d "$root/fuzz/regressions/$target" ] && kept=("$root/fuzz/regressions/$target")
    [ -n "${dict[$target]:-}" ] && options=(-dict="$root/fuzz/flv.dict")
    "$programs/fuzz/fuzz_$target" "$@" "${options[@]}" -max_len="${max_len[$target]}" \
        -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=64 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" "$seeds/$target" "${kept[@]}" \
        >>"$build/fuzz_$target.log" 2>&1
}

failed=()
declare -A pids
for target in "${targets[@]}"; do
    rm -f "$build/fuzz_$target.log"
done
if [ -z "$long_seconds" ]; then
    for target in "${targets[@]}"; do
        echo "=== fuzz: $target, ${ci_runs[$target]} runs"
        fuzz "$build" "$target" -runs="${ci_runs[$target]}" || failed+=("$target")
    done
else
    programs="$build"
    [ -n "$fast" ] && programs="$fast_build"
    cores="$(nproc)"
    echo "=== fuzz: ${targets[*]} for $long_seconds s each, at most $cores at once"
    echo "=== fuzz: load before: $(cut -d' ' -f1-3 /proc/loadavg)"

    running=()
    for target in "${targets[@]}"; do
        # A core for each: past nproc, a target starts when the oldest running one ends.
        if [ ${#running[@]} -ge "$cores" ]; then
            wait "${pids[${running[0]}]}" || failed+=("${running[0]}")
            running=("${running[@]:1}")
        fi
        fuzz "$programs" "$target" -max_total_time="$long_seconds" &
        pids[$target]=$!
        running+=("$target")
    done
    for target in "${running[@]}"; do
        wait "${pids[$target]}" || failed+=("$target")
    done
    echo "=== fuzz: load after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

# The fast build's corpora once more under ASan: every input run once (-runs=0 reads and
# runs the corpus, then stops), one target per core; a report fails the target.
replayed=()
if [ -n "$fast" ]; then
    echo "=== fuzz: the corpora replayed under ASan"
    running=()
    for target in "${targets[@]}"; do
        if [[ " ${failed[*]} " == *" $target "* ]]; then
            continue
        fi
        if [ ${#running[@]} -ge "$(nproc)" ]; then
            wait "${pids[${running[0]}]}" || failed+=("${running[0]}")
            running=("${running[@]:1}")
        fi
        echo "=== replay under ASan" >>"$build/fuzz_$target.log"
        fuzz "$build" "$target" -runs=0 &
        pids[$target]=$!
        running+=("$target")
        replayed+=("$target")
    done
    for target in "${running[@]}"; do
        wait "${pids[$target]}" || failed+=("$target")
    done
fi

# libFuzzer's final statistics (-print_final_stats=1) of each target's fuzzing (the first
# in its log), and the size of its corpus.
printf '%-22s %14s %12s %10s\n' target inputs inputs/s corpus
for target in "${targets[@]}"; do
    log="$build/fuzz_$target.log"
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | head -1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | head -1)"
    corpus="$(find "$build/corpus/$target" -type f | wc -l)"
    printf '%-22s %14s %12s %10s\n' "$target" "${runs:-?}" "${rate:-?}" "$corpus"
done
if [ ${#replayed[@]} -gt 0 ]; then
    echo "=== fuzz: replayed under ASan: ${replayed[*]}"
fi
if [ ${#failed[@]} -gt 0 ]; then
    for target in "${failed[@]}"; do
        echo "=== fuzz: $target found a fault (log: build-fuzz/fuzz_$target.log)" >&2
        grep -E "ERROR|SUMMARY|fuzz check failed|never ended|Test unit written" \
            "$build/fuzz_$target.log" | head -8 >&2
    done
    exit 1
fi
echo "=== fuzz: no faults found"
