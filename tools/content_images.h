// Image outputs of the content tool, one function per file; each writes
// <data_dir>/<its path> and returns false (with a message) on failure.
#pragma once
#include "content_draw.h"
#include <string>

// The loading screen's line drawing: 664 x 664, white on transparent, one
// 8-connected network through the fill seed, inside columns and rows 8..655.
// The seed is in the fill's coordinates (rows counted from the bottom).
constexpr int line_art_size = 664;
constexpr int line_art_seed_x = 84;
constexpr int line_art_seed_y = 144;
Canvas draw_line_art();

bool make_lines_png(const std::string& data_dir);   // "images/lines.png"
bool make_lines2_png(const std::string& data_dir);  // "images/lines2.png"
bool make_stone_png(const std::string& data_dir);   // "images/stone.png"
bool make_tet_png(const std::string& data_dir);     // "images/tet.png"
