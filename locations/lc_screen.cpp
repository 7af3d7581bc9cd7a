/*
 * Holds the town's game screen and the visits that start from it. The game screen runs a frame
 * function that handles clicks, the map, jumps and the change of day and night; from there a
 * private building is entered room by room, or a public one with its area and rooms nested inside.
 * A visit saves the town's universe and base view, loads or inflates its scene through lc_SceneOp,
 * runs the screen found for the prototype and then undoes these steps. The globals for the current
 * building, room and location ids are shared with the screens, and geb->eingang carries the room
 * to show next.
 */
#include "locations/lc_screen.h"

#include "actions/he.h"
#include "actions/he_persons.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "locations/lc.h"
#include "locations/lc_commands.h"
#include "locations/lc_contacts.h"
#include "locations/lc_location.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "scripts/evt_commands.h"
#include "scripts/evt_room.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Class, opening hour, closing hour. The opening hour is included and the closing hour is not:
// class 22 is open from 12 up to the end of hour 22. A class without an entry has no hours and
// counts as open.
const lc_Oeffnungszeit lc_OeffnungsZeiten[LC_OEFFNUNGSZEITEN] = {
    {5, 9, 20},  {6, 7, 22},  {8, 9, 20},  {9, 9, 20},  {14, 9, 20}, {15, 6, 22}, {18, 9, 20}, {19, 9, 20},
    {20, 9, 20}, {21, 9, 20}, {22, 12, 23}, {23, 7, 22}, {24, 7, 22}, {25, 7, 22}, {26, 7, 22},
};

const char* const LC_SND_OWN = "EigenesGebaeudeBetreten_s";
const char* const LC_SND_FOREIGN = "FremdesGeschaeftBetreten_s";
const char* const LC_SND_LEAVE = "GebaeudeVerlassen_s";
const char* const LC_SND_ROOM = "RaumWechseln_s";

