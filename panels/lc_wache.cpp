/*
 * Runs the guard jobs in one pattern: a hook function hands job() a filter, a title and a map
 * callback, and job() opens the town map. The callback checks the pick and the selected people,
 * puts a Ziel on its stack and passes it to lc_Confirm. There a go_ function turns the Ziel and
 * the selection into an HE_request and sends it. lc_JobGebaeude carries the guard house from job()
 * to the map callbacks, so it has to be set before the map opens.
 */
#include "panels/lc_wache.h"

#include <cstring>

#include "actions/he.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "locations/lc_location.h"
#include "panels/lc_diebe.h"
#include "shell/ingame/sv_playerbar.h"

namespace {

enum : int32_t {
  kTxtNurSechs = 5630,
  kTxtNiemand = 5739,
  kTxtStreifeZiel = 5749,
  kTxtStreife = 5750,
  kTxtRazziaZiel = 5753,
  kTxtRazzia = 5754,
  kTxtWachplanZiel = 5756,
  kTxtWachplan = 5757,
  kTxtPruefungZiel = 5759,
  kTxtPruefung = 5760,
  kTxtNurEiner = 5761,
  kTxtKeinePruefung = 7345,
};
constexpr int32_t kFrameSpot = 1683;

// In a request -1 stands for no character, building or room.
int32_t id_of(const gm_Character* p) { return p ? p->id : -1; }
int32_t id_of(const gm_GebaeudeInst* g) { return g ? g->id : -1; }
// Copies bytes, so the offset needs no alignment; the caller keeps offset + 4 within the type
// data.
void put32(HE_request* r, int offset, int32_t v) { std::memcpy(r->data + offset, &v, 4); }
int32_t room_id() { return lc_CurrentRaum ? lc_CurrentRaum->id : -1; }

// Returns 0 when sv_CheckMeisterAbwesend stops the job, else 1, whatever the map callback
// returned. The selection is cleared after the map, so people picked for an abandoned job don't
// slip into the next one.
int32_t job(gm_GebaeudeInst* geb, int32_t flags, const ob_TargetFilter* filter, int32_t title, ob_KartenFn callback) {
  if (gm_Hook.sv_CheckMeisterAbwesend(geb)) return 0;
  lc_JobGebaeude = geb;
  gm_Hook.sv_OpenPlayerBar(geb, 0);
  gm_Hook.ob_ChooseGebaeudeOnMap(flags, filter, io_TextRef(title), callback);
  gm_Hook.sv_ClosePlayerBar();
  lc_ClearSelected();
  return 1;
}

// Room for one id is enough, as the test is just whether the count is above 0. Shows its box
// itself, so callers simply return.
bool nobody() {
  int32_t any[1];
  if (lc_CollectSelected(any, 1, false) > 0) return false;
  lc_Box(kTxtNiemand);
  return true;
}

// Lives on the map callback's stack while lc_Confirm runs. The go_ function reaches it through the
// void pointer and reports a sent request back in sent.
struct Ziel {
  gm_GebaeudeInst* house;
  gm_GebaeudeInst* target;
  const char* spot;
  int32_t sent;
};

int32_t go_streife(void* ctx, int) {
  Ziel& z = *static_cast<Ziel*>(ctx);
  int32_t guards[LC_JOB_PERSONEN_STREIFE];
  const int n = lc_CollectSelected(guards, LC_JOB_PERSONEN_STREIFE, false);
  lc_ClearSelected();
  if (n > 0) {
    HE_request r;
    lc_NewRequest(&r, LC_HE_STREIFE, id_of(gm_CurrentPlayer), 2);
    put32(&r, 0, z.target->id);
    put32(&r, 4, id_of(z.house));
    // Guard i goes to byte 24 + 4 * i, so guard 2 is at 32, behind target (0) and house (4).
    for (int i = 0; i < LC_JOB_PERSONEN_STREIFE; ++i) put32(&r, LC_STREIFE_WACHEN + 4 * i, guards[i]);
    cm_RequestAllocHE(&r);
    gm_Hook.snd_PlayWorkerComment();
    z.sent = 1;
  }
  return 2;
}

int32_t go_wachplan(void* ctx, int) {
  Ziel& z = *static_cast<Ziel*>(ctx);
  HE_request r;
  lc_NewRequest(&r, LC_HE_UMLAND_PATROL, id_of(gm_CurrentPlayer), 2);
  r.owner = id_of(z.house);
  r.start_date = gm_CurrentDate;
  // The spot name takes bytes 0 to 31, which is why the house id follows at 32 and the room id at
  // 36.
  lc_PutName(&r, 0, LC_UMLAND_NAME, z.spot);
  put32(&r, 32, id_of(z.house));
  put32(&r, 36, room_id());
  // lc_TakeSelected writes the people into the request, so it has to run before the request is
  // sent; with nobody taken nothing goes out.
  if (lc_TakeSelected(&r, LC_JOB_PERSONEN_ANGRIFF, true) > 0) {
    cm_RequestAllocHE(&r);
    gm_Hook.snd_PlayWorkerComment();
    z.sent = 1;
  }
  return 2;
}

int32_t go_pruefung(void* ctx, int) {
  Ziel& z = *static_cast<Ziel*>(ctx);
  // The preset -1 marks that no inspector was found, and then no request is sent.
  int32_t inspector[1] = {-1};
  int all = 0;
  lc_CollectSelected(inspector, 1, true, &all);
  lc_ClearSelected();
  if (inspector[0] != -1) {
    HE_request r;
    lc_NewRequest(&r, LC_HE_BETRIEBS_PRUEFUNG, id_of(gm_CurrentPlayer), 1);
    r.owner = id_of(z.house);
    r.start_date = gm_CurrentDate;
    put32(&r, 0, inspector[0]);
    put32(&r, 4, z.target->id);
    put32(&r, 8, id_of(z.house));
    put32(&r, 12, room_id());
    cm_RequestAllocHE(&r);
    gm_Hook.snd_PlayWorkerComment();
  }
  // One inspector goes even when several were selected; all holds the full count, and the box
  // follows the request.
  if (all > 1) lc_Box(kTxtNurEiner, {}, 4);
  return 2;
}

int32_t go_razzia(void* ctx, int) {
  Ziel& z = *static_cast<Ziel*>(ctx);
  HE_request r;
  lc_NewRequest(&r, LC_HE_RAZZIA, id_of(gm_CurrentPlayer), 2);
  put32(&r, 0, z.target->id);
  put32(&r, 4, id_of(z.house));
  int all = 0;
  if (lc_TakeSelected(&r, LC_JOB_PERSONEN_ANGRIFF, false, &all) > 0) {
    cm_RequestAllocHE(&r);
    gm_Hook.snd_PlayWorkerComment();
    // The request is already out here; the box tells that the people beyond the limit stay behind.
    if (all > LC_JOB_PERSONEN_ANGRIFF) lc_Box(kTxtNurSechs, {io_Int(LC_JOB_PERSONEN_ANGRIFF)});
    z.sent = 1;
  }
  return 2;
}

} // namespace

