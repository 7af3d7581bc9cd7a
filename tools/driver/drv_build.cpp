/*
 * Has one building constructed through the normal construction action and follows it to its end.
 * drv_BuildRequest picks the builder and site, tops up his money and sends the request;
 * drv_BuildResolve later trades the request slot for the action's serial, and drv_BuildPrint uses
 * that serial to report progress each round until the action is gone. The state lives in the
 * file's globals, so drv_BuildStart must come before each run. Replays additionally turn their
 * constructions into followers.
 */
#include "tools/driver/drv_build.h"

#include <cfloat>
#include <cstring>

#include "actions/handlers/he_bauen.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_bauplatz.h"
#include "locations/lc_commands.h"
#include "panels/lc_bauen.h"
#include "tools/driver/drv.h"

namespace {

int32_t g_prototype = 0;
int32_t g_serial = -1;  // the construction's serial, -1 until seen
int32_t g_before = 0;   // the buildings before it
int32_t g_building = -1; // the new building's id once made
bool g_done = false;
int32_t g_request = -1; // the creation's request slot until it ran
// Set when the creation request has run but left no construction action.
bool g_freed = false;

// Prefers the current player, then the first human head, and last a kind 5 person, who must have a
// home.
gm_Character* head() {
  if (gm_CurrentPlayer && gm_CurrentPlayer->kind == 6) return gm_CurrentPlayer;
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 6) return &c;
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 5 && gm_GetWohnsitz(&c)) return &c;
  return nullptr;
}

int32_t count_buildings(int32_t prototype) {
  int32_t n = 0;
  // A prototype of 0 marks an empty entry; a negative argument counts all buildings, and a table
  // not yet allocated gives 0.
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype && (prototype < 0 || lpGebaeudeINST[i].prototype == prototype)) ++n;
  return n;
}

void print_operators(FILE* out, int32_t round) {
  fprintf(out, "round %d ", int(round));
  drv_PrintBuildingsByOperator(out);
  fprintf(out, "\n");
}

} // namespace

void drv_BuildStart() {
  g_prototype = 0;
  g_serial = -1;
  g_before = 0;
  g_building = -1;
  g_done = false;
  g_request = -1;
  g_freed = false;
}

void drv_BuildRequest(int32_t prototype, FILE* out) {
  g_prototype = prototype;
  // Counted before the request goes out, so that the closing line can show the difference.
  g_before = count_buildings(prototype);
  gm_Character* p = head();
  char kind[LC_BAUPLATZ_NAME] = {}, name[CM_GROUP_NAME_SIZE] = {}, path[CM_GROUP_PATH_SIZE] = {};
  d3_Object* sites[LC_BAUPLATZ_LISTE];
  const int n = lc_GetBauplatzName(prototype, kind) ? lc_FindFreeBauplaetze(kind, sites, LC_BAUPLATZ_LISTE) : 0;
  // The free site nearest to his home.
  d3_Vec3 home{};
  if (gm_GebaeudeInst* h = p ? gm_GetWohnsitz(p) : nullptr)
    if (d3_Object* obj = gm_GetGeb3DObjekt(h)) lc_GetObjektPos(&home, obj);
  d3_Object* site = nullptr;
  float best = FLT_MAX;
  for (int i = 0; i < n; ++i) {
    if (!sites[i]) continue;
    d3_Vec3 at{};
    lc_GetObjektPos(&at, sites[i]);
    // Squared ground distance, height ignored: from a home at 0,0 a site at 3,4 (25) beats one at
    // 6,0 (36). On a tie the earlier site stays.
    const float d = (at.x - home.x) * (at.x - home.x) + (at.z - home.z) * (at.z - home.z);
    if (d < best) {
      best = d;
      site = sites[i];
    }
  }
  // The group lookup also fills path, which the request below needs.
  if (!p || !site || !cm_FindGebGroup(prototype, name, path)) {
    if (out) fprintf(out, "build %d: no head, no free site or no group\n", int(prototype));
    return;
  }
  d3_Vec3 pos{};
  lc_GetObjektPos(&pos, site);
  const d3_Vec3 angles = {0.0f, lc_GetObjektYaw(site), 0.0f};
  const int32_t cost = eval_GetBaukosten(p, prototype);
  // What he lacks comes out of nowhere first, by command as well.
  const int32_t money = gm_GetGeld(gm_CharListe(p), sv_CurrentStadt);
  // With 300 in hand and a cost of 1000, 700 is transferred.
  if (money < cost) cm_RequestTransferGeld(p->id, -1, uint8_t(sv_CurrentStadt), cost - money);
  HE_request r;
  if (!lc_BauRequest(&r, p, p->id, prototype, cost, pos, angles, path)) return;
  g_request = cm_RequestAllocHE(&r);
  if (out)
    fprintf(out, "build %d requested by %d (money %d) on %s at %.0f,%.0f (%s), cost %d\n", int(prototype), int(p->id),
            int(money), site->name, double(pos.x), double(pos.z), path,
            int(cost));
}

