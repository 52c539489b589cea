// Log file, GL error check and always-on assertions.
#pragma once
#include <cstdio>

extern FILE* error_log;

// Opens "error_log.txt" anew, never through a symbolic link; on failure says
// so once on stderr, and logging is silenced.
void open_log(const char* path = "error_log.txt");
void close_log();

// printf-style, flushed at once; nothing when the log is not open. A write
// that fails is reported once on stderr.
void write_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A failure the user must see: the message to the log and to stderr.
void report_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads the first pending GL error; on an error logs it, closes the log and
// ends the process with a non-zero code. Defined in GlError.cpp, so the log
// alone (Log.cpp) links without GL.
void check_gl_error(const char* file, int line);

[[noreturn]] void assertion_failed(const char* condition, const char* file, int line);

#if defined(__FILE_NAME__)
#define DEMO_FILE_NAME __FILE_NAME__
#else
#define DEMO_FILE_NAME __FILE__
#endif

// Assertions stay in every build.
#define demo_assert(cond) \
    ((cond) ? (void)0 : assertion_failed(#cond, DEMO_FILE_NAME, __LINE__))

#define CHECK_GL_ERROR() check_gl_error(DEMO_FILE_NAME, __LINE__)

// Exit code of a GL error.
constexpr int gl_error_exit_code = 3;
