/*
 * Finds and measures fonts, sets text in lines, and puts the result on a cairo path. Font::find
 * opens a face through fontconfig and FreeType and keeps it for later calls; its glyph measures
 * are cached too. layout_text decodes the text, breaks it into lines and has set_line place the
 * glyphs, all in font units, and scales to layout units only when it stores the result. text_path
 * later draws that layout with the same face, unhinted, so the shapes agree with the measures.
 */
#include "content_type.h"
#include "content_draw.h"
#include <algorithm>
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include <memory>
#include <strings.h>

namespace {

// One library serves all faces; it is started on first use and kept, because the cached faces
// belong to it.
FT_Library freetype()
{
    static FT_Library library = nullptr;
    if (!library && FT_Init_FreeType(&library) != 0)
        content_fail("FreeType does not start");
    return library;
}

// An empty text skips the loop, so the size() - 1 in the length test is not reached with a size of
// zero.
std::u32string decode_utf8(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        // The lead byte's top bits tell how many bytes follow: 110 one, 1110 two, 11110 three. A
        // continuation byte in this place gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra > text.size() - 1)
            content_fail("text '%s' is not UTF-8", text.c_str());
        // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for one, two or three more
        // bytes. For C3 A9, C3 leaves 3, and 3 * 64 + 0x29 = 0xE9.
        char32_t code = extra == 0 ? c : (c & (0x3f >> extra));
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = (unsigned char)text[i + k];
            if ((next >> 6) != 2)
                content_fail("text '%s' is not UTF-8", text.c_str());
            code = (code << 6) | (next & 0x3f);
        }
        out += code;
        i += extra + 1;
    }
    return out;
}

}  // namespace

const Font& Font::find(const std::string& pattern)
{
    static std::map<std::string, std::unique_ptr<Font>> opened;
    // A reference into the map, so filling slot further down also stores the font under this
    // pattern. Map entries do not move, and returned fonts stay valid as others are added.
    std::unique_ptr<Font>& slot = opened[pattern];
    if (slot)
        return *slot;

    if (!FcInit())
        content_fail("fontconfig does not start");
    FcPattern* asked = FcNameParse((const FcChar8*)pattern.c_str());
    if (!asked)
        content_fail("'%s' is not a font pattern", pattern.c_str());
    int weight = -1, matched_weight = -1, index = 0;
    // Read before the substitutions below, which can fill in a weight that the pattern did not
    // name; -1 then still means that none was asked for.
    FcPatternGetInteger(asked, FC_WEIGHT, 0, &weight);
    FcConfigSubstitute(nullptr, asked, FcMatchPattern);
    FcDefaultSubstitute(asked);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, asked, &result);
    FcChar8 *family = nullptr, *matched_family = nullptr, *file = nullptr;
    bool found = match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    // FcFontMatch returns the nearest font it has, which may be of another family. A font can
    // carry several family names, and one that matches, ignoring case, is enough.
    if (found && FcPatternGetString(asked, FC_FAMILY, 0, &family) == FcResultMatch) {
        bool same = false;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matched_family) == FcResultMatch; ++i)
            same = same || strcasecmp((const char*)family, (const char*)matched_family) == 0;
        found = same;
    }
    // A regular face returned for a bold request counts as not found. Without a requested weight
    // any is accepted.
    if (found && weight >= 0)
        found = FcPatternGetInteger(match, FC_WEIGHT, 0, &matched_weight) == FcResultMatch &&
                matched_weight == weight;
    if (!found)
        content_fail("fontconfig has no font for '%s' (install fonts-dejavu-core)", pattern.c_str());
    // The face's place within a collection file; it stays 0 if the match names none.
    FcPatternGetInteger(match, FC_INDEX, 0, &index);

    slot.reset(new Font);
    Font& font = *slot;
    // Taken before match is destroyed, because the string belongs to that pattern.
    font.file_ = (const char*)file;
    FcPatternDestroy(match);
    FcPatternDestroy(asked);
    if (FT_New_Face(freetype(), font.file_.c_str(), index, &font.face_) != 0)
        content_fail("FreeType cannot read the font '%s'", font.file_.c_str());
    if (!FT_IS_SCALABLE(font.face_))
        content_fail("the font '%s' has no outlines", font.file_.c_str());
    // Needs face_ to be open already. The cap height is the top of the H's ink above the baseline,
    // in font units, and layout_text divides by it, so it must be positive.
    const InkBox* cap = font.ink(font.glyph(U'H'));
    if (!cap || cap->y1 <= 0)
        content_fail("the font '%s' has no cap height", font.file_.c_str());
    font.cap_height_ = cap->y1;
    // cairo works on the same FreeType face, which must stay open as long as this one is used.
    font.cairo_face_ = cairo_ft_font_face_create_for_ft_face(font.face_, FT_LOAD_NO_HINTING);
    if (cairo_font_face_status(font.cairo_face_) != CAIRO_STATUS_SUCCESS)
        content_fail("cairo cannot use the font '%s'", font.file_.c_str());
    return font;
}

