#!/usr/bin/env bash
# format.sh [--check]: formats every C++ file of the tree with .clang-format, or with --check
# lists the files that differ and fails. InsertBraces needs clang-format 15 or later; Debian
# 12's default is 14, so this uses clang-format-16 and installs it when missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
formatter=clang-format-16
if ! command -v "$formatter" >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "$formatter" >/dev/null
fi
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
    "$formatter" --dry-run --Werror "${files[@]}"
else
    "$formatter" -i "${files[@]}"
fi
