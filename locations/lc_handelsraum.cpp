/*
 * Runs four location screens as loops that last as long as the MASTER hook returns true. Each pass
 * registers the screen's hot spots or map points, takes the index that was hit and opens the
 * matching panel through a hook. The map table is a loop nested in the trade office's: it creates
 * its 3D points on entry, matches the picked object against them and kills them on the way out. A
 * point's index is its town number throughout, from the town record to the trading post search.
 */
#include "locations/lc_handelsraum.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_types.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_contacts.h"
#include "locations/lc_screen.h"
#include "locations/lc_werkstatt.h"
#include "platform/inp.h"
#include "units/d2.v1/d2_cursor.h"

namespace {

constexpr int32_t kProtKontor = 71;
constexpr int32_t kHoverPunkt = 0;
constexpr bool kAll[4] = {true, true, true, true};

const lc_HotSpot kHandelsraum[] = {
    {"contact_TRANSPORT", 6995, LC_HOVER_TRANSPORT},
    {"contact_LAGER", 6991, LC_HOVER_STORAGE},
    {"ob_MEISTERBRIEF", 2369, LC_HOVER_FEAST},
    {"ob_KARTENTISCH", 5663, LC_HOVER_FEAST},
};
// Indices into kHandelsraum in row order; the switch compares them with the result of
// lc_RegisterSpots, so a row moved there must move here too.
enum : int { kTransport, kLager, kMeisterbrief, kKartentisch };
constexpr lc_HotSpot kWeinschrank{"contact_WEINSCHRANK", 5720, LC_HOVER_FEAST};
const lc_HotSpot kSammelstelle[] = {
    {"ob_FLIEGENGLAS", 2597, LC_HOVER_FEAST},
    {"ob_TERRARIUM", 2605, LC_HOVER_FEAST},
    {"ob_TEICH", 2595, LC_HOVER_FEAST},
};
// The third row of kSammelstelle; the two rows before it are registered, but a hit on them opens
// nothing.
enum : int { kTeich = 2 };

bool frame(sv_ScreenId self, int32_t word = LC_WORD_SCREEN) { return gm_Hook.MASTER(self, word); }

// Without a player or a building the result is 0, so the callers' bit tests fail and no panel
// opens.
uint16_t rechte(const gm_GebaeudeInst* geb) {
  const gm_Character* me = gm_CurrentPlayer;
  return me && geb ? gm_GetGebRechte(me->slot, geb, nullptr, me) : 0;
}

// The point's object name and its status text's name both come from here, which keeps them equal.
void punkt_name(char* out, size_t size, const char* town) { std::snprintf(out, size, "%s%s", LC_STADTPUNKT_PREFIX, town); }

} // namespace

d3_Object* (*lc_StadtpunktStock)(d3_Object*, const d3_Vec3*, const d3_Vec3*, const char*) = d3_CreateObjectFromStock;

d3_Object* lc_CreateStadtpunkt(const char* town_name) {
  if (!town_name || !town_name[0]) return nullptr;
  char dummy[D3_NAME_SIZE];
  int n = std::snprintf(dummy, sizeof dummy, "dummy_");
  // Stops one short of the buffer's end to leave room for the terminator; a longer town name is
  // cut. The cast matters because toupper is undefined for negative char values.
  for (const char* c = town_name; *c && n < D3_NAME_SIZE - 1; ++c)
    dummy[n++] = char(std::toupper(static_cast<unsigned char>(*c)));
  dummy[n] = 0;
  d3_Object* at = d3_FindObject(nullptr, LC_MASK_DUMMY, dummy, nullptr);
  if (!at) return nullptr;
  d3_Vec3 pos{}, angles{};
  // The point is created without a parent, so it needs the dummy's world position, not its local
  // one.
  d3_GetWorldPos(at, &at->pos, &pos);
  d3_Object* point = lc_StadtpunktStock(nullptr, &pos, &angles, LC_STOCK_STADTPUNKT);
  if (!point) return nullptr;
  char name[D3_NAME_SIZE];
  punkt_name(name, sizeof name, town_name);
  d3_SetObjectName(point, name);
  point->pick_bits |= 1;
  d3_Hook.d3_RelightObject(point);
  d3_Hook.d3t_AttachObjectAnim(point, LC_ANIM_STADTPUNKT, 1);
  return point;
}

