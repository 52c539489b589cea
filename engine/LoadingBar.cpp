/*
 * Uploads a table of fill ranks as a 16-bit texture beside two images and draws them as one quad
 * whose fade and time uniforms follow the clock. init_loading_bar must run first with a GL context
 * current, since it sets the file-scope handles and window size that draw_loading_bar relies on.
 * show_loading_bar then blocks for a fixed time per call, polling events, deriving the uniforms
 * and swapping buffers. After release_loading_bar_textures, a draw aborts on its assertions until
 * init runs again.
 */
#include "LoadingBar.h"
#include "GlState.h"
#include "Log.h"
#include "Scene.h"
#include "Shader.h"
#include "Texture.h"
#include "Window.h"
#include "gl.h"
#include <SDL.h>
#include <cstdlib>

namespace {

#include "floodfill.h"

GLuint loading_bar_texture = 0;
GLuint loading_bar_bg_texture = 0;
GLuint fill_tex = 0;
Shader loading_bar_shader = {0, false};
int bar_width = 0;
int bar_height = 0;

// The context is gone once SDL has shut down; the program dies with it.
void destroy_loading_bar_shader()
{
    // Exit handlers run in reverse order of registration and this one is registered during static
    // initialisation, so handlers added from main have already run. Without a video surface no GL
    // call is possible and the handle is just forgotten.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetVideoSurface())
        loading_bar_shader.destroy();
    else
        loading_bar_shader.program = 0;
}

struct AtExitRegistration {
    AtExitRegistration() { std::atexit(destroy_loading_bar_shader); }
} at_exit_registration;

float largest_rank()
{
    // 65535 marks cells that never fill and would hide the real maximum. The division matches how
    // GL_R16 normalises texels, so max_rank is on the scale of the sampled values.
    unsigned largest = 0;
    for (unsigned v : loading_bar_flood_fill_image)
        if (v != 65535 && v > largest)
            largest = v;
    return largest / 65535.0f;
}

void poll_loading_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (is_quit_event(event))
            std::exit(0);
    }
}

} // namespace

const uint16_t* loading_bar_table()
{
    static_assert(sizeof(loading_bar_flood_fill_image) == loading_table_size * loading_table_size * 2,
                  "fill table size");
    return loading_bar_flood_fill_image;
}

void init_loading_bar(int window_width, int window_height)
{
    bar_width = window_width;
    bar_height = window_height;
    loading_bar_texture = load_texture("images/lines2.png", false);
    loading_bar_bg_texture = load_texture("images/stone.png", false);
    demo_assert(loading_bar_texture != 0);

    GLuint border_textures[2] = {loading_bar_bg_texture, loading_bar_texture};
    for (GLuint texture : border_textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    }

    glGenTextures(1, &fill_tex);
    demo_assert(fill_tex != 0);
    glBindTexture(GL_TEXTURE_2D, fill_tex);
    // The default minifying filter needs mipmaps; with only level 0 uploaded the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R16, loading_table_size, loading_table_size, 0, GL_RED,
                 GL_UNSIGNED_SHORT, loading_bar_table());
    glBindTexture(GL_TEXTURE_2D, 0);
    CHECK_GL_ERROR();

    loading_bar_shader.load("shaders/generic_v.glsl", nullptr, "shaders/loading_bar_f.glsl");
    // These numbers must match the units that draw_loading_bar binds.
    loading_bar_shader.set_int("tex0", 0);
    loading_bar_shader.set_int("tex1", 1);
    loading_bar_shader.set_int("tex2", 2);
    loading_bar_shader.set_float("aspect_ratio", (float)window_width / (float)window_height);
    loading_bar_shader.set_float("max_rank", largest_rank());
}

uint32_t loading_bar_duration_ms(bool fade_out, bool fade_in)
{
    return fade_out ? 700 : fade_in ? 1000 : 150;
}

LoadingBarUniforms loading_bar_uniforms(int step, int steps, bool fade_out, bool fade_in, uint32_t elapsed_ms)
{
    float e = (float)elapsed_ms;
    if (fade_out)
        return {e / 700.0f, 1.0f};
    if (fade_in) {
        float f = 1.0f - e / 1000.0f;
        return {f * f, 0.0f};
    }
    return {0.0f, (e + 150.0f * step) / ((steps - 3) * 150.0f)};
}

void draw_loading_bar(float fade, float time)
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, bar_width, bar_height);
    // Depth test, depth writes and blending are still off on return, so later drawing must set
    // what it needs.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);

    demo_assert(loading_bar_bg_texture!=0);
    bind_texture(2, GL_TEXTURE_2D, loading_bar_bg_texture);
    demo_assert(fill_tex!=0);
    bind_texture(1, GL_TEXTURE_2D, fill_tex);
    demo_assert(loading_bar_texture!=0);
    bind_texture(0, GL_TEXTURE_2D, loading_bar_texture);
    unbind_vertex_buffers();
    loading_bar_shader.use();

    loading_bar_shader.set_float("fade", fade);
    loading_bar_shader.set_float("time", time);
    draw_quad();
    CHECK_GL_ERROR();
}

void show_loading_bar(int step, int steps, bool fade_out, bool fade_in)
{
    uint32_t begin = SDL_GetTicks();
    uint32_t duration = loading_bar_duration_ms(fade_out, fade_in);
    while (SDL_GetTicks() < begin + duration) {
        poll_loading_events();
        LoadingBarUniforms u = loading_bar_uniforms(step, steps, fade_out, fade_in, SDL_GetTicks() - begin);
        draw_loading_bar(u.fade, u.time);
        SDL_GL_SwapBuffers();
        SDL_WM_SetCaption("", nullptr);
    }
}

void release_loading_bar_textures()
{
    glDeleteTextures(1, &fill_tex);
    glDeleteTextures(1, &loading_bar_texture);
    fill_tex = 0;
    loading_bar_texture = 0;
}
