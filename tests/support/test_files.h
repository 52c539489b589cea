// Scratch directories and whole files for the tests (header only).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

// A new directory "/tmp/<name>_XXXXXX", removed with all it holds when the
// object goes; path is empty when it could not be made.
struct ScratchDir {
    std::filesystem::path path;

    explicit ScratchDir(const std::string& name)
    {
        std::string pattern = "/tmp/" + name + "_XXXXXX";
        if (mkdtemp(&pattern[0]))
            path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

// The file's bytes; empty when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A FIFO at path; nothing writes to it, so opening it for reading the plain
// way would wait for ever.
inline bool make_fifo(const std::filesystem::path& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

// A file of size bytes that holds no data (a hole), however large.
inline bool make_sparse_file(const std::filesystem::path& path, uint64_t size)
{
    write_file(path, "");
    return truncate(path.c_str(), (off_t)size) == 0;
}

// Ends the test process (SIGALRM) if it is still alive after the given
// seconds: a read that would block fails the test instead of hanging it.
struct Watchdog {
    explicit Watchdog(unsigned seconds) { alarm(seconds); }
    ~Watchdog() { alarm(0); }
};
