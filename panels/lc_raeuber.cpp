/*
 * Carries an order for the camp in three steps. An opener has map_job store the camp in the global
 * lc_JobGebaeude and show the town map; the map calls a dialog with the picked place; the dialog
 * checks its refusals and hands lc_Confirm a go_ function with a Job from its own stack. The go_
 * function sends a request for a scheduled action, or joins an attack already running, and records
 * that in Job::sent, which the dialog returns. The matchers read action data at the same byte
 * offsets that the go_ functions write, so the two must change together.
 */
#include "panels/lc_raeuber.h"

#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "locations/lc_location.h"
#include "panels/lc_diebe.h"

namespace {

enum : int32_t {
  kTxtKeiner = 5618,
  kTxtAngriffZiel = 5628,
  kTxtAngriff = 5629,
  kTxtNurSechs = 5630,
  kTxtSpionageZiel = 5637,
  kTxtSpionage = 5638,
  kTxtVoll = 5641,
  kTxtAngriffKeiner = 5718,
  kTxtNiemand = 5766,
  kTxtRaubzugZiel = 5776,
  kTxtRaubzug = 5777,
  kTxtSchonSchutz = 5782,
  kTxtSchutzgeldZiel = 5783,
  kTxtSchutzgeld = 5784,
  kTxtSchutzLaeuft = 5790,
  kTxtGeschuetzt = 5791,
  kTxtUeberfallZiel = 5793,
  kTxtUeberfall = 5794,
};
constexpr int32_t kFrameSpot = 1683;

// Turns class numbers into a mask with one bit for each: bits({4, 11}) is 0x10 | 0x800 = 0x810. A
// number must lie between 0 and 31, because the shift is done in 32 bits.
constexpr uint32_t bits(std::initializer_list<int> classes) {
  uint32_t m = 0;
  for (int c : classes) m |= 1u << c;
  return m;
}

int32_t id_of(const gm_Character* p) { return p ? p->id : -1; }
int32_t id_of(const gm_GebaeudeInst* g) { return g ? g->id : -1; }
// Copies the four bytes instead of casting the pointer, so the offset needs no alignment. The
// bounds are not checked: offset + 4 must stay inside the request's data.
void put32(HE_request* r, int offset, int32_t v) { std::memcpy(r->data + offset, &v, 4); }

// With check set, a true answer from sv_CheckMeisterAbwesend ends the order before any state is
// touched. The camp must be stored before the map opens, since the callbacks get the picked place
// but not the camp and read lc_JobGebaeude instead. The selection is cleared at the end so that it
// does not carry over into the next order.
void map_job(gm_GebaeudeInst* geb, bool check, int32_t flags, const ob_TargetFilter* filter, int32_t title,
             ob_KartenFn callback) {
  if (check && gm_Hook.sv_CheckMeisterAbwesend(geb)) return;
  lc_JobGebaeude = geb;
  gm_Hook.sv_OpenPlayerBar(geb, 0);
  gm_Hook.ob_ChooseGebaeudeOnMap(flags, filter, io_TextRef(title), callback);
  gm_Hook.sv_ClosePlayerBar();
  lc_ClearSelected();
}

// True means refused, and the player has already been told, so callers just return.
// he_CheckSchutzgeld answers 0 for a building under protection, the reverse of what its name
// suggests.
bool protected_target(const gm_GebaeudeInst* target) {
  if (he_CheckSchutzgeld(target) != 0) return false;
  lc_Box(kTxtGeschuetzt, {lc_BetreiberArg(target), io_Geb(target)});
  return true;
}

// The context lc_Confirm passes to a go_ function. It lives on the dialog's stack and spot points
// into the picked object's name, so neither may be kept after the dialog returns.
struct Job {
  gm_GebaeudeInst* camp;
  gm_GebaeudeInst* target;
  const char* spot;
  int32_t sent;
};

// The search key for a running action. Each matcher reads just the fields it needs: is_ueberfall
// ignores target, is_angriff ignores spot.
struct CampAction {
  int32_t person, owner;
  int32_t target;
  const char* spot;
};
// The spot's name is part of the match, so one camp can have ambushes at different spots but not
// two at the same one.
bool is_ueberfall(const HE* a, const void* ctx) {
  const CampAction& k = *static_cast<const CampAction*>(ctx);
  return a->character_id == k.person && a->owner == k.owner && lc_SameName(a, 0, LC_UEBERFALL_NAME, k.spot);
}
bool is_angriff(const HE* a, const void* ctx) {
  const CampAction& k = *static_cast<const CampAction*>(ctx);
  return a->character_id == k.person && a->owner == k.owner && he_GetData32(a, 0) == k.target;
}
// Compares the target building at byte 4, where go_schutzgeld puts it. Camp and person are left
// out, so a demand from another camp counts too.
bool is_schutzgeld_on(const HE* a, const void* ctx) {
  return he_GetData32(a, 4) == *static_cast<const int32_t*>(ctx);
}

int32_t go_ueberfall(void* ctx, int) {
  Job& j = *static_cast<Job*>(ctx);
  const CampAction key{id_of(lc_Betreiber(j.camp)), id_of(j.camp), -1, j.spot};
  // When the same ambush is already running nothing is sent, sent stays 0, and the selection is
  // still dropped below.
  if (!lc_FindHE(LC_HE_UEBERFALL, is_ueberfall, &key)) {
    HE_request r;
    lc_NewRequest(&r, LC_HE_UEBERFALL, key.person, 2);
    r.owner = key.owner;
    r.start_date = gm_CurrentDate;
    lc_PutName(&r, 0, LC_UEBERFALL_NAME, j.spot);
    lc_TakeSelected(&r, LC_JOB_PERSONEN, true);
    cm_RequestAllocHE(&r);
    gm_Hook.snd_PlayWorkerComment();
    j.sent = 1;
  }
  lc_ClearSelected();
  return 1;
}

int32_t go_angriff(void* ctx, int) {
  Job& j = *static_cast<Job*>(ctx);
  const CampAction key{id_of(lc_Betreiber(j.camp)), id_of(j.camp), j.target->id, nullptr};
  // A second order against the same target reinforces the running attack instead of starting
  // another, so there is one action per operator, camp and target.
  if (HE* running = lc_FindHE(LC_HE_ANGRIFF, is_angriff, &key)) {
    lc_JoinSelected(j.camp, running);
    j.sent = 1;
    return 2;
  }
  HE_request r;
  lc_NewRequest(&r, LC_HE_ANGRIFF, key.person, 1);
  r.owner = key.owner;
  r.start_date = gm_CurrentDate;
  put32(&r, 0, key.target);
  put32(&r, 4, key.owner);
  int all = 0;
  // Nobody taken means no request at all. The variable all can exceed the number that fit into the
  // request, and that is what triggers the notice after sending.
  if (lc_TakeSelected(&r, LC_JOB_PERSONEN_ANGRIFF, true, &all) == 0) {
    lc_Box(kTxtAngriffKeiner);
    return 1;
  }
  cm_RequestAllocHE(&r);
  gm_Hook.snd_PlayWorkerComment();
  if (all > LC_JOB_PERSONEN_ANGRIFF) lc_Box(kTxtNurSechs, {io_Int(LC_JOB_PERSONEN_ANGRIFF)});
  j.sent = 1;
  return 2;
}

int32_t go_schutzgeld(void* ctx, int) {
  Job& j = *static_cast<Job*>(ctx);
  int32_t first[1] = {-1};
  // One person goes. The stricter selection is tried first and the wider one only when it yields
  // nobody; the dialog has already made sure that the wider one is not empty.
  if (lc_CollectSelected(first, 1, true) == 0) lc_CollectSelected(first, 1, false);
  HE_request r;
  lc_NewRequest(&r, LC_HE_SCHUTZGELD, id_of(gm_CurrentPlayer), 2);
  r.owner = id_of(j.camp);
  r.start_date = gm_CurrentDate;
  // Data layout: the person at 0, the target at 4, the camp at 16 and the current room at 20, or
  // -1 without a room.
  put32(&r, 0, first[0]);
  put32(&r, 4, j.target->id);
  put32(&r, 16, id_of(j.camp));
  put32(&r, 20, lc_CurrentRaum ? lc_CurrentRaum->id : -1);
  cm_RequestAllocHE(&r);
  lc_ClearSelected();
  j.sent = 1;
  return 1;
}

int32_t go_spionage(void* ctx, int) {
  Job& j = *static_cast<Job*>(ctx);
  HE_request r;
  lc_NewRequest(&r, LC_HE_GEB_SPIONAGE, id_of(gm_CurrentPlayer), 1);
  put32(&r, 0, j.target->id);
  put32(&r, 4, id_of(j.camp));
  if (lc_TakeSelected(&r, LC_JOB_PERSONEN, false) == 0) {
    lc_Box(kTxtKeiner);
    return 1;
  }
  cm_RequestAllocHE(&r);
  gm_Hook.snd_PlayWorkerComment();
  j.sent = 1;
  return 1;
}

int32_t go_raubzug(void* ctx, int) {
  Job& j = *static_cast<Job*>(ctx);
  const gm_Character* me = gm_CurrentPlayer;
  HE_request r;
  lc_NewRequest(&r, LC_HE_RAUBZUG, id_of(me), 1);
  put32(&r, 0, j.target->id);
  put32(&r, 4, id_of(j.camp));
  // Taken before the action point is charged, so an order without people costs nothing.
  if (lc_TakeSelected(&r, LC_JOB_PERSONEN, false) == 0) {
    lc_Box(kTxtNiemand);
    return 1;
  }
  // The action point goes by command like every change of a person.
  cm_RequestChangeAP(id_of(me), -1);
  gm_Hook.snd_PlayWorkerComment();
  cm_RequestAllocHE(&r);
  j.sent = 1;
  return 1;
}

} // namespace

