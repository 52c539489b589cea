// The space scene's hand frames as load_texture reads them from data/: 330
// upright 640 x 360 RGBA8 images of warm off-white strokes on transparent,
// small files, boiling from frame to frame, the triangle held from 260 on
// where the scene gathers its particles; and made again byte for byte.
#include "content_hand.h"
#include "png_image.h"
#include "test_files.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path frame_path(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "%08d.png", i);
    return fs::path(DATA_DIR) / "hand_frames" / name;
}

RgbaImage load(const fs::path& path) { return load_rgba_png(path.string()); }

// Inked pixels (alpha above a quarter) as (x, y) with y down, as the frame is drawn.
std::vector<FramePoint> ink(const RgbaImage& im)
{
    std::vector<FramePoint> out;
    for (int row = 0; row < im.height; ++row)
        for (int x = 0; x < im.width; ++x)
            if (im.alpha(x, row) > 64)
                out.push_back({(float)x + 0.5f, (float)(im.height - 1 - row) + 0.5f});
    return out;
}

float distance_to_segment(FramePoint p, FramePoint a, FramePoint b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    float t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = std::fmin(1.0f, std::fmax(0.0f, t));
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

float distance_to_triangle(FramePoint p)
{
    float d = 1e9f;
    for (int i = 0; i < 3; ++i)
        d = std::fmin(d, distance_to_segment(p, hand_triangle_corner(i), hand_triangle_corner((i + 1) % 3)));
    return d;
}

FramePoint centroid(const std::vector<FramePoint>& points)
{
    double x = 0, y = 0;
    for (FramePoint p : points) {
        x += p.x;
        y += p.y;
    }
    return {(float)(x / (double)points.size()), (float)(y / (double)points.size())};
}

} // namespace

TEST(HandFrames, AreSmallUprightRgbaFramesOfWarmStrokesOnTransparent)
{
    uintmax_t total = 0;
    for (int i = 0; i < hand_frame_count; ++i) {
        SCOPED_TRACE(i);
        const fs::path path = frame_path(i);
        ASSERT_TRUE(fs::exists(path));
        total += fs::file_size(path);
        EXPECT_LT(fs::file_size(path), 40u * 1024);
        if (i % 10 != 0 && i < 325)
            continue;
        RgbaImage im = load(path);
        ASSERT_EQ(im.width, 640);
        ASSERT_EQ(im.height, 360);
        size_t inked = 0;
        for (size_t p = 0; p < im.px.size(); p += 4) {
            const uint8_t* c = &im.px[p];
            if (c[3] == 0)
                continue;
            ++inked;
            if (c[3] > 32) {
                // Warm off-white: light, red over green over blue.
                ASSERT_GT(c[0], 230) << p / 4;
                ASSERT_GE(c[0], c[1]) << p / 4;
                ASSERT_GT(c[1], c[2]) << p / 4;
            }
        }
        EXPECT_LT(inked, im.px.size() / 4 / 8); // mostly transparent
    }
    // 330 frames in a few megabytes: the build stays quick, the load about a second.
    EXPECT_LT(total, 12u * 1024 * 1024);
}

TEST(HandFrames, TheHandSlidesInAndTheTriangleIsHeldWhereTheParticlesGather)
{
    // The hand comes in from the lower right towards the middle.
    const FramePoint early = centroid(ink(load(frame_path(15))));
    const FramePoint arrived = centroid(ink(load(frame_path(70))));
    EXPECT_GT(early.x, arrived.x + 40);
    EXPECT_GT(early.y, arrived.y + 20);
    EXPECT_GT(arrived.x, 320.0f);

    // No triangle while the hand is about; from 260 only the triangle, all of it.
    for (int i : {100, 150}) {
        size_t near = 0;
        for (FramePoint p : ink(load(frame_path(i))))
            near += distance_to_triangle(p) < 2.0f;
        EXPECT_LT(near, 200u) << i;
    }
    std::vector<FramePoint> previous;
    for (int i : {hand_triangle_held, 261, 300, 329}) {
        SCOPED_TRACE(i);
        std::vector<FramePoint> points = ink(load(frame_path(i)));
        ASSERT_GT(points.size(), 800u);
        int along[3] = {0, 0, 0};
        for (FramePoint p : points) {
            ASSERT_LT(distance_to_triangle(p), 9.0f) << p.x << ", " << p.y;
            for (int s = 0; s < 3; ++s)
                along[s] += distance_to_segment(p, hand_triangle_corner(s), hand_triangle_corner((s + 1) % 3)) < 3.0f;
        }
        for (int s = 0; s < 3; ++s)
            EXPECT_GT(along[s], 200) << "side " << s;
        // The strokes boil: every frame redrawn, each line within a pixel or two.
        if (!previous.empty()) {
            EXPECT_NE(points.size(), previous.size());
            EXPECT_NEAR((double)points.size(), (double)previous.size(), 0.25 * (double)previous.size());
        }
        previous = points;
    }
    // The triangle is the scene's: (0, 0.65), (+-0.55, -0.65) scaled by (0.53, 0.69) on screen.
    EXPECT_NEAR(hand_triangle_corner(0).x, 320.0f, 1e-3f);
    EXPECT_NEAR(hand_triangle_corner(0).y, 180.0f - 180.0f * 0.69f * 0.65f, 1e-3f);
    EXPECT_NEAR(hand_triangle_corner(1).x, 320.0f + 320.0f * 0.53f * 0.55f, 1e-3f);
    EXPECT_NEAR(hand_triangle_corner(2).y, 180.0f + 180.0f * 0.69f * 0.65f, 1e-3f);
    const std::string shader = file_bytes(fs::path(DATA_DIR) / "shaders/space/particle_vertex_shader.glsl");
    EXPECT_NE(shader.find("triangle_scale = vec2(0.53, 0.69)"), std::string::npos);
}

TEST(HandFrames, AreMadeAgainByteForByte)
{
    ScratchDir scratch("hand_frames_test");
    const fs::path dir = scratch.path;
    ASSERT_FALSE(dir.empty());
    for (int i : {0, 77, 135, 230, 329}) {
        SCOPED_TRACE(i);
        const fs::path path = dir / "frame.png";
        ASSERT_TRUE(save_hand_frame(i, path.string()));
        EXPECT_EQ(file_bytes(path), file_bytes(frame_path(i)));
    }
}
