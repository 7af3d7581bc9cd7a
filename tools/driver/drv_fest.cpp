// The driver's feast and informant, asked for as the planning and the dark corner's dialogs
// would, and their state printed after each round.
#include "tools/driver/drv_fest.h"

#include <cstddef>
#include <cstring>

#include "actions/handlers/he_dunkleecke.h"
#include "actions/handlers/he_fest.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_start.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "tools/driver/drv_scripted.h"
#include "town/gs.h"

namespace {

constexpr int kGaeste = 2;
constexpr uint8_t kEssen = 3, kTrinken = 2;

bool g_print = false, g_request = false, g_asked = false;
int32_t g_home = -1, g_tavern = -1;

gm_ObjektInst* corner_of(gm_GebaeudeInst* tavern) {
  return tavern ? gm_FindInTree(gm_FirstObjekt(tavern), HE_PROT_DUNKLE_ECKE) : nullptr;
}

gm_GebaeudeInst* first_tavern() {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->prototype && gm_GebKlasse(g) == HE_KLASSE_TAVERNE && corner_of(g)) return g;
  }
  return nullptr;
}

// The first computer persons (kind 5) other than the head.
int guests_for(const gm_Character* head, int32_t out[kGaeste]) {
  int n = 0;
  for (const gm_Character& c : gm_Characters)
    if (n < kGaeste && c.slot != GM_SLOT_NONE && c.kind == 5 && c.active && &c != head) out[n++] = c.id;
  return n;
}

// This machine's head when he has a home, else (a headless new game has no human head, a
// network game's has no home) the first computer dynasty head with one.
gm_Character* host() {
  if (gm_Character* p = drv_OwnHead(); p && gm_GetWohnsitz(p)) return p;
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 5 && c.active && gm_GetWohnsitz(&c)) return &c;
  return nullptr;
}

void request_feast(gm_Character* head, gm_GebaeudeInst* home, FILE* out) {
  gm_ObjektInst* fest = he_FestObjekt(home);
  int32_t guests[kGaeste] = {-1, -1};
  if (!fest || guests_for(head, guests) < kGaeste) {
    if (out) fprintf(out, "feast: no home with a feast object or not enough guests\n");
    return;
  }
  g_home = home->id;
  // The planning dialog's list and settings, then the feast and one invitation per guest.
  if (cm_BeginDeltaPacket(fest, fest->id)) {
    const int base = int(offsetof(gm_ObjektInst, class_data));
    for (int i = 0; i < HE_FEST_GAESTE; ++i)
      cm_AddValue(4, 1, base + HE_FEST_GAST + 4 * i, i < kGaeste ? guests[i] : -1);
    cm_AddValue(1, 1, base + HE_FEST_ESSEN, kEssen);
    cm_AddValue(1, 1, base + HE_FEST_TRINKEN, kTrinken);
    cm_SendValuePacket();
  }
  HE_request r = he_NewRequest(HE_FEST, head->id, HE_FLAG_DECIDING);
  r.owner = home->id;
  cm_RequestAllocHE(&r);
  gm_Date evening = gm_CurrentDate;
  gm_AddTime(&evening, 24, 0, 0);
  gm_SetTimeOfDay(&evening, 20, 0, 0);
  for (int32_t id : guests) {
    const gm_Character* g = gm_FindCharacter(id);
    const bool human = g && (g->kind == 6 || g->kind == 7);
    HE_request m = he_NewRequest(HE_FEST_MSG, id, human ? HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR : HE_FLAG_RESTRICTED);
    m.owner = home->id;
    std::memcpy(m.data + HE_FEST_DATUM, &evening, sizeof evening);
    cm_RequestAllocHE(&m);
  }
  if (out) fprintf(out, "feast: head %d home %d guests %d %d\n", int(head->id), int(home->id), int(guests[0]), int(guests[1]));
}

