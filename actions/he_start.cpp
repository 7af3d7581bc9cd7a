// Scheduled actions: the starters and the round steps. Everything here goes out as
// commands; the waits keep the command layer pumped so that a round never hangs.
#include "actions/he_start.h"
#include "actions/he_stammtisch.h"

#include <cstddef>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_stammtisch.h"
#include "actions/he_zustand.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "town/town_services.h"
#include "units/net/net.h"

namespace {

constexpr int kPumpRoundsSingle = 64; // a looped-back command runs within one pump
// The subsidy waits after this many accepted transfers, so a long list of poor persons does not
// pile up as pending requests.
constexpr int kTransfersPerWait = 32;
constexpr int kPachtRound = 8;
constexpr int kPachtGesetz = 7;
constexpr int kPachtProts[] = {32, 30, 31};
// Added to class_data, so the offset of class_data is subtracted first and the sum lands on the
// object's byte 40.
constexpr int32_t kDunkleEckeRunde = 40 - int32_t(offsetof(gm_ObjektInst, class_data)); // object offset 40
constexpr int32_t kStammtischPlaetze = 4;
constexpr int kSiteS1 = 0, kSiteS2 = 4; // in the class area (record offsets 101 and 105)
constexpr uint8_t kNoReport = 0x01;   // status bit at record offset 90
constexpr int32_t kSubsidyFloor = 32000, kSubsidyStep = 8000;
constexpr double kK[] = {4.0, 3.0, 2.5, 1.5, 1.0};
// Valid classes run from 0 to 22; the value 23 itself stands for "counted in no class".
constexpr int kKlassen = 23;
constexpr int kGartenErster = 30, kGartenLetzter = 32;
constexpr char kSpeechSchlecht[] = "_NACHRICHTEN_HS_82";

// ---- local draws and waits ----

int32_t draw(int32_t n) { return n <= 0 ? 0 : int32_t(uint32_t(cm_LocalSeed()) % uint32_t(n)); }
// Both ends are possible: the low 30 bits are divided by their own maximum, so 0x3fffffff gives
// exactly 1.0.
double fraction() { return double(uint32_t(cm_LocalSeed()) & 0x3fffffffu) / double(0x3fffffff); }

// Returns at once for a refused request (negative slot). It can also give up while the request is
// still pending, on a lost connection, on quitting or after the pump limit without a socket, so a
// caller that needs the outcome must read the request state afterwards.
void wait_for(int32_t slot) {
  for (int round = 0; slot >= 0 && cm_GetRequestState(slot) == CM_STATE_PENDING; ++round) {
    if (nt_ConnLost || main_QuitGame) return;
    if (nt_Socket < 0 && round >= kPumpRoundsSingle) return;
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
}

// ---- requests ----

HE_request cleared(uint8_t type, const gm_Character* person, int32_t owner, uint8_t flags, bool now) {
  // The type data starts as zeros, so a starter writes just the words it needs. Without now,
  // start_date stays zero as well.
  HE_request r;
  memset(&r, 0, sizeof r);
  r.type = type;
  r.person_id = person ? person->id : -1;
  r.owner = owner;
  r.flags = flags;
  if (now) r.start_date = gm_CurrentDate;
  return r;
}

// Stores the low byte first, so 0x01020304 becomes 04 03 02 01 on every machine, and the offset
// needs no alignment. The caller keeps offset + 3 inside the data.
void put32(HE_request& r, int32_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) r.data[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
}

// Uses the program's single search, so it must not be called in the middle of another he_FindFirst
// walk.
bool exists(uint8_t type) { return he_FindFirst(1, HE_KEY_TYPE, int32_t(type)) != nullptr; }

const gm_Character* person_ok(const gm_Character* p) { return p && p->slot != GM_SLOT_NONE ? p : nullptr; }

// The look for an existing action comes before the request, so a type that is already present
// gives -1 and sends nothing.
int32_t start_once(uint8_t type, const gm_Character* person, uint8_t flags) {
  if (!person_ok(person) || exists(type)) return -1;
  HE_request r = cleared(type, person, -1, flags, true);
  return cm_RequestAllocHE(&r);
}

// The search starts anew after each he_Free until no action of the type is left; then one new
// action is requested. The person is checked first, so a call without one leaves the existing
// actions alone.
int32_t start_fresh(uint8_t type, const gm_Character* person, uint8_t flags) {
  if (!person_ok(person)) return -1;
  // Freed here only: the action is restricted to this machine.
  while (HE* old = he_FindFirst(1, HE_KEY_TYPE, int32_t(type))) he_Free(old);
  HE_request r = cleared(type, person, -1, flags, true);
  return cm_RequestAllocHE(&r);
}

// ---- the model ----

template <typename F>
void each_building(F f) {
  // Entries with prototype 0 are empty and skipped. The walk cannot be stopped early, so callbacks
  // that want one building must remember that they have it.
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0) f(lpGebaeudeINST[i]);
}

uint16_t town_slot() { return gm_StadtCharacter ? gm_StadtCharacter->slot : GM_SLOT_NONE; }

// The gardens (prototypes 30 to 32) share the churches' class; the model tells them apart
// by prototype, and so do the services and the balance.
bool is_church(const gm_GebaeudeInst& g) {
  return gm_GebKlasse(&g) == HE_KLASSE_KIRCHE && (g.prototype < kGartenErster || g.prototype > kGartenLetzter);
}

// The class the balance counts a building in: a garden in none.
uint8_t balance_klasse(const gm_GebaeudeInst& g) {
  // A garden gets 23, one past the last valid class. Whoever indexes an array with the result must
  // check it against kKlassen first.
  uint8_t c = gm_GebKlasse(&g);
  return c == HE_KLASSE_KIRCHE && !is_church(g) ? uint8_t(kKlassen) : c;
}

// A building of the town counts as free, just like one without an owner.
bool privately_owned(const gm_GebaeudeInst& g) { return g.besitzer != GM_SLOT_NONE && g.besitzer != town_slot(); }

int32_t get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// The offset counts from the start of the building record, not from its class area.
int32_t rec32(const gm_GebaeudeInst& g, int offset) { return get32(reinterpret_cast<const uint8_t*>(&g) + offset); }
int32_t rec16(const gm_GebaeudeInst& g, int offset) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&g) + offset;
  // The cast to int16_t keeps the sign: bytes FF FF read as -1, not 65535.
  return int16_t(uint16_t(p[0] | p[1] << 8));
}

