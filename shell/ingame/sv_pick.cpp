// The pointer and selection state of the in-game screen, the contact table and the right
// click's back step. A scene object shows a game record through the binding of the scene
// module: its object kind (3 building, 4 object instance) and the record's handle in its user
// word; a node without its own takes its parent's.
#include "shell/ingame/sv_pick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_workers.h"
#include "display/io_names.h"
#include "display/io_text.h"
#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_events.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_bind.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "platform/bio.h"
#include "platform/inp.h"
#include "shell/ingame/sv_camera.h"
#include "shell/ingame/sv_quickjump.h"
#include "shell/ingame/sv_view.h"
#include "shell/ingame/sv_workers.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_input.h"
#include "units/d3_tools/d3t.h"
#include "units/dd_vesa/dd_vesa.h"

sv_PickStateRec sv_PickState = {};
uint8_t sv_Highlight[SV_PERSON_SLOTS] = {};
ch_Character* sv_LastClickedFigure = nullptr;
int32_t sv_HoverCursor = 0;
sv_Contact sv_StatusText[SV_CONTACTS] = {};
sv_OrderOps sv_Orders = {};
sv_DragBoxRec sv_DragBox = {};
d3_Object* sv_FlownTo = nullptr;
int32_t sv_FlightDepth = 0;
uint16_t sv_LocationRechte = 0;
bool sv_RechteChanged = false;

