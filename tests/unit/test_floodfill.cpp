// The fill-order generator, run as a program on small drawings written here.
#include "test_files.h"
#include <IL/il.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The tool seeds at (84, H - 520): with H = 528 that is (84, 8).
constexpr int seed_x = 84;
constexpr int height = 528;
constexpr int seed_y = height - 520;
// The table's mark for a pixel the fill did not take. It is the largest 16-bit value, which leaves
// 65534 as the highest usable rank.
constexpr int never = 65535;

// An image in memory, row 0 at the bottom, that starts out black and, with four channels, fully
// transparent.
struct Drawing {
    int w, h, channels;
    std::vector<uint8_t> px;
    Drawing(int w_, int h_, int channels_ = 4) : w(w_), h(h_), channels(channels_), px((size_t)w_ * h_ * channels_, 0)
    {
    }
    // Paints the pixel white; alpha is dropped when there are three channels. Nothing checks the
    // range: an x of w would land on the first pixel of the next row.
    void set(int x, int y, uint8_t alpha)
    {
        uint8_t* p = &px[((size_t)y * w + x) * channels];
        for (int c = 0; c < channels; ++c)
            p[c] = 255;
        if (channels == 4)
            p[3] = alpha;
    }
};

// DevIL's settings are global, so they are made once per process. Without IL_FILE_OVERWRITE a
// second save to the same in.png would fail, and the type setting makes loaded pixels arrive as
// bytes.
void init_devil()
{
    static bool done = false;
    if (done)
        return;
    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    ilEnable(IL_FILE_OVERWRITE);
    ilEnable(IL_TYPE_SET);
    ilTypeFunc(IL_UNSIGNED_BYTE);
    done = true;
}

// A failed ASSERT in here only leaves save(), not the calling test, which then goes on to run the
// tool on whatever file is there.
void save(const Drawing& d, const fs::path& path)
{
    init_devil();
    fs::create_directories(path.parent_path());
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    ASSERT_TRUE(ilTexImage(d.w, d.h, 1, (ILubyte)d.channels, d.channels == 4 ? IL_RGBA : IL_RGB, IL_UNSIGNED_BYTE,
                           const_cast<uint8_t*>(d.px.data())));
    ASSERT_TRUE(ilSave(IL_PNG, path.c_str()));
    ilDeleteImages(1, &image);
}

// If parse() gives up early, v is shorter than w * h, and at() has no range check. Tests that look
// up pixels therefore assert v.size() first.
struct Table {
    int count = 0, w = 0, h = 0;
    std::vector<int> v;  // row 0 first
    int at(int x, int y) const { return v[(size_t)y * w + x]; }
};

// Parses the generator's output, checking its layout on the way.
Table parse(const std::string& text)
{
    Table t;
    int consumed = 0;
    // %n is not counted in the 3 conversions; it stores how far the match got, and consumed stays
    // 0 if the text departs from the header earlier. White space in a scanf format matches any run
    // of white space, so the exact line ends are not proved here.
    EXPECT_EQ(std::sscanf(text.c_str(), "// count = %d\r\nunsigned short loading_bar_flood_fill_image[%d*%d]={\r\n%n",
                          &t.count, &t.w, &t.h, &consumed),
              3);
    EXPECT_GT(consumed, 0);
    const char* p = text.c_str() + consumed;
    for (int y = 0; y < t.h; ++y) {
        for (int x = 0; x < t.w; ++x) {
            char* end;
            long value = std::strtol(p, &end, 10);
            // end == p means no digits were found. A good entry such as "65535, " stops strtol at
            // the comma, and p then moves two characters past it to the next number.
            if (end == p || end[0] != ',' || end[1] != ' ') {
                ADD_FAILURE() << "bad entry at row " << y << " column " << x;
                return t;
            }
            t.v.push_back((int)value);
            p = end + 2;
        }
        if (p[0] != '\r' || p[1] != '\n') {
            ADD_FAILURE() << "row " << y << " does not end in CRLF";
            return t;
        }
        p += 2;
    }
    // The text must stop right after the brace, with no final newline.
    EXPECT_STREQ(p, "};");
    return t;
}

class FloodFillTool : public ::testing::Test {
protected:
    // scratch has to be declared before dir, which is initialised from it. GoogleTest builds a new
    // fixture for each test, so files do not carry over from one test to another.
    ScratchDir scratch{"floodfill_test"};
    const fs::path dir = scratch.path;

    void SetUp() override { ASSERT_FALSE(dir.empty()); }