// The first object of a prototype in a list and its subtrees.
gm_ObjektInst* find_in_tree(gm_ObjektInst* first, int prototype, int depth = 0) {
  // Depths 0 to 8 are searched; the limit bounds the recursion.
  if (depth > 8) return nullptr;
  for (gm_ObjektInst* o = first; o; o = gm_Next(o)) {
    if (o->prototype == prototype) return o;
    if (gm_ObjektInst* c = find_in_tree(gm_Children(o), prototype, depth + 1)) return c;
  }
  return nullptr;
}

// Looks only at the direct children of the first table found; a second table in the same building
// is not tried.
gm_ObjektInst* tavern_child(const gm_GebaeudeInst& g, int prototype) {
  gm_ObjektInst* table = find_in_tree(gm_FirstObjekt(&g), HE_PROT_TISCH);
  if (!table) return nullptr;
  for (gm_ObjektInst* c = gm_Children(table); c; c = gm_Next(c))
    if (c->prototype == prototype) return c;
  return nullptr;
}

int32_t geb_level(const gm_GebaeudeInst& g) {
  const gm_GebaeudeProt* p = gm_GebProt(g.prototype);
  return p ? p->level : 1;
}

// ---- the town balance ----

enum Test : uint8_t { kFewOwned, kSparse3, kSparse2, kKirche };

