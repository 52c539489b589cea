#!/usr/bin/env bash
# Installs what is missing, builds, makes the content and runs the show.
# Arguments pass through: [width height [fullscreen]].
set -euo pipefail
cd "$(dirname "$0")"
./install.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc)"
cd data
exec ../build/demo "$@"
