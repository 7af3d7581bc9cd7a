// The town's scene slot (0) current for the life of the guard, the slot that was current before
// it afterwards. The switch is the quick one, through the engine's hook; nothing happens when the
// town is current already.
#pragma once
#include <cstdint>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"

class d3_TownScene {
 public:
  d3_TownScene() : before_(d3_CurrentUniverse) {
    if (before_ != 0) d3_Hook.d3_SetUniverse(0, true);
  }
  ~d3_TownScene() {
    if (before_ != 0) d3_Hook.d3_SetUniverse(before_, true);
  }
  d3_TownScene(const d3_TownScene&) = delete;
  d3_TownScene& operator=(const d3_TownScene&) = delete;

 private:
  int32_t before_;
};
