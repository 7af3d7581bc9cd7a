/*
 * Hands missions to persons, tests whether their goals are met and packs the records for the save
 * game. A type is drawn by level from the type table and written to a record, which then carries
 * the goal timer and the event count. The goal check finds the table row by the record's type, and
 * the row's letter picks the test, with t and d as its limits. Allocation uses record 0 in the
 * shared mode and the first free record otherwise. The goals are read from live game state, so the
 * characters must exist before records are checked or loaded.
 */
#include "gamestate/gm_auftrag.h"

#include <cstring>
#include <initializer_list>

#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "platform/vfs.h"
#include "town/stadt.h"
#include "town/town_services.h"

main_AuftragRec main_Auftrag[MAIN_AUFTRAEGE];
int8_t main_AuftragModus = MAIN_AUFTRAG_NONE;
uint32_t main_AuftragSeed = 0;
int32_t main_AuftragPending = -1;

// The goal letter decides what t and d mean: type 3 with 'C', 3 and 2880 wants titel at least 3
// held for 2880 minutes. Types leave gaps, so the index is not the type: type 24 sits at index 23.
// Use main_GetAuftragTyp.
const main_AuftragTypRow main_AuftragTyp[MAIN_AUFTRAG_TYPEN] = {
    {0, -1, 0, 0, 0, 0, -1, 0}, // no mission
    {1, 0, 5902, 3, 3, 10000, -1, 'A'},    {2, 0, 5905, 4, 4, 4, -1, 'B'},
    {3, 0, 5908, 17, 2, 3, 2880, 'C'},     {4, 0, 5911, 1, 1, 3, 4, 'D'},
    {5, 1, 5914, 0, 14, 40000, -1, 'E'},   {6, 1, 5917, 3, 18, 30000, -1, 'A'},
    {7, 1, 5920, 19, 19, 6, -1, 'B'},      {8, 1, 5923, 9, 9, 5, 7200, 'F'},
    {9, 1, 5926, 16, 16, 2, 6, 'D'},       {10, 1, 5929, 2, 17, 4, 2880, 'C'},
    {11, 1, 5932, 12, 12, 3, -1, 'G'},     {12, 1, 5935, 10, 10, 3, -1, 'H'},
    {13, 2, 5938, 14, 14, 75000, -1, 'E'}, {14, 2, 5941, 18, 18, 60000, -1, 'A'},
    {15, 2, 5944, 5, 5, 13, 5760, 'I'},    {16, 2, 5947, 6, 6, 14, 5760, 'I'},
    {17, 2, 5950, 7, 7, 19, 5760, 'I'},    {18, 2, 5953, 8, 8, 20, 5760, 'I'},
    {19, 2, 5956, 23, 23, 3, 4, 'G'},      {20, 2, 5959, 11, 21, 40000, -1, 'J'},
    {21, 3, 5962, 14, 14, 150000, -1, 'E'}, {22, 3, 5965, 18, 18, 125000, -1, 'A'},
    {24, 3, 5971, 17, 17, 5, 14400, 'C'},  {25, 3, 5974, 21, 33, 90000, -1, 'J'},
    {26, 3, 5977, 22, 34, 70000, -1, 'K'}, {27, 3, 5980, 35, 35, 80000, -1, 'L'},
    {28, 3, 5983, 25, 37, 4, -1, 'G'},     {29, 3, 5986, 29, 29, 4, 6, 'D'},
    {30, 4, 5989, 27, 27, 250000, -1, 'E'}, {31, 4, 5992, 28, 28, 200000, -1, 'M'},
    {32, 4, 5995, 18, 18, 175000, -1, 'A'}, {33, 4, 5998, 30, 30, 6, 6, 'N'},
    {34, 4, 6001, 31, 31, 25, 4320, 'I'},  {35, 4, 6004, 32, 32, 26, 4320, 'I'},
    {36, 4, 6007, 33, 33, 150000, -1, 'J'}, {37, 4, 6010, 34, 34, 125000, -1, 'K'},
    {38, 4, 6013, 36, 36, -1, -1, 'O'},    {39, 4, 6016, 37, 25, 0, -1, 'P'},
    {40, 4, 6019, 38, 38, 5, -1, 'G'},     {41, 4, 6022, 39, 39, 90, -1, 'Q'},
    {43, 5, 6028, 41, 41, 18, -1, 'S'},    {44, 5, 6031, 42, 42, 3, 8640, 'U'},
    {45, 5, 6034, 43, 43, 0, -1, 'V'},     {46, 5, 6037, 44, 44, 500, 1440, 'W'},
    {47, 5, 6040, 45, 45, 60, 0, 'X'},     {48, 5, 6043, 47, 46, 0, -1, 'Y'},
    {49, 5, 6046, 46, 47, 0, -1, 'Z'},
};

