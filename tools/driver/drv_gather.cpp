// The driver's gatherings: the regulars' table and the church service of the demo town, asked
// for and readied as the tavern's and the church's dialogs would, and their effects printed.
#include "tools/driver/drv_gather.h"

#include <cstddef>
#include <cstring>

#include "actions/he_start.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "tools/driver/drv_scripted.h"

namespace {

constexpr int kMembers = 2;
constexpr int32_t kWappen = 1342;
constexpr int kPredigt = 437;                // the sermon object below a church
constexpr int kPredigtPrediger = 2, kPredigtBereit = 6;
constexpr int kKollekte = 4;                 // the church's collection in its class area
constexpr int kGartenErster = 30, kGartenLetzter = 32; // the gardens share the churches' class

bool g_print = false, g_request = false;
int32_t g_tavern = -1;
int32_t g_paid = 0;                          // this evening's payments to the landlord
uint8_t g_ready[GM_MAX_GEBAEUDE];            // each church's sermon ready at the last clock tick

bool human(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

bool is_church(const gm_GebaeudeInst& g) {
  return g.prototype && gm_GebKlasse(&g) == 7 && (g.prototype < kGartenErster || g.prototype > kGartenLetzter);
}

gm_GebaeudeInst* first_tavern() {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->prototype && gm_GebKlasse(g) == 22 && gm_FindInTree(gm_FirstObjekt(g), GM_STAMMTISCH)) return g;
  }
  return nullptr;
}

gm_ObjektInst* table_of(gm_GebaeudeInst* tavern) {
  return tavern ? gm_FindInTree(gm_FirstObjekt(tavern), GM_STAMMTISCH) : nullptr;
}

gm_ObjektInst* sermon_of(gm_GebaeudeInst* church) {
  for (gm_ObjektInst* o = gm_FirstObjekt(church); o; o = gm_Next(o))
    if (o->prototype == kPredigt) return o;
  return nullptr;
}

// The seats' persons, in seat order (null for a free seat or one gone).
int seated(gm_Character* out[GM_STAMMTISCH_IDS]) {
  const gm_ObjektInst* table = table_of(gm_FindGebaeude(g_tavern));
  int n = 0;
  for (int i = 0; table && i < GM_STAMMTISCH_IDS; ++i)
    if (gm_Character* p = gm_FindCharacter(gm_GetInt32(table->class_data, GM_STAMMTISCH_ID + 4 * i))) out[n++] = p;
  return n;
}


gm_GebaeudeInst* first_church() {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (is_church(lpGebaeudeINST[i])) return &lpGebaeudeINST[i];
  return nullptr;
}

void seat_citizens(gm_GebaeudeInst* tavern, FILE* out) {
  const gm_Character* landlord = gm_CharacterAt(tavern->besitzer);
  int n = 0;
  for (const gm_Character& c : gm_Characters) {
    if (n == kMembers) break;
    if (c.slot == GM_SLOT_NONE || c.kind != 3 || !c.active || &c == landlord) continue;
    int32_t rec[3] = {int32_t(cm_FourCC("join")), c.id, tavern->id};
    cm_RequestStammtisch(rec);
    ++n;
  }
  if (n < kMembers && out) fprintf(out, "gatherings: %d citizens for the table\n", n);
}

// The sermon every church a player owns holds ready for the morning, with its owner preaching.
void ready_sermons() {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* church = &lpGebaeudeINST[i];
    if (!is_church(*church)) continue;
    const gm_Character* owner = gm_CharacterAt(church->besitzer);
    gm_ObjektInst* sermon = sermon_of(church);
    if (!human(owner) || !sermon || sermon->class_data[kPredigtBereit]) continue;
    if (!cm_BeginDeltaPacket(sermon, sermon->id)) continue;
    const int base = int(offsetof(gm_ObjektInst, class_data));
    cm_AddValue(1, 2, base, 0);
    cm_AddValue(4, 1, base + kPredigtPrediger, owner->id);
    cm_AddValue(1, 1, base + kPredigtBereit, 1);
    cm_SendValuePacket();
  }
}