double Font::units_per_em() const { return face_->units_per_EM; }

double Font::line_height() const { return face_->height; }

// Index 0 is FreeType's answer for a missing character. Ruling it out here also lets set_line use
// 0 for "no glyph before".
unsigned Font::glyph(char32_t c) const
{
    unsigned index = FT_Get_Char_Index(face_, c);
    if (index == 0)
        content_fail("the font '%s' has no glyph for U+%04X", file_.c_str(), (unsigned)c);
    return index;
}

const Font::Metrics& Font::metrics(unsigned glyph) const
{
    auto found = metrics_.find(glyph);
    if (found != metrics_.end())
        return found->second;
    // Must come before the advance is read: outline loads the glyph into the face's slot, where
    // the next line finds its metrics.
    FT_Outline& glyph_outline = outline(glyph);
    Metrics m = {(double)face_->glyph->metrics.horiAdvance, false, {0, 0, 0, 0}};
    if (glyph_outline.n_contours > 0) {
        FT_BBox box;
        // Measures the curves themselves; control points outside the shape do not widen the box.
        FT_Outline_Get_BBox(&glyph_outline, &box);
        m.inked = true;
        m.ink = {(double)box.xMin, (double)box.yMin, (double)box.xMax, (double)box.yMax};
    }
    return metrics_[glyph] = m;
}

// The outline lives in the face's single glyph slot, so the next load overwrites it: finish with
// one before asking for another glyph's outline or uncached metrics.
FT_Outline& Font::outline(unsigned glyph) const
{
    // Without scaling, the coordinates are font units, whatever size is set on the face that cairo
    // shares.
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        content_fail("FreeType cannot load glyph %u of '%s'", glyph, file_.c_str());
    return face_->glyph->outline;
}

double Font::advance(unsigned glyph) const { return metrics(glyph).advance; }

// Null for a glyph without contours, such as a space; otherwise it points into the cached metrics.
const InkBox* Font::ink(unsigned glyph) const
{
    const Metrics& m = metrics(glyph);
    return m.inked ? &m.ink : nullptr;
}

double Font::kerning(unsigned left, unsigned right) const
{
    FT_Vector k = {0, 0};
    // A face without kerning data leaves k at zero. Unscaled values are font units, like the
    // advances they are added to.
    if (FT_HAS_KERNING(face_))
        FT_Get_Kerning(face_, left, right, FT_KERNING_UNSCALED, &k);
    return (double)k.x;
}

namespace {

struct LineGlyphs {
    std::vector<PlacedGlyph> glyphs;  // font units, baseline y = 0
    // Means something only once inked is true.
    InkBox ink = {0, 0, 0, 0};
    bool inked = false;
};

// Places the glyphs from x = 0; blanks move the pen but leave the ink box alone.
LineGlyphs set_line(const Font& font, const std::u32string& line, double tracking_units)
{
    LineGlyphs out;
    double pen = 0;
    unsigned previous = 0;
    for (char32_t c : line) {
        unsigned g = font.glyph(c);
        if (previous)
            pen += font.kerning(previous, g);
        out.glyphs.push_back({g, pen, 0});
        if (const InkBox* box = font.ink(g)) {
            InkBox b = {pen + box->x0, box->y0, pen + box->x1, box->y1};
            // The first box replaces the zero box, which would otherwise pull the origin into the
            // ink.
            if (!out.inked)
                out.ink = b;
            out.ink = {std::min(out.ink.x0, b.x0), std::min(out.ink.y0, b.y0), std::max(out.ink.x1, b.x1),
                       std::max(out.ink.y1, b.y1)};
            out.inked = true;
        }
        // Tracking follows the last glyph too, but widths are taken from the ink, so it does not
        // count there.
        pen += font.advance(g) + tracking_units;
        previous = g;
    }
    return out;
}

double ink_width(const LineGlyphs& line) { return line.inked ? line.ink.x1 - line.ink.x0 : 0.0; }

}  // namespace