void main_ClearAuftraege() { std::memset(main_Auftrag, 0, sizeof main_Auftrag); }

// The type is tested first because a cleared record has owner 0 and would otherwise match person
// id 0. If a person owns several records, the lowest one wins.
main_AuftragRec* main_FindAuftrag(int32_t person_id) {
  for (main_AuftragRec& r : main_Auftrag)
    if (r.type != 0 && r.owner == person_id) return &r;
  return nullptr;
}

bool main_HasAuftrag(int32_t person_id) { return main_FindAuftrag(person_id) != nullptr; }

// A null result also serves as the validity test for type numbers, including
// MAIN_AUFTRAG_KEIN_TYP.
const main_AuftragTypRow* main_GetAuftragTyp(int type) {
  if (type <= 0) return nullptr; // row 0 stands for no mission
  for (const main_AuftragTypRow& t : main_AuftragTyp)
    if (t.type == type) return &t;
  return nullptr;
}

int32_t main_AuftragRnd(int32_t n) {
  // Unsigned overflow is part of the generator. The seed moves on before n is tested, so a call
  // with n of 0 still uses up a draw. From seed 0 the new seed is 12345, whose upper half is 0, so
  // the result is 0.
  main_AuftragSeed = main_AuftragSeed * 1103515245u + 12345u;
  if (n <= 0) return 0;
  return int32_t(((main_AuftragSeed >> 16) % 32767u) % uint32_t(n));
}

uint8_t main_PickAuftragTyp(int level) {
  // Level -1 must not get through, as it would match row 0, the row for no mission.
  if (level < 0 || level > 5) return MAIN_AUFTRAG_KEIN_TYP;
  int n = 0;
  for (const main_AuftragTypRow& t : main_AuftragTyp) n += t.level == level;
  if (n == 0) return MAIN_AUFTRAG_KEIN_TYP;
  int r = main_AuftragRnd(n);
  // The && makes r count down on rows of the wanted level only. Level 0 has four rows, so r = 2
  // gives type 3.
  for (const main_AuftragTypRow& t : main_AuftragTyp)
    if (t.level == level && r-- == 0) return t.type;
  return MAIN_AUFTRAG_KEIN_TYP;
}

// A failed draw arrives here as an unknown type and gives null, so main_GiveAuftrag needs no test
// of its own.
main_AuftragRec* main_AllocAuftrag(int32_t person_id, int type) {
  if (!main_GetAuftragTyp(type)) return nullptr;
  main_AuftragRec* rec = nullptr;
  // The shared mode takes record 0 even when it is in use, replacing the mission there. The other
  // modes return null once no record is free.
  if (main_AuftragModus == MAIN_AUFTRAG_GEMEINSAM) rec = &main_Auftrag[0];
  else
    for (main_AuftragRec& r : main_Auftrag)
      if (r.type == 0) {
        rec = &r;
        break;
      }
  if (!rec) return nullptr;
  rec->type = uint8_t(type);
  rec->owner = person_id;
  rec->timer = {};
  rec->done = 0;
  return rec;
}

main_AuftragRec* main_GiveAuftrag(int32_t person_id, int level) {
  return main_AllocAuftrag(person_id, main_PickAuftragTyp(level));
}

// Writes record 0 whatever the mode is.
void main_SetSharedAuftrag(int32_t person_id, int type) {
  main_AuftragRec& r = main_Auftrag[0];
  if (!main_GetAuftragTyp(type)) {
    r = {}; // stop and end send no type
    return;
  }
  r.type = uint8_t(type);
  r.owner = person_id;
  r.timer = {};
  r.done = 0;
}

