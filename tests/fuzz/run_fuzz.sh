#!/usr/bin/env bash
# Runs a fuzz target over its seeds, then for a bounded time on a scratch
# corpus; an input that fails is kept beside the build as fuzz-<target>-*.
# Usage: run_fuzz.sh TARGET SEED_DIR SECONDS [DICTIONARY]
set -u
target=$1
seeds=$2
seconds=$3
dict=${4:-}
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$(dirname "$target")/fuzz-$(basename "$target")-")
[ -n "$dict" ] && [ -f "$dict" ] && args+=(-dict="$dict")
"$target" "${args[@]}" "$corpus" "$seeds" 2>&1 | grep -v -E "^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)"
exit "${PIPESTATUS[0]}"
