#!/usr/bin/env bash
# Builds the apps manager in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=${VOR_BUILD_DIR:-build-release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOR_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)"
exec "$BUILD/bin/VorelleManager" "$@"