struct Row {
  uint8_t season;
  uint8_t klasse;
  uint8_t group;     // 0: the fixed profession
  int fallback;      // prototype
  Test test;
  int fixed;         // the fallback's profession in season 1, 0 none
  int threshold;     // fewer buildings than this: the fallback (99 always)
};
// Within season 1 the order matters: he_RoundTownBalance takes its rows 0, 1 and 2 as the classes
// 4, 19 and 16. A season may have at most eight rows, the size of the array they are copied to.
constexpr Row kRows[] = {
    {1, 4, 11, 11, kFewOwned, 6, 3},  {1, 19, 10, 44, kFewOwned, 57, 3}, {1, 16, 0, 39, kFewOwned, 45, 99},
    {2, 18, 1, 41, kSparse3, 0, 3},   {2, 21, 3, 50, kSparse3, 0, 3},    {2, 20, 2, 47, kSparse3, 0, 3},
    {2, 14, 5, 33, kSparse3, 0, 3},   {3, 8, 6, 23, kSparse3, 0, 3},     {3, 22, 4, 53, kSparse3, 0, 3},
    {0, 9, 8, 26, kSparse2, 0, 2},    {0, 7, 7, 21, kKirche, 0, 0},      {0, 5, 9, 14, kSparse2, 0, 1},
};

// The fields all and free are indexed by class, and owned is their difference, the privately owned
// buildings. f0 and f1 count private churches by their owner's faith.
struct Counts {
  int all[kKlassen] = {};
  int free[kKlassen] = {};
  int f0 = 0, f1 = 0;
  int owned(int c) const { return all[c] - free[c]; }
  double free_share(int c) const { return all[c] ? double(free[c]) / all[c] : 0.0; }
};

Counts count_buildings() {
  Counts n;
  each_building([&n](gm_GebaeudeInst& g) {
    uint8_t c = balance_klasse(g);
    // Keeps gardens, which arrive as 23, from writing past the arrays.
    if (c >= kKlassen) return;
    ++n.all[c];
    if (!privately_owned(g)) {
      ++n.free[c];
      return;
    }
    // The owner's slot indexes gm_Characters next, so it must be in range.
    if (c != HE_KLASSE_KIRCHE || g.besitzer >= GM_MAX_CHARACTERS) return;
    uint8_t faith = gm_Characters[g.besitzer].klasse;
    if (faith == 0) ++n.f0;
    if (faith == 1) ++n.f1;
  });
  return n;
}

bool needs_owner(const Row& r, const Counts& n) {
  int c = r.klasse;
  switch (r.test) {
    case kFewOwned: return n.owned(c) < 3;
    // With four buildings, two free ones give 0.5 and the class qualifies; with five, two free
    // ones give 0.4 and it does not.
    case kSparse3: return n.all[c] < 3 || n.free_share(c) >= 0.5;
    case kSparse2: return n.all[c] < 2 || n.free_share(c) >= 0.5;
    // With exactly two churches an owner is still wanted when one of the two faiths has none; from
    // three churches on, never.
    case kKirche: return n.all[c] < 2 || (n.all[c] < 3 && (n.f0 == 0 || n.f1 == 0));
  }
  return false;
}

gm_GebaeudeInst* first_unowned(uint8_t klasse) {
  gm_GebaeudeInst* found = nullptr;
  each_building([&](gm_GebaeudeInst& g) {
    if (!found && balance_klasse(g) == klasse && !privately_owned(g)) found = &g;
  });
  return found;
}

enum Served : uint8_t { kDone, kFailed, kStop };