ob_TargetFilter lc_RaeuberAngriffFilter() {
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  f.class_mask = bits({4, 11, 12, 13, 16, 19});
  f.owner_mode = 7;
  return f;
}

ob_TargetFilter lc_SchutzgeldFilter() {
  ob_TargetFilter f{};
  f.show_all = 1;
  f.character_bits = 0xFFFFFFFFu;
  // Differs from the raid's mask in class 19 alone, which can be asked for protection money but
  // not raided.
  f.class_mask = bits({5, 7, 8, 9, 14, 18, 19, 20, 21, 22});
  f.owner_mode = 6;
  return f;
}

ob_TargetFilter lc_GebSpionageFilter() {
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  f.owner_mode = 6;
  f.map_frame = kFrameSpot;
  return f;
}

ob_TargetFilter lc_RaubzugFilter() {
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  f.class_mask = bits({5, 7, 8, 9, 14, 18, 20, 21, 22});
  f.owner_mode = 6;
  f.map_frame = kFrameSpot;
  return f;
}

// The ambush is laid at a map object, not at a building, so the second argument is unused and the
// object's name identifies the spot.
int32_t lc_UeberfallDialog(const ob_KartenWahl& pick, gm_GebaeudeInst*) {
  if (!pick.object) return 0;
  Job j{lc_JobGebaeude, nullptr, pick.object->name, 0};
  lc_Confirm(LC_FORM_EINBRUCH, kTxtUeberfall, {}, 1, go_ueberfall, &j);
  return j.sent;
}

