/*
 * Writes formatted messages to one global log stream and copies errors to stderr. Until open_log
 * succeeds, and again after close_log, write_log does nothing. Each message is flushed as it is
 * written, so earlier lines survive an abort. The first failure to open or write is reported on
 * stderr, and later ones stay silent until open_log runs again.
 */
#include "Log.h"
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

FILE* error_log = nullptr;

namespace {

std::string log_path;
bool write_failure_reported = false;

void log_write_failed_because(const char* reason)
{
    if (write_failure_reported)
        return;
    write_failure_reported = true;
    std::fprintf(stderr, "Could not write the log file '%s': %s; going on without it.\n", log_path.c_str(), reason);
}

void log_write_failed(int error)
{
    log_write_failed_because(std::strerror(error));
}

void write_log_v(const char* format, va_list args)
{
    if (!error_log)
        return;
    // Cleared so that a stale error is not reported; EIO stands in when the failing call sets
    // none.
    errno = 0;
    bool ok = std::vfprintf(error_log, format, args) >= 0;
    // fflush stands first in the expression so that it runs even after a failed vfprintf.
    ok = std::fflush(error_log) == 0 && ok;
    if (!ok)
        log_write_failed(errno ? errno : EIO);
}

} // namespace

void open_log(const char* path)
{
    log_path = path;
    write_failure_reported = false;
    // Created anew, as "w" would, but never through a symbolic link (a link
    // could make the program overwrite a file elsewhere), and never waiting
    // on a FIFO.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        error_log = ::fdopen(fd, "w");
        if (!error_log) {
            const int error = errno;
            ::close(fd);
            // close may change errno, and the message below must give the reason fdopen failed.
            errno = error;
        }
    }
    if (!error_log) {
        if (errno == ELOOP)
            log_write_failed_because("it is a symbolic link");
        else
            log_write_failed(errno);
    }
}

void close_log()
{
    if (error_log) {
        std::fclose(error_log);
        error_log = nullptr;
    }
}

void write_log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_log_v(format, args);
    va_end(args);
}

void report_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // One vfprintf uses up a va_list, so the log needs its own copy.
    va_list copy;
    va_copy(copy, args);
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
    write_log_v(format, copy);
    va_end(copy);
    va_end(args);
}

void assertion_failed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
    std::fflush(stderr);
    // abort skips the atexit handlers.
    std::abort();
}