// Brings one business owner for the class into town.
Served serve(const Row& r, const Counts& n) {
  // First settles money, grade and profession, then creates the person and waits, because the
  // transfer and the title need his id. The money is twice the value of a free building, or of a
  // prototype when the class has too few buildings or, for churches, no free one.
  int c = r.klasse;
  int32_t money = 0;
  int grade = 1;
  int profession = -1;
  uint8_t faith = 0;
  if (c == HE_KLASSE_KIRCHE) {
    if (gm_GebaeudeInst* g = first_unowned(HE_KLASSE_KIRCHE)) {
      money = 2 * eval_CalcGebWert(g, 100);
      // Levels 1, 2 and 3 give the grades 1, 3 and 5.
      grade = 2 * geb_level(*g) - 1;
    } else {
      bool big = n.all[c] >= 2;
      money = 2 * eval_GetProtWert(big ? 21 : 20);
      grade = big ? 3 : 1;
    }
    // The faith with fewer private churches wins; a tie is drawn.
    faith = n.f0 < n.f1 ? 0 : n.f1 < n.f0 ? 1 : uint8_t(draw(2));
  } else if (n.all[c] < r.threshold) {
    money = 2 * eval_GetProtWert(r.fallback);
    grade = 1;
    if (r.fixed) profession = r.fixed;
  } else {
    gm_GebaeudeInst* g = first_unowned(uint8_t(c));
    // Enough buildings stand but none is free, so there is nothing to price and nobody is created.
    if (!g) return kStop;
    money = 2 * eval_CalcGebWert(g, 100);
    grade = 2 * geb_level(*g) - 1;
  }
  if (grade < 1) grade = 1;
  if (profession < 0) profession = gm_GetBerufId(r.group, uint8_t(grade));
  // Ages 15 to 18.
  uint16_t age = uint16_t(15 + draw(4));
  uint8_t sex = r.season == 1 ? 0 : uint8_t(draw(2));
  int32_t slot = cm_RequestCreateChr(4, -1, -1, age, -1, uint8_t(profession), 0, sex);
  wait_for(slot);
  // The wait may have ended with the request still pending, so only the done state counts as
  // success.
  if (slot < 0 || cm_GetRequestState(slot) != CM_STATE_DONE) return kFailed;
  // The result holds the slot plus one; zero means no person, which keeps slot 0 usable.
  uint32_t result = cm_GetRequestResult(slot);
  gm_Character* p = result ? gm_CharacterAt(uint16_t(result - 1)) : nullptr;
  if (!p || p->slot == GM_SLOT_NONE) return kFailed;
  cm_RequestTransferGeld(p->id, -1, sv_CurrentStadt, money);
  if (cm_BeginDeltaPacket(p, p->id)) {
    uint8_t titel = 2;
    cm_AddDelta(1, 1, int(offsetof(gm_Character, titel)), &titel);
    // Goes out for every class of season 0; faith is still 0 unless the class is the churches'.
    if (r.season == 0) cm_AddDelta(1, 1, int(offsetof(gm_Character, klasse)), &faith);
    cm_SendDeltaPacket();
  }
  return kDone;
}

// The first row from a random start, going round, that the test takes; -1 none.
template <typename Take>
int pick_from_random_start(const Row* rows, int count, Take take) {
  // One draw sets the start and each row is tried at most once: with four rows and start 3 the
  // order is 3, 0, 1, 2.
  if (count <= 0) return -1;
  int start = draw(count);
  for (int i = 0; i < count; ++i) {
    int k = (start + i) % count;
    if (take(rows[k])) return k;
  }
  return -1;
}

} // namespace

double he_BalanceK(int32_t difficulty) { return kK[difficulty < 0 ? 0 : difficulty > 4 ? 4 : difficulty]; }

// ---- starters ----

int32_t he_StartEinwanderung() { return start_once(HE_SIM_EINWANDERUNG, gm_CurrentPlayer, HE_FLAG_DECIDING); }
int32_t he_StartBarde() { return start_once(HE_BARDE, gm_CurrentPlayer, HE_FLAG_DECIDING); }
int32_t he_StartSimPoliticians() { return start_once(HE_SIM_POLITIKER, gm_CurrentPlayer, HE_FLAG_DECIDING); }
int32_t he_StartType134() { return start_once(HE_TYPE_134, gm_StadtCharacter, HE_FLAG_DECIDING); }

