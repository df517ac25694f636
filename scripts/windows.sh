#!/usr/bin/env bash
# windows.sh [--linux-bin DIR]: the Windows build and its run in Wine's DirectShow.
#   1. installs what it needs (the mingw-w64 cross compiler, Wine) beside install-deps.sh;
#   2. cross-builds build-win (VTFLVSplitter.ax, flvsplit.exe, vt_runtime_checks.exe) and
#      checks that the module exports exactly its four entry points and that neither PE file
#      needs a DLL beyond the system's;
#   3. takes the Linux build's programs from DIR (flvsplit, VTFLVSplitter.ax,
#      vt_runtime_checks, vt_wrap_elementary; e.g. build-release/bin), or builds build-winref;
#   4. in a fresh Wine prefix in a temporary directory: regsvr32 and the registry it leaves,
#      then flvsplit info / packets / render / extract and the runtime checks on a corpus,
#      each compared with the Linux build's output;
#   5. the audio pin against Wine's own MP3 decoders and DirectSound renderer.
# Exits non-zero on any failure or difference.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
linux_bin=""
while [ $# -gt 0 ]; do
    case "$1" in
    --linux-bin)
        linux_bin="$(cd "$2" && pwd)"
        shift 2
        ;;
    *)
        echo "usage: windows.sh [--linux-bin DIR]" >&2
        exit 2
        ;;
    esac
done

"$root/scripts/install-deps.sh"
# Only this script needs them, so the Linux suites do not pay for them.
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64)
missing=()
for p in "${windows_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # With their recommendations, as they were installed where this was checked: Wine's
    # recommended libraries are part of a working prefix.
    apt-get install -y -qq "${missing[@]}" >/dev/null
fi

echo "=== windows: cross build"
"$root/scripts/build.sh" win -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF
win_bin="$root/build-win/bin"
exports="$(x86_64-w64-mingw32-objdump -p "$win_bin/VTFLVSplitter.ax" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/^\t\[ *[0-9]+\]/ {print $NF}' | sort | tr '\n' ' ')"
expected="DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer "
if [ "$exports" != "$expected" ]; then
    echo "VTFLVSplitter.ax exports: $exports(expected: $expected)" >&2
    exit 1
fi
system_dlls='^(KERNEL32|ADVAPI32|msvcrt|ole32|OLEAUT32|SHELL32|USER32)\.dll$'
for pe in VTFLVSplitter.ax flvsplit.exe vt_runtime_checks.exe; do
    extra="$(x86_64-w64-mingw32-objdump -p "$win_bin/$pe" | awk '/DLL Name:/ {print $3}' |
        grep -Ev "$system_dlls" || true)"
    if [ -n "$extra" ]; then
        echo "$pe needs DLLs that Windows does not have: $extra" >&2
        exit 1
    fi
done

if [ -z "$linux_bin" ]; then
    echo "=== windows: Linux reference build"
    "$root/scripts/build.sh" winref -DCMAKE_BUILD_TYPE=Release -DVT_BUILD_TESTS=OFF \
        -DVT_BUILD_BENCH=OFF
    linux_bin="$root/build-winref/bin"
fi

scratch="$(mktemp -d)"
export VT_WINE_NOTES="$scratch/wine-notes"
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winegstreamer=d;winealsa.drv=d"
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    if [ -s "$VT_WINE_NOTES" ]; then
        echo "=== windows: Wine start-ups that failed, each repeated up to twice"
        cat "$VT_WINE_NOTES"
    fi
    # Only the server of this prefix, which this script started.
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

wine_run="$root/tests/windows/wine_run.sh"

echo "=== windows: Wine prefix"
started=$SECONDS
"$wine_run" wineboot -i >/dev/null 2>&1
wineserver -w
module_dir="$WINEPREFIX/drive_c/vt"
mkdir -p "$module_dir"
cp "$win_bin/VTFLVSplitter.ax" "$win_bin/flvsplit.exe" "$win_bin/vt_runtime_checks.exe" \
    "$win_bin/vt_real_decoders.exe" "$module_dir/"

echo "=== windows: corpus"
corpus="$scratch/corpus"
"$root/tests/windows/make_corpus.sh" "$corpus" "$linux_bin/vt_wrap_elementary" \
    "$root/samples/sample.flv"
export VT_REGISTRY_FILE="$scratch/linux-registry.reg"
"$linux_bin/flvsplit" register --module "$linux_bin/VTFLVSplitter.ax" >/dev/null

echo "=== windows: registration"
"$root/tests/windows/check_registration.sh" "$module_dir" "$corpus/sample.flv"
echo "=== windows: Linux and Windows outputs"
"$root/tests/windows/compare_outputs.sh" "$linux_bin" "$module_dir" "$corpus" "$scratch/outputs"
echo "=== windows: Wine's own decoders and renderer"
"$root/tests/windows/check_real_decoders.sh" "$module_dir" "$corpus"
echo "=== windows: passed (Wine steps: $((SECONDS - started)) s)"