namespace {

constexpr int32_t kRoomKlasse = 2;
constexpr int32_t kRoomObjectKlasse = 6;
constexpr const char* kMoodNormal = "normal_s";
// Indexed by season, 0 to 3. The begin belongs to the day, the end no longer does: season 3 has
// day from hour 9 through hour 18.
constexpr uint8_t kDayBegin[4] = {8, 7, 8, 9};
constexpr uint8_t kDayEnd[4] = {20, 21, 20, 19};
// The two frames of the loading picture.
constexpr int kLoadingFrames = 2;

int32_t no_slot(int) { return -1; }
// A slot outside the table counts as not deflated, so callers test for a negative slot separately.
bool deflated(int32_t slot) { return slot >= 0 && slot < D3_MAX_UNIVERSES && d3_Universes[slot].deflate != 0; }
int32_t no_geb_slot(gm_GebaeudeInst*) { return -1; }
void deflate_scene() { d3_DeflateUniverse(3); }
void inflate_scene() { d3_InflateUniverse(3); }
void no_slot_call(int32_t) {}
void no_geb(gm_GebaeudeInst*) {}
void no_room_scene(gm_GebaeudeInst*, gm_ObjektInst*) {}
void nothing() {}
bool no_view(int32_t, d3_Vec3*, d3_Vec3*) { return false; }
void no_event(int32_t) {}
int32_t no_script() { return -1; }

// The room a visit entered, for the debug log: building and room by id and prototype.
void log_entered(const gm_GebaeudeInst* geb, const gm_ObjektInst* room) {
  char text[128];
  std::snprintf(text, sizeof text, "lc_EnterGebaeude(): building %d prototype %d operator %d room %d prototype %d",
                int(geb->id), int(geb->prototype), int(geb->betreiber), int(room->id), int(room->prototype));
  err_Log(__FILE__, __LINE__, text, ERR_CH_DBG);
}

// Each entry here points to a function, so the visits call them without a null check. The load
// entries answer -1, on which set_slot leaves the universe as it is.
constexpr lc_SceneOps kSceneDefaults = {
    .init_GetObjektUniverse = no_slot,
    .init_IsUniverseDeflated = deflated,
    .init_LoadObjektScene = no_slot,
    .init_LoadGebaeudeScene = no_geb_slot,
    .init_DeflateScene = deflate_scene,
    .init_InflateScene = inflate_scene,
    .init_BorrowSky = no_slot_call,
    .init_ReleaseSky = no_slot_call,
    .lc_PreloadRoomAnims = no_geb,
    .init_SetupRoomScene = no_room_scene,
    .init_LeaveRoomScene = nothing,
    .init_GetSceneView = no_view,
    .init_FireSceneEvent = no_event,
    .init_GetSceneScript = no_script,
};

// 0 at the start, 1 after the first nightfall, 2 after the dawn that follows, 3 after the second
// nightfall. See lc_DawnDuskStep.
int32_t g_dawn_dusk = 0;
int32_t g_game_index = -1; // the game screen's index on the stack while it runs

gm_Character* player() { return gm_CurrentPlayer; }
// 0xFFFF stands for no player, the same value that marks an unused entry in gm_Characters.
uint16_t player_slot() { return gm_CurrentPlayer ? gm_CurrentPlayer->slot : 0xFFFF; }

bool operated_by_player(const gm_GebaeudeInst* geb) {
  return gm_CurrentPlayer && geb->betreiber == gm_CurrentPlayer->slot;
}

uint16_t rechte(const gm_GebaeudeInst* geb) { return gm_GetGebRechte(player_slot(), geb, nullptr, player()); }

void play(const char* sample) {
  if (sb_IsActive()) sb_PlaySample(nullptr, sample, 1, 63, 127, 0, 0);
}

int32_t top() { return gm_Hook.sv_GetMasterTop(); }

// A position with all three parts below 0.1 counts as not set, so a scene without a visitor view
// can leave zeros.
bool view_set(const d3_Vec3& v) { return std::fabs(v.x) >= 0.1f || std::fabs(v.y) >= 0.1f || std::fabs(v.z) >= 0.1f; }

// The camera to the scene's home or (when it is set) visitor view; false when not placed.
bool place_camera(int32_t which) {
  d3_Vec3 pos{}, angles{};
  if (!d3_MainCamera || !lc_SceneOp.init_GetSceneView(which, &pos, &angles)) return false;
  // Tested before the camera is touched, so the view placed earlier stays when the scene has no
  // visitor view.
  if (which == LC_VIEW_VISITOR && !view_set(pos)) return false;
  d3_SetObjectPos(d3_MainCamera, &pos);
  d3_SetObjectAngles(d3_MainCamera, &angles);
  return true;
}

// The two loading frames, the load, the flag cleared; the slot.
template <typename Load>
int32_t load_with_frames(Load load) {
  gm_Hook.sv_SetLoading(1);
  // The frames run before load is called, so the picture is already up when the loading begins.
  for (int i = 0; i < kLoadingFrames; ++i) gm_Hook.MASTER(0, LC_WORD_LOADING);
  const int32_t slot = load();
  gm_Hook.sv_SetLoading(0);
  return slot;
}

void set_slot(int32_t slot) {
  if (slot >= 0) d3_Hook.d3_SetUniverse(slot, false);
}

void reset_people() {
  gm_Hook.sv_ResetSelection();
  gm_Hook.sv_ResetCharacterFlags();
}

void stop_location_script() {
  if (lc_LocationScript < 0) return;
  // The script may have ended by itself, so it is looked up by its id; the id is dropped in either
  // case, and a second call does nothing.
  if (evt_Script* s = evt_GetScriptById(lc_LocationScript)) evt_StopScript(s);
  lc_LocationScript = -1;
}

void set_mood() {
  std::strncpy(lc_MusicMood, kMoodNormal, LC_MOOD_LEN - 1);
  // strncpy writes no end mark when the source fills the length, so the last byte is set by hand.
  lc_MusicMood[LC_MOOD_LEN - 1] = 0;
}

// A depth-first walk of a building's tree: the first object the test accepts. The visits are
// counted, so that a list that runs in a circle ends.
template <typename Test>
gm_ObjektInst* walk(gm_ObjektInst* obj, Test& test, int32_t& budget) {
  for (; obj && budget > 0; obj = gm_Next(obj)) {
    // The budget is passed by reference, so all levels of the recursion draw on one count. An
    // object is tested before its children, and its children before its next sibling.
    --budget;
    if (test(obj)) return obj;
    if (gm_ObjektInst* hit = walk(gm_Children(obj), test, budget)) return hit;
  }
  return nullptr;
}

// Every building of the table that is in use.
template <typename Fn>
void each_building(Fn fn) {
  // Prototype 0 marks a free entry. The walk cannot be stopped early, so callers that want the
  // first match must keep it themselves.
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0) fn(&lpGebaeudeINST[i]);
}

gm_GebaeudeInst* market_building() {
  gm_GebaeudeInst* found = nullptr;
  each_building([&](gm_GebaeudeInst* g) {
    if (!found && gm_IsMarkt(g)) found = g;
  });
  return found;
}

void stop_smoke(gm_GebaeudeInst* g) {
  if (g->script_id == -1) return;
  if (evt_Script* s = evt_GetScriptById(g->script_id)) evt_StopScript(s);
  // Reset even when the script was already gone, because the step at dawn starts smoke only for
  // buildings whose id is -1.
  g->script_id = -1;
}

// Enters a building of the game screen by its kind: public, private, or (the market) a flight.
void enter_by_kind(gm_GebaeudeInst* geb) {
  if (gm_IsOeffentlich(geb))
    lc_EnterOeffentlich(geb);
  else if (!gm_IsMarkt(geb))
    lc_EnterGebaeude(geb, geb->eingang);
  else
    gm_Hook.sv_FlyToGebaeude(geb);
}

