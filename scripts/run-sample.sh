#!/usr/bin/env bash
# Builds the optimised configuration and runs flvsplit on the bundled sample (or FILE): the
# streams the splitter offers, then every sample it delivers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" sample -DCMAKE_BUILD_TYPE=Release -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF
file="${1:-$root/samples/sample.flv}"
"$root/build-sample/bin/flvsplit" info "$file"
echo
"$root/build-sample/bin/flvsplit" packets "$file"