TextLayout layout_text(const Font& font, const std::string& utf8, const TextStyle& style)
{
    TextLayout layout;
    layout.font = &font;
    // Layout units per font unit. If the H is 1400 high and cap_height is 1, the scale is 1 /
    // 1400, a tracking of 0.1 becomes 140 and a max_width of 10 becomes 14000.
    layout.scale = style.cap_height / font.cap_height();
    const double tracking = style.tracking * font.cap_height();
    const double max_width = style.max_width / layout.scale;

    std::u32string text = decode_utf8(utf8);
    // Running up to and including size() gives an empty text one empty line, and a text ending in
    // a newline an empty last line.
    for (size_t start = 0; start <= text.size();) {
        // Without a further newline, find returns npos and min turns it into the end of the text.
        size_t end = std::min(text.find(U'\n', start), text.size());
        std::u32string paragraph = text.substr(start, end - start);
        start = end + 1;
        if (style.max_width <= 0 || ink_width(set_line(font, paragraph, tracking)) <= max_width) {
            layout.lines.push_back(paragraph);
            continue;
        }
        double best = -1;
        size_t best_space = 0;
        // Tries a break at each space, which is itself dropped, and keeps the one whose wider half
        // is narrowest. Halves of 3 and 9, 6 and 6, or 9 and 3 score 9, 6 and 9, so the second
        // wins; a tie keeps the earlier break.
        for (size_t i = paragraph.find(U' '); i != std::u32string::npos; i = paragraph.find(U' ', i + 1)) {
            double wider = std::max(ink_width(set_line(font, paragraph.substr(0, i), tracking)),
                                    ink_width(set_line(font, paragraph.substr(i + 1), tracking)));
            if (best < 0 || wider < best) {
                best = wider;
                best_space = i;
            }
        }
        // best is still -1 when the paragraph has no space to break at. A paragraph gets two lines
        // at most.
        if (best < 0 || best > max_width)
            content_fail("'%s' does not fit %g wide in two lines", utf8.c_str(), style.max_width);
        layout.lines.push_back(paragraph.substr(0, best_space));
        layout.lines.push_back(paragraph.substr(best_space + 1));
    }

    bool inked = false;
    for (size_t k = 0; k < layout.lines.size(); ++k) {
        LineGlyphs line = set_line(font, layout.lines[k], tracking);
        // Centres the ink, not the advances, so x = 0 is the middle of what shows, free of side
        // bearings and trailing tracking.
        double dx = style.align == Align::centre && line.inked ? -(line.ink.x0 + line.ink.x1) / 2 : 0.0;
        // The first baseline is y = 0 and later ones lie below it; a blank line still takes its
        // step.
        double dy = -(double)k * font.line_height();
        for (const PlacedGlyph& g : line.glyphs)
            layout.glyphs.push_back({g.index, (g.x + dx) * layout.scale, (g.y + dy) * layout.scale});
        if (!line.inked)
            continue;
        InkBox b = {(line.ink.x0 + dx) * layout.scale, (line.ink.y0 + dy) * layout.scale,
                    (line.ink.x1 + dx) * layout.scale, (line.ink.y1 + dy) * layout.scale};
        // The first inked line starts the box, for the same reason as in set_line, and later ones
        // extend it.
        layout.ink = inked ? InkBox{std::min(layout.ink.x0, b.x0), std::min(layout.ink.y0, b.y0),
                                    std::max(layout.ink.x1, b.x1), std::max(layout.ink.y1, b.y1)}
                           : b;
        inked = true;
    }
    return layout;
}

void text_path(cairo_t* cr, const TextLayout& layout, double x, double y)
{
    std::vector<cairo_glyph_t> glyphs;
    // cairo's y runs down and the layout's up, hence the minus.
    for (const PlacedGlyph& g : layout.glyphs)
        glyphs.push_back({g.index, x + g.x, y - g.y});
    // Restoring brings back the caller's font settings but keeps the path, which is not part of
    // the saved state.
    cairo_save(cr);
    cairo_set_font_face(cr, layout.font->cairo_face());
    // cairo's font size is the em's, not the capitals': 2048 units per em at a scale of 0.05 make
    // 102.4, which matches the glyph positions.
    cairo_set_font_size(cr, layout.font->units_per_em() * layout.scale);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_glyph_path(cr, glyphs.data(), (int)glyphs.size());
    cairo_restore(cr);
}