void main_AuftragRestart(const gm_Character* person) {
  main_AuftragRec* r = person ? main_FindAuftrag(person->id) : nullptr;
  if (!r) return;
  // A goal already met now counts from this date; if it is not met, held() clears the timer at the
  // next check.
  r->timer = gm_CurrentDate;
  // main_AllocAuftrag leaves these two as they were, so a reused record gets its zeros here.
  r->spare = r->count = 0;
  r->done = 0;
}

int main_AuftragCountEvent(const gm_Character* person, int32_t event) {
  // Event numbers are mission types: 11, 19, 28 and 40 are the rows with goal 'G', which compares
  // this count with t.
  if (event != 11 && event != 19 && event != 23 && event != 28 && event != 40) return 0;
  main_AuftragRec* r = person ? main_FindAuftrag(person->id) : nullptr;
  if (!r) return 0;
  if (r->type == event) ++r->count;
  // 1 means the person has a mission, even if its type differs and nothing was counted.
  return 1;
}

namespace {

bool timer_zero(const gm_Date& d) { return d.round == 0 && d.hour == 0 && d.minute == 0 && d.second == 0; }

// The condition held for d minutes: a broken condition clears the timer.
bool held(main_AuftragRec* r, bool condition, int32_t d) {
  if (!condition) {
    r->timer = {};
    return false;
  }
  // The first check that finds the condition true starts the clock, and later ones measure from
  // it. Only checks clear the timer, so a break between two of them goes unnoticed.
  if (timer_zero(r->timer)) r->timer = gm_CurrentDate;
  return gm_DiffMinutes(&r->timer, &gm_CurrentDate) >= d;
}

int32_t waehrung(int32_t amount) { return gm_Geld2Waehrung(amount, sv_CurrentStadt); }

// Dynasty record words 6 to 10 are the money totals at record offsets 44 to 60.
int32_t dyn_summe(const gm_Dynastie* d, int offset) { return d->worte[(offset - 20) / 4]; }
// dyn_summe takes offsets from the start of the record: 56 gives word (56 - 20) / 4 = 9. If worte
// moved, wrong words would be read.
static_assert(offsetof(gm_Dynastie, worte) == 20);

bool is_head(uint16_t slot) {
  const gm_Character* c = gm_CharacterAt(slot);
  return c && (c->kind == 6 || c->kind == 7);
}

// Entries with prototype 0 are skipped. The callback cannot end the loop, and without a building
// array it is not called, so counts stay 0.
template <class F> void each_geb(F f) {
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0) f(lpGebaeudeINST[i]);
}

// eigen == n means the person has the whole class, which also holds when n is 0. Goals that need
// buildings must test n as well.
struct KlasseZahl {
  int n = 0;       // buildings of the class
  int eigen = 0;   // with the person as second person
  int koepfe = 0;  // with a dynasty head as second person
};

KlasseZahl zaehle(int klasse, uint16_t slot) {
  KlasseZahl z;
  each_geb([&](const gm_GebaeudeInst& g) {
    if (gm_GebKlasse(&g) != klasse) return;
    ++z.n;
    z.eigen += g.betreiber == slot;
    z.koepfe += is_head(g.betreiber);
  });
  return z;
}

// Every listed object slot of the prototype holds an object of that prototype.
bool voll_ausgestattet(const gm_GebaeudeInst& g) {
  const gm_GebaeudeProt* p = gm_GebProt(g.prototype);
  if (!p) return false;
  for (int i = 0; i < GM_PROT_SLOTS; ++i) {
    // The low 15 bits give the prototype, and the first zero ends the list.
    const int prot = p->slots[i] & 0x7fff;
    if (prot == 0) break;
    bool found = false;
    for (const gm_ObjektInst* o = gm_FirstObjekt(&g); o && !found; o = gm_Next(o)) found = o->prototype == prot;
    if (!found) return false;
  }
  return true;
}

bool zensus(stadt_Zensus* z) {
  if (stadt_Einwohner == 0.0f) return false; // no census taken yet
  stadt_GetZensus(z);
  return true;
}

} // namespace