    // Exit status of the tool; its stderr lands in dir/"stderr.txt". Given a
    // time limit, a tool still running then is stopped (status 124).
    int run(const std::string& args, const fs::path& cwd = "/", int seconds = 0)
    {
        // timeout sends its first signal at the limit, and -k 1 follows with a kill one second
        // later if the tool ignores it.
        std::string limit = seconds ? "timeout -k 1 " + std::to_string(seconds) + " " : "";
        // The redirection takes effect after the cd, so a relative path for stderr.txt would land
        // under cwd. The single quotes protect spaces, but a path that itself holds a single quote
        // would break the command.
        std::string cmd = "cd '" + cwd.string() + "' && " + limit + "'" FLOODFILL_TOOL "' " + args + " 2> '" +
                          (dir / "stderr.txt").string() + "'";
        int status = std::system(cmd.c_str());
        // A shell that was ended by a signal has no exit status; -1 keeps that apart from any
        // status the tool can return.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Each call replaces in.png, while out_name lets two runs keep their tables side by side.
    int run_on(const Drawing& d, const char* out_name = "table.h")
    {
        save(d, dir / "in.png");
        return run("'" + (dir / "in.png").string() + "' '" + (dir / out_name).string() + "'");
    }
    // Holds the messages of the latest run only, since each run truncates the file.
    std::string err() { return file_bytes(dir / "stderr.txt"); }
};

TEST_F(FloodFillTool, EmptySeedBlockGivesExactlyTheEmptyTableAtTheDefaultPaths)
{
    Drawing d(96, height);
    for (int x = 10; x < 40; ++x)  // opaque, but not where the seed is
        d.set(x, 300, 255);
    for (int y = seed_y - 1; y <= seed_y + 1; ++y)
        d.set(seed_x + 2, y, 255);  // two columns away: outside the 3x3 block
    save(d, dir / "images" / "lines.png");
    // Without arguments the tool reads images/lines.png and writes floodfill.h, both relative to
    // the directory it is started in. An empty seed block is not an error.
    ASSERT_EQ(run("", dir), 0) << err();

    // The count is the number of ranked pixels plus one, so an empty fill gives 1.
    std::string expected = "// count = 1\r\nunsigned short loading_bar_flood_fill_image[96*528]={\r\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 96; ++x)
            expected += "65535, ";
        expected += "\r\n";
    }
    expected += "};";
    EXPECT_EQ(file_bytes(dir / "floodfill.h"), expected);
}

TEST_F(FloodFillTool, TakesAlphaThreeNotAlphaTwoAndStepsDiagonally)
{
    Drawing d(128, height);
    for (int x = 80; x <= 90; ++x)
        d.set(x, seed_y, 255);
    d.set(91, seed_y, 3);       // 0.0118: taken
    d.set(92, seed_y + 1, 255); // diagonal neighbour of the faint pixel
    d.set(79, seed_y, 2);       // 0.0078: not taken
    d.set(78, seed_y, 255);     // only reachable through the alpha-2 pixel
    ASSERT_EQ(run_on(d), 0) << err();
    Table t = parse(file_bytes(dir / "table.h"));
    ASSERT_EQ(t.v.size(), (size_t)128 * height);
    // 11 pixels from x 80 to 90, the faint one at 91 and the diagonal one at 92 make 13 ranked
    // pixels, and the count is one more.
    EXPECT_EQ(t.count, 14);
    EXPECT_NE(t.at(91, seed_y), never);
    EXPECT_NE(t.at(92, seed_y + 1), never);
    EXPECT_EQ(t.at(79, seed_y), never);
    EXPECT_EQ(t.at(78, seed_y), never);
}

