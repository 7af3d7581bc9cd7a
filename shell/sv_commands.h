// Shell services the person, building and system commands call: the selection, chimney
// smoke, owner colours, weather planning, the status line, the game speed, the work flags,
// the game-clock procedure, the quadtree and the lights of new 3D objects, mission results.
// The frame driver and screens that own them replace these bodies.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_Date;
struct d3_Object;

extern gm_GebaeudeInst* sv_SelectedGebaeude; // selected in the town view, null when none

void sv_ResetSelection();
void sv_UpdateChimneySmoke(gm_GebaeudeInst* geb);
// Every building of the owner (person id) gets his dynasty's colours.
void sv_ApplyOwnerColoursAll(int32_t owner_id);
void sv_PlanDayWeather(const gm_Date* date, int32_t flag);
void sv_SetStatusLine(const char* text);
void ls_ApplyGameSpeed();
void sv_UpdateArbeitsplatzFlags();
// The time-base procedure that advances the game clock between clock ticks.
void main_ClockProc();
// Takes a building's 3D object out of the scene quadtree; gives a new one the scene lights.
void sv_RemoveFromQuadtree(d3_Object* obj);
void sv_ApplyLights(d3_Object* obj);
// Applies a mission result to the local player's person.
void main_ApplyMissionResult(gm_Character* person, uint8_t result);