namespace {

constexpr int kMaxParentSteps = 16;
constexpr int32_t kSpecialCursorLast = 8; // kinds 1 to 8 belong to other screens
constexpr uint16_t kRechtEnter = 0x01;
constexpr uint16_t kEntryBlocked = 0x0001; // the flag word's inactive bit
constexpr int32_t kRoomKlasse = 2;
constexpr int32_t kRoomObjectKlasse = 6;
constexpr int32_t kWorkplaceKlasse = 29;
constexpr int32_t kHall = 253; // a public building's main area
constexpr int kOutdoorWorkplaces = 68; // the building prototype that holds them
constexpr uint8_t kWorkplaceSelected = GM_WORKPLACE_SELECTED;
constexpr int kWorkplaceFlagByte = GM_WORKPLACE_FLAGS; // class data: the building id, then the flag word
constexpr int32_t kFrameBackStep = 0x800;

d3_Object* g_test_click = nullptr;

constexpr sv_OrderOps kOrders = {cm_RequestChrWalkTo,      cm_RequestChrUseGate, cm_RequestChrStop,
                                 cm_RequestChrGotoBuilding, cm_RequestSetHE,      cm_RequestAllocHE,
                                 he_RequestChangePlayerHE};
const sv_OrderOps& orders() {
  if (!sv_Orders.walk_to) sv_Orders = kOrders;
  return sv_Orders;
}

bool near3(const d3_Vec3& a, const d3_Vec3& b, float d) {
  return std::fabs(a.x - b.x) <= d && std::fabs(a.y - b.y) <= d && std::fabs(a.z - b.z) <= d;
}

// A running camera flight stopped: one homing to the saved view ends there at once (true),
// any other leaves the camera where it is.
bool cut_flight() {
  d3_Object* c = d3_MainCamera;
  const bool home = near3(d3t_CameraFlightTargetPos, sv_Cam.saved_pos, 0.1f);
  const d3_Vec3 pos = c ? c->pos : d3_Vec3{}, angles = c ? c->angles : d3_Vec3{};
  sv_PlaceAtSavedView();
  if (!home && c) {
    d3_SetObjectPos(c, &pos);
    d3_SetObjectAngles(c, &angles);
  }
  return home;
}

uint16_t local_slot() { return gm_CurrentPlayer ? gm_CurrentPlayer->slot : GM_SLOT_NONE; }

// The pointer strictly inside the 3D view, with no 2D window or hot rectangle under it.
bool pointer_over_view() {
  const int32_t x = inp_Frame.x, y = inp_Frame.y;
  const int32_t* r = d3_View.rect;
  if (!(x > r[0] && x < r[2] && y > r[1] && y < r[3])) return false;
  return d2_HoverWin < 0 && d2_HoverObj < 0 && d2_HotRectHover < 0;
}

// The object (itself or a parent) that carries a binding, null none.
const d3_Object* bound(const d3_Object* obj) {
  for (int i = 0; obj && i < kMaxParentSteps; ++i, obj = obj->parent)
    if (obj->game_kind == INIT_KIND_GEBAEUDE || obj->game_kind == INIT_KIND_OBJEKT) return obj;
  return nullptr;
}

// "%s >%s<" or the name alone when the second is empty.
void name_with(char* out, size_t size, const char* name, const char* own) {
  if (own && own[0])
    std::snprintf(out, size, "%.*s >%.*s<", 80, name, int(GM_NAME_LEN), own);
  else
    std::snprintf(out, size, "%s", name);
}

void text_of(char* out, int32_t size, int32_t id) {
  out[0] = 0;
  io_TextBuffer(out, size, io_TextRef(id));
}

void hover_building(gm_GebaeudeInst* geb) {
  sv_PickState.hover.gebaeude = geb;
  sv_PickState.rechte = gm_GetGebRechte(local_slot(), geb, nullptr, nullptr);
  if (geb->status & kEntryBlocked) return;
  char name[D2_TOOLTIP_SIZE], tip[D2_TOOLTIP_SIZE];
  text_of(name, sizeof name, SV_TXT_GEBAEUDE_NAME + 14 * int32_t(geb->prototype));
  char own[GM_NAME_LEN + 1] = {};
  std::memcpy(own, geb->name, GM_NAME_LEN);
  name_with(tip, sizeof tip, name, own);
  d2_SetToolTip(tip);
}

void hover_objekt(gm_ObjektInst* obj) {
  sv_PickState.hover.objekt = obj;
  sv_PickState.rechte = gm_GetGebRechte(local_slot(), lc_CurOeffentlich, obj, nullptr);
  const int32_t klasse = gm_ObjKlasse(obj->prototype);
  char name[D2_TOOLTIP_SIZE], tip[D2_TOOLTIP_SIZE];
  text_of(name, sizeof name, SV_TXT_OBJEKT_NAME + 2 * int32_t(obj->prototype));
  if ((klasse != kRoomKlasse && klasse != kRoomObjectKlasse) || !(sv_PickState.rechte & kRechtEnter)) {
    d2_SetToolTip(name);
    sv_HoverCursor = SV_CURSOR_OBJECT;
    return;
  }
  char verb[D2_TOOLTIP_SIZE];
  text_of(verb, sizeof verb, SV_TXT_ENTER);
  std::snprintf(tip, sizeof tip, "%.*s %.*s", 63, name, 63, verb);
  d2_SetToolTip(tip);
  sv_HoverCursor = SV_CURSOR_ENTER;
}

void hover_person(gm_Character* p) {
  sv_PickState.hover.person = p;
  sv_PickState.rechte = gm_GetGebRechte(local_slot(), nullptr, nullptr, p);
  char name[D2_TOOLTIP_SIZE] = {};
  io_GetCharName(p->slot, 4, 1, name, sizeof name);
  d2_SetToolTip(name);
}

// A clicked person: every highlight cleared; one the local player may command is selected
// and answers with his click comment; his figure is the last clicked in any case.
void click_person(gm_Character* p) {
  if (!p->active) return;
  sv_ResetCharacterFlags();
  if (gm_GetGebRechte(local_slot(), nullptr, nullptr, p) & SV_RECHT_COMMAND) {
    sv_Highlight[p->slot] = 1;
    sv_PickState.selected_person = p;
    sv_PickState.selected_count = 1;
    gm_Hook.snd_PlayWorkerClick(p->slot);
  }
  sv_LastClickedFigure = gm_GetCharFigur(p);
}

// A contact gate ("contact_gate_ob_" + a room prototype's name) of the open building: the
// first direct child room of that prototype name (class 6 in a public building, 2 in a
// private one), else in a public building its hall; null none.
gm_ObjektInst* gate_room_of(const d3_Object* obj) {
  if (!lc_OpenBuilding() || !std::memchr(obj->name, 0, sizeof obj->name)) return nullptr;
  if (std::strncmp(obj->name, SV_GATE_PREFIX, std::strlen(SV_GATE_PREFIX)) != 0) return nullptr;
  if (std::strlen(obj->name) <= size_t(SV_GATE_ROOM_AT)) return nullptr;
  return sv_GateRoom(obj->name + SV_GATE_ROOM_AT);
}

void hover_gate(gm_ObjektInst* room) {
  gm_GebaeudeInst* geb = lc_OpenBuilding();
  const bool hall = room->prototype == kHall;
  const bool private_room = gm_ObjKlasse(room->prototype) == kRoomKlasse;
  if (!(gm_GetGebRechte(local_slot(), private_room ? geb : nullptr, room, nullptr) & kRechtEnter)) return;
  sv_PickState.hover.gate_room = room;
  sv_HoverCursor = SV_CURSOR_ENTER;
  char name[D2_TOOLTIP_SIZE], verb[D2_TOOLTIP_SIZE], tip[D2_TOOLTIP_SIZE];
  if (!hall)
    text_of(name, sizeof name, SV_TXT_OBJEKT_NAME + 2 * int32_t(room->prototype));
  else if (lc_CurRaum)
    text_of(name, sizeof name, SV_TXT_OBJEKT_NAME + 2 * int32_t(lc_CurRaum->prototype));
  else
    text_of(name, sizeof name, SV_TXT_GEBAEUDE_NAME + 14 * int32_t(geb->prototype));
  text_of(verb, sizeof verb, hall ? SV_TXT_ENTER_HALL : SV_TXT_ENTER);
  std::snprintf(tip, sizeof tip, "%.*s %.*s", 63, name, 63, verb);
  d2_SetToolTip(tip);
}

// A door ("tp_TUER") shows its building, with the entry verb when the player may go in.
constexpr const char* kDoorName = "tp_TUER";
void hover_door(gm_GebaeudeInst* geb) {
  char name[D2_TOOLTIP_SIZE], verb[D2_TOOLTIP_SIZE], tip[D2_TOOLTIP_SIZE];
  text_of(name, sizeof name, SV_TXT_GEBAEUDE_NAME + 14 * int32_t(geb->prototype));
  char own[GM_NAME_LEN + 1] = {};
  std::memcpy(own, geb->name, GM_NAME_LEN);
  name_with(tip, sizeof tip, name, own);
  if (sv_PickState.rechte & kRechtEnter) {
    sv_HoverCursor = SV_CURSOR_ENTER;
    text_of(verb, sizeof verb, SV_TXT_ENTER);
    char with[D2_TOOLTIP_SIZE];
    std::snprintf(with, sizeof with, "%.*s %.*s", 80, tip, 40, verb);
    d2_SetToolTip(with);
    return;
  }
  d2_SetToolTip(tip);
}

const sv_Contact* contact_of(const d3_Object* obj) {
  for (const sv_Contact& c : sv_StatusText) {
    if (!c.object) break;
    if (c.object == obj) return &c;
  }
  return nullptr;
}

// The open building's workplaces (outdoors: those of the building that holds them) lose
// their selected bit.
void clear_workplaces() {
  gm_GebaeudeInst* geb = lc_OpenBuilding();
  if (!geb && lpGebaeudeINST)
    for (int i = 0; i < GM_MAX_GEBAEUDE && !geb; ++i)
      if (lpGebaeudeINST[i].prototype == kOutdoorWorkplaces) geb = &lpGebaeudeINST[i];
  if (!geb) return;
  int budget = GM_MAX_OBJEKTE;
  for (gm_ObjektInst* o = gm_FirstObjekt(geb); o && budget-- > 0; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == kWorkplaceKlasse) o->class_data[kWorkplaceFlagByte] &= uint8_t(~kWorkplaceSelected);
}

d3_Object* clicked_object() { return sv_PickState.click.object; }
gm_ObjektInst* clicked_room() {
  gm_ObjektInst* o = sv_PickState.click.objekt;
  if (!o) return nullptr;
  const int32_t k = gm_ObjKlasse(o->prototype);
  return k == kRoomKlasse || k == kRoomObjectKlasse ? o : nullptr;
}
// The hover set as the pointer pick would have found it over that object.
void hover_as_picked(d3_Object* obj) {
  sv_PickState.hover = {obj, nullptr, nullptr, nullptr, nullptr};
  if (const d3_Object* b = bound(obj)) {
    if (b->game_kind == INIT_KIND_GEBAEUDE)
      sv_PickState.hover.gebaeude = gm_GebaeudeFromHandle(b->user);
    else
      sv_PickState.hover.objekt = gm_ObjektFromHandle(b->user);
  } else {
    sv_PickState.hover.person = init_PersonOfObject(obj);
  }
  sv_PickState.hover.gate_room = gate_room_of(obj);
}

// A clicked object with a view of its own (not a door, a room or a gate) takes the camera
// there; it hears of it, and the screen depth is kept for the flight back.
constexpr uint8_t kFlyTo = D3_B_POSE;
void fly_to_clicked() {
  d3_Object* obj = sv_PickState.click.object;
  if (!obj || !(obj->flags_b & kFlyTo) || sv_PickState.click.gate_room) return;
  if (std::strncmp(obj->name, kDoorName, sizeof obj->name) == 0) return;
  if (const gm_ObjektInst* o = sv_PickState.click.objekt)
    if (gm_ObjKlasse(o->prototype) == kRoomObjectKlasse) return;
  d3t_FlyCameraToView(obj, ls_CameraSpeed);
  sv_FlownTo = obj;
  if (obj->events)
    if (d3e_Handler h = obj->events->entries[D3E_ZOOM_IN_OBJECT].handler)
      h(obj, D3E_ZOOM_IN_OBJECT, obj->events->entries[D3E_ZOOM_IN_OBJECT].text);
  sv_FlightDepth = sv_MasterTop;
}

gm_GebaeudeInst* building_under_mouse() { return sv_PickState.hover.gebaeude; }
int32_t hover_state() { return sv_HoverCursor; }

} // namespace

