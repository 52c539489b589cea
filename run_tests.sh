#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless (unit, GL under
# Xvfb, end to end), then the unit and GL tests again in a second build with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang), with the fuzz
# targets.
set -euo pipefail
cd "$(dirname "$0")"
./install.sh
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$jobs"

CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON > /dev/null
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
