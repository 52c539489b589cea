// The GL error check, apart from the log so code without GL can log.
#include "Log.h"
#include "gl.h"
#include <cstdio>
#include <cstdlib>

namespace {
bool gl_errors_on_stderr = false;
}

void set_gl_errors_on_stderr(bool on) { gl_errors_on_stderr = on; }

void check_gl_error(const char* file, int line)
{
    GLenum err = glGetError();
    if (err == GL_NO_ERROR)
        return;
    const char* format = "*** File '%s', Line %05d: OpenGL Error Code 0x%08x ***\n";
    write_log(format, file, line, (unsigned)err);
    if (gl_errors_on_stderr) {
        std::fprintf(stderr, format, file, line, (unsigned)err);
        std::fflush(stderr);
    }
    close_log();
    std::exit(gl_error_exit_code);
}