gm_ObjektInst* sv_GateRoom(const char* room_name) {
  gm_GebaeudeInst* geb = lc_OpenBuilding();
  if (!geb || !room_name) return nullptr;
  const bool pub = gm_IsOeffentlich(geb);
  const int32_t klasse = pub ? kRoomObjectKlasse : kRoomKlasse;
  int budget = GM_MAX_OBJEKTE;
  for (gm_ObjektInst* o = gm_FirstObjekt(geb); o && budget-- > 0; o = gm_Next(o)) {
    const gm_ObjektProt* p = gm_ObjProt(o->prototype);
    if (!p || gm_ObjKlasse(o->prototype) != klasse) continue;
    char name[GM_NAME_LEN + 1] = {};
    std::memcpy(name, p->name, GM_NAME_LEN);
    if (bio_NameCompare(name, room_name) == 0) return o;
  }
  return pub ? gm_FindInTree(gm_FirstObjekt(geb), kHall) : nullptr;
}

// ---- the contact table ----

d3_Object* RegisterStatusText(const char* name, int32_t text, int32_t value) {
  if (!name) return nullptr;
  int free_row = -1;
  for (int i = 0; i < SV_CONTACTS; ++i) {
    sv_Contact& c = sv_StatusText[i];
    if (!c.object) {
      free_row = i;
      break;
    }
    if (std::strncmp(c.name, name, SV_CONTACT_NAME - 1) == 0 && std::strlen(name) < size_t(SV_CONTACT_NAME)) {
      c.object->pick_bits = SV_PICK_BITS;
      return c.object;
    }
  }
  if (free_row < 0) return nullptr;
  d3_Object* obj = d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr);
  if (!obj) return nullptr;
  sv_Contact& c = sv_StatusText[free_row];
  c.object = obj;
  c.value = value;
  text_of(c.text, SV_CONTACT_TEXT, text);
  std::snprintf(c.name, sizeof c.name, "%s", name);
  obj->pick_bits = SV_PICK_BITS;
  return obj;
}