int32_t he_StartGottesdienste() {
  if (!person_ok(gm_StadtCharacter)) return 0;
  int32_t requested = 0;
  each_building([&requested](gm_GebaeudeInst& g) {
    if (!is_church(g)) return;
    // The action's owner field holds the church's id, which is what limits this to one service per
    // church.
    if (he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_GOTTESDIENST), HE_KEY_OWNER, g.id)) return;
    HE_request r = cleared(HE_GOTTESDIENST, gm_StadtCharacter, g.id, HE_FLAG_DECIDING, true);
    put32(r, 4, 0);
    if (cm_RequestAllocHE(&r) >= 0) ++requested;
  });
  return requested;
}

int32_t he_StartStammtische() {
  if (!person_ok(gm_StadtCharacter)) return 0;
  int32_t requested = 0;
  each_building([&requested](gm_GebaeudeInst& g) {
    if (gm_GebKlasse(&g) != HE_KLASSE_TAVERNE || !gm_FindInTree(gm_FirstObjekt(&g), GM_STAMMTISCH)) return;
    if (he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_STAMMTISCH), HE_KEY_OWNER, g.id)) return;
    HE_request r = cleared(HE_STAMMTISCH, gm_StadtCharacter, g.id, HE_FLAG_DECIDING, true);
    put32(r, 0, g.id);
    if (cm_RequestAllocHE(&r) >= 0) ++requested;
  });
  return requested;
}

int32_t he_StartSimPersonal() {
  if (!person_ok(gm_CurrentPlayer)) return -1;
  // No look for an existing action here, unlike start_once, and the start date stays zero.
  HE_request r = cleared(HE_SIM_PERSONAL, gm_CurrentPlayer, -1, HE_FLAG_RESTRICTED, false);
  return cm_RequestAllocHE(&r);
}

int32_t he_StartMarktSupervisor() { return start_fresh(HE_MARKT_SUPERVISOR, gm_CurrentPlayer, HE_FLAG_RESTRICTED); }
int32_t he_StartNachtwaechter() { return start_fresh(HE_NACHTWAECHTER, gm_StadtCharacter, HE_FLAG_RESTRICTED); }

int32_t he_StartRandomPacht() {
  if (gm_CurrentDate.round < kPachtRound || !person_ok(gm_StadtCharacter)) return -1;
  // One chance in four per call, and no second lease while one exists. The draw comes first, so it
  // is taken from the local stream even when a lease is already there.
  if (draw(4) != 0 || exists(HE_PACHT)) return -1;
  gm_GebaeudeInst* sites[3];
  int count = 0;
  for (int prot : kPachtProts) {
    gm_GebaeudeInst* first = nullptr;
    each_building([&](gm_GebaeudeInst& g) {
      if (!first && g.prototype == prot) first = &g;
    });
    // Only the first building of each prototype is considered; if it is not the town's, that
    // prototype offers no site.
    if (first && first->besitzer == town_slot()) sites[count++] = first;
  }
  if (!count) return -1;
  gm_GebaeudeInst* site = sites[draw(count)];
  int32_t law[TOWN_GESETZ_WORTE] = {};
  gs_GetGesetz(kPachtGesetz, law);
  double l = law[TOWN_GESETZ_WERT];
  int64_t s1 = get32(site->klassen_daten + kSiteS1), s2 = get32(site->klassen_daten + kSiteS2);
  // The share of s1 + s2 falls as the law's value rises: value 0 gives (0.5 + 0.7) * 0.5 = 0.6,
  // value 5 gives 0.35.
  int32_t amount = int32_t(((5 - l) * 0.1 + 0.7) * 0.5 * double(s1 + s2));
  int64_t price = s2 + amount;
  // Without a positive price the lease costs between one and two times the building's value.
  if (price <= 0) price = int64_t(double(eval_CalcGebWert(site, 100)) * (1.0 + fraction()));
  HE_request r = cleared(HE_PACHT, gm_StadtCharacter, site->id, HE_FLAG_DECIDING, true);
  put32(r, 0, site->id);
  put32(r, 4, int32_t(price));
  return cm_RequestAllocHE(&r);
}

// ---- round steps ----

