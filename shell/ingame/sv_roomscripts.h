// The animation scripts of the persons in the open building: each frame every person of the
// room list is given the script that shows what he does there (at work, visiting, at home,
// idle) from the files "locations\<place>\<word><n>_<place>.esc" below the scripts folder,
// and the work scripts stop when the work does. The frame driver calls it while a building
// is open. The scripts run for the room this machine shows: this machine's view only.
#pragma once
#include <cstdint>

struct ch_Character;
struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

// The working day of the current season (hours), set by the update.
extern int32_t sv_WorkdayStart;
extern int32_t sv_WorkdayEnd;
constexpr int32_t SV_SCENE_HOOK_TICKS = 500; // the scene's periodic hook
constexpr int32_t SV_ROOM_SCRIPT_INDICES = 8;

void sv_UpdateRoomScripts(gm_GebaeudeInst* building);

// The activity word for a person in the building with that room shown (null none): the
// work he does there in the working day's hours, or the visitor's, the resident's, the
// master's or the idle one.
const char* sv_RoomActivity(const gm_Character* p, const ch_Character* fig, const gm_GebaeudeInst* geb,
                            const gm_ObjektInst* room, int32_t hour);
// The lowest index 0 to 7 that no other figure of the room list runs a script of the word
// with; 8 when all are taken.
int32_t sv_FreeScriptIndex(const char* word, const ch_Character* self);
// The script file for the place, word and index (the index-0 file when that one is missing)
// written into out; false when neither exists or the place is no plain name.
bool sv_FindRoomScript(const char* place, const char* word, int32_t n, char* out, int32_t size);
// The tick of the scene hook's last call forgotten.
void sv_ResetRoomScripts();
