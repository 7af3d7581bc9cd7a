/*
 * Lets the local player set saplings in a building's garden and send selected persons to harvest
 * its plants. The planting bar runs its own frame loop: it lists the stock's saplings, offers them
 * as radio buttons, moves a preview tree to the marked floor place nearest the mouse, and on a
 * left release has the plant requested, awaited and paid. Plant clicks take a separate path that
 * keeps no state between frames: the hovered 3D object is matched to a plant, which then leads to
 * harvest requests or a tooltip. Both entries are reached through gm_Hook once the install
 * function has set them.
 */
#include "panels/ob_pflanzen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "ai/ai_meister.h"
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_frame.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "render3d/d3_fl_draw.h"
#include "shell/ingame/sv_infopanel.h"
#include "shell/ingame/sv_pick.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int32_t kGfxWare = 206;
constexpr int32_t kBarRight = 95, kBarY = 266, kButtonX = 26, kButtonStep = 50;
constexpr float kRadius = 30.0f, kRise = 60.0f;
constexpr uint32_t kAlpha = 220;
constexpr uint32_t kTint = 0xC04040;
constexpr int32_t kWordBar = 0x677CF;
constexpr int32_t kKeyPlus = 78, kKeyMinus = 74;
constexpr int32_t kFlySteps = 50, kFlyFlags = 32;

// The world position of a grid place of the floor.
d3_Vec3 place_pos(const d3_fl_Floor* f, int32_t x, int32_t y) {
  // A missing floor or a place outside the grid gives the zero vector, not an error. Heights lie
  // row by row, so with size 64 the place (3, 2) reads index 2 * 64 + 3 = 131. Grid y runs along
  // axisZ, while the height goes along axisY.
  d3_Vec3 p{};
  if (!f || !f->heights || x < 0 || y < 0 || x >= f->size || y >= f->size) return p;
  const float h = float(f->heights[size_t(y) * size_t(f->size) + size_t(x)]);
  p.x = f->origin.x + float(x) * f->axisX.x + float(y) * f->axisZ.x + h * f->axisY.x;
  p.y = f->origin.y + float(x) * f->axisX.y + float(y) * f->axisZ.y + h * f->axisY.y;
  p.z = f->origin.z + float(x) * f->axisX.z + float(y) * f->axisZ.z + h * f->axisY.z;
  return p;
}

// Every level of detail of the tree drawn with the alpha; the lit colours tinted or not.
template <typename Fn>
void each_lod(d3_Object* obj, Fn fn) {
  // Recursion covers the object and its descendants; the siblings of the object first passed in
  // are left alone, so a preview cannot touch its neighbours in the scene.
  if (!obj) return;
  if (obj->lod) fn(obj->lod);
  for (d3_Object* c = obj->child; c; c = c->next) each_lod(c, fn);
}

// Scales red, green and blue by the matching channel of kTint over 255 and keeps the alpha. For
// 0xFF808080, red becomes 128 * 192 / 255 = 96 and green and blue 128 * 64 / 255 = 32, giving
// 0xFF602020.
uint32_t tint(uint32_t argb) {
  auto ch = [&](int shift, uint32_t t) { return ((((argb >> shift) & 0xFF) * t) / 255) << shift; };
  return (argb & 0xFF000000u) | ch(16, (kTint >> 16) & 0xFF) | ch(8, (kTint >> 8) & 0xFF) | ch(0, kTint & 0xFF);
}

// The relight must come first: the tint multiplies the lit colours in place, so applying it frame
// after frame to its own result would darken the tree further and further.
void show_preview(d3_Object* obj, bool allowed) {
  d3_RelightSubtree(obj);
  each_lod(obj, [&](d3_LOD* lod) {
    lod->transparency = kAlpha;
    if (!allowed && lod->points)
      for (int32_t i = 0; i < lod->point_count; ++i) lod->points[i].lit = tint(lod->points[i].lit);
  });
}

