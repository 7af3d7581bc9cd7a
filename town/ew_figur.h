// The bodies of the persons: the figure record chosen from a person's sex, profession, figure
// type and age, the creation of his 3D figure (named "sp_" and his id, bound to him) and its
// placing at a building, in the scene of its room or of the public building. The hire and the
// figure commands call them on every machine alike.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

struct ch_Character;
struct gm_Character;

constexpr int EW_FIGUR_MODEL = 32;
constexpr int EW_FIGUR_HEADS = 4;
constexpr uint8_t EW_NO_HEAD = 255;
constexpr int32_t EW_PORTRAIT_BASE = 1462;

// The head meshes by head variant; a portrait is EW_PORTRAIT_BASE + the variant.
constexpr int EW_KOPF_NAMEN = 123;
extern const char* const ew_KopfNamen[EW_KOPF_NAMEN];

// A figure record: its selector (profession or figure type), the model (a 3D object group) and
// up to four head variants (EW_NO_HEAD: no more).
struct ew_Figur {
  int32_t selector;
  char model[EW_FIGUR_MODEL];
  uint8_t heads[EW_FIGUR_HEADS];
};

// The record a person's figure takes; null for no person.
const ew_Figur* ew_GetFigur(const gm_Character* person);
// The record of a sex's profession table (null for another sex, profession 0 or above 75).
const ew_Figur* ew_GetBerufFigur(uint8_t sex, uint8_t beruf);
// Creates the person's figure in the universe (the current one is restored): at the named
// dummy below the parent (whole universe without one) or at the position; null when it
// cannot be made (no person, a figure already, a model that does not load).
ch_Character* ew_CreateFigur(gm_Character* person, int32_t universe, const d3_Vec3* pos, const d3_Vec3* angles,
                             d3_Object* parent, const char* dummy);
