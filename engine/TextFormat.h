// printf-style formatting into a string.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

// Formats in two passes: the first only measures, on a copy because vsnprintf consumes its
// va_list, and the second writes n characters plus the terminator. An encoding error or empty
// result gives an empty string.
inline std::string format_text_v(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0)
        std::vsnprintf(&text[0], (size_t)n + 1, format, args);
    return text;
}

inline std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string format_text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = format_text_v(format, args);
    va_end(args);
    return text;
}