// An unknown kind and a failed load end alike, with a log line and null; the panel then closes. A
// returned object belongs to the caller, who has to kill it.
d3_Object* load_preview(int16_t kind) {
  const init_PflanzenTyp* t = init_GetPflanzenTyp(kind);
  char file[256];
  std::snprintf(file, sizeof file, "%svegetation/*pfl_%s_04.ogr", "groups/", t ? t->name : "");
  d3_Object* obj = t ? d3_LoadGroup(file, nullptr, nullptr) : nullptr;
  if (!obj) {
    char text[320];
    std::snprintf(text, sizeof text, "ob_HandleBepflanzung(): Could not load 3D-Objekt-roup '%s'...", file);
    err_Log(__FILE__, __LINE__, text, 0);
  }
  return obj;
}

// Raises the new tree out of the ground. Its present position is read first because it is the
// target of the flight; the tree is then put kRise lower as the starting point.
void fly_up(init_Pflanze* plant) {
  init_SetPflanzenMap(plant, 0);
  d3_Object* obj = init_GetPflanzenObjekt(plant);
  if (!obj) return;
  d3_Vec3 at{};
  d3_GetObjectPos(obj, &at);
  d3_Vec3 below = at;
  below.y -= kRise;
  d3_SetObjectPos(obj, &below);
  const d3_Vec3 angles = obj->angles;
  if (d3_Hook.d3t_FlyObjectTo) d3_Hook.d3t_FlyObjectTo(obj, &at, &angles, kFlySteps, kFlyFlags);
  d3_RelightSubtree(obj);
}

} // namespace

// The minimum takes over for sapling prices below 2048: 5000 gives 2500, but 1500 gives 1024
// instead of 750.
int32_t ob_PflanzenPreis(int32_t sapling_price) { return std::max(sapling_price / 2, OB_PFLANZE_MIN_PREIS); }

// An empty stock gives 0 and a missing one -1, and out is left untouched in both cases. Children
// with prototype 0 are passed over before their class is looked up.
int32_t ob_Setzlinge(gm_GebaeudeInst* geb, int16_t* out, int32_t max) {
  gm_ObjektInst* stock = geb ? gm_FindInListe(gm_FirstObjekt(geb), OB_PROT_SETZLINGE) : nullptr;
  if (!stock) return -1;
  int32_t n = 0;
  for (gm_ObjektInst* o = gm_Children(stock); o && n < max; o = gm_Next(o))
    if (o->prototype != 0 && gm_ObjKlasse(o->prototype) == OB_KLASSE_SETZLING) out[n++] = o->prototype;
  return n;
}

int32_t ob_NextSetzling(int32_t current, int32_t count, int32_t step) {
  if (count <= 0) return 0;
  // The remainder of a negative number is negative in C++, hence the second step: from 0 back by 1
  // with 5 saplings gives -1, then 4. Forward from 4 gives 0.
  return ((current + step) % count + count) % count;
}

bool ob_PflanzeErlaubt(const d3_fl_Floor* floor, init_Pflanze* map, int32_t x, int32_t y, int16_t kind) {
  const int32_t layer = init_PlantableLayer(floor);
  const init_PflanzenTyp* t = init_GetPflanzenTyp(kind);
  if (layer < 0 || !t || !map || !floor->texinfo || x < 0 || y < 0 || x >= floor->size || y >= floor->size)
    return false;
  // This compares the layer of the given place alone; room for the rest of the plant's square is
  // left to init_CanPlacePflanze.
  if (floor->texinfo[size_t(y) * size_t(floor->size) + size_t(x)] != layer) return false;
  return init_CanPlacePflanze(map, x, y, t->size) != 0;
}

