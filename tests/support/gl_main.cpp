// Entry of every GL test: one window for the whole process.
#include "Log.h"
#include "gl_context.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    set_gl_errors_on_stderr(true); // a GL error that ends a test is named
    int width = 320, height = 180;
    if (const char* size = std::getenv("GL_TEST_SIZE"))
        std::sscanf(size, "%dx%d", &width, &height);
    if (!open_gl_window(width, height))
        return 1;
    return RUN_ALL_TESTS();
}
