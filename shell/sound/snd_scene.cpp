// Default answers of the scene reads: none.
#include "shell/sound/snd_scene.h"

#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/init_scene.h"

namespace {

int32_t no_rain() { return 0; }
float flat_ground(float, float) { return 0.0f; }
int32_t nobody(int32_t) { return 0; }
int32_t nobody_near(int32_t, float, float, float, float) { return 0; }
// The 3D object of the town's market building (class 10).
d3_Object* market_object() {
  gm_GebaeudeInst* m = gm_FindFirstGebaeude(1, GM_GQ_KLASSE, 10);
  return m ? gm_GetGeb3DObjekt(m) : nullptr;
}
void no_emitter(d3snd_Emitter*, int32_t) {}
void no_emitter_detach(d3snd_Emitter*) {}
int32_t no_selection(gm_Character**, int32_t) { return 0; }
int32_t no_first_selected() { return -1; }

constexpr snd_SceneOps defaults = {no_rain,    flat_ground, nobody,           nobody_near, market_object,
                                   no_emitter, no_emitter,  no_emitter,       no_emitter_detach,
                                   no_selection, no_first_selected, init_EinkaufSeller};

} // namespace

snd_SceneOps snd_Scene = defaults;

void snd_ResetScene() { snd_Scene = defaults; }
