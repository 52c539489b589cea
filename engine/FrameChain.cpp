/*
 * Turns a scene's samples into the finished picture in the window. Samples are drawn one by one
 * into framebuffers[6] and summed into a target; the two-layer form does this for the background,
 * defocuses it into framebuffers[0] and then lays the foreground on it, while the one-layer form
 * sums straight into framebuffers[0]. Both end with bloom and the composite, which start from
 * render_textures[0]. The steps hand images on through the shared RenderTargets and reuse some
 * textures within a frame, so their order matters; blending and depth state also carry over
 * between them.
 */
#include "FrameChain.h"
#include "GlState.h"
#include "Log.h"
#include <utility>

namespace {

// With the depth mask off, glClear leaves depth untouched too, so a pass that clears depth must
// first turn writes on again, as begin_sample_pass does.
void depth_off()
{
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
}

// The two passes of the separable blur; tint applies to the first.
void separable_blur(const Scene& scene, const Shader& shader, float r, float g, float b, float spread_x,
                    float spread_y, GLuint fbo_first, GLuint fbo_second, GLuint tex_first, GLuint tex_second)
{
    enable_quad_attributes();
    glViewport(0, 0, scene.window_width >> 2, scene.window_height >> 2);

    shader.set_float4("tint", r, g, b, 1.0f);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_first);
    set_draw_buffers(1);
    CHECK_GL_ERROR();
    // Blending is left as the caller set it; bloom_and_composite turns it off before it blurs.
    depth_off();
    shader.use();
    // Height over width makes the horizontal spread match the vertical one in pixels if the shader
    // takes direction in texture coordinates: at 1920 x 1080, 0.5 becomes 0.28125.
    shader.set_float2("direction", spread_x * (float)scene.window_height / (float)scene.window_width, 0.0f);
    bind_texture(0, GL_TEXTURE_2D, tex_first);
    draw_quad_indices();

    // Uniforms keep their value between draws, so without this the second pass would apply the
    // tint again.
    shader.set_float4("tint", 1.0f, 1.0f, 1.0f, 1.0f);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_second);
    set_draw_buffers(1);
    CHECK_GL_ERROR();
    shader.set_float2("direction", 0.0f, spread_y);
    // This pass reads what the first one wrote, so tex_second has to be the texture behind
    // fbo_first. By now tex_first is no longer read, so fbo_second may draw into it, as the narrow
    // bloom blur does.
    bind_texture(0, GL_TEXTURE_2D, tex_second);
    draw_quad_indices();

    disable_quad_attributes();
    CHECK_GL_ERROR();
}

// Hexagonal depth of field of render_textures[2]: two half-size outputs, then
// their full-size combination into framebuffers[0], replacing or adding.
void depth_of_field(const Scene& scene, RenderTargets& rt, const ChainShaders& shaders, float coc,
                    float brightness, bool add)
{
    const GLsizei w = scene.window_width, h = scene.window_height;
    const float coc_x = coc * (float)w / (float)h;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, rt.dof_framebuffer);
    set_draw_buffers(2);
    glViewport(0, 0, w >> 1, h >> 1);
    shaders.bokeh_shader.use();
    shaders.bokeh_shader.set_float2("CoC", coc_x, coc);
    depth_off();
    glDisable(GL_BLEND);
    bind_texture(0, GL_TEXTURE_2D, rt.render_textures[2]);
    draw_quad();
    CHECK_GL_ERROR();

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, rt.framebuffers[0]);
    glViewport(0, 0, w, h);
    set_draw_buffers(1);
    // Without add, blending is still off from the first stage and the quad replaces what the
    // target held.
    if (add) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    shaders.bokeh2_shader.use();
    shaders.bokeh2_shader.set_float2("CoC", coc_x, coc);
    shaders.bokeh2_shader.set_float("brightness", brightness);
    bind_texture(1, GL_TEXTURE_2D, rt.dof_tex1);
    bind_texture(0, GL_TEXTURE_2D, rt.dof_tex0);
    draw_quad();
    glDisable(GL_BLEND);
    CHECK_GL_ERROR();
}

} // namespace

ChainShaders::ChainShaders()
    : mb_accum_shader{0, false}, bokeh_shader{0, false}, bokeh2_shader{0, false}, bgfg_shader{0, false},
      gaussblur_shader{0, false}, composite_shader{0, false}
{
}