void click_entry() {
  gm_GebaeudeInst* geb = sv_SelectedGebaeude;
  // The selected building must also be the one under the mouse in this frame.
  if (!geb || geb != gm_Hook.sv_GebaeudeUnderMouse()) return;
  // Only this frame's click, on the building it picked, enters: one click does at once, and
  // a selection left by an earlier click never takes a later one in.
  const bool clicked = (inp_Frame.left_dblclick || inp_Frame.left_released) && gm_Hook.sv_ClickedObject();
  // Entry needs the right to enter and a status without the no-entry bit; lc_MayEnter checks hours
  // and closure later, in the visit itself.
  if (!clicked || !(rechte(geb) & LC_RECHT_ENTER) || (geb->status & LC_STATUS_NO_ENTRY)) return;
  if (gm_IsOeffentlich(geb)) {
    if (gm_Hook.FTIsActionAllowed(LC_FT_ENTER_PUBLIC, geb, 0, 0) == 1) lc_EnterOeffentlich(geb);
  } else if (!gm_IsMarkt(geb)) {
    if (gm_Hook.FTIsActionAllowed(LC_FT_ENTER_PRIVATE, geb, 0, geb->eingang) == 1) lc_EnterGebaeude(geb, geb->eingang);
  }
}

void quick_jump() {
  gm_GebaeudeInst* geb = nullptr;
  gm_ObjektInst* room = nullptr;
  if (!gm_Hook.sv_GetQuickJump(&geb, &room) || !geb) return;
  // A jump without a room means only the building: the camera flies there and the jump is
  // finished.
  if (!room) {
    gm_Hook.sv_FlyToGebaeude(geb);
    gm_Hook.sv_ClearQuickJump();
    return;
  }
  // Must be set before enter_by_kind, which passes geb->eingang as the room to a private visit. In
  // a public building the jump stays pending, and lc_HandleOeffentlichRaeume takes it up to enter
  // the room.
  geb->eingang = room->prototype;
  if (geb->status & LC_STATUS_NO_ENTRY) {
    gm_Hook.sv_ClearQuickJump();
    return;
  }
  if (gm_GetGeb3DObjekt(geb)) gm_Hook.sv_SetViewToGebaeude(geb);
  enter_by_kind(geb);
  // The market is not entered: its flight is the whole jump, which no room's arrival ends.
  if (gm_IsMarkt(geb)) gm_Hook.sv_ClearQuickJump();
}

void game_frame() {
  gm_Hook.sv_SetMasterBase(top());
  // Comes before quick_jump at the end of the frame, so that a jump to the cell requested here can
  // be taken in the same frame.
  if (gm_CurrentPlayer && gm_CurrentPlayer->handlung_byte != 0) lc_PlayerInJail();
  gm_Hook.sv_UpdateGameCamera();
  lc_DawnDuskStep(lc_IsDaytime(gm_GetSeason(&gm_CurrentDate), gm_CurrentDate.hour));
  lc_FaceNorth();
  if (inp_Frame.left_drag && !inp_Frame.right_held && !gm_Hook.sv_CameraFlying())
    if (gm_GebaeudeInst* under = gm_Hook.sv_GebaeudeUnderMouse()) gm_Hook.sv_FlyToGebaeude(under);
  if (d2_ClickId == LC_GFX_BAUEN) gm_Hook.lc_GebBauen();
  click_entry();
  lc_OpenStadtkarte();
  if (gm_GebaeudeInst* markt = market_building()) lc_HandleMarktplatz(markt);
  quick_jump();
}

} // namespace

// The table the visits call through. It starts with the defaults, and single entries can be
// replaced; lc_ResetSceneOps puts all of them back.
lc_SceneOps lc_SceneOp = kSceneDefaults;

void lc_ResetSceneOps() { lc_SceneOp = kSceneDefaults; }

int32_t lc_IsDaytime(int32_t season, int32_t hour) {
  // The mask keeps the index within 0 to 3, so season 7 reads the hours of season 3.
  const int s = season & 3;
  return hour >= kDayBegin[s] && hour < kDayEnd[s] ? 1 : 0;
}

void lc_ResetDawnDusk() { g_dawn_dusk = 0; }
int32_t lc_DawnDuskState() { return g_dawn_dusk; }

// Acts only on a change, not on each frame. From state 0 the first night stops the smoke and gives
// 1, the next day starts it and gives 2, and the second night stops it and gives 3. In state 3
// nothing more happens until lc_ResetDawnDusk, which lc_GameScreen calls when it starts.
void lc_DawnDuskStep(int32_t daytime) {
  switch (g_dawn_dusk) {
  case 0:
  case 2:
    if (!daytime) {
      each_building(stop_smoke);
      ++g_dawn_dusk;
    }
    break;
  case 1:
    if (daytime) {
      each_building([](gm_GebaeudeInst* g) {
        // Buildings whose smoke script already runs are left alone, so none gets a second one.
        if (g->script_id == -1) gm_Hook.sv_UpdateChimneySmoke(g);
      });
      g_dawn_dusk = 2;
    }
    break;
  default: break;
  }
}