init_Pflanze* ob_Pflanzen(gm_GebaeudeInst* geb, int32_t x, int32_t y, int16_t kind, int32_t price) {
  gm_Character* me = gm_CurrentPlayer;
  // The request carries the place in two bytes, so larger coordinates are refused here; 256 would
  // otherwise arrive as 0.
  if (!geb || !me || x < 0 || y < 0 || x > 255 || y > 255) return nullptr;
  // The money first: a plant the player cannot pay is not asked for.
  if (!ob_CheckGeld(me, price, sv_CurrentStadt)) return nullptr;
  const int32_t slot = cm_RequestSetPflanze(geb->id, uint8_t(x), uint8_t(y), kind, 0, -1);
  if (slot < 0 || ob_WaitRequest(slot) != 1) return nullptr;
  // A granted request is not taken as proof: the map must now hold a plant of this kind at the
  // place. Payment comes after this check, so a refusal costs nothing.
  init_Pflanze* plant = init_FindPflanzeAt(init_PflanzenMap(gm_GetPlantMap(geb)), x, y);
  if (!plant || plant->kind != kind) return nullptr;
  cm_RequestTransferGeld(-1, me->id, uint8_t(sv_CurrentStadt), price);
  return plant;
}

int32_t ob_ErnteKlick(gm_GebaeudeInst* geb, const init_Pflanze* plant, int32_t* tip) {
  if (tip) *tip = 0;
  gm_Character* me = gm_CurrentPlayer;
  if (!geb || !plant || !me) return 0;
  const bool ripe = plant->stage != INIT_PFLANZE_FREI && plant->stage >= 2;
  int32_t sent = 0;
  if (ripe) {
    // The index s serves sv_Highlight and gm_Characters alike, so the loop stops at the smaller of
    // the two limits.
    for (int s = 0; s < SV_PERSON_SLOTS && s < GM_MAX_CHARACTERS; ++s) {
      if (!sv_Highlight[s] || gm_Characters[s].slot == GM_SLOT_NONE) continue;
      HE_request r = he_NewRequest(OB_HE_ERNTEN, me->id, 1);
      r.owner = geb->id;
      r.param[0] = 1;
      r.param[1] = 0;
      gm_SetInt32(r.data, AI_HARVEST_GARDEN, geb->id);
      gm_SetInt32(r.data, AI_HARVEST_WORKER, gm_Characters[s].id);
      gm_SetInt32(r.data, AI_HARVEST_PLANT, plant->id);
      cm_RequestAllocHE(&r);
      gm_Hook.snd_PlayWorkerComment();
      ++sent;
    }
  }
  // With a ripe plant this point means that no selected person could be sent, so the tip says
  // ripe; otherwise it says unripe.
  if (sent == 0 && tip) *tip = ripe ? OB_TXT_REIF : OB_TXT_UNREIF;
  return sent;
}

