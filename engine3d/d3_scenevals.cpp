/*
 * Defines the shared scene values and resets them from one constant.
 */
#include "engine3d/d3_scenevals.h"

namespace {

constexpr d3_SceneValues kStart = {0, 1, 1024.0f, 64.0f, 1.0f, 1.0f};

} // namespace

d3_SceneValues d3_Scene = kStart;

void d3_ResetSceneValues() { d3_Scene = kStart; }
