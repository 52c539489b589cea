// Writes the show's generated content into a data directory:
//   make_content <data_dir> <ffmpeg_path>
// Every output is reproducible. An output whose file exists and whose stamp
// holds the generator's current version is left alone.
#include "content_bubbles.h"
#include "content_hand.h"
#include "content_images.h"
#include "content_music.h"
#include "content_room.h"
#include "content_text.h"
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

// One row of the build list. The path names both the file tested for existence and its stamp; the
// version is compared with the stamp's whole content, so any difference, not just a higher number,
// causes a rebuild.
struct Output {
    const char* path;     // relative to the data directory
    const char* version;  // bump when the generator changes its output
    std::function<bool(const std::string& data_dir, const std::string& ffmpeg)> make;
};

// Any stat failure counts as absent, and directories count as existing, which make_dir relies on.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// "images/lines.png" -> "images/.lines.png.version"
std::string stamp_path(const std::string& data_dir, const std::string& path)
{
    // The slash stays with the directory part, so a path without one still yields a valid name:
    // "a.png" becomes data_dir + "/.a.png.version".
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return data_dir + "/" + dir + "." + name + ".version";
}

// A file that cannot be opened reads as an empty string. A missing stamp therefore matches none of
// the versions, and its output is built.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// mkdir also fails when the directory is already there, so existence is checked afterwards to let
// repeated runs pass. Only the last path component is created; the parent must exist.
bool make_dir(const std::string& path)
{
    return mkdir(path.c_str(), 0755) == 0 || exists(path);
}

}  // namespace

// Returns 2 for wrong usage, 1 when a directory or an output fails, and 0 when every output is
// current or has been rebuilt.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_content <data_dir> <ffmpeg_path>\n");
        return 2;
    }
    const std::string data_dir = argv[1], ffmpeg = argv[2];

    // Rows are built in this order. The lambdas give generators with different parameters one
    // signature; only the music row uses the ffmpeg path. Stamps are kept per path, so the three
    // credit images can share a version string, but a change to their common generator needs all
    // three rows bumped.
    const Output outputs[] = {
        {"images/lines.png", "lines-3", [](const std::string& d, const std::string&) { return make_lines_png(d); }},
        {"images/lines2.png", "lines2-3", [](const std::string& d, const std::string&) { return make_lines2_png(d); }},
        {"images/stone.png", "stone-2", [](const std::string& d, const std::string&) { return make_stone_png(d); }},
        {"images/tet.png", "tet-3", [](const std::string& d, const std::string&) { return make_tet_png(d); }},
        {"images/title.png", "title-1", [](const std::string& d, const std::string&) { return make_title_png(d); }},
        {"images/logo.png", "logo-1", [](const std::string& d, const std::string&) { return make_logo_png(d); }},
        {"images/gfx.png", "credit-1", [](const std::string& d, const std::string&) { return make_credit_png(d, "gfx"); }},
        {"images/code.png", "credit-1",
         [](const std::string& d, const std::string&) { return make_credit_png(d, "code"); }},
        {"images/music.png", "credit-1",
         [](const std::string& d, const std::string&) { return make_credit_png(d, "music"); }},
        {"images/p1.png", "p1-2", [](const std::string& d, const std::string&) { return make_monster_png(d, 0); }},
        {"images/p2.png", "p2-2", [](const std::string& d, const std::string&) { return make_monster_png(d, 1); }},
        {"images/p3.png", "p3-2", [](const std::string& d, const std::string&) { return make_monster_png(d, 2); }},
        {"images/p4.png", "p4-2", [](const std::string& d, const std::string&) { return make_monster_png(d, 3); }},
        {"meshes/kestromel_text.obj", "text-1",
         [](const std::string& d, const std::string&) { return make_text_obj(d); }},
        {"meshes/cube.obj", "cube-1", [](const std::string& d, const std::string&) { return make_room_obj(d); }},
        {"meshes/cube.mtl", "cube-mtl-1", [](const std::string& d, const std::string&) { return make_room_mtl(d); }},
        // The last frame is written last: its stamp stands for all 330.
        {"hand_frames/00000329.png", "hand-2",
         [](const std::string& d, const std::string&) { return make_hand_frames(d); }},
        {"music/morvadel_-_kestromel.ac3", "music-4",
         [](const std::string& d, const std::string& f) { return make_music(d, f); }},
    };

    // The empty entry comes first because it creates the data directory itself, which the others
    // need as their parent.
    for (const char* dir : {"", "/images", "/meshes", "/music", "/hand_frames"})
        if (!make_dir(data_dir + dir)) {
            std::fprintf(stderr, "make_content: cannot create '%s%s'\n", data_dir.c_str(), dir);
            return 1;
        }

    for (const Output& out : outputs) {
        std::string file = data_dir + "/" + out.path;
        std::string stamp = stamp_path(data_dir, out.path);
        // Both tests are needed: a deleted output may leave its stamp behind, and an existing file
        // may come from a generator with another version.
        if (exists(file) && read_file(stamp) == out.version)
            continue;
        std::printf("make_content: %s\n", out.path);
        std::fflush(stdout);
        // The old stamp goes before the generator runs. Otherwise, if an output had been deleted
        // and its rebuild stopped halfway, the partial file beside a still matching stamp would be
        // taken as finished on the next run.
        std::remove(stamp.c_str());
        // The first failure ends the run, leaving this output without a stamp. Outputs finished
        // earlier keep theirs, so a rerun skips them and resumes here.
        if (!out.make(data_dir, ffmpeg))
            return 1;
        // Written only after success, and without a newline, because the check above compares the
        // entire file with the version.
        std::ofstream(stamp, std::ios::binary) << out.version;
    }
    return 0;
}
