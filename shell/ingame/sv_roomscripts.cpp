// The room scripts of the persons at work: the activity word from the person's current
// action type and the room shown, the lowest free index per word, the script file through
// the virtual file system, and the stop of a work script when the work ends.
#include "shell/ingame/sv_roomscripts.h"

#include <cstdio>
#include <cstring>

#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "engine3d/d3_events.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "locations/lc_init.h"
#include "locations/lc_location.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "scripts/evt.h"
#include "shell/ingame/sv_view.h"

// Rewritten for the current season by sv_UpdateRoomScripts; sv_RoomActivity reads whatever was set
// last.
int32_t sv_WorkdayStart = 8;
int32_t sv_WorkdayEnd = 20;

namespace {

// Indexed by season. The end hour is exclusive: season 1 works from 7 up to but not including 21,
// season 3 from 9 up to 19.
constexpr int32_t kStart[4] = {8, 7, 8, 9};
constexpr int32_t kEnd[4] = {20, 21, 20, 19};

// Building classes and room prototypes with words of their own.
constexpr uint8_t kKlasseMine = 13, kKlasseFarm = 8, kKlasseTavern = 22, kKlasseHome = 1;
constexpr int32_t kMineRoom = 55, kHall = 253, kStableRoom = 221, kGuestRoom = 288;
constexpr uint8_t kAwayBit = 0x10; // the first byte of the work-schedule block
constexpr const char* kTrainingPlace = "Training_Allgemein";
// sv_UpdateRoomScripts stops only scripts whose name contains one of these; scripts under other
// words, such as "besucher", are not stopped here.
constexpr const char* kWorkWords[] = {"Abbau", "Produktion", "Suchen", "Trainieren", "Getier"};
constexpr int32_t kPathSize = 256;

uint32_t g_last_hook = 0;

const HE* action_of(const gm_Character* p) { return he_FromRef(p->handlung); }
// Returns 0 for a person without an action, which the callers read as idle.
int32_t activity(const gm_Character* p) {
  const HE* a = action_of(p);
  return a ? int32_t(a->type) : 0;
}
// A production waits while it is halted; other actions do not wait here.
bool waiting(const HE* a) { return a && a->type == HE_PRODUKTION && he_GetData32(a, he_prod::STOPPED) != 0; }

// Type 21 has no entry, so it yields a word only in the farm's stable room, where sv_RoomActivity
// supplies it.
const char* work_word(int32_t code) {
  switch (code) {
    case 3: return "Abbau";
    case 4: return "Produktion";
    case 8: case 9: return "Suchen";
    case 22: return "Trainieren";
    case 108: return "Heilen";
    default: return nullptr;
  }
}

const evt_Script* running(const ch_Character* fig) {
  const int32_t id = ch_GetScriptId(fig);
  return id < 0 ? nullptr : evt_GetScriptById(id);
}

// Copies the full fixed length and ends it itself, so the prototype name need not be terminated;
// out must hold GM_NAME_LEN + 1 characters.
void proto_name(char* out, const char* name) {
  std::memcpy(out, name, GM_NAME_LEN);
  out[GM_NAME_LEN] = 0;
}

bool is_work_script(const char* name) {
  for (const char* w : kWorkWords)
    if (std::strstr(name, w)) return true;
  return false;
}

} // namespace

