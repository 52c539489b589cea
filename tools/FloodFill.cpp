// Offline generator of the loading screen's reveal table:
//   FloodFill [drawing.png [table.h]]   (defaults "images/lines.png", "floodfill.h")
// A randomised 8-connected flood fill over the drawing's opaque pixels from a
// fixed seed; each pixel's place in the fill, halved, is written out as a C++
// array of 16-bit values (65535 for pixels the fill never reaches).
#include "PngCheck.h"
#include "Rng.h"
#include <IL/il.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Pos {
    int x, y;
};

// Waiting positions: a draw whose low byte is at most this skips a pass.
constexpr uint64_t wait_threshold = 199;
// The largest place whose halved value stays below 65535 ("never").
constexpr uint32_t max_taken = 131069;

int fail(const char* format, const std::string& arg)
{
    std::fprintf(stderr, format, arg.c_str());
    std::fputc('\n', stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string in_path = argc > 1 ? argv[1] : "images/lines.png";
    const std::string out_path = argc > 2 ? argv[2] : "floodfill.h";

    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    ilEnable(IL_TYPE_SET);
    ilTypeFunc(IL_UNSIGNED_BYTE);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    std::string reason;
    if (!il_load_png(in_path.c_str(), reason))
        return fail("FloodFill: cannot load the drawing %s", "'" + in_path + "': " + reason);
    if (ilGetInteger(IL_IMAGE_FORMAT) != IL_RGBA || ilGetInteger(IL_IMAGE_TYPE) != IL_UNSIGNED_BYTE)
        return fail("FloodFill: the drawing '%s' is not an 8-bit RGBA image", in_path);
    const int w = ilGetInteger(IL_IMAGE_WIDTH), h = ilGetInteger(IL_IMAGE_HEIGHT);
    const uint8_t* pixels = ilGetData();

    std::vector<uint8_t> visited((size_t)w * h, 0);
    std::vector<uint32_t> order((size_t)w * h, 0xffffffffu);
    std::vector<Pos> frontier{{84, h - 520}}, next;
    uint32_t next_rank = 1;
    Rng rng = flood_fill_rng_state.make();

    while (!frontier.empty()) {
        next.clear();
        for (const Pos& p : frontier) {
            uint64_t d = rng.next_u64();
            if ((d & 0xff) <= wait_threshold) {
                next.push_back(p);
                continue;
            }
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int x = p.x + dx, y = p.y + dy;
                    if (x < 0 || y < 0 || x >= w || y >= h)
                        continue;
                    size_t i = (size_t)y * w + x;
                    if (visited[i] || pixels[i * 4 + 3] / 255.0f <= 0.01f)
                        continue;
                    if (next_rank > max_taken)
                        return fail("FloodFill: '%s' has more reachable pixels than a 16-bit table can rank",
                                    in_path);
                    visited[i] = 1;
                    order[i] = next_rank++;
                    next.push_back({x, y});
                }
        }
        frontier.swap(next);
    }

    std::string text;
    text.reserve((size_t)w * h * 7 + 128);
    char buf[96];
    std::snprintf(buf, sizeof buf, "// count = %d\r\n", (int)next_rank);
    text += buf;
    std::snprintf(buf, sizeof buf, "unsigned short loading_bar_flood_fill_image[%d*%d]={\r\n", w, h);
    text += buf;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::snprintf(buf, sizeof buf, "%d, ", (int)((order[(size_t)y * w + x] >> 1) & 0xffff));
            text += buf;
        }
        text += "\r\n";
    }
    text += "};";
    ilDeleteImages(1, &image);

    FILE* out = std::fopen(out_path.c_str(), "wb");
    if (!out)
        return fail("FloodFill: cannot open '%s' for writing", out_path);
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        std::remove(out_path.c_str());
        return fail("FloodFill: cannot write '%s'", out_path);
    }
    return 0;
}
