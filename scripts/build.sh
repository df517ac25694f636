#!/usr/bin/env bash
# build.sh NAME [cmake options...]: configures and builds build-NAME at the project root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
name="$1"
shift
cmake -S "$root" -B "$root/build-$name" -G Ninja -DVT_WERROR=ON "$@" >/dev/null
cmake --build "$root/build-$name"
