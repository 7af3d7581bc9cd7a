// Executors of the figure commands: a person's figure ("sp_" and his id) walks, walks to a
// dummy, changes scenes, stops, is placed, fades, goes to a building, passes a gate, plays an
// animation, changes its model group, stops its script and is removed (46 to 55, 62, 77, 87). The names are declared in
// cm_executors.h.
#pragma once
#include <cstddef>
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

constexpr int CM_FIG_OBJEKT = 24;    // 47: the object (-1: the building)
constexpr int CM_FIG_DUMMY = 28;     // 47, 48: the dummy name, 32 bytes
constexpr int CM_FIG_DUMMY_LEN = 32;
constexpr int CM_GOTO_OHNE_RAUM = 28; // 53: the no-room flag, the dummy (29-60) and the label (61-91)
constexpr int CM_GOTO_DUMMY = 29;
constexpr int CM_GOTO_LABEL = 61;
constexpr int CM_GOTO_LABEL_LEN = 31;

// Action codes of a walk to a grid cell (x, y, scene), a fade (0 out, 1 in), a move into a
// scene (scene, building, room) and a change to a scene.
constexpr int32_t CM_FIG_WALK = '-';
constexpr int32_t CM_FIG_FADE = '8';
constexpr int32_t CM_FIG_MOVE = '3';
constexpr int32_t CM_FIG_SCENE_CHANGE = '9';
// The town building type 53 goes to for building id -1.
constexpr int CM_GEB_STADT = 68;

constexpr int CM_FIG_GRUPPE = 20; // 62: the object group name, 32 bytes
constexpr int CM_FIG_GRUPPE_LEN = 32;

// A group name's model (before the first '_') and animation set (between the first and the
// second '_', or to the end); false, and both empty, when it has no '_' (the default set).
bool cm_SplitGruppenName(const char* group, char* model, size_t model_size, char* set, size_t set_size);

// The figure of the person with the id ("sp_%i"), null when none.
ch_Character* cm_FindPersonFigur(int32_t person_id);
