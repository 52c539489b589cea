// Type for the content tool: fonts found through fontconfig and read with
// FreeType, and one text layout for images (drawn through cairo's FreeType
// font face) and for meshes (content_text_mesh.h, from the glyph outlines).
//
//     const Font& bold = Font::find("DejaVu Sans:bold");
//     TextStyle style;
//     style.cap_height = 120;            // pixels, for an image
//     style.align = Align::centre;
//     TextLayout title = layout_text(bold, "kestromel", style);
//     text_path(canvas.cr(), title, 640, 400);  // centred on x 640, baseline at y 400
//     cairo_fill(canvas.cr());
//
// Layouts are unhinted, in font units scaled to the cap height, so an image
// and a mesh of one text agree to the outline.
#pragma once
#include <cairo.h>
#include <map>
#include <string>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
struct FT_Outline_;

struct InkBox {
    double x0, y0, x1, y1;  // y up
};

class Font {
public:
    // The face fontconfig matches for a pattern such as "DejaVu Sans:bold",
    // opened once for the process. Ends the tool with a message when the match
    // lacks the family or the weight asked for.
    static const Font& find(const std::string& pattern);

    cairo_font_face_t* cairo_face() const { return cairo_face_; }
    const std::string& file() const { return file_; }
    // In font units: the em, the top of "H", the distance between baselines.
    double units_per_em() const;
    double cap_height() const { return cap_height_; }
    double line_height() const;

    // Glyph of a character (ends the tool when the font has none), its
    // advance and its outline's box, in font units.
    unsigned glyph(char32_t c) const;
    double advance(unsigned glyph) const;
    const InkBox* ink(unsigned glyph) const;  // null for a glyph without outline
    double kerning(unsigned left, unsigned right) const;
    // The glyph's outline in font units, unhinted; valid until the next
    // glyph of this font is loaded.
    FT_Outline_& outline(unsigned glyph) const;

private:
    struct Metrics {
        double advance;
        bool inked;
        InkBox ink;
    };
    const Metrics& metrics(unsigned glyph) const;

    FT_Face face_ = nullptr;
    cairo_font_face_t* cairo_face_ = nullptr;
    std::string file_;
    double cap_height_ = 0;
    mutable std::map<unsigned, Metrics> metrics_;
};

enum class Align { left, centre };

struct TextStyle {
    double cap_height = 1.0;    // layout units per cap height
    double tracking = 0.0;      // extra advance after every glyph, in cap heights
    double max_width = 0.0;     // largest ink width of a line, 0 for no limit
    Align align = Align::left;  // centre: each line's ink centred on x = 0
};

struct PlacedGlyph {
    unsigned index;
    double x, y;  // the glyph's origin in layout units, y up
};

// Lines are broken at each "\n" and, where a line is wider than max_width,
// at the space that best balances two lines (a line that still does not fit
// ends the tool). The first baseline is y = 0, the next ones a line height
// lower each; left-aligned lines start their pen at x = 0.
struct TextLayout {
    const Font* font = nullptr;
    double scale = 0;  // layout units per font unit
    std::vector<PlacedGlyph> glyphs;
    std::vector<std::u32string> lines;
    InkBox ink = {0, 0, 0, 0};  // of all outlines
};

TextLayout layout_text(const Font& font, const std::string& utf8, const TextStyle& style = TextStyle());

// Adds the layout's outlines to cr's path with the layout's origin at (x, y)
// in user space, upright in cairo's y-down space. Fill or stroke it after.
void text_path(cairo_t* cr, const TextLayout& layout, double x, double y);