// Besides answering, this starts or clears the record's timer through held(), so goals with a
// duration need repeated checks. It does not set done.
bool main_CheckAuftragErfuellt(main_AuftragRec* r) {
  if (!r) return false;
  const main_AuftragTypRow* row = main_GetAuftragTyp(r->type);
  if (!row || !gm_CurrentPlayer) return false;
  gm_Character* p = gm_FindCharacter(r->owner);
  if (!p) return false;
  const int32_t T = row->t, D = row->d;
  const gm_Dynastie* dyn = gm_GetDynastie(p);
  switch (row->goal) {
    case 'A': return dyn && waehrung(dyn_summe(dyn, 56)) > T;
    case 'B': return gm_GetBerufGrad(p->beruf) >= T;
    case 'C': return held(r, p->titel >= T, D);
    case 'D': {
      int n = 0;
      // Talents are stored in steps of 42 per point: D = 4 asks for 168, D = 6 for the full 252.
      for (uint8_t t : p->talente) n += int(t) >= 42 * D;
      return n >= T;
    }
    case 'E': return waehrung(eval_GetVermoegen(p)) >= T;
    case 'F': {
      bool met = false;
      each_geb([&](const gm_GebaeudeInst& g) {
        // Testing met first keeps a later building from overwriting a success with false.
        if (met || gm_GebKlasse(&g) != 2 || g.betreiber != p->slot || g.prototype < 5) return;
        if (gm_GetInt32(g.klassen_daten, 0) != p->id) return;
        gm_Date since;
        std::memcpy(&since, g.klassen_daten + 4, sizeof since); // record offset 105
        met = gm_DiffMinutes(&since, &gm_CurrentDate) > D;
      });
      return met;
    }
    case 'G': return r->count >= T;
    case 'H': {
      const uint8_t klasse = gm_BerufGruppe2GebKlasse(gm_GetBerufGruppe(p->beruf));
      int n = 0;
      each_geb([&](const gm_GebaeudeInst& g) {
        if (g.betreiber == p->slot && gm_GebKlasse(&g) == klasse && voll_ausgestattet(g)) ++n;
      });
      // The number of buildings is fixed here at three or more; T is not read.
      return n > 2;
    }
    case 'I': return held(r, p->amt == T, D);
    // The sum is formed in 64 bits so that two large amounts cannot overflow.
    case 'J': return dyn && waehrung(dyn_summe(dyn, 44)) + int64_t(waehrung(dyn_summe(dyn, 52))) > T;
    case 'K': return dyn && waehrung(dyn_summe(dyn, 48)) > T;
    case 'L': return dyn && waehrung(dyn_summe(dyn, 60)) > T;
    case 'M': return eval_GetCharWaehrung(p, sv_CurrentStadt) >= T; // already in the currency
    case 'N': {
      int n = 0;
      each_geb([&](const gm_GebaeudeInst& g) { n += g.prototype == 7 && g.betreiber == p->slot; });
      // Title and buildings must hold together; losing either one restarts the time.
      return held(r, p->titel >= T && n >= 3, D);
    }
    case 'O':
      for (int k : {21, 20, 18}) {
        const KlasseZahl z = zaehle(k, p->slot);
        // Three buildings of each class must exist and all be the person's: 3 of 3 passes, 2 of 2
        // does not.
        if (z.n <= 2 || z.eigen != z.n) return false;
      }
      return true;
    case 'P': {
      const KlasseZahl z = zaehle(19, p->slot);
      if (z.n < 1 || z.eigen != z.n) return false;
      for (int k : {4, 16}) {
        const KlasseZahl o = zaehle(k, p->slot);
        // These classes may be missing altogether, since 0 of 0 passes; class 19 above must exist.
        if (o.eigen != o.n) return false;
      }
      return true;
    }
    case 'Q': {
      int64_t all = 0, same = 0;
      for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
        const gm_Character& c = gm_Characters[i];
        // An entry counts only if its slot equals its index and its kind is below 10.
        if (c.slot != i || c.kind >= 10) continue;
        ++all;
        same += c.klasse == p->klasse; // the faith byte
      }
      // Cross-multiplying avoids rounding: with T = 90, 9 of 10 gives 900 >= 900 and passes.
      return all > 0 && same * 100 >= int64_t(T) * all;
    }
    case 'S': {
      int n = 0;
      for (int k : {21, 20, 18, 22, 8, 9}) {
        const KlasseZahl z = zaehle(k, p->slot);
        // One building without a dynasty head fails the goal, however many the others add up to.
        if (z.koepfe != z.n) return false;
        n += z.n;
      }
      return n >= T;
    }
    case 'U': {
      bool ok = T <= 3;
      for (int k : {11, 12, 13}) {
        const KlasseZahl z = zaehle(k, p->slot);
        ok = ok && z.koepfe == z.n;
      }
      return held(r, ok, D);
    }
    case 'V': {
      stadt_Zensus z{};
      if (!zensus(&z)) return false;
      return z.stadtIndex <= 0.1f && z.arbeitslosenQuote >= 0.3f && z.kriminalitaet >= 0.3f &&
             z.obdachlosenQuote >= 0.3f;
    }
    case 'W': {
      stadt_Zensus z{};
      // zensus() must come before z is read: the zeroed z would otherwise count as a town of 0
      // inhabitants and pass.
      const bool ok = gm_CurrentDate.round >= 10 && zensus(&z) && z.einwohner <= float(T);
      return held(r, ok, D);
    }
    case 'X': {
      int64_t all = 0, koepfe = 0;
      each_geb([&](const gm_GebaeudeInst& g) {
        ++all;
        koepfe += is_head(g.betreiber);
      });
      return all > 0 && koepfe * 100 >= int64_t(T) * all;
    }
    case 'Y': return stadt_CalcStrafgesetzWert(nullptr) == 0.0f;
    case 'Z': {
      bool met = true;
      each_geb([&](const gm_GebaeudeInst& g) {
        const gm_Character* c = gm_CharacterAt(g.betreiber);
        // One class 6 building with a kind 5 person breaks the goal; with no such building it is
        // met.
        if (gm_GebKlasse(&g) == 6 && c && c->kind == 5) met = false;
      });
      return met;
    }
  }
  return false;
}

