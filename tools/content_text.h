// The show's shared text content: the title, the logo, the credits and the
// text model. Each function writes <data_dir>/<its path> and returns false
// (with a message) on failure.
#pragma once
#include <string>

bool make_title_png(const std::string& data_dir);  // "images/title.png", 1280 x 720
bool make_logo_png(const std::string& data_dir);   // "images/logo.png", 1136 x 240
// "images/<role>.png", 270 x 530, for the roles "gfx", "code" and "music".
bool make_credit_png(const std::string& data_dir, const std::string& role);

// "meshes/kestromel_text.obj": solid texts, one "o" named by each key of the
// descent's labels and the room's two texts, each reading its key with "_"
// as a space.
bool make_text_obj(const std::string& data_dir);
