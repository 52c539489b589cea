// The room: a box-built room about two units across, open towards +z, with
// thick walls, openings and furniture, written as "meshes/cube.obj" with its
// material library "meshes/cube.mtl".
#pragma once
#include <string>

// Both files name the library as "meshes/cube.mtl", relative to the data directory.
bool make_room_obj(const std::string& data_dir); // "meshes/cube.obj"
bool make_room_mtl(const std::string& data_dir); // "meshes/cube.mtl"