void he_DunkleEckeSupervisor() {
  each_building([](gm_GebaeudeInst& g) {
    if (gm_GebKlasse(&g) != HE_KLASSE_TAVERNE) return;
    const gm_ObjektInst* corner = tavern_child(g, HE_PROT_DUNKLE_ECKE);
    // A corner stamped with round 9 is kept in round 10; one stamped with round 8 is cleared.
    if (!corner || gm_CurrentDate.round - get32(corner->class_data + kDunkleEckeRunde) <= 1) return;
    int32_t rec[5] = {int32_t(cm_FourCC("cler")), -1, g.id, -1, 0};
    cm_RequestGroupBegin("clear dunkle ecke");
    cm_RequestDunkleEcke(rec);
    cm_RequestGroupEnd("clear dunkle ecke");
  });
}

void he_StammtischSupervisor() {
  each_building([](gm_GebaeudeInst& g) {
    if (gm_GebKlasse(&g) != HE_KLASSE_TAVERNE) return;
    const gm_ObjektInst* table = tavern_child(g, HE_PROT_STAMMTISCH);
    if (!table) return;
    for (int32_t i = 0; i < kStammtischPlaetze; ++i) {
      // Four seats of 32 bits each hold person ids, -1 for an empty seat.
      int32_t member = get32(table->class_data + 4 * i);
      if (member == -1) continue;
      const gm_Character* p = gm_FindCharacter(member);
      // A member stays while he exists, is active and is not of kind 15. Otherwise his leaving is
      // requested by id, which works even when the person can no longer be found.
      if (p && p->active && p->kind != 15) continue;
      int32_t rec[3] = {int32_t(cm_FourCC("leav")), member, g.id};
      cm_RequestGroupBegin("stammtisch supervisor");
      cm_RequestStammtisch(rec);
      cm_RequestGroupEnd("stammtisch supervisor");
    }
  });
}

void he_RoundWorkshopReport() {
  each_building([](gm_GebaeudeInst& g) {
    if (gm_GebKlasse(&g) != HE_KLASSE_TAVERNE || g.besitzer == GM_SLOT_NONE) return;
    // Such a tavern gets no message, and its counters are not cleared either.
    if (uint8_t(g.status) & kNoReport) return;
    const gm_Character* owner = gm_CharacterAt(g.besitzer);
    int32_t total = rec32(g, kTavTotal), first = rec16(g, kTavFirst), second = rec16(g, kTavSecond);
    // The test for first > 0 also guards the division below: 3 of 6 gives 0.5 and still counts as
    // good.
    if (owner && (owner->kind == 6 || owner->kind == 7) && first > 0) {
      bool good = double(second) / double(first) >= 0.5;
      he_MessageBoxQuickjump(owner->id, -1, good ? HE_TXT_WIRTSHAUS_GUT : HE_TXT_WIRTSHAUS_SCHLECHT, 0,
                             HE_ICON_NACHRICHT, g.id, -1, nullptr, good ? nullptr : kSpeechSchlecht,
                             {io_Geb(&g), io_Int(first), io_Int(total)});
    }
    // The counters are reset for every owner, whether or not a message went out.
    if (!cm_BeginDeltaPacket(&g, g.id)) return;
    const int32_t zero32 = 0;
    const int16_t zero16[2] = {0, 0};
    cm_AddDelta(4, 1, kTavLast, &total);
    cm_AddDelta(4, 1, kTavTotal, &zero32);
    // Two 16-bit zeros from offset 105 clear kTavSecond at 107 as well.
    cm_AddDelta(2, 2, kTavFirst, zero16);
    cm_SendDeltaPacket();
  });
}

void he_RoundSupervisors() {
  he_StartGottesdienste();
  he_StartType134();
  he_StartRandomPacht();
  he_DunkleEckeSupervisor();
  he_StammtischSupervisor();
  he_RoundWorkshopReport();
}

