#include "Log.h"
#include <cstdarg>
#include <cstdlib>

FILE* error_log = nullptr;

void open_log(const char* path)
{
    error_log = std::fopen(path, "w");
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
    if (!error_log)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(error_log, format, args);
    va_end(args);
    std::fflush(error_log);
}

void assertion_failed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}
