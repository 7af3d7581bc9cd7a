// Executors of the figure commands: a person's figure ("sp_" and his id) walks, stops, is
// placed, fades, plays an animation, stops its script and is removed (46, 49, 50, 51, 52, 55,
// 77, 87). The names are declared in cm_executors.h.
#pragma once
#include <cstdint>

#include "gamestate/commands/cm_executors.h"

struct ch_Character;

// Record offsets of the payloads.
constexpr int CM_FIG_PERSON = 16;   // every type: the person id
constexpr int CM_FIG_X = 20;        // 46: grid x, y and the scene slot
constexpr int CM_FIG_Y = 24;
constexpr int CM_FIG_SCENE = 28;
constexpr int CM_FIG_POS = 20;      // 50: three floats
constexpr int CM_FIG_RICHTUNG = 20; // 51: 0 out, 1 in
constexpr int CM_FIG_GEBAEUDE = 20; // 52: building and room ids
constexpr int CM_FIG_RAUM = 24;
constexpr int CM_FIG_ANIM = 20;     // 55: the animation name, 47 bytes, and the count
constexpr int CM_FIG_ANIM_LEN = 47;
constexpr int CM_FIG_ANZAHL = 68;

// Action code of a fade.
constexpr int32_t CH_ACTION_FADE = '8';

// The figure of the person with the id ("sp_%i"), null when none.
ch_Character* cm_FindPersonFigur(int32_t person_id);