int lc_CreateStadtpunkte(d3_Object* points[LC_STADTPUNKTE + 1]) {
  int n = 0;
  // Slot 0 stays null so that the index equals the town number and a walk over the whole array can
  // skip it.
  points[0] = nullptr;
  for (int i = 1; i <= LC_STADTPUNKTE; ++i) {
    points[i] = i < GM_MAX_STAEDTE ? lc_CreateStadtpunkt(gm_Staedte[i].name) : nullptr;
    if (points[i]) ++n;
  }
  return n;
}

gm_GebaeudeInst* lc_FindKontor(int town) {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == kProtKontor && gm_GetInt32(g.klassen_daten, 0) == town) return &g;
  }
  return nullptr;
}

int32_t lc_ScreenHandelsraum(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenHandelsraum))) {
    lc_CheckEinkaufContact(geb);
    // Rights are read anew each pass; without the bit the spots stay unregistered, but the loop
    // and the purchase contact check above go on.
    if (!(rechte(geb) & LC_RECHT_HANDELSRAUM)) continue;
    switch (lc_RegisterSpots(kHandelsraum, kAll, 4)) {
    case kTransport: gm_Hook.ob_OpenTransportLager(geb); break;
    case kLager: gm_Hook.ob_Lageroptionen(geb, geb ? gm_FirstObjekt(geb) : nullptr); break;
    case kMeisterbrief: gm_Hook.ob_OpenMeisterbrief(geb); break;
    case kKartentisch: {
      d3_Object* table = lc_Contact(kHandelsraum[kKartentisch]);
      // The table's hot value is put aside and zeroed while the nested loop runs, then restored.
      const uint8_t hot = table ? table->hot : 0;
      if (table) table->hot = 0;
      lc_Kartentisch();
      if (table) table->hot = hot;
      break;
    }
    default: break;
    }
  }
  return 0;
}

void lc_Kartentisch() {
  d3_Object* points[LC_STADTPUNKTE + 1];
  lc_CreateStadtpunkte(points);
  char names[LC_STADTPUNKTE + 1][D3_NAME_SIZE] = {};
  for (int i = 1; i <= LC_STADTPUNKTE; ++i)
    if (points[i]) punkt_name(names[i], sizeof names[i], gm_Staedte[i].name);
  d2_SetMouseCursor(0, 0);
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_Kartentisch), LC_WORD_KARTENTISCH)) {
    for (int i = 1; i <= LC_STADTPUNKTE; ++i)
      if (points[i]) gm_Hook.RegisterStatusText(names[i], -1, kHoverPunkt);
    d3_Object* picked = d3_PickObject(inp_Frame.x, inp_Frame.y, LC_MASK_STADTPUNKT, 0);
    // Stays 0 when the pick is nothing or some other object; picking points[2] gives 2, the town
    // passed to lc_FindKontor.
    int hit = 0;
    for (int i = 1; i <= LC_STADTPUNKTE; ++i)
      if (points[i] && picked == points[i]) hit = i;
    if (inp_Frame.left_released && hit) {
      // The post is looked up at the click: one gone meanwhile opens nothing.
      if (gm_GebaeudeInst* post = lc_FindKontor(hit)) gm_Hook.lc_Stadtinfo(post, 0);
    } else if (inp_RightUp) {
      // Does not leave the loop itself: the cleanup below runs once the MASTER hook returns false.
      gm_Hook.sv_CloseTopScreens(1);
    }
  }
  gm_Hook.sv_ResetStatusTexts();
  // Without this, another opening of the table would add a second set of points to the scene.
  for (d3_Object* p : points)
    if (p) d3_KillObject(p);
  gm_Hook.sv_RestoreCamera();
}

int32_t lc_ScreenWeinkeller(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenWeinkeller)))
    if (lc_RegisterSpots(&kWeinschrank, kAll, 1) == 0) gm_Hook.lc_Weinkeller(geb, room);
  return 0;
}

int32_t lc_ScreenSammelstelle(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_Hook.sv_ResetStatusTexts();
  while (frame(sv_ScreenIdOf(lc_ScreenSammelstelle))) {
    const bool allowed[3] = {true, true, true};
    // Compared with the whole mask, so all its bits must be set; a plain non-zero test would
    // accept one of several.
    const bool mine = (rechte(geb) & LC_RECHT_PRODUKTION) == LC_RECHT_PRODUKTION;
    if (!mine) continue;
    if (lc_RegisterSpots(kSammelstelle, allowed, 3) == kTeich) gm_Hook.lc_FangenPanel(geb, room);
  }
  return 0;
}