void sv_ResetStatusTexts() {
  for (sv_Contact& c : sv_StatusText) {
    if (c.object) c.object->pick_bits = 0;
    c = {};
  }
}

void sv_ClearStatusTexts() {
  for (sv_Contact& c : sv_StatusText) c = {};
}

// ---- the hover pick and the object handling ----

void sv_HoverPick(int32_t) {
  sv_PickState.hover.object = nullptr;
  if (d2_CursorShape >= 1 && d2_CursorShape <= kSpecialCursorLast) return;
  const bool over = pointer_over_view();
  d3_Object* obj = nullptr;
  if (over) {
    obj = d3_PickObject(inp_Frame.x, inp_Frame.y, SV_PICK_FIRST, SV_PICK_BITS);
    if (!obj) obj = d3_PickObject(inp_Frame.x, inp_Frame.y, SV_PICK_SECOND, SV_PICK_BITS);
  }
  if (!obj) {
    if (!sv_HoverAsksTooltip()) d2_SetToolTip("");
    if (d2_MouseCursorSlot() >= 0) d2_SetMouseCursor(0, 0); // an animated pointer goes
    sv_PickState.hover = {};
    sv_HoverCursor = 0;
    d2_CursorShape = 0;
    return;
  }
  sv_PickState.hover.object = obj;
  if (!(sv_MasterFlags & SV_MF_OBJECTS) || !over) return;
  sv_PickState.hover = {obj, nullptr, nullptr, nullptr, nullptr};
  sv_PickState.rechte = 0;
  sv_HoverCursor = 0;
  if (const d3_Object* b = bound(obj)) {
    if (b->game_kind == INIT_KIND_GEBAEUDE) {
      if (gm_GebaeudeInst* geb = gm_GebaeudeFromHandle(b->user)) {
        hover_building(geb);
        if (std::strncmp(obj->name, kDoorName, sizeof obj->name) == 0) hover_door(geb);
      }
    } else if (gm_ObjektInst* o = gm_ObjektFromHandle(b->user)) {
      hover_objekt(o);
    }
  } else if (gm_Character* p = init_PersonOfObject(obj)) {
    hover_person(p);
  }
  if (gm_ObjektInst* room = gate_room_of(obj)) hover_gate(room);
  gm_GebaeudeInst* geb = sv_PickState.hover.gebaeude;
  if (geb && geb == sv_SelectedGebaeude && (sv_PickState.rechte & kRechtEnter) && !(geb->status & kEntryBlocked))
    sv_HoverCursor = SV_CURSOR_ENTER;
  if (const sv_Contact* c = contact_of(obj)) {
    d2_SetToolTip(c->text);
    sv_HoverCursor = c->value;
  }
  // The cursor kind is the shape of the cursor bank the pointer shows.
  d2_CursorShape = sv_HoverCursor;
}

void sv_ClearHover() {
  sv_PickState.hover = {};
  sv_HoverCursor = 0;
}

// A 2D object that keeps the tooltip is under the pointer.
bool sv_HoverAsksTooltip() { return false; }

void sv_HandleObjects() {
  sv_PickState.click = {};
  // A selected person whose highlight went elsewhere is no longer selected.
  if (gm_Character* p = sv_PickState.selected_person)
    if (p->slot >= SV_PERSON_SLOTS || !sv_Highlight[p->slot]) sv_PickState.selected_person = nullptr;
  bool clicked = false;
  d3_Object* jump_contact = sv_QuickJumpPending() ? sv_QuickJumpArrival() : nullptr;
  if (d3_Object* as_picked = g_test_click ? g_test_click : jump_contact) {
    hover_as_picked(as_picked);
    g_test_click = nullptr;
    clicked = true;
  } else {
    clicked = (inp_Frame.left_released || inp_Frame.left_dblclick) && !gm_Hook.sv_CameraFlying() &&
              pointer_over_view();
  }
  if (!clicked) return;
  if (!sv_PickState.hover.object) {
    sv_ResetSelection();
    return;
  }
  sv_PickState.click = sv_PickState.hover;
  fly_to_clicked();
  if (gm_Character* p = sv_PickState.click.person) click_person(p);
  if (!sv_PickState.selected_count && sv_PickState.hover.gebaeude && !sv_PickState.selected_objekt)
    sv_PickState.highlight = sv_PickState.click.object;
  sv_SelectedGebaeude = sv_PickState.hover.gebaeude;
  sv_PickState.selected_objekt = sv_PickState.hover.objekt;
  if (sv_SelectedGebaeude || sv_PickState.selected_objekt) sv_PickState.highlight = sv_PickState.click.object;
  // A workplace takes over: its assignment (the click orders) wants no persons highlighted.
  if (gm_ObjektInst* o = sv_PickState.selected_objekt)
    if (gm_ObjKlasse(o->prototype) == kWorkplaceKlasse) sv_ResetCharacterFlags();
}