void drv_BuildReplayFollow() {
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_GEBAEUDE_BAUEN)); a; a = he_fn_Handlung())
    if (a->flags & HE_FLAG_DECIDING) a->flags = uint8_t((a->flags & ~HE_FLAG_DECIDING) | HE_FLAG_FOLLOWER);
}

void drv_BuildResolve() {
  // Does nothing without an outstanding request or while it is pending, so it can be called after
  // any pump.
  if (g_request < 0 || cm_GetRequestState(g_request) == CM_STATE_PENDING) return;
  const cm_RequestSlot& s = cm_RequestSlots[g_request];
  HE* a = cm_GetRequestState(g_request) == CM_STATE_DONE && s.kind == CM_RESULT_HE
              ? he_FromRef(cm_GetRequestResult(g_request))
              : nullptr;
  if (a) g_serial = a->serial;
  else g_freed = true;
  // The slot is dropped whatever the outcome; from here on the serial or g_freed tells how it
  // went.
  g_request = -1;
}

void drv_BuildPrint(FILE* out, int32_t round) {
  if (!out || !g_prototype || g_done) return;
  // Resolved here as well, so the report does not depend on the caller having done it since the
  // last pump.
  drv_BuildResolve();
  if (g_request >= 0) {
    fprintf(out, "round %d build %d requested, not yet created\n", int(round), int(g_prototype));
    return;
  }
  if (g_freed) {
    fprintf(out, "round %d build %d freed at its creation\n", int(round), int(g_prototype));
    g_done = true;
    return;
  }
  if (const HE* a = g_serial >= 0 ? he_FindSerial(g_serial) : nullptr) {
    // The id is read only from this phase on and kept in a global, because the final report comes
    // when the action and its data can no longer be found.
    if (a->phase >= HE_BAU_STUFEN_ANLEGEN) g_building = he_GetData32(a, he_bau::BUILDING);
    fprintf(out, "round %d build serial %d phase %d stage %d of %d\n", int(round), int(a->serial), int(a->phase),
            int(he_GetData32(a, he_bau::STAGE)), int(he_GetData32(a, he_bau::STAGES)));
    return;
  }
  // The serial is no longer found: the closing report is printed once, and later rounds stay
  // silent.
  g_done = true;
  const int32_t now = count_buildings(g_prototype);
  fprintf(out, "round %d build serial %d ended: prototype %d buildings %d before, %d now\n", int(round), int(g_serial),
          int(g_prototype), int(g_before), int(now));
  if (const gm_GebaeudeInst* b = gm_FindGebaeude(g_building)) {
    const gm_Character* op = gm_CharacterAt(b->betreiber);
    fprintf(out, "round %d built building %d prototype %d operator %d status %u\n", int(round), int(b->id),
            int(b->prototype), op ? int(op->id) : -1, unsigned(b->status));
  }
  print_operators(out, round);
}
