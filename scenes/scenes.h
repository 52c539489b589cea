// The global pointer of every scene source file, filled before main runs.
#pragma once
#include "Scene.h"

extern Scene* pre_intro_scene;
extern Scene* intro_scene;
extern Scene* cave_scene;
// Its clock runs 5 s ahead.
extern Scene* tunnel_scene;
extern Scene* bubbles_scene;
extern Scene* frost_scene;
extern Scene* gemdrake2_scene;
extern Scene* room_scene;
extern Scene* gemdrake_scene;
extern Scene* space_scene;
extern Scene* triangle_scene;
extern Scene* unfolding_scene;