void sv_ResetSelection() {
  sv_SelectedGebaeude = nullptr;
  sv_PickState.selected_objekt = nullptr;
  sv_PickState.highlight = nullptr;
  clear_workplaces();
}

void sv_ResetCharacterFlags() {
  for (uint8_t& h : sv_Highlight) h = 0;
  sv_PickState.selected_person = nullptr;
  sv_PickState.highlight = nullptr;
  sv_PickState.selected_count = 0;
}

// ---- the back step ----

namespace {

constexpr int32_t kRoomTowardsDefault = 242;
constexpr int32_t kFtPrivateRoom = 26, kFtPublic = 28;

bool workplace_selected() {
  gm_ObjektInst* o = sv_PickState.selected_objekt;
  return o && gm_ObjKlasse(o->prototype) == kWorkplaceKlasse;
}

void reset_steps() { sv_Cam.step_h = sv_Cam.step_v = 0; }

// A clicked contact gate with nobody selected takes the player into its room.
bool change_room_by_gate() {
  gm_ObjektInst* gate = sv_PickState.click.gate_room;
  if (!gate || sv_PickState.selected_count) return false;
  sv_PickState.click.gate_room = nullptr;
  if (lc_CurGebaeude) {
    lc_ChangeRoom(-1, gate->prototype); // with its sound and the room's view
  } else if (lc_CurOeffentlich && lc_CurRaum) {
    lc_CurOeffentlich->eingang = gate->prototype;
    sv_CloseTopScreens(sv_MasterTop - sv_MasterBase + 1);
  } else {
    return false;
  }
  sv_PlaceAtSavedView();
  reset_steps();
  return true;
}

// One level back: a flight cut, the top screen closed, the camera home, the room or the
// building left, the selected object let go.
void step_back() {
  gm_GebaeudeInst* open = lc_OpenBuilding();
  if (d3t_CameraFlightRunning) {
    if (cut_flight()) sv_ReleaseFlownTo();
    return;
  }
  if (sv_MasterTop > sv_MasterBase) {
    const bool flown_here = sv_FlownTo && sv_FlightDepth >= sv_MasterTop;
    sv_CloseTopScreens(1);
    if (flown_here) {
      sv_FlyToSavedView();
      sv_FlightDepth = sv_MasterTop - 1;
      sv_ReleaseFlownTo();
    }
    return;
  }
  if (sv_CameraAwayFromSaved()) {
    sv_FlyToSavedView();
    sv_ReleaseFlownTo();
    return;
  }
  if (!open) {
    if (sv_PickState.selected_objekt) sv_ResetSelection();
    return;
  }
  if (lc_CurRaum && lc_CurGebaeude && lc_CurRaum->prototype == kRoomTowardsDefault) {
    gm_ObjektInst* home_room = gm_GetDefaultRaum(open);
    if (home_room && home_room != lc_CurRaum) lc_ChangeRoom(-1, home_room->prototype);
    reset_steps();
    return;
  }
  // Out of a public building's room object, else out of the building (the visit's loop
  // closes itself when it sees no building).
  if (!(lc_CurOeffentlich && lc_CurRaum)) {
    lc_CurGebaeude = nullptr;
    lc_CurOeffentlich = nullptr;
    lc_CurRaum = nullptr;
  }
  sv_CloseTopScreens(1);
  lc_RestoreBaseView();
  reset_steps();
}

} // namespace

void sv_BackStep() {
  if (!(sv_MasterFlags & kFrameBackStep)) return;
  anm_Update(); // the town's animals, before the right click is looked at
  const bool right = inp_RightUp != 0;
  const bool game_on_top = sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_GameScreen;
  if (right && game_on_top && sv_SelectedGebaeude) {
    sv_ResetSelection();
    inp_ClearButtons();
    return;
  }
  if (change_room_by_gate()) return;
  if (right && workplace_selected()) {
    sv_ResetSelection();
    inp_ClearButtons();
    return;
  }
  if (gm_GebaeudeInst* open = lc_OpenBuilding()) {
    const int32_t action = lc_CurGebaeude ? kFtPrivateRoom : kFtPublic;
    if (gm_Hook.FTIsActionAllowed(action, open, 0, 0) != 1) {
      inp_ClearClicks();
      return;
    }
  }
  // With persons selected the click only lets them go (the click orders do that).
  if (!right || sv_PickState.selected_count) return;
  step_back();
  inp_ClearButtons();
}