gm_ObjektInst* lc_FindInTree(gm_GebaeudeInst* geb, int prototype) {
  if (!geb) return nullptr;
  return gm_FindInTree(gm_FirstObjekt(geb), prototype);
}

// Counts from 1 in the order of the depth-first walk; n below 1 or beyond the last room gives
// null.
gm_ObjektInst* lc_NthRoom(gm_GebaeudeInst* geb, int32_t n) {
  if (!geb || n < 1) return nullptr;
  int32_t seen = 0;
  // seen grows only for objects of the room class, because the class test comes first: with n = 2
  // the first room makes seen 1 and is passed over, the second makes it 2 and is returned.
  auto test = [&](const gm_ObjektInst* o) { return gm_ObjKlasse(o->prototype) == kRoomKlasse && ++seen == n; };
  int32_t budget = GM_MAX_OBJEKTE;
  return walk(gm_FirstObjekt(geb), test, budget);
}

// opens and closes may be null, and they are written only when the class has an entry. A caller
// that reads them after the answer 1 should set them beforehand.
int32_t lc_IsGeoeffnet(const gm_GebaeudeInst* geb, int32_t* opens, int32_t* closes) {
  const uint8_t klasse = gm_GebKlasse(geb);
  for (const lc_Oeffnungszeit& z : lc_OeffnungsZeiten) {
    if (z.klasse != klasse) continue;
    if (opens) *opens = z.opens;
    if (closes) *closes = z.closes;
    const int32_t hour = gm_CurrentDate.hour;
    return hour >= z.opens && hour < z.closes ? 1 : 0;
  }
  return 1;
}

// Assumes the building is shut. With hours 9 to 20, hour 7 gives the text for not yet open and
// hour 21 the one for closed. Kinds 3 and 5 have their own texts, which name no operator.
int32_t lc_RefusalText(const gm_GebaeudeInst* geb, int32_t hour, int32_t opens) {
  const int art = gm_GetGebaeudeArt(geb->prototype);
  const bool public_kind = art == 3 || art == 5;
  if (hour < opens) return public_kind ? LC_TXT_NOT_YET_OPEN_PUBLIC : LC_TXT_NOT_YET_OPEN;
  return public_kind ? LC_TXT_CLOSED_NOW_PUBLIC : LC_TXT_CLOSED_NOW;
}

// The order decides. The closed bit keeps out everybody, even in the tutorial; then come the
// exceptions that ignore the opening hours, and last the right to enter together with the hours.
// Only a refusal because of the hours shows a message box, the others just return 0.
int32_t lc_MayEnter(gm_GebaeudeInst* geb) {
  if (!geb) return 0;
  if (geb->status & LC_STATUS_CLOSED) return 0;
  if (main_GameMode & MAIN_MODE_TUTORIAL) return 1;
  const uint8_t klasse = gm_GebKlasse(geb);
  // A captive gets into the prison and the thieves' building whatever his rights and the hour;
  // without this the jump from lc_PlayerInJail would be refused.
  if (gm_CurrentPlayer && gm_CurrentPlayer->handlung_byte != 0 &&
      (klasse == LC_KLASSE_PRISON || klasse == LC_KLASSE_THIEVES))
    return 1;
  const uint16_t r = rechte(geb);
  if (r & LC_RECHT_PRODUCTION) return 1;
  if (operated_by_player(geb)) return 1;
  if (!(r & LC_RECHT_ENTER)) return 0;
  int32_t opens = 0, closes = 0;
  if (lc_IsGeoeffnet(geb, &opens, &closes)) return 1;

  // A jump left pending would be taken up again by quick_jump and refused anew.
  gm_Hook.sv_ClearQuickJump();
  const int32_t text = lc_RefusalText(geb, gm_CurrentDate.hour, opens);
  char first[512] = {}, hours[256] = {};
  // The arguments must match the text: the public ones take the building alone, the others the
  // operator first and then the building.
  if (text == LC_TXT_NOT_YET_OPEN_PUBLIC || text == LC_TXT_CLOSED_NOW_PUBLIC)
    io_TextBuffer(first, sizeof first, text, {io_Geb(geb)});
  else
    io_TextBuffer(first, sizeof first, text, {io_Int(geb->betreiber), io_Geb(geb)});
  io_TextBuffer(hours, sizeof hours, LC_TXT_HOURS, {io_Int(opens), io_Int(closes)});
  // The expanded texts go in as arguments, so that nothing in them is expanded again.
  const io_Arg body[] = {io_Str(first), io_Str(hours)};
  gm_Hook.sv_MessageBoxGreen(io_TextRef(LC_TXT_CLOSED_TITLE), io_TextRef("%s %s"), LC_REFUSAL_BOX_FLAGS, body, 2);
  return 0;
}

bool lc_SharesWappen(const gm_Character* person) {
  if (!person) return false;
  // Only used entries of kinds 5 to 7 count, and the person is left out by address, so he never
  // matches himself.
  for (const gm_Character& c : gm_Characters)
    if (c.slot != 0xFFFF && &c != person && c.kind >= 5 && c.kind <= 7 && c.farbe == person->farbe) return true;
  return false;
}

