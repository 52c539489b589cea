// The global pointer of every scene source file, filled before main runs.
#pragma once
#include "Scene.h"

extern Scene* pre_intro_scene;
extern Scene* bubbles_scene;
// Null until the tunnel scene exists; its clock runs 5 s ahead.
extern Scene* tunnel_scene;
