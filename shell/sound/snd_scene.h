// What the game sound reads of the 3D scene and the town view: the rain, the ground under
// the camera, the figures counted, the market's 3D object, the 3D sound emitters' hold,
// volume, stop and detach, the player bar's selected persons and the purchase seller. The
// ground, the figures, the market, the emitters and the seller come from their owners; the
// rest answer none (no rain, nobody selected) until theirs come. Tests replace entries.
#pragma once
#include <cstdint>

struct d3_Object;
struct d3snd_Emitter;
struct gm_Character;
struct gm_GebaeudeInst;

struct snd_SceneOps {
  int32_t (*rain_drops)();                     // drop count of the active rain, 0 without
  float (*mean_ground_height)(float x, float z); // around a point
  int32_t (*count_characters)(int32_t universe); // visible figures of a universe
  int32_t (*count_characters_near)(int32_t universe, float x, float y, float z, float distance);
  d3_Object* (*market_object)();               // the 3D object of the game's market building
  void (*emitter_set_hold)(d3snd_Emitter* e, int32_t hold);
  void (*emitter_set_volume)(d3snd_Emitter* e, int32_t volume);
  void (*emitter_stop)(d3snd_Emitter* e, int32_t fade);
  void (*emitter_detach)(d3snd_Emitter* e);
  // Fills up to max persons of the player bar with the selected flag; their count.
  int32_t (*selected_persons)(gm_Character** out, int32_t max);
  // The first person slot with the selected flag, -1 when none.
  int32_t (*first_selected_person)();
  // The seller and his workplace of a purchase dialog's context; false without a seller.
  bool (*purchase_seller)(void* context, gm_Character** seller, gm_GebaeudeInst** workplace);
};

extern snd_SceneOps snd_Scene;
void snd_ResetScene();
