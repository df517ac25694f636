#!/usr/bin/env bash
# Builds the optimised configuration and lists the bundled sample's header and tags.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" sample -DCMAKE_BUILD_TYPE=Release -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF
"$root/build-sample/tools/flvtags" "${1:-$root/samples/sample.flv}"