TEST_F(FloodFillTool, RanksAreAReproducibleRandomGrowthOverTheConnectedPixels)
{
    // A disc around the seed, a ring joined to it by a diagonal chain, and a
    // separate blob the fill never reaches.
    const int w = 200;
    Drawing d(w, height);
    std::vector<bool> reachable((size_t)w * height, false);
    // Draws a pixel and notes whether the fill should get there, so the picture and the expected
    // answer cannot drift apart. The shapes that overlap are all reachable, so the order of the
    // calls does not matter.
    auto put = [&](int x, int y, bool reached) {
        d.set(x, y, 255);
        reachable[(size_t)y * w + x] = reached;
    };
    for (int y = 0; y < 50; ++y)
        for (int x = 60; x < 130; ++x) {
            int dx = x - seed_x, dy = y - seed_y;
            if (dx * dx + dy * dy <= 15 * 15)
                put(x, y, true);
            // The ring is centred on (110, 34), with radius 6 to 8.
            int r2 = (x - 110) * (x - 110) + (y - 34) * (y - 34);
            if (r2 >= 36 && r2 <= 64)
                put(x, y, true);
        }
    // The chain runs from the seed to (106, 30). It leaves the disc after k = 10 (2 * 100 is
    // within 225, 2 * 121 is not) and enters the ring at k = 21, where 25 + 25 = 50 lies between
    // 36 and 64.
    for (int k = 0; k <= 22; ++k)  // only diagonal steps once out of the disc
        put(seed_x + k, seed_y + k, true);
    for (int y = 100; y < 110; ++y)
        for (int x = 150; x < 160; ++x)
            put(x, y, false);

    // Two separate runs must agree byte for byte, so the random order may not depend on the clock
    // or on anything else that changes between processes.
    ASSERT_EQ(run_on(d, "a.h"), 0) << err();
    ASSERT_EQ(run_on(d, "b.h"), 0) << err();
    std::string text = file_bytes(dir / "a.h");
    EXPECT_EQ(text, file_bytes(dir / "b.h"));

    Table t = parse(text);
    ASSERT_EQ(t.v.size(), (size_t)w * height);
    // Maps each rank to the number of pixels that carry it.
    std::map<int, int> holders;
    int ranked = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < w; ++x) {
            int r = t.at(x, y);
            EXPECT_EQ(r != never, (bool)reachable[(size_t)y * w + x]) << x << ", " << y;
            if (r == never)
                continue;
            ++ranked;
            ++holders[r];
            // Outside the seed's block every pixel grew from a neighbour taken before it.
            if (std::abs(x - seed_x) > 1 || std::abs(y - seed_y) > 1) {
                // Unranked neighbours read as 65535 and so do not disturb the minimum. The test is
                // "not above" rather than "below" because pixels share ranks in pairs, and a pixel
                // may have the same rank as the one it grew from. Only the lower edge needs a row
                // check, as the ranked shapes end far below the top.
                int best = never;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if ((dx || dy) && x + dx >= 0 && x + dx < w && y + dy >= 0)
                            best = std::min(best, t.at(x + dx, y + dy));
                EXPECT_LE(best, r) << x << ", " << y;
            }
        }
    EXPECT_EQ(t.count, ranked + 1);
    ASSERT_FALSE(holders.empty());
    int last = holders.rbegin()->first;
    // The n-th pixel taken, counting from 1, gets rank n / 2 rounded down: the first gets 0, the
    // second and third 1, the fourth and fifth 2. Rank 0 thus has one holder and the ranks between
    // have two, while the last has one or two depending on whether the total is even or odd.
    EXPECT_EQ(last, ranked / 2);
    EXPECT_EQ(holders[0], 1);
    for (const auto& [rank, n] : holders) {
        if (rank != 0 && rank != last) {
            EXPECT_EQ(n, 2) << "rank " << rank;
        }
    }
    EXPECT_LE(holders[last], 2);

    // The seed's block is taken first, in its visiting order, bottom row first.
    const int block[3][3] = {{0, 1, 1}, {2, 2, 3}, {3, 4, 4}};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            EXPECT_EQ(t.at(seed_x + dx, seed_y + dy), block[dy + 1][dx + 1]) << dx << ", " << dy;

    // Randomised: the rows of the disc are not filled in order.
    int out_of_order = 0;
    // Counts the places where the rank drops from one pixel to its right-hand neighbour, over 20
    // pairs five rows above the seed. A plain left-to-right sweep would give none.
    for (int x = seed_x - 10; x < seed_x + 10; ++x)
        out_of_order += t.at(x + 1, seed_y + 5) < t.at(x, seed_y + 5);
    EXPECT_GT(out_of_order, 2);
}

// Pixels 0..n-1 of a 256-wide drawing, row by row from the bottom.
Drawing first_pixels(int n)
{
    // The seed's 3x3 block ends at pixel 9 * 256 + 85 = 2389, so n must be larger than that to
    // cover it. The 1000 pixels used for refused input end in row 3, below the block.
    Drawing d(256, height);
    for (int i = 0; i < n; ++i)
        d.set(i % 256, i / 256, 255);
    return d;
}

TEST_F(FloodFillTool, RanksTheLargestDrawingTheTableCanHold)
{
    // The last rank is 131069 / 2 = 65534. One pixel more would give 65535, which already means
    // not taken; the next test expects that drawing to be refused.
    ASSERT_EQ(run_on(first_pixels(131069)), 0) << err();
    Table t = parse(file_bytes(dir / "table.h"));
    EXPECT_EQ(t.count, 131070);
    int top = 0;
    for (int v : t.v)
        if (v != never)
            top = std::max(top, v);
    EXPECT_EQ(top, 65534);
}