void sv_WalkTarget(const d3sm_SuperMap* grid, int32_t cx, int32_t cz, int32_t* tx, int32_t* tz) {
  *tx = cx, *tz = cz;
  if (!grid || !grid->cells) return;
  static constexpr int8_t kRing[9][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
  const int32_t sx = grid->cell_x != 0.0f ? int32_t(50.0f / std::fabs(grid->cell_x)) : 0;
  const int32_t sz = grid->cell_z != 0.0f ? int32_t(50.0f / std::fabs(grid->cell_z)) : 0;
  for (const auto& r : kRing) {
    const int32_t x = cx + r[0] * sx, z = cz + r[1] * sz;
    if (x < 0 || z < 0 || x >= grid->n || z >= grid->n) continue;
    const uint8_t v = grid->cells[z * grid->n + x].terrain;
    if (v != D3SM_NO_GROUND && v != D3SM_BORDER) {
      *tx = x, *tz = z;
      return;
    }
  }
}

bool sv_WalkSelected(int32_t px, int32_t py) {
  d3sm_SuperMap* grid = d3_CurrentUniversePtr ? d3_CurrentUniversePtr->walk_grid : nullptr;
  int32_t cx = 0, cz = 0;
  if (!grid || !grid->cells || !d3_Hook.d3sm_Screen2SuperMap(grid, float(px), float(py), &cx, &cz)) return false;
  int32_t tx = cx, tz = cz;
  sv_WalkTarget(grid, cx, cz, &tx, &tz);
  for (gm_Character& p : gm_Characters) {
    if (p.slot == GM_SLOT_NONE || p.slot >= SV_PERSON_SLOTS || !sv_Highlight[p.slot] || !p.active) continue;
    ch_Character* fig = gm_GetCharFigur(&p);
    if (!fig || !(gm_GetGebRechte(local_slot(), nullptr, nullptr, &p) & SV_RECHT_COMMAND)) continue;
    orders().change_he(nullptr, nullptr, p.slot, nullptr); // off his workplace action
    ch_StopScript(fig);
    orders().walk_to(p.id, tx, tz, d3_CurrentUniverse);
  }
  return true;
}

void sv_GateSelected(d3_Object* gate, gm_ObjektInst* room) {
  gm_GebaeudeInst* geb = lc_OpenBuilding();
  if (!gate || !room || !geb) return;
  const bool hall = room->prototype == kHall;
  const int32_t slot = hall ? init_GetGebaeudeUniverse(geb) : init_GetObjektSlot(room->prototype);
  for (gm_Character* p : sv_RoomCharacters) {
    if (!p || p->slot >= SV_PERSON_SLOTS || !sv_Highlight[p->slot]) continue;
    orders().stop(p->id);
    orders().change_he(nullptr, nullptr, p->slot, nullptr);
    if (slot >= 0) orders().use_gate(p->id, geb->id, room->id);
  }
  sv_ResetCharacterFlags();
  sv_PickState.click.gate_room = nullptr; // taken by the order, not by the room change
}

void sv_ResetOrders() { sv_Orders = kOrders; }

// ---- the patrol order ----

namespace {

void put_int(uint8_t* data, int32_t at, int32_t v) { std::memcpy(data + at, &v, sizeof v); }

} // namespace

void sv_PatrolSelected(gm_GebaeudeInst* clicked) {
  if (!clicked) return;
  HE* patrol = nullptr;
  gm_GebaeudeInst* work = nullptr;
  int32_t ids[SV_PATROL_GUARDS] = {-1, -1, -1, -1};
  int32_t taken = 0;
  for (gm_Character& p : gm_Characters) {
    if (p.slot == GM_SLOT_NONE || p.slot >= SV_PERSON_SLOTS || !sv_Highlight[p.slot]) continue;
    gm_GebaeudeInst* w = gm_GetArbeitsplatz(&p);
    HE* a = he_FromRef(p.handlung);
    if (!w || !a || a->type != SV_HE_STREIFE) continue;
    if (!patrol) patrol = a, work = w;
    if (a != patrol || w != work) continue;
    if (clicked == work) {
      sv_Highlight[p.slot] = 0;
      orders().change_he(nullptr, nullptr, p.slot, nullptr);
      orders().stop(p.id);
      orders().goto_building(p.id, work->id, -1, nullptr, 1, nullptr);
    } else if (taken < SV_PATROL_GUARDS) {
      sv_Highlight[p.slot] = 0;
      orders().change_he(nullptr, nullptr, p.slot, nullptr);
      ids[taken++] = p.id;
    }
  }
  if (!patrol) return;
  orders().set_he(uint8_t(patrol->phase), patrol);
  if (clicked == work || !taken) return;
  HE_request r{};
  r.type = SV_HE_STREIFE;
  r.person_id = gm_CurrentPlayer ? gm_CurrentPlayer->id : -1;
  r.param[0] = SV_PATROL_MODE;
  r.flags = HE_FLAG_DECIDING; // the orderer's copy walks the guards and the others follow
  put_int(r.data, SV_PATROL_TARGET, clicked->id);
  put_int(r.data, SV_PATROL_ORIGIN, work->id);
  for (int32_t i = 0; i < SV_PATROL_GUARDS; ++i) {
    put_int(r.data, SV_PATROL_WAYPOINTS + 4 * i, -1);
    put_int(r.data, SV_PATROL_IDS + 4 * i, ids[i]);
  }
  put_int(r.data, SV_PATROL_SEEN, -1);
  for (int32_t i = 0; i < HE_PARTICIPANTS; ++i) r.participant[i] = i < SV_PATROL_GUARDS ? ids[i] : -1;
  orders().alloc_he(&r);
}

// ---- the drag box and the selection display ----

namespace {

void clamp_to_view(int32_t* x, int32_t* y) {
  const int32_t* r = d3_View.rect;
  *x = std::clamp(int32_t(inp_Frame.x), r[0], std::max(r[0], r[2] - 1));
  *y = std::clamp(int32_t(inp_Frame.y), r[1], std::max(r[1], r[3] - 1));
}

bool may_command(gm_Character* p) { return gm_GetGebRechte(local_slot(), nullptr, nullptr, p) & SV_RECHT_COMMAND; }

// The figure's box centre (the mean of its corners in the camera's space, the figure's own
// object or its first part with a box) projected inside the drag box, borders included.
bool in_box(ch_Character* fig) {
  d3_Object* obj = ch_GetObject(fig);
  d3_Object* cam = d3_CurrentCamera ? d3_CurrentCamera : d3_MainCamera;
  if (!obj || !cam || ch_GetUniverse(fig) != d3_CurrentUniverse || !d3_Hook.d3t_GetObjectCenter) return false;
  d3_Vec3 c{};
  bool boxed = d3_Hook.d3t_GetObjectCenter(obj, cam, &c, nullptr);
  for (d3_Object* part = obj->child; !boxed && part; part = d3_NextSibling(part))
    boxed = d3_Hook.d3t_GetObjectCenter(part, cam, &c, nullptr);
  if (!boxed || c.z <= 0.001f) return false;
  const float sx = d3_View.cx + d3_View.fx * c.x / c.z, sy = d3_View.cy + d3_View.fy * c.y / c.z;
  const sv_DragBoxRec& b = sv_DragBox;
  return sx >= float(std::min(b.x0, b.x1)) && sx <= float(std::max(b.x0, b.x1)) && sy >= float(std::min(b.y0, b.y1)) &&
         sy <= float(std::max(b.y0, b.y1));
}

// The workplace the person stands in shows his icon at the pointer in a public building or a
// room other than the counting room.
constexpr int32_t kNoIconRoom = 288;

} // namespace

bool sv_ProjectPoint(const d3_Vec3& p, float* sx, float* sy) {
  const d3_Object* cam = d3_CurrentCamera ? d3_CurrentCamera : d3_MainCamera;
  if (!cam) return false;
  const float w[3] = {p.x - cam->pos.x, p.y - cam->pos.y, p.z - cam->pos.z};
  float c[3];
  for (int k = 0; k < 3; ++k) c[k] = w[0] * cam->matrix.m[0][k] + w[1] * cam->matrix.m[1][k] + w[2] * cam->matrix.m[2][k];
  if (c[2] <= 0.001f) return false;
  *sx = d3_View.cx + d3_View.fx * c[0] / c[2];
  *sy = d3_View.cy + d3_View.fy * c[1] / c[2];
  return true;
}

void sv_BeginDragBox() {
  clamp_to_view(&sv_DragBox.x0, &sv_DragBox.y0);
  sv_DragBox.x1 = sv_DragBox.x0, sv_DragBox.y1 = sv_DragBox.y0;
  sv_DragBox.active = true;
}

void sv_EndDragBox() { sv_DragBox.active = false; }

bool sv_DragBoxActive() { return sv_DragBox.active; }

// The second mode (combat) asks the same rights until the fighters have their own.
void sv_UpdateDragBox(int32_t) {
  if (!sv_DragBox.active) return;
  clamp_to_view(&sv_DragBox.x1, &sv_DragBox.y1);
  for (gm_Character* p : sv_RoomCharacters) {
    if (!p || !p->active || p->slot >= SV_PERSON_SLOTS) continue;
    sv_Highlight[p->slot] = 0;
    ch_Character* fig = gm_GetCharFigur(p);
    if (fig && may_command(p) && in_box(fig)) sv_Highlight[p->slot] = 1;
  }
}

void sv_DrawDragBox() {
  if (!sv_DragBox.active) return;
  const sv_DragBoxRec& b = sv_DragBox;
  constexpr uint32_t kLine = 0xFFFFFFFFu;
  dd_DrawLine(b.x0, b.y0, b.x1, b.y0, kLine);
  dd_DrawLine(b.x1, b.y0, b.x1, b.y1, kLine);
  dd_DrawLine(b.x1, b.y1, b.x0, b.y1, kLine);
  dd_DrawLine(b.x0, b.y1, b.x0, b.y0, kLine);
}

void sv_ShowSelection() {
  d2_ClearMouseItems();
  sv_PickState.selected_count = 0;
  gm_Character* first = nullptr;
  const bool icons = lc_CurOeffentlich || (lc_CurRaum && lc_CurRaum->prototype != kNoIconRoom);
  gm_GebaeudeInst* open = lc_OpenBuilding();
  for (gm_Character& p : gm_Characters) {
    if (p.slot == GM_SLOT_NONE || p.slot >= SV_PERSON_SLOTS) continue;
    ch_Character* fig = gm_GetCharFigur(&p);
    if (!fig) continue;
    const uint8_t h = sv_Highlight[p.slot];
    if (h != sv_ShownSelection[p.slot] && !(fig->flags & CH_F_FADING)) {
      if (d3_Object* obj = ch_GetObject(fig))
        d3_WalkObjects(nullptr, obj, D3_WALK_ALL | D3_WALK_NOSIBLINGS,
                       [](d3_Object* o, void* on) -> int32_t {
                         d3t_SetObjectGrey(o, *static_cast<const uint8_t*>(on));
                         return 1;
                       },
                       const_cast<uint8_t*>(&h));
      sv_ShownSelection[p.slot] = h;
    }
    if (!h) continue;
    if (!first) first = &p;
    ++sv_PickState.selected_count;
    if (icons && open && gm_GetArbeitsplatz(&p) == open && ch_GetBuildingId(fig) == open->id)
      d2_AddMouseItem(p.portrait >= 0 ? p.portrait : GM_PORTRAIT_BASIS, 1);
  }
  if (first) sv_PickState.selected_person = first;
}

// ---- the camera restore ----

void sv_ReleaseFlownTo() {
  d3_Object* obj = sv_FlownTo;
  sv_FlownTo = nullptr;
  if (!obj || !obj->events) return;
  if (d3e_Handler h = obj->events->entries[D3E_ZOOM_OUT_OBJECT].handler)
    h(obj, D3E_ZOOM_OUT_OBJECT, obj->events->entries[D3E_ZOOM_OUT_OBJECT].text);
}

void sv_RestoreCamera() {
  d3_Object* c = d3_MainCamera;
  bool done = false;
  if (c && d3t_CameraFlightRunning) done = cut_flight();
  const int32_t depth = sv_MasterTop - sv_MasterCloseCount;
  if (c && depth > sv_MasterBase) {
    if (!done && depth <= sv_FlightDepth) {
      sv_FlyToSavedView();
      sv_FlightDepth = depth;
      sv_ReleaseFlownTo();
    }
  } else if (c && !done && !(near3(c->pos, sv_Cam.saved_pos, 0.1f) && near3(c->angles, sv_Cam.saved_angles, 0.1f))) {
    sv_FlyToSavedView();
    sv_ReleaseFlownTo();
  }
  if (sv_PickState.selected_objekt) sv_ResetSelection();
}

// ---- the location rights ----

namespace {
gm_GebaeudeInst* last_geb = nullptr;
gm_ObjektInst* last_room = nullptr;
} // namespace

void sv_LocationStep() {
  gm_GebaeudeInst* geb = lc_OpenBuilding();
  if (geb == last_geb && lc_CurRaum == last_room && !sv_RechteChanged) return;
  sv_LocationRechte = gm_GetGebRechte(local_slot(), geb, lc_CurRaum, nullptr);
  sv_ResetStatusTexts();
  last_geb = geb;
  last_room = lc_CurRaum;
  sv_RechteChanged = false;
}

void sv_SetTestClick(d3_Object* obj) { g_test_click = obj; }

void sv_InstallPickHooks() {
  gm_Hook.sv_ClickedObject = clicked_object;
  gm_Hook.sv_ClickedRaum = clicked_room;
  gm_Hook.sv_GebaeudeUnderMouse = building_under_mouse;
  gm_Hook.sv_HoverState = hover_state;
  gm_Hook.RegisterStatusText = RegisterStatusText;
  gm_Hook.sv_ResetStatusTexts = sv_ResetStatusTexts;
  gm_Hook.sv_ResetSelection = sv_ResetSelection;
  gm_Hook.sv_ResetCharacterFlags = sv_ResetCharacterFlags;
  gm_Hook.sv_RestoreCamera = sv_RestoreCamera;
  gm_Hook.sv_BeginDragBox = sv_BeginDragBox;
  gm_Hook.sv_EndDragBox = sv_EndDragBox;
  gm_Hook.sv_DragBoxOpen = sv_DragBoxActive;
  sv_InstallCameraHooks();
}

void sv_ResetPick() {
  sv_PickState = {};
  for (uint8_t& h : sv_Highlight) h = 0;
  sv_LastClickedFigure = nullptr;
  sv_HoverCursor = 0;
  g_test_click = nullptr;
  sv_ClearStatusTexts();
  sv_DragBox = {};
  sv_FlownTo = nullptr;
  sv_FlightDepth = 0;
  sv_LocationRechte = 0;
  sv_RechteChanged = false;
  last_geb = nullptr;
  last_room = nullptr;
  for (uint8_t& s : sv_ShownSelection) s = 0;
  sv_ResetOrders();
  sv_ResetQuickJump();
}
