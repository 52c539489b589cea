// The content toolkit's type: font lookup, layout, and images that agree
// with the layout.
#include "content_draw.h"
#include "content_type.h"
#include <gtest/gtest.h>
#include <string>

namespace {

const Font& bold() { return Font::find("DejaVu Sans:bold"); }

// With the default cap of 1 all lengths come out in cap heights. A max_width of 0 means no limit,
// and lines then break only at newlines.
TextLayout layout(const std::string& text, double cap = 1.0, Align align = Align::left, double max_width = 0,
                  double tracking = 0)
{
    TextStyle style;
    style.cap_height = cap;
    style.align = align;
    style.max_width = max_width;
    style.tracking = tracking;
    return layout_text(bold(), text, style);
}

TEST(ContentType, FindsTheDebianFontsThroughFontconfig)
{
    struct {
        const char* pattern;
        const char* file;
    } cases[] = {
        {"DejaVu Sans:bold", "/DejaVuSans-Bold.ttf"},
        {"DejaVu Sans", "/DejaVuSans.ttf"},
        {"DejaVu Serif", "/DejaVuSerif.ttf"},
    };
    for (const auto& c : cases) {
        // Only the end of the path is compared, so the font directory may differ. The size check
        // has to come first: with a shorter path the unsigned subtraction would wrap and substr
        // would throw.
        const std::string& file = Font::find(c.pattern).file();
        ASSERT_GE(file.size(), std::string(c.file).size()) << c.pattern;
        EXPECT_EQ(file.substr(file.size() - std::string(c.file).size()), c.file) << c.pattern;
    }
    EXPECT_EQ(&Font::find("DejaVu Sans:bold"), &Font::find("DejaVu Sans:bold"));
}

// EXPECT_EXIT runs each call in a child process, so the exit does not end the tests. The messages
// are regular expressions, which is why the plus sign is escaped.
TEST(ContentTypeDeathTest, AMissingFontOrGlyphOrAnOverlongLineEndsTheTool)
{
    EXPECT_EXIT(Font::find("No Such Family Anywhere"), ::testing::ExitedWithCode(1),
                "make_content: fontconfig has no font for 'No Such Family Anywhere'");
    // The family exists but not in this weight; fontconfig by itself would hand back the nearest
    // font, and that substitute must be refused.
    EXPECT_EXIT(Font::find("DejaVu Sans Mono:weight=50"), ::testing::ExitedWithCode(1), "has no font");
    // The first two bytes of a three-byte sequence.
    EXPECT_EXIT(layout("\xe2\x82"), ::testing::ExitedWithCode(1), "is not UTF-8");
    EXPECT_EXIT(layout("\xf0\x9f\x9b\xb8"), ::testing::ExitedWithCode(1), "has no glyph for U\\+1F6F8");
    EXPECT_EXIT(layout("competitions", 1.0, Align::left, 5.0), ::testing::ExitedWithCode(1),
                "'competitions' does not fit 5 wide");
}

TEST(ContentType, CapHeightKerningTrackingAndCentring)
{
    // The H is flat at both ends, so its ink runs exactly from the baseline to the cap height.
    TextLayout h = layout("H", 2.5);
    EXPECT_DOUBLE_EQ(h.ink.y0, 0.0);
    EXPECT_DOUBLE_EQ(h.ink.y1, 2.5);
    EXPECT_GT(h.ink.x0, 0.0);  // the side bearing from a pen at 0

    // "V" tucks in under the "A"'s arm; "H" does not.
    EXPECT_LT(layout("AV").glyphs[1].x, layout("AH").glyphs[1].x);
    EXPECT_NEAR(layout("AH", 1, Align::left, 0, 0.25).glyphs[1].x - layout("AH").glyphs[1].x, 0.25, 1e-12);

    // Centring goes by the ink, not by the pen advances, so the two ink edges mirror each other
    // about 0.
    TextLayout centred = layout("kestromel", 3.0, Align::centre);
    EXPECT_NEAR(centred.ink.x0 + centred.ink.x1, 0.0, 1e-9);
    ASSERT_EQ(centred.glyphs.size(), 9u);
    for (size_t i = 1; i < centred.glyphs.size(); ++i)
        EXPECT_GT(centred.glyphs[i].x, centred.glyphs[i - 1].x);
}

TEST(ContentType, LinesBreakAtNewlinesAndWhereTooWideAtTheBalancedSpace)
{
    // In "a team that cares" a break after "team" leaves 6 and 10 characters, one after "that" 11
    // and 5; the more even split is expected.
    struct Case {
        const char* text;
        double max_width;
        std::vector<std::u32string> lines;
    } cases[] = {
        {"old & newschool competitions", 0, {U"old & newschool competitions"}},
        {"old & newschool competitions", 14, {U"old & newschool", U"competitions"}},
        {"a team that cares", 9, {U"a team", U"that cares"}},
        {"two\nlines", 0, {U"two", U"lines"}},
        {"", 0, {U""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextLayout t = layout(c.text, 1.0, Align::centre, c.max_width);
        EXPECT_EQ(t.lines, c.lines);
        if (c.max_width > 0) {
            EXPECT_LE(t.ink.x1 - t.ink.x0, c.max_width);
        }
    }
    // The newline has no glyph: "two" takes 0 to 2 and glyph 3 is the "l", back at x 0. Layout y
    // points up, so the second line is negative.
    TextLayout two = layout("two\nlines", 1.0);
    EXPECT_DOUBLE_EQ(two.glyphs[3].x, 0.0);
    EXPECT_NEAR(two.glyphs[3].y, -bold().line_height() / bold().cap_height(), 1e-12);
    EXPECT_DOUBLE_EQ(two.glyphs[0].y, 0.0);
}

// Bounding box of the pixels with any coverage, in image coordinates.
InkBox drawn_box(const Canvas& c)
{
    // The box starts inside out so that the first covered pixel sets all four edges; a blank
    // canvas returns it that way.
    InkBox b = {1e9, 1e9, -1e9, -1e9};
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.alpha(x, y) > 0.0f)
                b = {std::min(b.x0, (double)x), std::min(b.y0, (double)y), std::max(b.x1, x + 1.0),
                     std::max(b.y1, y + 1.0)};
    return b;
}

TEST(ContentType, ImagesDrawTheLayoutWhereItSaysUpright)
{
    Canvas c(400, 200);
    TextLayout t = layout("kestromel", 40.0, Align::centre);
    text_path(c.cr(), t, 200, 120);
    cairo_set_source_rgb(c.cr(), 1, 1, 1);
    cairo_fill(c.cr());
    // A partly covered pixel counts whole, so an edge can be off by up to one pixel.
    InkBox drawn = drawn_box(c);
    // Layout y up, image y down from the baseline at 120.
    EXPECT_NEAR(drawn.x0, 200 + t.ink.x0, 1.0);
    EXPECT_NEAR(drawn.x1, 200 + t.ink.x1, 1.0);
    EXPECT_NEAR(drawn.y0, 120 - t.ink.y1, 1.0);
    EXPECT_NEAR(drawn.y1, 120 - t.ink.y0, 1.0);
    EXPECT_NEAR(t.ink.y1, 40.0 * 1.04, 1.0);  // the ascender of "k", a little above the cap height
}

}  // namespace