int32_t lc_GameScreen() {
  const sv_ScreenId self = sv_ScreenIdOf(lc_GameScreen);
  init_SetupCityView();
  // Taken after init_SetupCityView and put back on leaving, so the input limits do not change for
  // whoever called the screen.
  const int32_t limits[4] = {inp_MinX, inp_MaxX, inp_MinY, inp_MaxY};
  gm_Hook.snd_SetAmbientActive(1);
  lc_TownScreenActive = 1;
  if ((main_GameMode & MAIN_MODE_NETWORK) && lc_SharesWappen(gm_CurrentPlayer)) gm_Hook.ob_ChooseWappen();
  // In round 0 of a new game the view starts at the first building the player operates apart from
  // his residence. Without such a building the view is left alone.
  if ((main_GameMode & MAIN_MODE_NEW) && gm_CurrentDate.round == 0 && gm_CurrentPlayer) {
    const gm_GebaeudeInst* home = gm_GetWohnsitz(gm_CurrentPlayer);
    gm_GebaeudeInst* first = nullptr;
    each_building([&](gm_GebaeudeInst* g) {
      if (!first && g != home && g->betreiber == gm_CurrentPlayer->slot) first = g;
    });
    if (first) gm_Hook.sv_SetViewToGebaeude(first);
  }
  tb_PauseFunction(gm_Hook.main_ClockProc, 0);
  lc_ResetDawnDusk();
  g_game_index = -1;
  // Without an open 2D display there is no button and the id stays -1, which the deletion after
  // the loop tests for.
  const int32_t build_button = d2_IsOpen() ? d2_OpenObj(8, d2_ScreenHeight - 56, LC_GFX_BAUEN) : -1;
  if (d2_Obj* o = d2_GetObj(build_button)) o->button = 1;
  while (gm_Hook.MASTER(self, LC_WORD_SCREEN)) {
    // Read inside the loop because the screen is on the stack only once MASTER has run it.
    // lc_FaceNorth compares this index with the top to see whether another screen lies above.
    if (g_game_index < 0) g_game_index = top();
    game_frame();
  }
  g_game_index = -1;
  if (build_button >= 0) d2_DeleteObj(build_button);

  gm_Hook.snd_SetAmbientActive(0);
  lc_TownScreenActive = 0;
  gm_Hook.sv_SetStatusLine("");
  gm_Hook.sv_ResetSelection();
  gm_Hook.sv_SetLoading(0);
  inp_MinX = limits[0], inp_MaxX = limits[1], inp_MinY = limits[2], inp_MaxY = limits[3];
  return gm_Hook.MASTER(0, LC_WORD_SCREEN) ? 1 : 0;
}