void ChainShaders::load(const Scene& scene, bool two_layer, const char* accumulation)
{
    const char* vertex = "shaders/generic_v.glsl";
    // Taken once at load time, so a changed window size needs another load; the blur and CoC
    // ratios are worked out on each call instead.
    const float aspect_ratio = (float)scene.window_height / (float)scene.window_width;

    mb_accum_shader.load(vertex, nullptr, accumulation);
    mb_accum_shader.set_int("tex0", 0);
    mb_accum_shader.set_int("noise_tex", 1);

    if (two_layer) {
        bokeh_shader.load(vertex, nullptr, "shaders/bokeh_f.glsl");
        bokeh_shader.set_int("tex0", 0);
        bokeh_shader.set_float("aspect_ratio", aspect_ratio);

        bokeh2_shader.load(vertex, nullptr, "shaders/bokeh2_f.glsl");
        // The sampler names run one ahead of the units: depth_of_field binds dof_tex0 to unit 0
        // and dof_tex1 to unit 1.
        bokeh2_shader.set_int("tex1", 0);
        bokeh2_shader.set_int("tex2", 1);
        bokeh2_shader.set_float("aspect_ratio", aspect_ratio);

        load_bgfg();
    }

    gaussblur_shader.load(vertex, nullptr, "shaders/gaussblur_f.glsl");
    gaussblur_shader.set_int("tex0", 0);

    composite_shader.load(vertex, nullptr, "shaders/cubes_composite_f.glsl");
    // These units must match the binds in bloom_and_composite: the scene image on 0, the noise on
    // 1, the narrow bloom on 4 and the wide one on 5.
    composite_shader.set_int("tex0", 0);
    composite_shader.set_int("tex1", 1);
    composite_shader.set_int("bloom_tex", 4);
    composite_shader.set_int("bloom2_tex", 5);
}

void ChainShaders::load_bgfg()
{
    bgfg_shader.load("shaders/generic_v.glsl", nullptr, "shaders/bgfg_f.glsl");
    bgfg_shader.set_int("tex0", 0);
    bgfg_shader.set_int("tex1", 1);
}

void blur_pass(const Scene& scene, const Shader& gaussblur_shader, GLuint fbo_first, GLuint fbo_second,
               float spread_x, float spread_y, GLuint tex_first, GLuint tex_second)
{
    separable_blur(scene, gaussblur_shader, 1.0f, 1.0f, 1.0f, spread_x, spread_y, fbo_first, fbo_second,
                   tex_first, tex_second);
}

void blur_pass_tinted(const Scene& scene, const Shader& gaussblur_shader, float r, float g, float b,
                      float spread_x, float spread_y, GLuint fbo_first, GLuint fbo_second,
                      GLuint tex_first, GLuint tex_second)
{
    separable_blur(scene, gaussblur_shader, r, g, b, spread_x, spread_y, fbo_first, fbo_second, tex_first,
                   tex_second);
}

// The target ends up with the mean of the samples, as each is scaled by 1/n and added with GL_ONE,
// GL_ONE. With num_samples 0 it is only cleared.
void accumulate_samples(Scene& scene, RenderTargets& rt, const Shader& accum, SampleSource& source,
                        GLuint target_fbo, int num_samples, float shutter, const float* clear_colour)
{
    static const float black[4] = {0, 0, 0, 0};
    const float* c = clear_colour ? clear_colour : black;
    // glClear obeys the colour mask, so a channel left masked would keep its old contents.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(c[0], c[1], c[2], c[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_fbo);
    glClear(GL_COLOR_BUFFER_BIT);

    for (int j = 0; j < num_samples; ++j) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, rt.framebuffers[6]);
        glDisable(GL_BLEND);
        // With a shutter of 1/35 and 7 samples the offsets run 0, 1/245 and so on to 6/245; the
        // end of the interval is not sampled.
        source.draw_sample(scene.time + shutter * j / num_samples);
        source.sample_drawn(j, num_samples);

        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_fbo);
        accum.use();
        // The cast avoids an integer division, which would give 0 for each j. This is the sample's
        // place within the shutter, 0 to 6/7 for 7 samples, not the scene time.
        accum.set_float("time", (float)j / num_samples);
        accum.set_float("scale", 1.0f / num_samples);
        depth_off();
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        bind_texture(0, GL_TEXTURE_2D, rt.render_textures[6]);
        draw_quad();
    }
    CHECK_GL_ERROR();
}