int32_t lc_AngriffDialog(const ob_KartenWahl&, gm_GebaeudeInst* target) {
  if (!target) return 0;
  Job j{lc_JobGebaeude, target, nullptr, 0};
  lc_Confirm(LC_FORM_TASCHENDIEB, kTxtAngriff, {lc_BetreiberArg(target), io_Geb(target)}, 1, go_angriff, &j);
  return j.sent;
}

int32_t lc_SchutzgeldDialog(const ob_KartenWahl&, gm_GebaeudeInst* target) {
  if (!target) return 0;
  // Refusals run from a demand already under way, through an empty selection, to a building
  // already protected; the first that applies is the one shown.
  if (lc_FindHE(LC_HE_SCHUTZGELD, is_schutzgeld_on, &target->id)) {
    lc_Box(kTxtSchutzLaeuft, {lc_BetreiberArg(target), io_Geb(target)});
    return 0;
  }
  int32_t any[1];
  if (lc_CollectSelected(any, 1, false) == 0) {
    lc_Box(kTxtNiemand);
    return 0;
  }
  if (he_CheckSchutzgeld(target) == 0) {
    lc_Box(kTxtSchonSchutz, {lc_BetreiberArg(target), io_Geb(target)});
    return 0;
  }
  Job j{lc_JobGebaeude, target, nullptr, 0};
  lc_Confirm(LC_FORM_SCHUTZGELD, kTxtSchutzgeld, {io_Geb(target)}, 1, go_schutzgeld, &j);
  return j.sent;
}