void main_AuftraegeToBytes(uint8_t* out) {
  // Mode -1 is written as 255, and the int8_t cast on reading restores it.
  out[0] = uint8_t(main_AuftragModus);
  std::memcpy(out + 1, main_Auftrag, sizeof main_Auftrag);
}

int main_AuftraegeFromBytes(const uint8_t* in, size_t size) {
  if (!in || size < MAIN_AUFTRAG_SAVE_SIZE) return 0;
  int8_t mode = int8_t(in[0]);
  // Only modes that are too large are replaced; negative ones stay as they are.
  if (mode > MAIN_AUFTRAG_GEMEINSAM) mode = MAIN_AUFTRAG_NONE;
  main_AuftragRec recs[MAIN_AUFTRAEGE];
  std::memcpy(recs, in + 1, sizeof recs);
  // Owners are looked up here, so the characters have to be loaded before this section.
  for (main_AuftragRec& r : recs)
    if (r.type != 0 && (!main_GetAuftragTyp(r.type) || !gm_FindCharacter(r.owner))) r = {};
  main_AuftragModus = mode;
  std::memcpy(main_Auftrag, recs, sizeof recs);
  return 1;
}

int main_SaveAuftraege(tp_vfs_file* file) {
  uint8_t buf[MAIN_AUFTRAG_SAVE_SIZE];
  main_AuftraegeToBytes(buf);
  return file && vfs_fwrite(buf, 1, sizeof buf, file) == int32_t(sizeof buf) ? 1 : 0;
}

int main_LoadAuftraege(tp_vfs_file* file) {
  uint8_t buf[MAIN_AUFTRAG_SAVE_SIZE];
  if (!file) return 0;
  const int32_t got = vfs_fread(buf, 1, sizeof buf, file);
  // A short read goes on with its real size and is refused there, leaving the current records as
  // they were.
  return got > 0 ? main_AuftraegeFromBytes(buf, size_t(got)) : 0;
}