int he_RoundSubsidy() {
  int32_t round = gm_CurrentDate.round;
  // The payments thin out: every round up to 9, every second from 10 to 19, every third from 20 to
  // 29 (21, 24, 27).
  if (round < 0 || round % (round / 10 + 1) != 0) return 0;
  int32_t floor = kSubsidyFloor + kSubsidyStep * int32_t(main_Difficulty);
  int32_t sent = 0, last = -1;
  for (const gm_Character& p : gm_Characters) {
    if (p.slot == GM_SLOT_NONE) continue;
    // Persons of kind 2 take turns, a quarter of them by id each time. The double modulo keeps a
    // negative id in 0 to 3: -1 gives 3.
    bool poor = p.kind == 4 || p.kind == 5 || (p.kind == 2 && ((p.id % 4) + 4) % 4 == round % 4);
    if (!poor) continue;
    int32_t money = eval_GetCharGeld(&p);
    if (money >= floor) continue;
    // Tops up to the floor only: at difficulty 0 a person with 20000 receives 12000.
    int32_t slot = cm_RequestTransferGeld(p.id, -1, sv_CurrentStadt, floor - money);
    if (slot < 0) continue;
    last = slot;
    if (++sent % kTransfersPerWait == 0) wait_for(last);
  }
  return 1;
}

int32_t he_RoundTownBalance() {
  int32_t round = gm_CurrentDate.round;
  double y = double(round / 4 + 1);
  // The chance that a round brings somebody, rising with the years: in round 12 y is 4, and with a
  // constant of 2.5 this is 4 / 6.5, about 0.62.
  double p = y / (y + he_BalanceK(main_Difficulty));
  he_RoundSubsidy();
  // Counted once; owners created below do not change the figures, so each row is judged on the
  // same state.
  Counts n = count_buildings();
  int season = round % 4;
  Row rows[8];
  int count = 0;
  for (const Row& r : kRows)
    if (r.season == season) rows[count++] = r;
  int32_t created = 0;
  auto run = [&](const Row& r) {
    Served s = serve(r, n);
    if (s == kDone) ++created;
    return s;
  };

  if (season != 1) {
    bool missing = false;
    for (int i = 0; i < count; ++i) missing |= n.all[rows[i].klasse] == 0;
    // Classes without a single building are all served in this round, with no roll against the
    // chance.
    if (missing) {
      for (int i = 0; i < count; ++i)
        if (n.all[rows[i].klasse] == 0 && run(rows[i]) == kStop) break;
      return created;
    }
    if (fraction() > p) return created;
    int k = pick_from_random_start(rows, count, [&n](const Row& r) { return needs_owner(r, n); });
    if (k >= 0) run(rows[k]);
    return created;
  }

  // Season 1: at most one class.
  const Row& r4 = rows[0];
  const Row& r19 = rows[1];
  const Row& r16 = rows[2];
  int o4 = n.owned(4), o19 = n.owned(19), o16 = n.owned(16);
  // A class without any private owner skips the roll, but the pick may fall on another class that
  // has fewer than three.
  if (o4 == 0 || o19 == 0 || o16 == 0) {
    int k = pick_from_random_start(rows, count, [&n](const Row& r) { return n.owned(r.klasse) < 3; });
    if (k >= 0) run(rows[k]);
    return created;
  }
  if (fraction() > p) return created;
  const Row* chosen = nullptr;
  // Classes 4 and 16 together are weighed against twice class 19. With 3, 2 and 2 owners for 4, 16
  // and 19, 5 > 4 picks 19; with 1, 2 and 2, 3 < 4 picks class 4, the weaker of the pair.
  if (o4 + o16 > 2 * o19 && o19 < 3) {
    chosen = &r19;
  } else if (o4 + o16 < 2 * o19) {
    if (o4 < o16 && o4 < 3) chosen = &r4;
    else if (o4 >= o16 && o16 < 3) chosen = &r16;
  } else {
    // Reached on an exact balance, and also when 4 and 16 outweigh 19 but 19 already has three. If
    // the drawn class has three owners, nobody comes this round.
    const Row& any = rows[draw(3)];
    if (n.owned(any.klasse) < 3) chosen = &any;
  }
  if (chosen) run(*chosen);
  return created;
}
