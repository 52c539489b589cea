#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless (unit, GL under
# Xvfb, end to end).
set -euo pipefail
cd "$(dirname "$0")"
./install.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))"
