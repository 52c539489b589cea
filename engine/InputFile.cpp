/*
 * Opens regular files up to a size limit and reads them whole into memory. read_input_file builds
 * on open_input_file, and both report failure through their return value and a text in reason. The
 * checks look at the opened descriptor, not the path, so the file that was checked is the one that
 * is read.
 */
#include "InputFile.h"
#include "TextFormat.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links do not show up here, since open follows them and fstat describes their target.
const char* file_kind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

} // namespace

std::string out_of_memory_reason(uint64_t bytes)
{
    return format_text("out of memory for %llu bytes", (unsigned long long)bytes);
}

FILE* open_input_file(const char* path, const char* mode, std::string& reason, uint64_t* size, uint64_t max_bytes)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        reason = format_text("not a regular file (%s)", file_kind(info.st_mode));
    } else if ((uint64_t)info.st_size > max_bytes) {
        reason = format_text("the file is %llu bytes, more than %llu", (unsigned long long)info.st_size,
                             (unsigned long long)max_bytes);
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // On success the stream owns the descriptor and the caller's fclose closes both. The
        // descriptor is read-only, so mode has to be a reading mode.
        if (FILE* file = ::fdopen(fd, mode)) {
            if (size)
                *size = (uint64_t)info.st_size;
            return file;
        }
        // Taken before close, which could change errno.
        reason = std::strerror(errno);
    }
    ::close(fd);
    return nullptr;
}

// If the open fails, bytes keeps its old contents; on a later failure it ends up empty.
bool read_input_file(const char* path, std::vector<uint8_t>& bytes, std::string& reason, uint64_t max_bytes)
{
    uint64_t size = 0;
    FILE* file = open_input_file(path, "rb", reason, &size, max_bytes);
    if (!file)
        return false;
    bool ok = true;
    try {
        bytes.clear();
        bytes.reserve((size_t)size);
        // Read to the end, in case the file grew since it was opened, but
        // never past the bound.
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            // Tested before the insert: with a limit of 100000, a first block of 65536 may be
            // followed by 34464 bytes but not by 34465.
            if (bytes.size() + n > max_bytes) {
                reason = format_text("the file is more than %llu bytes", (unsigned long long)max_bytes);
                ok = false;
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        // fread also returns 0 on an error, so only ferror tells a failed read from the end of the
        // file.
        if (ok && std::ferror(file)) {
            reason = std::strerror(errno ? errno : EIO);
            ok = false;
        }
    } catch (const std::bad_alloc&) {
        reason = out_of_memory_reason(size);
        ok = false;
    }
    std::fclose(file);
    // Swapping with an empty vector releases the memory, where clear would keep the capacity.
    if (!ok)
        std::vector<uint8_t>().swap(bytes);
    return ok;
}
