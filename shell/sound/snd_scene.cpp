// Default answers of the scene reads: the walk grid's ground, the figures counted, the
// market's object and the purchase seller from their owners; none for the rest.
#include "shell/sound/snd_scene.h"

#include "engine3d/characters/ch.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_types.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/init_scene.h"
#include "render3d/d3snd.h"
#include "shell/ingame/sv_weather.h"
#include "units/d3_tools/d3t_objects.h"

namespace {

float mean_ground(float x, float z) {
  const d3_Vec3 at{x, 0.0f, z};
  return d3t_GetMeanGroundHeight(&at);
}
// Visible figures only: the hidden ones are inside the buildings.
int32_t visible_figures(int32_t universe) { return ch_CountCharacters(universe, 0); }
int32_t visible_figures_near(int32_t universe, float x, float y, float z, float distance) {
  const d3_Vec3 at{x, y, z};
  return ch_CountCharactersNear(universe, 0, &at, distance);
}
// The 3D object of the town's market building (class 10).
d3_Object* market_object() {
  gm_GebaeudeInst* m = gm_FindFirstGebaeude(1, GM_GQ_KLASSE, 10);
  return m ? gm_GetGeb3DObjekt(m) : nullptr;
}
void detach(d3snd_Emitter* e) { d3_Hook.d3snd_Release(e); }
int32_t no_selection(gm_Character**, int32_t) { return 0; }
int32_t no_first_selected() { return -1; }

constexpr snd_SceneOps defaults = {sv_RainDrops,  mean_ground,       visible_figures,   visible_figures_near,
                                   market_object, d3snd_SetHold,     d3snd_SetVolume,   d3snd_Stop,
                                   detach,        no_selection,      no_first_selected, init_EinkaufSeller};

} // namespace

snd_SceneOps snd_Scene = defaults;

void snd_ResetScene() { snd_Scene = defaults; }