// Fields not named stay zero from f{}, so unlike the other two filters this one sets no class mask
// and no map frame.
ob_TargetFilter lc_StreifeFilter() {
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  f.owner_mode = 2;
  return f;
}

ob_TargetFilter lc_PruefungFilter() {
  ob_TargetFilter f{};
  f.show_all = 1;
  f.character_bits = 0xFFFFFFFFu;
  f.class_mask = 0x744300;
  f.owner_mode = 6;
  f.map_frame = kFrameSpot;
  return f;
}

ob_TargetFilter lc_RazziaFilter() {
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  f.class_mask = 0x10010;
  f.owner_mode = 7;
  f.map_frame = kFrameSpot;
  return f;
}

int32_t lc_StreifeZiel(const ob_KartenWahl&, gm_GebaeudeInst* target) {
  // The target is tested first, so a map closed without a pick brings no box about missing people.
  if (!target || nobody()) return 0;
  Ziel z{lc_JobGebaeude, target, nullptr, 0};
  lc_Confirm(LC_FORM_WACHE, kTxtStreife, {}, 1, go_streife, &z);
  return z.sent;
}

// The goal is the picked map object's name, not a building, so target stays null and go_wachplan
// must not read it.
int32_t lc_UmlandPatrolZiel(const ob_KartenWahl& pick, gm_GebaeudeInst*) {
  if (!pick.object || nobody()) return 0;
  Ziel z{lc_JobGebaeude, nullptr, pick.object->name, 0};
  lc_Confirm(LC_FORM_WACHE, kTxtWachplan, {}, 1, go_wachplan, &z);
  return z.sent;
}

int32_t lc_BetriebspruefungZiel(const ob_KartenWahl&, gm_GebaeudeInst* target) {
  if (!target || nobody()) return 0;
  if (target->flags[1] & LC_GEB_KEINE_PRUEFUNG) {
    lc_Box(kTxtKeinePruefung);
    return 0;
  }
  Ziel z{lc_JobGebaeude, target, nullptr, 0};
  lc_Confirm(LC_FORM_WACHE, kTxtPruefung, {io_Geb(target)}, 1, go_pruefung, &z);
  // go_pruefung leaves z.sent at 0, so the result can't come from there.
  return 1;
}

int32_t lc_RazziaZiel(const ob_KartenWahl&, gm_GebaeudeInst* target) {
  if (!target || nobody()) return 0;
  Ziel z{lc_JobGebaeude, target, nullptr, 0};
  lc_Confirm(LC_FORM_WACHE, kTxtRazzia, {io_Geb(target)}, 1, go_razzia, &z);
  return z.sent;
}

int32_t lc_Streife(gm_GebaeudeInst* geb) {
  // The filter is a local passed by pointer, so the map has to be done with it before job()
  // returns.
  const ob_TargetFilter f = lc_StreifeFilter();
  return job(geb, 1, &f, kTxtStreifeZiel, lc_StreifeZiel);
}
int32_t lc_Wachplan(gm_GebaeudeInst* geb) { return job(geb, 4, nullptr, kTxtWachplanZiel, lc_UmlandPatrolZiel); }
int32_t lc_Betriebspruefung(gm_GebaeudeInst* geb) {
  const ob_TargetFilter f = lc_PruefungFilter();
  return job(geb, 1, &f, kTxtPruefungZiel, lc_BetriebspruefungZiel);
}
int32_t lc_Razzia(gm_GebaeudeInst* geb) {
  const ob_TargetFilter f = lc_RazziaFilter();
  return job(geb, 1, &f, kTxtRazziaZiel, lc_RazziaZiel);
}

void lc_InstallWacheHooks() {
  gm_Hook.lc_Streife = lc_Streife;
  gm_Hook.lc_Wachplan = lc_Wachplan;
  gm_Hook.lc_Betriebspruefung = lc_Betriebspruefung;
  gm_Hook.lc_Razzia = lc_Razzia;
}