// One visit covers all rooms the player walks through. Returns 0 when entry is refused, with any
// pending jump dropped, and 1 after the visit.
int32_t lc_EnterGebaeude(gm_GebaeudeInst* geb, int32_t room_prototype) {
  if (!geb || !lc_MayEnter(geb)) {
    gm_Hook.sv_ClearQuickJump();
    return 0;
  }
  const sv_ScreenId self = sv_ScreenIdOf(lc_EnterGebaeude);
  gm_Hook.sv_ResetView();
  gm_Hook.MASTER(self, LC_WORD_VISIT_START);
  reset_people();
  const int32_t home_slot = d3_CurrentUniverse;
  lc_RememberBaseView();
  // Local copies are needed because each room stores its own view in the same globals.
  const d3_Vec3 town_pos = lc_BaseViewPos, town_angles = lc_BaseViewAngles;
  lc_PrevRaum = nullptr;
  geb->eingang = int16_t(room_prototype);
  lc_CurGebaeude = room_prototype == 0 ? nullptr : geb;
  play(operated_by_player(geb) ? LC_SND_OWN : LC_SND_FOREIGN);
  set_mood();
  gm_Hook.snd_LoadWorkerComments(geb->id);

  // One pass is one room. lc_ChangeRoom writes the next room to geb->eingang and closes the room's
  // screen, so the following pass looks up and loads the new one.
  while (gm_Hook.MASTER(self, LC_WORD_SCREEN)) {
    gm_Hook.sv_SetMasterBase(top() + 1);
    gm_ObjektInst* room = gm_FindInListe(gm_FirstObjekt(geb), geb->eingang);
    if (!room) continue;
    int32_t slot = lc_SceneOp.init_GetObjektUniverse(room->prototype);
    // A negative slot means the scene is not loaded; a deflated one has to be loaded again as
    // well. Otherwise no loading frames are shown.
    if (slot < 0 || lc_SceneOp.init_IsUniverseDeflated(slot))
      slot = load_with_frames([&] { return lc_SceneOp.init_LoadObjektScene(room->prototype); });
    if (d3_CurrentUniverse != 0) lc_SceneOp.init_DeflateScene();
    lc_SetLocationIds(geb->id, room->id, room->id);
    log_entered(geb, room);
    evt_CurrentRoom = room->id;
    lc_CurGebaeude = geb;
    lc_CurrentRaum = room;
    set_slot(slot);
    lc_SceneOp.init_InflateScene();
    lc_SceneOp.lc_PreloadRoomAnims(geb);
    init_SetupInterior(geb, room->prototype);
    lc_SceneOp.init_SetupRoomScene(geb, room);
    // The home view goes first as the fallback: for a foreign building of kind 1 or 8 the visitor
    // view replaces it below, but only if the scene has one.
    place_camera(LC_VIEW_HOME);
    lc_SceneOp.init_FireSceneEvent(LC_EVT_ENTERED);
    lc_LocationScript = lc_SceneOp.init_GetSceneScript();
    const int art = gm_GetGebaeudeArt(geb->prototype);
    if (!operated_by_player(geb) && (art == 1 || art == 8)) place_camera(LC_VIEW_VISITOR);
    // Must follow the final camera placement, since lc_ChangeRoom returns to the view remembered
    // here.
    lc_RememberBaseView();

    gm_Hook.FTReportEvent(LC_EVT_ROOM_OPEN, room, 0, 0);
    // Returns only when the player leaves the room, so everything below is the way out.
    lc_GetRaumScreen(room->prototype)(geb, room);
    gm_Hook.FTReportEvent(LC_EVT_ROOM_CLOSE, room, 0, 0);

    lc_PrevRaum = room;
    stop_location_script();
    lc_SceneOp.init_FireSceneEvent(LC_EVT_LEFT);
    lc_SceneOp.init_LeaveRoomScene();
    // A room's screen that ended with lc_CurGebaeude cleared wants to leave the building, not
    // change rooms, so one more screen is closed.
    if (!lc_CurGebaeude) {
      gm_Hook.sv_CloseTopScreens(1);
      if (d3_CurrentUniverse != 0) lc_SceneOp.init_DeflateScene();
    }
  }

  reset_people();
  gm_Hook.snd_UnloadWorkerComments();
  set_slot(home_slot);
  lc_SetLocationIds(0, -1, -1);
  evt_CurrentRoom = 0;
  lc_CurGebaeude = nullptr;
  lc_CurrentRaum = nullptr;
  init_SetupCityView();
  // The rooms have overwritten the base view, so the town's copy must be back in the globals
  // before lc_RestoreBaseView reads them.
  lc_BaseViewPos = town_pos, lc_BaseViewAngles = town_angles;
  lc_RestoreBaseView();
  play(LC_SND_LEAVE);
  return 1;
}

int32_t lc_EnterOeffentlich(gm_GebaeudeInst* geb) {
  if (!geb || !lc_MayEnter(geb)) {
    gm_Hook.sv_ClearQuickJump();
    return 0;
  }
  const int32_t home_slot = d3_CurrentUniverse;
  lc_RememberBaseView();
  const d3_Vec3 town_pos = lc_BaseViewPos, town_angles = lc_BaseViewAngles;
  gm_Hook.sv_SetMasterBase(top() + 1);
  reset_people();
  set_mood();

  int32_t slot = init_GetGebaeudeUniverse(geb);
  // Slot 0 means the building has no scene of its own: nothing is loaded, the town stays current
  // and lc_CurOeffentlich is not set here, so lc_HandleOeffentlichRaeume finds no building to work
  // on.
  if (slot != 0) {
    gm_Hook.snd_LoadWorkerComments(geb->id);
    if (slot < 0 || lc_SceneOp.init_IsUniverseDeflated(slot))
      slot = load_with_frames([&] { return lc_SceneOp.init_LoadGebaeudeScene(geb); });
    if (slot >= 0) lc_SceneOp.init_BorrowSky(slot);
    lc_CurOeffentlich = geb;
    gm_ObjektInst* main_area = lc_FindInTree(geb, LC_MAIN_AREA);
    // A public building stands in for the room with its own id; a missing main area is passed on
    // as -1.
    lc_SetLocationIds(geb->id, geb->id, main_area ? main_area->id : -1);
    evt_CurrentRoom = geb->id;
    set_slot(slot);
    lc_SceneOp.init_InflateScene();
    if (d3_CurrentFloor) init_ApplyFloorDetail(d3_CurrentFloor, sv_FloorDetail == 2 ? 1 : 0);
    init_SetupInterior(geb, LC_MAIN_AREA);
    lc_SceneOp.init_SetupRoomScene(geb, main_area);
    lc_SceneOp.init_FireSceneEvent(LC_EVT_ENTERED);
  }
  // The operator and visitors of class 28 get the home view, visitors of kind 2 the visitor view.
  // For other buildings the camera stays where it is.
  if (operated_by_player(geb) || gm_GebKlasse(geb) == 28)
    place_camera(LC_VIEW_HOME);
  else if (gm_GetGebaeudeArt(geb->prototype) == 2)
    place_camera(LC_VIEW_VISITOR);
  lc_RememberBaseView();

  lc_GetOeffentlichScreen(geb->prototype)(geb);
  if (geb->prototype == LC_GARDEN) init_RemovePflanzenMap(init_PflanzenMap(gm_GetPlantMap(geb))); // the plants leave with it

  if (slot > 0) lc_SceneOp.init_ReleaseSky(slot);
  reset_people();
  stop_location_script();
  lc_SceneOp.init_FireSceneEvent(LC_EVT_LEFT);
  gm_Hook.snd_UnloadWorkerComments();
  lc_SceneOp.init_LeaveRoomScene();
  // Only a scene of its own is deflated: without one the town stayed current.
  if (slot > 0 && d3_CurrentUniverse == slot) lc_SceneOp.init_DeflateScene();
  set_slot(home_slot);
  lc_CurOeffentlich = nullptr;
  lc_SetLocationIds(0, -1, -1);
  evt_CurrentRoom = 0;
  init_SetupCityView();
  lc_BaseViewPos = town_pos, lc_BaseViewAngles = town_angles;
  lc_RestoreBaseView();
  return 1;
}

