#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need that this machine lacks.
set -euo pipefail

# libclang-rt-dev: the sanitizer and libFuzzer runtimes, only recommended by clang.
# GStreamer (flvmux, x264enc, voaacenc, lamemp3enc), yamdi and flvmeta write corpus files of the
# conformance suite.
packages=(cmake ninja-build g++ clang libclang-rt-dev libgtest-dev libgmock-dev libbenchmark-dev
    ffmpeg python3 gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly yamdi flvmeta)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