void request_informant(gm_Character* head, FILE* out) {
  gm_GebaeudeInst* tavern = first_tavern();
  if (!tavern) {
    if (out) fprintf(out, "informant: no tavern with a dark corner\n");
    return;
  }
  g_tavern = tavern->id;
  HE_request r = he_NewRequest(HE_DUNKLE_ECKE, head->id, HE_FLAG_DECIDING);
  r.owner = tavern->id;
  gm_SetInt32(r.data, HE_ECKE_TAVERNE, tavern->id);
  gm_SetInt32(r.data, HE_ECKE_RAUM, corner_of(tavern)->parent_id);
  cm_RequestAllocHE(&r);
  if (out) fprintf(out, "informant: head %d tavern %d\n", int(head->id), int(tavern->id));
}

int live(uint8_t type, int32_t owner) {
  int n = 0;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, owner); a; a = he_fn_Handlung())
    n += a->phase >= 0;
  return n;
}

bool holds(int32_t holder, int32_t crime) {
  for (const gs_Beweis& b : Beweis)
    if (b.owner == holder && b.st_id == crime) return true;
  return false;
}

} // namespace

void drv_FestStart(bool print, bool request) {
  // No figure walks in the headless driver: with --feast one sent to a door is there at once.
  static bool (*kept)(const gm_Character*, gm_GebaeudeInst*) = nullptr;
  if (print && !kept) {
    kept = gm_Hook.sv_CharacterAtDoor;
    gm_Hook.sv_CharacterAtDoor = [](const gm_Character*, gm_GebaeudeInst*) { return true; };
  } else if (!print && kept) {
    gm_Hook.sv_CharacterAtDoor = kept;
    kept = nullptr;
  }
  g_print = print;
  g_request = request;
  g_asked = false;
  g_home = g_tavern = -1;
}

void drv_FestRequest(int32_t step, FILE* out) {
  if (!g_request || g_asked) return;
  gm_Character* head = host();
  gm_GebaeudeInst* home = head ? gm_GetWohnsitz(head) : nullptr;
  if (!home) {
    if (out && step == 0) fprintf(out, "feast: no head with a home\n");
    return;
  }
  if (step == 0) {
    // A home without a salon gets one first, as the building's room purchase would.
    if (!he_FestObjekt(home)) cm_RequestSellObjekt(home->id, -1, int16_t(HE_PROT_FEST), 1, sv_CurrentStadt, 0);
    request_informant(head, out);
    return;
  }
  // The salon bought at the first step may still be on its way in a network game.
  if (he_FestObjekt(home) || step >= 8) {
    request_feast(head, home, out);
    g_asked = true;
  }
}

void drv_FestPrint(FILE* out, int32_t round) {
  if (!g_print || !out) return;
  // Every machine learns the home from the feast action it holds, the tavern by one rule.
  if (g_home == -1)
    if (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_FEST))) g_home = a->owner;
  if (g_tavern == -1)
    if (gm_GebaeudeInst* t = first_tavern()) g_tavern = t->id;
  if (const gm_ObjektInst* fest = he_FestObjekt(gm_FindGebaeude(g_home))) {
    fprintf(out, "round %d feast home %d guests", int(round), int(g_home));
    for (int i = 0; i < kGaeste; ++i) fprintf(out, " %d", int(gm_GetInt32(fest->class_data, HE_FEST_GAST + 4 * i)));
    fprintf(out, " live %d\n", live(HE_FEST, g_home));
  }
  gm_GebaeudeInst* tavern = gm_FindGebaeude(g_tavern);
  if (const gm_ObjektInst* corner = corner_of(tavern)) {
    const gm_Character* op = gm_CharacterAt(tavern->betreiber);
    int evidence = 0;
    fprintf(out, "round %d informant tavern %d crimes", int(round), int(g_tavern));
    for (int i = 0; i < GM_ECKE_IDS; ++i) {
      const int32_t id = gm_GetInt32(corner->class_data, GM_ECKE_ID + 4 * i);
      fprintf(out, " %d", int(id));
      evidence += id != -1 && op && holds(op->id, id);
    }
    fprintf(out, " evidence %d live %d\n", evidence, live(HE_DUNKLE_ECKE, g_tavern));
  }
}