TEST_F(FloodFillTool, RefusesBadInputWithAMessageAndNoOutput)
{
    struct Case {
        const char* name;
        int channels;  // 0: no file at all
        int pixels;
        const char* out;
    };
    const Case cases[] = {
        {"missing drawing", 0, 0, "table.h"},
        {"RGB drawing", 3, 1000, "table.h"},
        {"more pixels than 16 bits can rank", 4, 131070, "table.h"},
        {"output cannot be opened", 4, 1000, "no_such_dir/table.h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leftovers from the case before would spoil this one: an old in.png would stand in for
        // the missing drawing.
        fs::remove(dir / "in.png");
        fs::remove(dir / "table.h");
        if (c.channels) {
            Drawing d = first_pixels(c.pixels);
            if (c.channels == 3) {
                Drawing rgb(d.w, d.h, 3);
                for (int i = 0; i < c.pixels; ++i)
                    rgb.set(i % 256, i / 256, 255);
                d = rgb;
            }
            save(d, dir / "in.png");
        }
        // run_on() will not do here, since it always saves a drawing first.
        int rc = run("'" + (dir / "in.png").string() + "' '" + (dir / c.out).string() + "'");
        EXPECT_NE(rc, 0);
        EXPECT_FALSE(fs::exists(dir / c.out));
        EXPECT_NE(err().find("FloodFill: "), std::string::npos) << err();
    }
}

// A damaged drawing (DevIL alone spins on the first) is refused within a
// second, naming the file and the reason.
TEST_F(FloodFillTool, DamagedDrawingFailsQuicklyWithItsName)
{
    save(first_pixels(1000), dir / "good.png");
    const std::string good = file_bytes(dir / "good.png");
    // Half the file keeps the start of the PNG valid but cuts it off before the data its chunks
    // announce.
    write_file(dir / "truncated.png", good.substr(0, good.size() / 2));
    struct Case {
        fs::path drawing;
        const char* reason;
    } cases[] = {
        {FIXTURE_DIR "/images/trns_past_end.png", "truncated: chunk tRNS at byte 33 runs past the end"},
        {dir / "truncated.png", "runs past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing.string());
        int rc = run("'" + c.drawing.string() + "' '" + (dir / "table.h").string() + "'", "/", 1);
        // Exactly 1, so that a tool stopped by the time limit, with status 124, does not pass for
        // a refusal.
        EXPECT_EQ(rc, 1);
        EXPECT_FALSE(fs::exists(dir / "table.h"));
        // rfind from position 0 can match only at the very start, so this checks that the message
        // begins with the tool, the file name and a colon.
        EXPECT_EQ(err().rfind("FloodFill: cannot load the drawing '" + c.drawing.string() + "': ", 0), 0u) << err();
        EXPECT_NE(err().find(c.reason), std::string::npos) << err();
    }
}

// The show's own drawing: every opaque pixel is ranked and the ranks fit.
TEST_F(FloodFillTool, OurDrawingIsOneNetworkThroughTheSeed)
{
    const fs::path drawing = fs::path(DATA_DIR) / "images" / "lines.png";
    if (!fs::exists(drawing))
        GTEST_SKIP() << "no " << drawing;
    ASSERT_EQ(run("'" + drawing.string() + "' '" + (dir / "table.h").string() + "'"), 0) << err();
    // For a drawing 664 high the seed row is 664 - 520 = 144, not the seed_y of the small
    // drawings.
    Table t = parse(file_bytes(dir / "table.h"));
    ASSERT_EQ(t.w, 664);
    ASSERT_EQ(t.h, 664);
    ASSERT_EQ(t.v.size(), (size_t)664 * 664);

    init_devil();
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    ASSERT_TRUE(ilLoadImage(drawing.c_str()));
    // The loop below steps four bytes per pixel, which holds only for RGBA.
    ASSERT_EQ(ilGetInteger(IL_IMAGE_FORMAT), IL_RGBA);
    const uint8_t* px = ilGetData();
    int opaque = 0, unranked = 0, outside = 0;
    for (int y = 0; y < 664; ++y)
        for (int x = 0; x < 664; ++x) {
            // Alpha 3 is the lowest value the fill takes, so "opaque" here means whatever the tool
            // would accept.
            bool is_opaque = px[((size_t)y * 664 + x) * 4 + 3] >= 3;
            bool is_ranked = t.at(x, y) != never;
            opaque += is_opaque;
            unranked += is_opaque && !is_ranked;
            // No ranked pixel may lie in the outer 8 pixels on any side.
            outside += is_ranked && (x < 8 || x > 655 || y < 8 || y > 655);
        }
    ilDeleteImages(1, &image);
    EXPECT_EQ(unranked, 0);
    EXPECT_EQ(outside, 0);
    // With no opaque pixel left unranked, this equality also shows that the fill took nothing
    // fainter than alpha 3.
    EXPECT_EQ(t.count, opaque + 1);
    EXPECT_GE(opaque, 40000);
    EXPECT_LE(opaque, 131069);
}

}  // namespace
