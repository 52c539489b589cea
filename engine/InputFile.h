// Opening the files the show reads: regular files only (a FIFO or a device
// would block or never end), none larger than the bound.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The largest file the show reads is its music, about 9 MB.
constexpr uint64_t max_input_file_bytes = uint64_t(64) << 20;

// The open file when path names a regular file of at most max_bytes; null
// otherwise, with the reason ("No such file or directory", "not a regular
// file (a FIFO)", "the file is N bytes, more than M"). size receives the
// file's size when given. The open itself never waits on a FIFO.
FILE* open_input_file(const char* path, const char* mode, std::string& reason, uint64_t* size = nullptr,
                      uint64_t max_bytes = max_input_file_bytes);

// The whole file, opened as above; false with the reason, also when memory
// runs out.
bool read_input_file(const char* path, std::vector<uint8_t>& bytes, std::string& reason,
                     uint64_t max_bytes = max_input_file_bytes);

// The reason given for an allocation that failed.
std::string out_of_memory_reason(uint64_t bytes);
