#include "scene_runner.h"
#include "gl_context.h"
#include <SDL.h>

SceneRunner::SceneRunner(Scene& s, float start_s, float ahead_s)
    : scene(s), start_time_s(start_s), clock_ahead_s(ahead_s)
{
}

void SceneRunner::load()
{
    scene.window_width = gl_window_width();
    scene.window_height = gl_window_height();
    scene.start_time = start_time_s - clock_ahead_s;
    scene.load();
    scene.start_time = start_time_s;
}

void SceneRunner::start()
{
    scene.window_width = gl_window_width();
    scene.window_height = gl_window_height();
    scene.start_time = start_time_s - clock_ahead_s;
    scene.start();
}

void SceneRunner::render_at(double t_seconds)
{
    uint32_t ms = (uint32_t)(t_seconds * 1000.0);
    while (update_clock_ms < ms) {
        scene.update();
        update_clock_ms += 10;
        ++updates;
    }
    scene.music_time = (float)((start_time_s * 1000.0 + ms) * 0.001);
    scene.time = (float)(ms * 0.001) + clock_ahead_s;
    scene.frame_num = ms / 10;
    scene.render();
    glFinish();
}

std::vector<uint8_t> SceneRunner::frame() const
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    return read_pixels(0, 0, gl_window_width(), gl_window_height());
}