int32_t ob_HandleBepflanzung(gm_GebaeudeInst* geb) {
  d3_fl_Floor* floor = d3_CurrentFloor;
  if (!geb || !floor || !gm_CurrentPlayer) return 0;
  init_Pflanze* map = init_PflanzenMap(gm_GetPlantMap(geb));
  int16_t saplings[OB_SETZLINGE] = {};
  const int32_t n = ob_Setzlinge(geb, saplings, OB_SETZLINGE);
  if (n <= 0 || !map) return 0;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_HandleBepflanzung);
  p.word = kWordBar;
  p.form = d2_LoadForm(d2_ScreenWidth - kBarRight, kBarY, OB_FORM_PLANTBAR);
  if (p.form < 0) return -1;
  // Hidden only after the form has loaded, so the early returns above have nothing to undo; the
  // end of the function shows the panel again.
  sv_HideInfoPanel(1);
  const int32_t win = d2_GetFormWin(p.form, 1);
  int32_t buttons[OB_SETZLINGE];
  std::fill(buttons, buttons + OB_SETZLINGE, -1);
  int32_t group = -1;
  for (int32_t i = 0; i < n && win >= 0; ++i) {
    buttons[i] = d2_AddObj(kButtonX, kButtonStep * i, kGfxWare + saplings[i], win);
    if (d2_Obj* o = d2_GetObj(buttons[i])) o->toggle = 1;
    if (buttons[i] < 0) continue;
    // The first button that could be created founds the radio group and later ones join it; group
    // stays -1 if none could be.
    if (group < 0) group = d2_CreateRadioGroup(1, buttons[i]);
    else d2_AddToRadioGroup(group, buttons[i]);
  }
  if (group >= 0) {
    d2_RadioGroups[group].flags |= 1;
    d2_SetRadioSelection(group, 0);
  }
  // loaded starts at -1, which differs from any selection, so the first frame loads a preview.
  int32_t selected = 0, loaded = -1;
  d3_Object* preview = nullptr;
  while (ob_Frame(&p)) {
    if (selected != loaded) {
      if (preview) d3_KillObject(preview);
      preview = load_preview(saplings[selected]);
      loaded = selected;
      if (!preview) {
        // ob_Close is followed by continue, not return, so that the loop ends through ob_Frame and
        // the cleanup below still runs.
        ob_Close();
        continue;
      }
    }
    d3_Vec3 view{};
    const int32_t at = d3_fl_FindNearestMarked(floor, float(inp_Current.x), float(inp_Current.y), kRadius, &view);
    // The place is packed into one number, x in the low 16 bits and y above: 0x00050003 means x 3,
    // y 5.
    const int32_t gx = at >= 0 ? at & 0xFFFF : -1, gy = at >= 0 ? at >> 16 : -1;
    bool allowed = false;
    if (at >= 0 && preview) {
      const d3_Vec3 pos = place_pos(floor, gx, gy);
      d3_SetObjectPos(preview, &pos);
      allowed = ob_PflanzeErlaubt(floor, map, gx, gy, saplings[selected]);
      show_preview(preview, allowed);
    }
    if (inp_RightUp) {
      ob_Close();
      continue;
    }
    if (inp_LastKey == kKeyPlus || inp_LastKey == kKeyMinus) {
      selected = ob_NextSetzling(selected, n, inp_LastKey == kKeyPlus ? 1 : -1);
      // The radio group must follow the key, since the next frame reads the selection back from it
      // and would restore the old sapling.
      if (group >= 0) d2_SetRadioSelection(group, selected);
      continue;
    }
    if (group >= 0) {
      d2_UpdateRadioGroup(group);
      const int32_t chosen = d2_RadioGroups[group].selected;
      if (chosen >= 0 && chosen < n) selected = chosen;
    }
    if (!inp_Frame.left_released) continue;
    // d2_MouseObj below 0 means the mouse is over no 2D object, so a click on a sapling button
    // does not also plant behind it.
    if (allowed && d2_MouseObj < 0) {
      const int32_t price = ob_PflanzenPreis(int32_t(eval_ObjektPreis2Credits(saplings[selected], 100)));
      if (init_Pflanze* plant = ob_Pflanzen(geb, gx, gy, saplings[selected], price)) fly_up(plant);
    }
  }
  if (preview) d3_KillObject(preview);
  if (group >= 0) d2_ClearRadioGroup(group);
  sv_HideInfoPanel(0);
  d2_CloseForm(p.form);
  return 0;
}

void ob_HandlePflanzenKlick(gm_GebaeudeInst* geb, init_Pflanze* map) {
  if (!geb || !map) return;
  const init_Pflanze* plant = init_FindPflanzeByObject(map, sv_PickState.hover.object);
  if (!plant) return;
  int32_t tip = 0;
  const bool ripe = plant->stage != INIT_PFLANZE_FREI && plant->stage >= 2;
  if (ripe && inp_Frame.left_released && ob_ErnteKlick(geb, plant, &tip) > 0) return;
  // The tip is still 0 on frames without a click, because ob_ErnteKlick was not called, so the
  // same choice is made here.
  if (!tip) tip = ripe ? OB_TXT_REIF : OB_TXT_UNREIF;
  char text[256] = {};
  // The ripe text takes the plant's name as an argument. Names sit at every second text id: kind
  // 10 reads 2151 + 20 = 2171.
  if (tip == OB_TXT_REIF)
    io_TextBuffer(text, sizeof text, tip, {io_Id(OB_TXT_OBJ_NAME + 2 * plant->kind)});
  else
    io_TextBuffer(text, sizeof text, tip, {});
  d2_SetToolTip(text);
}

void ob_InstallPflanzenHooks() {
  gm_Hook.ob_HandleBepflanzung = ob_HandleBepflanzung;
  gm_Hook.ob_HandlePflanzenKlick = ob_HandlePflanzenKlick;
}