int32_t lc_SpionageDialog(const ob_KartenWahl&, gm_GebaeudeInst* target) {
  // The order matters: the null test shields the calls after it, and protected_target comes last
  // because it opens a message box.
  if (!target || !lc_Betreiber(target) || protected_target(target)) return 0;
  gm_GebaeudeInst* camp = lc_JobGebaeude;
  const int32_t n = lc_CountInformationen(camp, target);
  // The camp may hold two pieces of information per building level: at level 2, three still allow
  // another spy and four refuse.
  if (n >= 2 * eval_GetGebLevel(target)) {
    lc_Box(kTxtVoll, {io_Int(n), io_Geb(camp)});
    return 0;
  }
  Job j{camp, target, nullptr, 0};
  lc_Confirm(LC_FORM_BESTECHUNG, kTxtSpionage, {lc_BetreiberArg(target), io_Geb(target)}, 1, go_spionage, &j);
  return j.sent;
}

int32_t lc_RaubzugDialog(const ob_KartenWahl&, gm_GebaeudeInst* target) {
  if (!target || !lc_Betreiber(target) || protected_target(target)) return 0;
  Job j{lc_JobGebaeude, target, nullptr, 0};
  lc_Confirm(LC_FORM_RAUBZUG, kTxtRaubzug, {io_Geb(target)}, 1, go_raubzug, &j);
  return j.sent;
}

int32_t lc_OpenUeberfall(gm_GebaeudeInst* geb) {
  map_job(geb, true, 4, nullptr, kTxtUeberfallZiel, lc_UeberfallDialog);
  return 1;
}
// The one opener that passes check as false, so an attack can be ordered without asking
// sv_CheckMeisterAbwesend.
int32_t lc_OpenAngriff(gm_GebaeudeInst* geb) {
  const ob_TargetFilter f = lc_RaeuberAngriffFilter();
  map_job(geb, false, 1, &f, kTxtAngriffZiel, lc_AngriffDialog);
  return 1;
}
int32_t lc_OpenSchutzgeld(gm_GebaeudeInst* geb) {
  const ob_TargetFilter f = lc_SchutzgeldFilter();
  map_job(geb, true, 1, &f, kTxtSchutzgeldZiel, lc_SchutzgeldDialog);
  return 1;
}
int32_t lc_OpenGebSpionage(gm_GebaeudeInst* geb) {
  const ob_TargetFilter f = lc_GebSpionageFilter();
  map_job(geb, true, 1, &f, kTxtSpionageZiel, lc_SpionageDialog);
  return 1;
}
int32_t lc_OpenRaubzug(gm_GebaeudeInst* geb) {
  const ob_TargetFilter f = lc_RaubzugFilter();
  map_job(geb, true, 1, &f, kTxtRaubzugZiel, lc_RaubzugDialog);
  return 1;
}

void lc_InstallRaeuberHooks() {
  gm_Hook.lc_OpenUeberfall = lc_OpenUeberfall;
  gm_Hook.lc_OpenAngriff = lc_OpenAngriff;
  gm_Hook.lc_OpenSchutzgeld = lc_OpenSchutzgeld;
  gm_Hook.lc_OpenGebSpionage = lc_OpenGebSpionage;
  gm_Hook.lc_OpenRaubzug = lc_OpenRaubzug;
}