void print_favour(FILE* out, int round) {
  gm_Character* list[GM_STAMMTISCH_IDS];
  const int n = seated(list);
  gm_GebaeudeInst* tavern = gm_FindGebaeude(g_tavern);
  const gm_Character* landlord = tavern ? gm_CharacterAt(tavern->besitzer) : nullptr;
  fprintf(out, "round %d table tavern %d paid %d", round, int(g_tavern), int(g_paid));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      if (i != j) fprintf(out, " %d->%d:%d", int(list[i]->id), int(list[j]->id), int(eval_GetGunst(list[i], list[j])));
    if (landlord) fprintf(out, " %d->landlord:%d", int(list[i]->id), int(eval_GetGunst(list[i], landlord)));
  }
  fprintf(out, "\n");
}

// A service resets the sermon it held: the collection it left in the church.
void print_services(FILE* out, int round) {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* church = &lpGebaeudeINST[i];
    if (!is_church(*church)) continue;
    const gm_ObjektInst* sermon = sermon_of(church);
    const uint8_t ready = sermon ? sermon->class_data[kPredigtBereit] : 0;
    const bool held = g_ready[i] && !ready;
    g_ready[i] = ready;
    if (!held) continue;
    const int32_t sum = gm_GetInt32(church->klassen_daten, kKollekte);
    const gm_Character* owner = gm_CharacterAt(church->besitzer);
    fprintf(out, "round %d church %d service at %02u:00 collection %d owner %d money %d\n", round, int(church->id),
            unsigned(gm_CurrentDate.hour), int(sum),
            owner ? int(owner->id) : -1, owner ? int(eval_GetCharGeld(owner)) : 0);
  }
}

} // namespace

void drv_GatherStart(bool print, bool request) {
  g_print = print;
  g_request = request;
  g_tavern = -1;
  g_paid = 0;
  for (uint8_t& r : g_ready) r = 0;
}

void drv_GatherRequest(int32_t step, FILE* out) {
  if (!g_request) return;
  if (step == 0) {
    he_StartStammtische();
    gm_GebaeudeInst* tavern = first_tavern();
    if (tavern) seat_citizens(tavern, out);
    else if (out) fprintf(out, "gatherings: no tavern with a table\n");
    if (!drv_OwnHead()) cm_RequestCreatePlayer(-1, -1, 20, 0, kWappen, 0, 0, "Spieler", "Vobra");
  } else if (step == 1) {
    // The chapel goes to the head, whose sermon is then readied as his dialog would.
    gm_Character* head = drv_OwnHead();
    gm_GebaeudeInst* church = first_church();
    if (head && church) cm_RequestChangeGebOwner(church->id, head->id, head->id);
    else if (out) fprintf(out, "gatherings: no head or no church\n");
  }
  if (step % 4 == 0) ready_sermons(); // the day's first step: 06:00
}

void drv_GatherCommand(const cm_Command* cmd, FILE* out) {
  if (!g_print || !out || !cmd) return;
  const int round = int(gm_CurrentDate.round) + 1;
  switch (cmd->type) {
    case 84: {
      const uint32_t code = uint32_t(cm_Get32(cmd, 16));
      if (code != cm_FourCC("join")) return;
      if (g_tavern == -1) g_tavern = cm_Get32(cmd, 24); // every machine and a replay learn it here
      fprintf(out, "round %d table join person %d tavern %d\n", round, int(cm_Get32(cmd, 20)), int(cm_Get32(cmd, 24)));
      return;
    }
    case 16: { // a member's drinks, paid to the landlord
      gm_GebaeudeInst* tavern = gm_FindGebaeude(g_tavern);
      const gm_Character* landlord = tavern ? gm_CharacterAt(tavern->besitzer) : nullptr;
      if (!landlord || cm_Get32(cmd, 16) != landlord->id) return;
      gm_Character* list[GM_STAMMTISCH_IDS];
      const int n = seated(list);
      for (int i = 0; i < n; ++i)
        if (list[i]->id == cm_Get32(cmd, 20)) g_paid += cm_Get32(cmd, 29);
      return;
    }
    case 30: {
      if (gm_CurrentDate.hour == 23 && g_tavern != -1) {
        print_favour(out, round);
        g_paid = 0;
      }
      print_services(out, round);
      return;
    }
    default: return;
  }
}
