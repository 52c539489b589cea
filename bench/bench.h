// Measurements beside the frame times, kept in files of their own.
#pragma once

// Runs after the named scene's line (a heavy precompute, a split load), in
// the size's process with the window open; it prints its own lines.
using BenchExtra = void (*)(int width, int height);
bool register_bench_extra(const char* scene_name, BenchExtra run);

// A measurement that needs no window (the synthesizer): printed once per
// run, after both sizes; `bench NAME` prints it alone.
using BenchLine = void (*)();
bool register_bench_line(const char* name, BenchLine run);

// Milliseconds on a steady clock.
double bench_now_ms();