// Runs inside the visit of lc_EnterOeffentlich. It saves the area's slot and view, shows the room
// until its screen ends and then restores ids, view and eingang to the main area.
void lc_EnterRaum(gm_ObjektInst* room) {
  gm_GebaeudeInst* geb = lc_CurOeffentlich;
  if (!geb || !room) return;
  lc_CurrentRaum = room;
  lc_SetLocationIds(lc_LocationIds[0], room->id, room->id);
  evt_CurrentRoom = room->id;
  gm_Hook.sv_SetMasterBase(top() + 1);
  const d3_Vec3 area_pos = lc_BaseViewPos, area_angles = lc_BaseViewAngles;
  const int32_t area_slot = d3_CurrentUniverse;
  reset_people();
  int32_t slot = lc_SceneOp.init_GetObjektUniverse(room->prototype);
  if (slot < 0 || lc_SceneOp.init_IsUniverseDeflated(slot))
    slot = load_with_frames([&] { return lc_SceneOp.init_LoadObjektScene(room->prototype); });
  geb->eingang = room->prototype;
  set_slot(slot);
  lc_SceneOp.init_InflateScene();
  init_SetupInterior(geb, room->prototype);
  lc_SceneOp.init_SetupRoomScene(geb, room);
  lc_SceneOp.init_FireSceneEvent(LC_EVT_ENTERED);
  lc_RememberBaseView();

  lc_GetObjektScreen(room->prototype)(geb);

  reset_people();
  lc_SceneOp.init_FireSceneEvent(LC_EVT_LEFT);
  // Deflated only when it is a scene of its own: a room that shares the area's slot must stay
  // usable, as the visit goes on there.
  if (slot > 0 && slot != area_slot && d3_CurrentUniverse == slot) lc_SceneOp.init_DeflateScene();
  set_slot(area_slot);
  lc_CurrentRaum = nullptr;
  geb->eingang = LC_MAIN_AREA;
  gm_ObjektInst* main_area = lc_FindInTree(geb, LC_MAIN_AREA);
  lc_SetLocationIds(geb->id, main_area ? main_area->id : -1, main_area ? main_area->id : -1);
  evt_CurrentRoom = geb->id;
  lc_BaseViewPos = area_pos, lc_BaseViewAngles = area_angles;
  lc_RestoreBaseView();
}

// Called each frame by a public building's screen. A room can be entered in three ways: by a
// click, by a pending jump to this building, or by a request.
void lc_HandleOeffentlichRaeume() {
  gm_GebaeudeInst* geb = lc_CurOeffentlich;
  if (!geb) return;
  // lc_EnterRaum has set interior and scene up for the room, so both are set up for the main area
  // again afterwards.
  auto enter = [geb](gm_ObjektInst* room) {
    lc_EnterRaum(room);
    gm_ObjektInst* main_area = lc_FindInTree(geb, LC_MAIN_AREA);
    init_SetupInterior(geb, LC_MAIN_AREA);
    lc_SceneOp.init_SetupRoomScene(geb, main_area);
  };
  if (gm_ObjektInst* clicked = gm_Hook.sv_ClickedRaum()) {
    const uint8_t k = gm_ObjKlasse(clicked->prototype);
    // A click enters only for the operator, and only on objects of the two room classes.
    if ((k == kRoomObjectKlasse || k == kRoomKlasse) && operated_by_player(geb)) enter(clicked);
  }
  // lc_EnterRaum leaves the base one above the top, so it is set back here.
  gm_Hook.sv_SetMasterBase(top());
  gm_GebaeudeInst* jump_geb = nullptr;
  gm_ObjektInst* jump_room = nullptr;
  if (gm_Hook.sv_GetQuickJump(&jump_geb, &jump_room) && jump_geb == geb && jump_room) {
    // The main area is already on show, so the jump is done; other rooms are entered.
    if (jump_room->prototype == LC_MAIN_AREA)
      gm_Hook.sv_ClearQuickJump();
    else
      enter(jump_room);
  }
  if (gm_ObjektInst* requested = gm_Hook.sv_RequestedRaum())
    if (!gm_Hook.sv_ObjectsBusy()) enter(requested);
}

