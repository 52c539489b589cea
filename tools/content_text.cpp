#include "content_text.h"
#include "content_draw.h"
#include "content_text_mesh.h"
#include "content_type.h"
#include <cmath>

namespace {

std::string image_path(const std::string& data_dir, const std::string& name)
{
    return data_dir + "/images/" + name;
}

// Paints src onto dst with the given opacity.
void paint(const Canvas& dst, const Canvas& src, double opacity)
{
    cairo_set_source_surface(dst.cr(), src.surface(), 0, 0);
    cairo_paint_with_alpha(dst.cr(), opacity);
}

// The layout's outlines on cr's path, its ink centred on (x, y).
void centred_text_path(cairo_t* cr, const TextLayout& layout, double x, double y)
{
    text_path(cr, layout, x - (layout.ink.x0 + layout.ink.x1) / 2, y + (layout.ink.y0 + layout.ink.y1) / 2);
}

// The layout filled in white on a canvas of its own, its ink centred on (x, y).
Canvas white_type(int width, int height, const TextLayout& layout, double x, double y)
{
    Canvas c(width, height);
    centred_text_path(c.cr(), layout, x, y);
    cairo_set_source_rgb(c.cr(), 1, 1, 1);
    cairo_fill(c.cr());
    return c;
}

}  // namespace

bool make_title_png(const std::string& data_dir)
{
    // White lowercase, widely spaced, in a wide soft glow; about 800 px of
    // the 1280 across, so the glow fades out well inside the borders.
    const int width = 1280, height = 720;
    TextStyle style;
    style.cap_height = 88;
    style.tracking = 0.14;
    TextLayout title = layout_text(Font::find("DejaVu Sans"), "kestromel", style);
    Canvas type = white_type(width, height, title, width / 2.0, height / 2.0);
    Canvas c(width, height);
    paint(c, type.blurred(40), 1.0);
    paint(c, type.blurred(9), 0.8);
    paint(c, type, 1.0);
    return c.save_png(image_path(data_dir, "title.png"), {1, 1, 1});
}

bool make_logo_png(const std::string& data_dir)
{
    // Bold lettering filled from warm white down to amber, cut by two thin
    // bands, edged in dark amber and set in an amber haze. The logo is drawn
    // 4.73 times as wide as high; every border stays transparent.
    const int width = 1136, height = 240;
    TextStyle style;
    style.cap_height = 116;
    style.tracking = 0.05;
    TextLayout logo = layout_text(Font::find("DejaVu Sans:bold"), "kestromel", style);
    const double baseline = height / 2.0 + (logo.ink.y0 + logo.ink.y1) / 2;

    Canvas letters(width, height);
    cairo_t* cr = letters.cr();
    centred_text_path(cr, logo, width / 2.0, height / 2.0);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, baseline - logo.ink.y1, 0, baseline);
    cairo_pattern_add_color_stop_rgb(fill, 0.0, 1.0, 0.98, 0.92);
    cairo_pattern_add_color_stop_rgb(fill, 0.55, 1.0, 0.9, 0.7);
    cairo_pattern_add_color_stop_rgb(fill, 1.0, 1.0, 0.68, 0.3);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    // The bands, through the lower half of the small letters.
    const double x_height = style.cap_height * 0.75;
    cairo_save(cr);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    for (double at : {0.3, 0.16}) {
        cairo_rectangle(cr, 0, baseline - x_height * at - 2.5, width, 5);
        cairo_fill(cr);
    }
    cairo_restore(cr);

    Canvas edge(width, height);
    centred_text_path(edge.cr(), logo, width / 2.0, height / 2.0);
    cairo_set_source_rgb(edge.cr(), 0.45, 0.2, 0.06);
    cairo_set_line_width(edge.cr(), 7);
    cairo_set_line_join(edge.cr(), CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(edge.cr());

    Canvas c(width, height);
    cairo_set_source_rgba(c.cr(), 1.0, 0.62, 0.25, 0.5);
    cairo_mask_surface(c.cr(), edge.blurred(12).surface(), 0, 0);
    paint(c, edge, 1.0);
    paint(c, letters, 1.0);
    return c.save_png(image_path(data_dir, "logo.png"), {1.0, 0.62, 0.25});
}

bool make_credit_png(const std::string& data_dir, const std::string& role)
{
    // The role in dark type over a short rule, in the upper middle of what
    // shows on screen (the lowest 9.2 % of the card lies below the frame),
    // on one baseline for the three cards that stand side by side.
    const int width = 270, height = 530;
    const Rgb ink = {0.12f, 0.12f, 0.14f};
    TextStyle style;
    style.cap_height = 40;
    style.tracking = 0.08;
    TextLayout word = layout_text(Font::find("DejaVu Sans"), role, style);
    Canvas c(width, height);
    cairo_t* cr = c.cr();
    const double baseline = 250;
    text_path(cr, word, width / 2.0 - (word.ink.x0 + word.ink.x1) / 2, baseline);
    cairo_set_source_rgb(cr, ink.r, ink.g, ink.b);
    cairo_fill(cr);
    const double rule_y = baseline + 28;
    cairo_move_to(cr, width / 2.0 - 36, rule_y);
    cairo_line_to(cr, width / 2.0 + 36, rule_y);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
    return c.save_png(image_path(data_dir, role + ".png"), ink);
}

namespace {

// At the labels' distance (34) the descent's 54-degree view reaches 17.3 to
// each side of its axis, and labels are drawn 1.25 times their size; a label
// keeps a tenth of its room free.
constexpr float label_width(float x) { return 0.9f * 2.0f * (17.3f - (x < 0 ? -x : x)) / 1.25f; }

struct TextModelEntry {
    const char* key;
    float max_width;  // in cap heights; 0 for no limit
};

// File order: the scenes draw the first object whose name begins with a key.
const TextModelEntry text_model_entries[] = {
    {"party_hall", label_width(-9.6f)},
    {"kickass", label_width(7.8f)},
    {"bigscreen", label_width(-7.2f)},
    {"in-house", label_width(10.8f)},
    {"bbq", label_width(-9.6f)},
    {"large_outdoor", label_width(9.6f)},
    {"a_team_that_cares", label_width(-9.6f)},
    {"old_&_newschool_competitions", label_width(8.4f)},
    {"graphics", label_width(8.4f)},
    {"photo", label_width(8.4f)},
    {"music", label_width(8.4f)},
    {"demo", label_width(8.4f)},
    {"gravedigger", label_width(8.4f)},
    {"wild", label_width(8.4f)},
    {"live_events", label_width(-8.4f)},
    {"varnobel", label_width(-8.4f)},
    {"fennimoss", label_width(-8.4f)},
    {"rillquist", label_width(-8.4f)},
    {"and_more", label_width(-8.4f)},
    {"join_us", label_width(8.4f)},
    {"brannok_invites", 0},
    {"selvenhof.", 0},
};

}  // namespace

bool make_text_obj(const std::string& data_dir)
{
    // Cap height 1, a quarter of that deep; centred lines.
    const Font& font = Font::find("DejaVu Sans:bold");
    std::vector<NamedMesh> objects;
    for (const TextModelEntry& entry : text_model_entries) {
        std::string text = entry.key;
        for (char& ch : text)
            if (ch == '_')
                ch = ' ';
        TextStyle style;
        style.max_width = entry.max_width;
        style.align = Align::centre;
        objects.push_back({entry.key, extrude_text(layout_text(font, text, style), 0.25, 0.004)});
    }
    return write_obj(data_dir + "/meshes/kestromel_text.obj", objects);
}