// The tests run in order of priority. Shop work counts only in the person's own workplace and
// within the working day, while types 22 and 108 count anywhere at any hour. Once that branch is
// entered its result is final, even when it is null. Otherwise a tavern guest, a resident at home
// and last an idle worker are considered. Example: type 4 at hour 20 in season 0 is past the end,
// so it falls through and gives no work word.
const char* sv_RoomActivity(const gm_Character* p, const ch_Character* fig, const gm_GebaeudeInst* geb,
                            const gm_ObjektInst* room, int32_t hour) {
  if (!p || !fig || !geb) return nullptr;
  const int32_t code = activity(p);
  const bool own = gm_GetArbeitsplatz(p) == geb;
  const bool workday = hour >= sv_WorkdayStart && hour < sv_WorkdayEnd;
  const bool shop_work = code == 3 || code == 4 || code == 8 || code == 9 || code == 21;
  const uint8_t klasse = gm_GebKlasse(geb);
  const bool in_room = room && room->id == fig->room_id;
  if ((shop_work && own && workday) || code == 22 || code == 108) {
    const char* word = nullptr;
    // A mine splits its words by place: digging and searching belong to the mine room with the
    // figure in it, production and training to the hall or to no room at all. Digging while the
    // hall is shown therefore gives null.
    if (klasse == kKlasseMine) {
      if (room && room->prototype == kMineRoom && in_room)
        word = code == 3 ? "Abbau" : (code == 8 || code == 9) ? "Suchen" : nullptr;
      else if (!room || (room->prototype == kHall && in_room))
        word = code == 4 ? "Produktion" : code == 22 ? "Trainieren" : nullptr;
    } else if (klasse == kKlasseFarm && room && room->prototype == kStableRoom && code == 21) {
      word = "Getier";
    } else {
      word = work_word(code);
    }
    // A halted production gets no word, so no new script starts until it goes on.
    return waiting(action_of(p)) ? nullptr : word;
  }
  const bool away = (p->arbeit_block1[0] & kAwayBit) != 0;
  if (klasse == kKlasseTavern && room && room->prototype == kGuestRoom && in_room && !away) return "besucher";
  if (klasse == kKlasseHome && gm_GetWohnsitz(p) == geb && !away) return "bewohner";
  // Only offered while no script runs on the figure; a person with a beruf gets "meister", one
  // without gets "pause".
  if (code == 0 && own && !running(fig)) return p->beruf ? "meister" : "pause";
  return nullptr;
}

// Looks through the scripts running on the other persons of the room for the word followed
// directly by a digit. With "Abbau0_X" and "Abbau2_X" running the result is 1. When every index is
// taken it returns SV_ROOM_SCRIPT_INDICES, which the caller must check for.
int32_t sv_FreeScriptIndex(const char* word, const ch_Character* self) {
  bool used[SV_ROOM_SCRIPT_INDICES] = {};
  const size_t len = std::strlen(word);
  for (gm_Character* p : sv_RoomCharacters) {
    if (!p) continue;
    const ch_Character* fig = gm_GetCharFigur(p);
    const evt_Script* sc = fig && fig != self ? running(fig) : nullptr;
    if (!sc) continue;
    // Goes on after the first match, because the word may also stand earlier in the name without
    // an index behind it.
    for (const char* at = std::strstr(sc->name, word); at; at = std::strstr(at + 1, word)) {
      const char d = at[len];
      if (d >= '0' && d < '0' + SV_ROOM_SCRIPT_INDICES) used[d - '0'] = true;
    }
  }
  int32_t n = 0;
  while (n < SV_ROOM_SCRIPT_INDICES && used[n]) ++n;
  return n;
}

// Tries index n first and then falls back to 0: for place X, word "Abbau" and n 2 it looks for
// Abbau2_X.esc, then Abbau0_X.esc, in locations\X. If neither is found, out is left as an empty
// string.
bool sv_FindRoomScript(const char* place, const char* word, int32_t n, char* out, int32_t size) {
  // A name from the prototype tables: one that is no plain name finds nothing.
  if (!place || !word || !out || size <= 0 || !init_IsPlainName(place) || !init_IsPlainName(word)) return false;
  for (int32_t k : {n, 0}) {
    const int w = std::snprintf(out, size_t(size), "%slocations\\%s\\%s%i_%s.esc", evt_GetScriptPath(), place, word, k, place);
    // A path that did not fit the buffer is rejected rather than looked up cut short.
    if (w > 0 && w < size && vfs_Root && vfs_FindPath(out, vfs_Root, nullptr)) return true;
  }
  out[0] = 0;
  return false;
}

