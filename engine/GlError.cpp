// The GL error check, apart from the log so code without GL can log.
#include "Log.h"
#include "gl.h"
#include <cstdlib>

void check_gl_error(const char* file, int line)
{
    GLenum err = glGetError();
    if (err == GL_NO_ERROR)
        return;
    write_log("*** File '%s', Line %05d: OpenGL Error Code 0x%08x ***\n", file, line, (unsigned)err);
    close_log();
    std::exit(gl_error_exit_code);
}