// With n = -1 the room is found by prototype, otherwise n is its place among the rooms, counted
// from 1. An unknown room changes nothing.
void lc_ChangeRoom(int32_t n, int32_t room_prototype) {
  gm_GebaeudeInst* geb = lc_CurGebaeude;
  if (!geb) return;
  gm_ObjektInst* room = n == -1 ? lc_FindInTree(geb, room_prototype) : lc_NthRoom(geb, n);
  if (!room) return;
  geb->eingang = room->prototype;
  // The base index names the room screen's slot: close it and everything above.
  gm_Hook.sv_CloseTopScreens(top() - gm_Hook.sv_GetMasterBase() + 1);
  lc_RestoreBaseView();
  play(LC_SND_ROOM);
}

void lc_PlayerInJail() {
  if (!gm_CurrentPlayer) return;
  const int32_t me = gm_CurrentPlayer->id;
  gm_GebaeudeInst* jail = nullptr;
  int32_t cell = LC_ROOM_PRISON_CELL;
  // The captivity's person is the organizer; the one held is its first data word.
  bool held = false;
  // The search stops at the first captivity whose first data word is the player's id; it decides
  // between the thieves' cell and the town prison.
  for (const HE* a = he_FindFirst(1, HE_KEY_TYPE, LC_HE_HELD_BY_THIEVES); a && !held; a = he_fn_Handlung())
    held = he_GetData32(a, 0) == me;
  if (held) {
    cell = LC_ROOM_THIEVES_CELL;
    each_building([&](gm_GebaeudeInst* g) {
      if (!jail && gm_GebKlasse(g) == LC_KLASSE_THIEVES && gm_GetInt32(g->klassen_daten, 0) == me) jail = g;
    });
    if (!jail) err_Message("lc_PlayerInJail(): Could not find ob_DIEBESVOBRA_GEFAENGNIS...");
  } else {
    each_building([&](gm_GebaeudeInst* g) {
      if (!jail && gm_GebKlasse(g) == LC_KLASSE_PRISON) jail = g;
    });
    if (!jail) err_Message("lc_PlayerInJail(): Could not find a jail...");
  }
  if (!jail) return;
  gm_ObjektInst* room = lc_FindInTree(jail, cell);
  // Called each frame while the captivity lasts, so the jump is requested only as long as the
  // player is not yet in the cell.
  if (room && room != lc_CurrentRaum) gm_Hook.sv_QuickJump(jail, room->id, "");
}

void lc_OpenStadtkarte() {
  if (!inp_KeyDown[LC_KEY_MAP] && d2_ClickId != LC_GFX_KARTE_A && d2_ClickId != LC_GFX_KARTE_B) return;
  ob_TargetFilter filter{}; // every building, the map's own frame
  gm_GebaeudeInst* geb = gm_Hook.ob_ChooseGebaeudeOnMap(1, &filter, io_TextRef(), nullptr).building;
  // No building means none was chosen on the map; a choice made while objects are busy is dropped.
  if (!geb || gm_Hook.sv_ObjectsBusy()) return;
  const bool kontor = gm_IsOeffentlich(geb) && geb->prototype == 71;
  // The way there depends on where the player is. From a public building it is a jump in any case,
  // from a private one a jump to the chosen building's last room, and from the town a flight.
  // Prototype 71 is entered at its main area, from outside only with the right to enter.
  if (lc_CurOeffentlich) {
    gm_Hook.sv_QuickJump(geb, kontor ? LC_MAIN_AREA : -1, "");
  } else if (kontor) {
    if (rechte(geb) & LC_RECHT_ENTER) gm_Hook.sv_QuickJump(geb, LC_MAIN_AREA, "");
  } else if (lc_CurGebaeude) {
    gm_Hook.sv_QuickJump(geb, geb->eingang, "");
  } else {
    gm_Hook.sv_FlyToGebaeude(geb);
  }
}

void lc_FaceNorth() {
  if (!inp_KeyDown[LC_KEY_NORTH] || !d3_MainCamera) return;
  // Works only while the game screen runs and is topmost, so the key does not turn the camera in a
  // building or under a dialog.
  if (g_game_index < 0 || top() != g_game_index) return;
  gm_Hook.FTReportEvent(LC_FT_FACE_NORTH, nullptr, 0, 0);
  const d3_Vec3 a = d3_MainCamera->angles;
  // Only the turn around y is cleared, the other angles stay. A deviation below 0.1 already counts
  // as north and leaves the camera untouched.
  if (std::fabs(a.y) >= 0.1f) {
    const d3_Vec3 to = {a.x, 0.0f, a.z};
    d3_SetObjectAngles(d3_MainCamera, &to);
  }
}

