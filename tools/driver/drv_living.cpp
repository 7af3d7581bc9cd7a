#include "tools/driver/drv_living.h"

#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "actions/he.h"
#include "actions/handlers/he_familie.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "scripts/cut.h"
#include "town/amt.h"

namespace {

constexpr uint8_t kCreate = 11, kAllocHE = 28, kCutscene = 39, kEnd = 88, kReady = 89, kKerker = 91;
constexpr uint8_t kFine = 91, kPillory = 92; // the action types of those sentences
constexpr uint8_t kAllocGeb = 10, kDeleteGeb = 59, kCreateGeb = 76;
constexpr uint8_t kWedding = 6; // the cutscene type

struct BuildingChange {
  int32_t id, prototype, condition, operator_slot;
  bool built; // a new building, not a removed one
};

// A requested instance as its request made it: the same on every machine, whenever a
// machine frees its own copy.
struct Requested {
  int type;
  int32_t couple[2];
};

struct Counts {
  int32_t births = 0;
  int32_t sentences = 0; // fines, pillories and prison terms a verdict gave
  int32_t requested[CUT_TYPEN] = {};
  int32_t readied[CUT_TYPEN] = {};
  int32_t played[CUT_TYPEN] = {}; // their main function ran here
  int32_t ended[CUT_TYPEN] = {};  // ended before they played (their pre-check)
  int32_t weddings = 0;           // couples wed by a wedding that ended at its pre-check
  int ending_type = -1; // the type of the instance an end command names, seen before it runs
  bool ending_started = false;
  int32_t ending_couple[2] = {-1, -1}; // that instance is a wedding whose couple names each other
  int32_t next_id = 0;                  // the cutscene id counter before a request runs
  std::map<int32_t, Requested> by_id;   // the requested instances by id
  std::vector<BuildingChange> changes; // since the last round's line
};
Counts g;
cut_MainFn g_main[CUT_TYPEN] = {}; // the types' own main functions, which counted() calls

void counted(cut_Cutscene* c) {
  ++g.played[c->type];
  g_main[c->type](c);
}

// Each type's main function counted (the table is filled anew with every game).
void count_mains() {
  for (int t = 0; t < CUT_TYPEN; ++t)
    if (cut_Typ[t].main && cut_Typ[t].main != counted) {
      g_main[t] = cut_Typ[t].main;
      cut_Typ[t].main = counted;
    }
}

int type_of(int32_t id) {
  const auto r = g.by_id.find(id);
  return r == g.by_id.end() ? -1 : r->second.type;
}

void print_types(FILE* out, const char* what, const int32_t* n) {
  fprintf(out, " %s", what);
  bool any = false;
  for (int t = 0; t < CUT_TYPEN; ++t)
    if (n[t]) {
      fprintf(out, " %d:%d", t, int(n[t]));
      any = true;
    }
  if (!any) fprintf(out, " none");
}

} // namespace

void drv_LivingStart() { g = Counts{}; }

void drv_LivingBefore(const cm_Command* cmd) {
  if (cmd->type == kDeleteGeb) {
    const gm_GebaeudeInst* b = gm_FindGebaeude(cm_Get32(cmd, CM_PAYLOAD));
    if (b && b->prototype) g.changes.push_back({b->id, b->prototype, b->zustand, b->betreiber, false});
  }
  const cut_Cutscene* c = cmd->type == kEnd ? cut_FindCutscene(cm_Get32(cmd, CM_PAYLOAD)) : nullptr;
  g.ending_type = c && c->type < CUT_TYPEN ? c->type : -1;
  g.ending_started = c && (c->flags & CUT_FLAG_GESTARTET);
  g.ending_couple[0] = g.ending_couple[1] = -1;
  if (cmd->type == kCutscene) g.next_id = cut_NextId;
  if (cmd->type != kEnd) return;
  // The wedding by its request: a machine may have freed its own copy already.
  const auto r = g.by_id.find(cm_Get32(cmd, CM_PAYLOAD));
  if (r == g.by_id.end()) return;
  const Requested q = r->second;
  g.by_id.erase(r); // nothing of it follows its end
  if (q.type != kWedding) return;
  const gm_Character* a = gm_FindCharacter(q.couple[0]);
  const gm_Character* b = gm_FindCharacter(q.couple[1]);
  if (a && b && a->verwandte[0] == b->id && b->verwandte[0] == a->id) {
    g.ending_couple[0] = a->id;
    g.ending_couple[1] = b->id;
  }
}

