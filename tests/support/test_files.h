// Scratch directories and whole files for the tests (header only).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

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
