#include "locations/lc_markt.h"

#include <cstdio>
#include <cstring>

#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "locations/lc_contacts.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "platform/err.h"

const lc_Marktstand lc_Marktstaende[LC_MARKTSTAENDE] = {
    {"ob_MARKTSTAND_TISCHLER_SCHMIEDE", 146, 2443}, {"ob_MARKTSTAND_STEINMETZ_WIRT", 147, 2445},
    {"ob_MARKTSTAND_PARFUM_KRAEUTER", 148, 2447},   {"ob_MARKTSTAND_ROHSTOFFE", 149, 2449},
    {"ob_MARKTSTAND_IMPORTEUR", 150, 2451},         {"ob_MARKTSTAND_KIRCHE", 151, 2453},
};
const char* const LC_BRETT = "ob_SCHWARZES_BRETT";
const char* const LC_BRETT_CONTACT = "contact_ob_SCHWARZES_BRETT";
const char* const LC_TRIBUENE = "ob_TRIBUENE";

namespace {
// The log says once per stall, board and stand object where the view shows it first, for
// scripted visits.
void log_place(int i, const char* what, const char* name, d3_Object* obj) {
  static d3_Object* logged[LC_MARKTSTAENDE + 2] = {};
  int32_t r[4];
  if (!obj || logged[i] == obj || !d3_GetObjectScreenRect(obj, r)) return;
  logged[i] = obj;
  char line[160];
  std::snprintf(line, sizeof line, "market %s %s shown at %i %i to %i %i", what, name, int(r[0]), int(r[1]),
                int(r[2]), int(r[3]));
  err_Log("lc_HandleMarktplatz", __LINE__, line, ERR_CH_ERROR);
}
void log_place(const lc_Marktstand& s, d3_Object* obj) { log_place(int(&s - lc_Marktstaende), "stall", s.name, obj); }

// A panel of the square returns the camera to the base view on closing: out here that is the
// view the player had when it opened.
void in_view(void (*panel)(gm_GebaeudeInst*), gm_GebaeudeInst* markt) {
  const d3_Vec3 base_pos = lc_BaseViewPos, base_angles = lc_BaseViewAngles;
  lc_RememberBaseView();
  panel(markt);
  lc_RestoreBaseView();
  lc_BaseViewPos = base_pos, lc_BaseViewAngles = base_angles;
}
} // namespace

void lc_HandleMarktplatz(gm_GebaeudeInst* markt) {
  if (!markt) return;
  for (const lc_Marktstand& s : lc_Marktstaende) log_place(s, lc_Contact({s.name, s.text, LC_HOVER_MARKT}));
  log_place(LC_MARKTSTAENDE, "board", LC_BRETT, lc_Contact({LC_BRETT, LC_TXT_BRETT, LC_HOVER_MARKT}));
  log_place(LC_MARKTSTAENDE + 1, "stand", LC_TRIBUENE, lc_Contact({LC_TRIBUENE, LC_TXT_TRIBUENE, LC_HOVER_MARKT}));
  const d3_Object* clicked = gm_Hook.sv_ClickedObject();
  if (!clicked) return;
  for (const lc_Marktstand& s : lc_Marktstaende)
    if (std::strcmp(clicked->name, s.name) == 0) {
      lc_OpenMarktstand(markt, s.prototype);
      return;
    }
  if (std::strcmp(clicked->name, LC_BRETT_CONTACT) == 0 || std::strcmp(clicked->name, LC_BRETT) == 0)
    in_view(gm_Hook.ob_OpenPamphletBrett, markt);
  else if (std::strcmp(clicked->name, LC_TRIBUENE) == 0)
    in_view(gm_Hook.ob_OpenBarde, markt);
}

void lc_OpenMarktstand(gm_GebaeudeInst* markt, int prototype) {
  if (!markt) return;
  gm_Hook.sv_ResetCharacterFlags();
  // The stall's panel returns the camera to the base view on closing: out here that is the
  // view the player had when the stall opened, and the one he gets back after it.
  const d3_Vec3 base_pos = lc_BaseViewPos, base_angles = lc_BaseViewAngles;
  lc_RememberBaseView();
  lc_CurrentRaum = gm_FindInTree(gm_FirstObjekt(markt), prototype);
  for (const lc_Marktstand& s : lc_Marktstaende)
    if (s.prototype == prototype) {
      char line[128];
      std::snprintf(line, sizeof line, "market stall opened: %s (%i)%s", s.name, prototype,
                    lc_CurrentRaum ? "" : ", not in the market");
      err_Log("lc_OpenMarktstand", __LINE__, line, ERR_CH_ERROR);
    }
  gm_ObjektInst* const stall = lc_CurrentRaum;
  gm_Hook.FTReportEvent(LC_FT_STAND_OPEN, stall, 0, prototype);
  // The panel sets the stall chosen in its list, or clears it on a close without a choice;
  // a panel that changed nothing ends the loop as well.
  while (lc_CurrentRaum) {
    gm_ObjektInst* shown = lc_CurrentRaum;
    gm_Hook.ob_HandelTransport(markt, LC_MODE_MARKTSTAND);
    if (lc_CurrentRaum == shown) break;
  }
  gm_Hook.FTReportEvent(LC_FT_STAND_CLOSE, stall, 1, prototype);
  gm_Hook.FTReportEvent(LC_FT_STAND_OPEN, stall, 1, prototype);
  lc_CurrentRaum = nullptr;
  lc_RestoreBaseView();
  lc_BaseViewPos = base_pos, lc_BaseViewAngles = base_angles;
}