void render_two_layer(Scene& scene, RenderTargets& rt, ChainShaders& shaders, SampleSource& source,
                      const ChainSettings& settings)
{
    const GLsizei w = scene.window_width, h = scene.window_height;

    // The background has to come first: both layers accumulate into framebuffers[3], which is
    // cleared each time, and the foreground goes onto what the background left in
    // render_textures[0].
    for (int p = 0; p < 2; ++p) {
        const bool background = p == 0;
        source.set_background_pass(background);
        accumulate_samples(scene, rt, shaders.mb_accum_shader, source, rt.framebuffers[3],
                           background ? settings.background_samples : settings.foreground_samples,
                           settings.shutter, settings.clear_colour);

        if (background) {
            depth_of_field(scene, rt, shaders, settings.coc, settings.bokeh_brightness, false);
        } else if (settings.foreground_dof) {
            // Nothing reads render_textures[0] here: the blurred foreground adds onto it.
            depth_of_field(scene, rt, shaders, settings.foreground_coc, settings.foreground_brightness, true);
        } else {
            // The combination goes to the spare target, which then takes the
            // place of render_textures[0], so no draw reads what it writes.
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, rt.spare_framebuffer);
            // Draw buffers are stored per framebuffer object, so the spare one needs its own
            // setting.
            set_draw_buffers(1);
            glViewport(0, 0, w, h);
            glDisable(GL_BLEND);
            shaders.bgfg_shader.use();
            bind_texture(1, GL_TEXTURE_2D, rt.render_textures[2]);
            bind_texture(0, GL_TEXTURE_2D, rt.render_textures[0]);
            draw_quad();
            CHECK_GL_ERROR();
            // Texture and framebuffer swap together, so framebuffers[0] still draws into
            // render_textures[0]. A handle copied out of rt before this call may afterwards name
            // the spare.
            std::swap(rt.render_textures[0], rt.spare_texture);
            std::swap(rt.framebuffers[0], rt.spare_framebuffer);
        }
    }
    bloom_and_composite(scene, rt, shaders, settings);
}

void render_one_layer(Scene& scene, RenderTargets& rt, ChainShaders& shaders, SampleSource& source,
                      const ChainSettings& settings)
{
    accumulate_samples(scene, rt, shaders.mb_accum_shader, source, rt.framebuffers[0], settings.foreground_samples,
                       settings.shutter, settings.clear_colour);
    bloom_and_composite(scene, rt, shaders, settings);
}

void bloom_and_composite(Scene& scene, RenderTargets& rt, ChainShaders& shaders, const ChainSettings& settings)
{
    // In the one-layer form accumulation has just left additive blending on, which would add the
    // passes below onto old contents.
    depth_off();
    glDisable(GL_BLEND);
    // In the two-layer form render_textures[2] held the foreground; it is free for reuse because
    // that layer is already part of render_textures[0].
    scene.downsample(rt.render_textures[0], rt.framebuffers[3], rt.render_textures[2], rt.framebuffers[4]);
    // The wide blur first: the narrow one overwrites the quarter-size image.
    blur_pass(scene, shaders.gaussblur_shader, rt.framebuffers[5], rt.framebuffers[9], settings.wide_blur,
              settings.wide_blur, rt.render_textures[4], rt.render_textures[5]);
    blur_pass(scene, shaders.gaussblur_shader, rt.framebuffers[5], rt.framebuffers[4], settings.narrow_blur,
              settings.narrow_blur, rt.render_textures[4], rt.render_textures[5]);
    CHECK_GL_ERROR();

    const Shader& composite = shaders.composite_shader;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The blurs left a quarter-size viewport.
    glViewport(0, 0, scene.window_width, scene.window_height);
    composite.use();
    composite.set_float("time", scene.time);
    composite.set_int("frame_num", (int)scene.frame_num);
    if (settings.set_addcolour)
        composite.set_float3(settings.addcolour_name, settings.addcolour[0], settings.addcolour[1],
                             settings.addcolour[2]);
    composite.set_float4("tint", 1.0f, 1.0f, 1.0f, 1.0f);
    // Unit 0 is bound last, so it is the active unit afterwards.
    bind_texture(5, GL_TEXTURE_2D, rt.render_textures[9]);
    bind_texture(4, GL_TEXTURE_2D, rt.render_textures[4]);
    bind_texture(3, GL_TEXTURE_2D, rt.dof_tex1);
    bind_texture(1, GL_TEXTURE_2D, rt.noise2d_tex);
    bind_texture(0, GL_TEXTURE_2D, rt.render_textures[0]);
    draw_quad();
    CHECK_GL_ERROR();
}