void drv_LivingAfter(const cm_Command* cmd) {
  if (cmd->type == kAllocGeb || cmd->type == kCreateGeb) {
    const gm_GebaeudeInst* b = gm_FindGebaeude(cm_LastGebaeudeId);
    if (b && b->prototype) g.changes.push_back({b->id, b->prototype, b->zustand, b->betreiber, true});
  }
  if (cmd->type == kCreate) {
    const gm_Character* c = gm_FindCharacter(cm_LastCharacterId);
    if (c && (c->verwandte[1] != -1 || c->verwandte[2] != -1)) ++g.births;
  } else if (cmd->type == kCutscene) {
    count_mains();
    if (const uint8_t* r = cm_LongPayloadData(CUT_INSTANZ_SIZE); r && r[offsetof(cut_Cutscene, type)] < CUT_TYPEN) {
      const int type = r[offsetof(cut_Cutscene, type)];
      ++g.requested[type];
      if (cut_NextId != g.next_id) { // allocated here, as the id counter counted
        Requested q{type, {-1, -1}};
        memcpy(q.couple, r + offsetof(cut_Cutscene, teilnehmer), sizeof q.couple);
        g.by_id[cut_NextId - 1] = q;
      }
    }
  } else if (cmd->type == kAllocHE) {
    if (const uint8_t* r = cm_LongPayloadData(HE_REQUEST_SIZE); r && (r[4] == kFine || r[4] == kPillory)) ++g.sentences;
  } else if (cmd->type == kKerker) {
    // A verdict's prison term or loss of office; a band's captive (change 5) or a release is none.
    const int32_t change = cm_Get32(cmd, CM_PAYLOAD + 4), flag = cm_Get32(cmd, CM_PAYLOAD + 8);
    if (flag == 1 || change == 1 || change == 2 || change == 255) ++g.sentences;
  } else if (cmd->type == kReady) {
    const int t = type_of(cm_Get32(cmd, CM_PAYLOAD));
    if (t >= 0) ++g.readied[t];
  } else if (cmd->type == kEnd) {
    if (g.ending_type >= 0 && !g.ending_started) ++g.ended[g.ending_type];
    // Wed: the two still name each other and neither carries the engaged mark any more.
    const gm_Character* a = g.ending_couple[0] == -1 ? nullptr : gm_FindCharacter(g.ending_couple[0]);
    const gm_Character* b = g.ending_couple[1] == -1 ? nullptr : gm_FindCharacter(g.ending_couple[1]);
    g.weddings += a && b && a->verwandte[0] == b->id && b->verwandte[0] == a->id &&
                  !((a->flags | b->flags) & HE_FLAG_VERLOBT);
  }
}

void drv_LivingPrint(FILE* out, int32_t round) {
  if (!out) return;
  // Each building built or pulled down in the round: condition 0 is a fire's or a collapse's end.
  for (const BuildingChange& r : g.changes)
    fprintf(out, "round %d building %d prototype %d condition %d operator %d %s\n", round, int(r.id),
            int(r.prototype), int(r.condition), int(r.operator_slot), r.built ? "built" : "removed");
  g.changes.clear();
  int alive = 0, married = 0, engaged = 0, buildings = 0, held = 0;
  uint32_t dynasties = 0; // the computer dynasties with a living member, by index bit
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || !c.active) continue;
    if (c.kind >= 5 && c.kind <= 7 && !cut_IsHumanHead(&c)) ++alive;
    if (c.kind == 5 && (c.dynastie & 0x8000)) dynasties |= 1u << (c.dynastie & 0x0f);
    if (c.sex == 1 && c.verwandte[0] != -1 && gm_FindCharacter(c.verwandte[0])) {
      ++married;
      engaged += (c.flags & HE_FLAG_VERLOBT) != 0;
    }
  }
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) buildings += lpGebaeudeINST[i].prototype != 0;
  for (int s = 0; s < AMT_TOWN_SLOTS; ++s) {
    amt_Slot x{};
    amt_GetSlot(s, &x);
    const gm_Character* h = x.inhaber == -1 ? nullptr : gm_FindCharacter(x.inhaber);
    held += x.status == AMT_BESETZT && h && h->active;
  }
  fprintf(out,
          "round %d alive %d dynasties %d births %d married %d engaged %d buildings %d offices %d/%d sentences %d "
          "weddings %d cutscenes",
          round, alive, std::popcount(dynasties), int(g.births), married, engaged, buildings, held, AMT_TOWN_SLOTS,
          int(g.sentences), int(g.weddings));
  print_types(out, "requested", g.requested);
  print_types(out, "readied", g.readied);
  fprintf(out, "\n");
}

void drv_LivingHerePrint(FILE* out, int32_t round) {
  if (!out) return;
  int live = 0;
  for (const cut_Cutscene& c : cut_Cutscenes) live += c.id != -1;
  fprintf(out, "round %d cutscenes here live %d/%d", round, live, CUT_INSTANZEN);
  print_types(out, "played", g.played);
  print_types(out, "ended", g.ended);
  fprintf(out, "\n");
}