void sv_UpdateRoomScripts(gm_GebaeudeInst* geb) {
  if (!geb) return;
  const uint32_t now = tb_Ticks.load();
  // Unsigned subtraction keeps the interval right when the tick counter wraps: from 0xFFFFFFF0 to
  // 0x10 is 32 ticks.
  if (now - g_last_hook >= uint32_t(SV_SCENE_HOOK_TICKS)) {
    g_last_hook = now;
    if (d3_CurrentUniversePtr && d3_CurrentUniversePtr->events)
      if (d3e_Handler h = d3_CurrentUniversePtr->events->entries[D3E_SCENE_SUPERVISOR].handler)
        h(d3_CurrentUniversePtr, D3E_SCENE_SUPERVISOR, d3_CurrentUniversePtr->events->entries[D3E_SCENE_SUPERVISOR].text);
  }
  const int32_t season = gm_GetSeason(&gm_CurrentDate) & 3;
  sv_WorkdayStart = kStart[season];
  sv_WorkdayEnd = kEnd[season];
  const int32_t hour = gm_CurrentDate.hour;
  const gm_ObjektInst* room = lc_CurRaum;
  for (gm_Character* p : sv_RoomCharacters) {
    if (!p || !p->active) continue;
    ch_Character* fig = gm_GetCharFigur(p);
    // Only figures in this building and in the scene now shown are handled; others keep whatever
    // script they have.
    if (!fig || ch_GetBuildingId(fig) != geb->id || ch_GetUniverse(fig) != d3_CurrentUniverse) continue;
    const char* word = sv_RoomActivity(p, fig, geb, room, hour);
    if (word && !running(fig)) {
      const int32_t n = sv_FreeScriptIndex(word, fig);
      char place[GM_NAME_LEN + 1] = {};
      // The place names both the folder and the end of the file name: one shared place for
      // training, the room's prototype in a room, the building's prototype in the hall or when no
      // room is shown.
      if (activity(p) == 22) {
        std::snprintf(place, sizeof place, "%s", kTrainingPlace);
      } else if (room && room->prototype != kHall) {
        if (const gm_ObjektProt* op = gm_ObjProt(room->prototype)) proto_name(place, op->name);
      } else if (const gm_GebaeudeProt* gp = gm_GebProt(geb->prototype)) {
        proto_name(place, gp->name);
      }
      char path[kPathSize];
      // With no free index nothing is loaded, and the next call tries again.
      if (n < SV_ROOM_SCRIPT_INDICES && sv_FindRoomScript(place, word, n, path, kPathSize))
        if (evt_Script* sc = evt_LoadScript(path)) {
          char arg[24];
          std::snprintf(arg, sizeof arg, "sp_%i", int(p->id));
          const intptr_t args[1] = {reinterpret_cast<intptr_t>(arg)};
          // The id is kept because the script may already have ended while being started; the
          // owner is set only if that id still leads to the same script.
          const int32_t id = sc->id;
          if (evt_RunScriptArgs(sc, 1, args) && evt_GetScriptById(id) == sc) evt_SetOwner(sc, fig);
        }
    }
    // The work scripts end with the work, the working day or a halted production.
    const evt_Script* sc = running(fig);
    // Stopping applies only to people in their own workplace, so someone training elsewhere is
    // left alone. The hour test looks at the end of the day only; an hour before the start stops
    // nothing.
    if (sc && gm_GetArbeitsplatz(p) == geb) {
      if ((activity(p) == 0 || hour >= sv_WorkdayEnd || waiting(action_of(p))) && is_work_script(sc->name))
        evt_StopScript(evt_GetScriptById(sc->id));
    }
  }
}

// Makes the supervisor interval count from tick 0 again.
void sv_ResetRoomScripts() { g_last_hook = 0; }
