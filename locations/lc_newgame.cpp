// The game start: a new game's townspeople, judges, computer dynasties, businesses, office
// holders, families and favours, requested on the machine that decides and awaited on the
// command loop; then the local data every machine derives (markets, judges, building names,
// fields). The game run calls these after the town template is in place.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_mission.h"
#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_zustand.h"
#include "locations/lc.h"
#include "locations/lc_bauplatz.h"
#include "locations/lc_commands.h"
#include "locations/lc_init.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/ew.h"
#include "town/town_services.h"

init_NeueSpielInfo init_Info = {};
// Points into gm_Characters; init_LocalData refills it from the front, and only the first
// init_StadtvolkCount entries count.
gm_Character* init_Stadtvolk[GM_MAX_CHARACTERS] = {};
int32_t init_StadtvolkCount = 0;

namespace {

// Person fields the set-up writes: the faith byte, the indulgence total and the byte of the
// highest office held.
constexpr int kGlaube = int(offsetof(gm_Character, klasse));
constexpr int kAblass = int(offsetof(gm_Character, werte4)) + 8;
constexpr int kHoechstesAmt = int(offsetof(gm_Character, amt_extra));
constexpr int kTitel = int(offsetof(gm_Character, titel));
constexpr int kRhetorik = int(offsetof(gm_Character, talente)) + 4;
// Offset of the first entry of verwandte, the one the marriage loop reads as the spouse's id, with
// -1 for unmarried.
constexpr int kEhepartner = int(offsetof(gm_Character, verwandte));

// The trades dealt out to computer dynasties. init_SetupNewGame works on a copy, in which 0 marks
// a trade that is already taken.
constexpr uint8_t kComputerBerufe[8] = {24, 39, 51, 63, 69, 75, 18, 6};
// Town-class codes of building classes 0 to 28.
constexpr uint8_t kKlassenCode[29] = {0, 0, 3, 0, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 1,
                                      0, 2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 3, 3};
// Base ages for the 30 office holders, laid out in the groups of kAmtGruppen: the first four
// entries are group 0, the last six group 5.
constexpr int32_t kAmtAlter[30] = {16, 18, 20, 24, 16, 18, 20, 24, 16, 18, 20, 24, 22, 24, 25,
                                   27, 29, 29, 22, 24, 25, 27, 29, 29, 25, 27, 29, 32, 34, 37};
// The sizes must add up to kAemter (4 + 4 + 4 + 6 + 6 + 6 = 30), because the shuffle walks the
// ages group by group.
constexpr int kAmtGruppen[6] = {4, 4, 4, 6, 6, 6};
constexpr uint8_t kAmtBerufe[16] = {24, 39, 51, 63, 69, 75, 18, 57, 63, 6, 12, 45, 51, 30, 69, 75};
constexpr int kAemter = 30;
constexpr int32_t kStrongbox = 480000;
constexpr int kRohstoffKlasse = 37;

// Buildings handled so far per building class, counted across the steps of distribute_betriebe;
// step 5 leaves a class alone once it has two.
int32_t gezaehlt[29] = {};

// A class beyond the table gets code 3, which no step of distribute_betriebe picks by its code, so
// such buildings are not manned through it.
uint8_t code_of(const gm_GebaeudeInst* geb) {
  uint8_t k = gm_GebKlasse(geb);
  return k < 29 ? kKlassenCode[k] : 3;
}

const gm_GebaeudeProt* prot_of(const gm_GebaeudeInst* geb) { return gm_GebProt(geb->prototype); }

bool has_operator(const gm_GebaeudeInst* geb) { return geb->betreiber != GM_SLOT_NONE; }

// A creation result is the person's slot plus one, so that 0 can mean nobody: result 8 is slot 7.
// The result is read only once the request is done.
gm_Character* person_of(int32_t slot) {
  if (cm_GetRequestState(slot) != CM_STATE_DONE) return nullptr;
  uint32_t r = cm_GetRequestResult(slot);
  return r ? gm_CharacterAt(uint16_t(r - 1)) : nullptr;
}

// Requests a person and waits for him; null when he was not made.
gm_Character* create(uint8_t kind, int32_t a, int32_t b, int32_t age, uint8_t beruf, uint8_t job, uint8_t sex) {
  int32_t slot = cm_RequestCreateChr(kind, a, b, uint16_t(age), -1, beruf, job, sex);
  return init_Await(slot) ? person_of(slot) : nullptr;
}

int32_t stadt_id() { return gm_StadtCharacter ? gm_StadtCharacter->id : -1; }

// Money "in currency": the amount times the factor of the current town's currency.
int32_t pay(int32_t payee, int32_t amount) {
  return cm_RequestTransferGeld(payee, -1, sv_CurrentStadt, gm_Waehrung2Geld(amount, sv_CurrentStadt));
}

// Sends one absolute field value in a packet of its own. Returns -1 when the packet can't be begun
// or the value is refused, otherwise the request to wait for.
int32_t set_value(const void* record, int32_t id, int width, int offset, int32_t value) {
  if (!cm_BeginDeltaPacket(record, id) || cm_AddValue(width, 1, offset, value) != 0) return -1;
  return cm_SendValuePacket();
}

// Callers pass the field's new value, not the difference: the indulgence top-up adds its amount to
// what get32 read, and a marriage passes the spouse's id.
int32_t set_delta32(const gm_Character* p, int offset, int32_t value) {
  if (!cm_BeginDeltaPacket(p, p->id) || cm_AddDelta(4, 1, offset, &value) != 0) return -1;
  return cm_SendDeltaPacket();
}

// Copying the bytes keeps the read valid at a raw offset, where a cast to int32_t* could break
// alignment or aliasing rules.
int32_t get32(const gm_Character* p, int offset) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + offset, 4);
  return v;
}

// Only sends the request. A caller that needs the worker waits for the returned slot and passes it
// to person_of; the others leave the waiting to a later init_Await or marked block.
int32_t hire(const gm_GebaeudeInst* geb, uint8_t role, uint8_t job, uint8_t beruf) {
  return cm_RequestHireArbeiter(geb->id, role, job, beruf);
}

int32_t give(const gm_GebaeudeInst* geb, int prototype) {
  return cm_RequestSellObjekt(geb->id, -1, int16_t(prototype), 1, sv_CurrentStadt, 0);
}

// Waits for the change, because later steps choose buildings by their owner and operator and must
// not pick this one again.
void own(const gm_GebaeudeInst* geb, int32_t person_id) {
  init_Await(cm_RequestChangeGebOwner(geb->id, person_id, person_id));
}

// Depth-first search: each object is tested before its children, and its children before its next
// sibling. The depth limit stops the descent after 16 levels.
gm_ObjektInst* first_of_klasse(gm_ObjektInst* o, int klasse, int depth = 0) {
  for (; o && depth < 16; o = gm_Next(o)) {
    if (gm_ObjKlasse(o->prototype) == klasse) return o;
    if (gm_ObjektInst* c = first_of_klasse(gm_Children(o), klasse, depth + 1)) return c;
  }
  return nullptr;
}

// Returns the lowest table index that fits. A missing building table ends the loop at once and
// gives null.
gm_GebaeudeInst* first_free_of_prot(int prototype) {
  for (int g = 0; lpGebaeudeINST && g < GM_MAX_GEBAEUDE; ++g)
    if (lpGebaeudeINST[g].prototype == prototype && !has_operator(&lpGebaeudeINST[g])) return &lpGebaeudeINST[g];
  return nullptr;
}

// Entries with prototype 0 are empty and are skipped before their class is asked.
gm_GebaeudeInst* first_free_of_klasse(int klasse) {
  for (int g = 0; lpGebaeudeINST && g < GM_MAX_GEBAEUDE; ++g)
    if (lpGebaeudeINST[g].prototype && gm_GebKlasse(&lpGebaeudeINST[g]) == klasse && !has_operator(&lpGebaeudeINST[g]))
      return &lpGebaeudeINST[g];
  return nullptr;
}

// A residence for a head or master: prototype 5 first for computer persons, 4 first for
// human ones, nearest to the first building he runs (a public one does not count).
gm_GebaeudeInst* find_wohnsitz(const gm_Character* p, bool computer) {
  gm_GebaeudeInst* b = nullptr;
  for (int g = 0; lpGebaeudeINST && g < GM_MAX_GEBAEUDE && !b; ++g)
    if (lpGebaeudeINST[g].prototype && lpGebaeudeINST[g].betreiber == p->slot) b = &lpGebaeudeINST[g];
  // Only the first building he runs is considered. If it is public, the search falls back to table
  // order, even when he runs another one further on.
  if (b && gm_IsOeffentlich(b)) b = nullptr;
  const int order[2] = {computer ? 5 : 4, computer ? 4 : 5};
  for (int prot : order) {
    gm_GebaeudeInst* w = b ? gm_FindNearestFreeGebaeude(b, prot) : first_free_of_prot(prot);
    // Both the owner and the operator must be missing. If the candidate fails this, the other
    // prototype is tried, not the next nearest house of the same one.
    if (w && w->besitzer == GM_SLOT_NONE && !has_operator(w)) return w;
  }
  return nullptr;
}

// False means that no residence of either prototype was found; both callers then stop searching
// for the persons left in their list.
bool move_in(const gm_Character* p, bool computer) {
  gm_GebaeudeInst* w = find_wohnsitz(p, computer);
  if (!w) return false;
  int32_t id = p->id;
  init_Await(cm_RequestSetWohnsitz(id, w->id));
  own(w, id);
  return true;
}

// Sends hires without waiting, so callers wrap it in a marked request block. Classes 5 and 9 get
// nobody here, and classes 4, 16 and 19 get a second worker of the other kind.
void workers_as_master(const gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* gp = prot_of(geb);
  if (!gp) return;
  uint8_t k = gm_GebKlasse(geb);
  if (k == 5 || k == 9) return;
  hire(geb, 0, gp->arbeiter[0], 0);
  if (k == 4 || k == 16 || k == 19) hire(geb, 0, gp->arbeiter[1], 0);
}

void setup_stadt_bewohner() {
  // A town number outside the table falls back to town 0 so that the lookup stays in range.
  int32_t faktor = gm_GetWaehrungFaktor(gm_Staedte[sv_CurrentStadt < GM_MAX_STAEDTE ? sv_CurrentStadt : 0].waehrung);
  // Raises the indulgence total of everyone below kind 5. With a draw of 100 and a currency factor
  // of 2, the person gains (10 + 100) * 2 = 220.
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind < 5)
      set_delta32(&c, kAblass, get32(&c, kAblass) + (10 + rnd_Get(290)) * faktor);
  gm_Character* k = create(12, -1, -1, 18, 0, 0, 0);
  gm_Character* e = create(12, -1, -1, 18, 0, 0, 0);
  gm_RichterKatholisch = k;
  gm_RichterEvangelisch = e;
  // The faith bytes 0 and 1 are what init_LocalData later uses to tell the two judges apart when
  // it finds them again among the persons of kind 12.
  if (k) init_Await(set_value(k, k->id, 1, kGlaube, 0));
  if (e) init_Await(set_value(e, e->id, 1, kGlaube, 1));
  cm_MarkRequestsBegin();
  for (int i = 0; i < 8; ++i)
    cm_RequestCreateChr(0, -1, -1, uint16_t(16 + rnd_Get(8)), -1, uint8_t(4 + rnd_Get(3)), 0, 0);
  // Each object must be requested right after its person, since -2 addresses the newest one;
  // another creation in between would receive it instead.
  for (int i = 0; i < 8; ++i) {
    cm_RequestCreateChr(11, -1, -1, uint16_t(16 + rnd_Get(8)), -1, 0, 19, 0);
    cm_RequestSellObjekt(-2, -1, 340, 1, sv_CurrentStadt, 0); // the newest person
  }
  cm_MarkRequestsEnd();
  init_AwaitMarked();
}

// Collects up to 30 office holders, existing persons first and new ones after, and then gives each
// a title, an age and an office. Marriages follow, and last come eight young pairs who hold no
// office.
void setup_aemter_personen() {
  // With 1, the integer divisions below give L / 2 = 0, L / 4 = 0 and L / 3 + 1 = 1, so trades are
  // not shifted and the title comes out as 2.
  const int L = 1; // no office slot has a type yet
  int32_t alter[kAemter];
  std::memcpy(alter, kAmtAlter, sizeof alter);
  // Shuffles within each group only, so an age never leaves its group. The start index at runs
  // through 0, 4, 8, 12, 18 and 24.
  for (int g = 0, at = 0; g < 6; at += kAmtGruppen[g++]) rnd_ShuffleInts16(uint32_t(kAmtGruppen[g]), alter + at);
  for (int32_t& a : alter) a += rnd_Get(3);

  gm_Character* liste[kAemter] = {};
  int n = 0;
  for (gm_Character& c : gm_Characters)
    if (n < kAemter && c.slot != GM_SLOT_NONE && c.kind >= 2 && c.kind <= 4) liste[n++] = &c;
  int32_t slots[kAemter];
  for (int i = 0; i < kAemter; ++i) slots[i] = i;
  // Mixes only the first 12 office slots. Persons 12 to 29 take the slot of their own number, so
  // their ages stay with the office group they were listed for.
  rnd_ShuffleInts(12, slots);
  int s = rnd_Get(16);
  // Walks the trade table from a random start and wraps around: with s = 14, person 3 gets entry
  // 17 % 16 = 1, which is 39.
  auto beruf = [&](int i) { return uint8_t(kAmtBerufe[(s + i) % 16] - L / 2); };
  int kind16 = 0;
  while (n < kAemter) {
    gm_Character* p = nullptr;
    // At most three persons of kind 16, and none among the first 13. The draw comes last, so a
    // random number is used up only when the other two tests hold.
    if (n >= 13 && kind16 < 3 && rnd_Get(4) == 0) {
      ++kind16;
      p = create(16, -1, -1, 16, 0, 0, 0);
    } else {
      p = create(3, -1, -1, 16, beruf(n), 0, GM_SEX_RANDOM);
    }
    // A failed creation ends the filling; the loops below run to n, so the office slots left over
    // get no holder.
    if (!p) break;
    liste[n++] = p;
  }
  init_Info.amtsinhaber = n;

  for (int i = 0; i < n; ++i) {
    gm_Character* p = liste[i];
    int titel = rnd_Get(uint32_t((L - 1) / 3 + 1)) + L / 4 + 2;
    titel = titel < 2 ? 2 : titel > 6 ? 6 : titel;
    // With L = 1 this is 2 * (512 to 1023) + 1000, so between 2024 and 3046 before the currency
    // factor that pay applies.
    int32_t m = (L + 1) * (512 + rnd_Get(512)) + 1000;
    if (cm_BeginDeltaPacket(p, p->id)) {
      cm_AddValue(1, 1, kTitel, titel);
      if (p->kind == 3) {
        cm_AddValue(1, 1, kRhetorik, rnd_Get(21) + (L / 3 + 1) * 21);
        // About half of the new persons start with an indulgence total of some percent of their
        // money: m = 2500, a draw of 3 and a float of 0.5 give 25 * 4 * 1.5 = 150.
        if (rnd_Get(2) == 0)
          cm_AddValue(4, 1, kAblass,
                      int32_t(float(m) * 0.01f * float(1 + rnd_Get(8)) * (1.0f + rnd_GetFloat())));
      }
      cm_SendValuePacket();
    }
    if (p->kind == 3) pay(p->id, m);
    init_Await(ew_SetAlter(p, alter[i]));
    init_Await(amt_RequestSetInhaber(slots[i], p, 255));
  }

  // Marriages among the office holders.
  for (int guard = 0; guard < kAemter; ++guard) {
    // Each round marries the first single man and the first single woman of at least 23 in the
    // list. It ends when either is missing, and the guard bounds it should a marriage not show up
    // in the records.
    gm_Character* mann = nullptr;
    gm_Character* frau = nullptr;
    for (int i = 0; i < n; ++i) {
      gm_Character* p = liste[i];
      if (p->slot == GM_SLOT_NONE || p->age < 23 || p->verwandte[0] != -1) continue;
      if (p->sex == 0 && !mann) mann = p;
      if (p->sex == 1 && !frau) frau = p;
    }
    if (!mann || !frau) break;
    set_delta32(mann, kEhepartner, frau->id);
    // Waited for, because the next round tells singles by verwandte[0] being -1 and could
    // otherwise choose the same woman again.
    init_Await(set_delta32(frau, kEhepartner, mann->id));
    ++init_Info.ehen;
    // The child's age is the mother's less 18, so a mother of 24 has a child of 6; at exactly 23
    // there is no child.
    if (frau->age > 23) {
      uint8_t elternberuf = rnd_Get(2) ? mann->beruf : frau->beruf;
      uint8_t b = gm_GetBerufId(gm_GetBerufGruppe(elternberuf), 1);
      gm_Character* kind = create(8, mann->id, frau->id, frau->age - 18, b, 0, GM_SEX_RANDOM);
      if (kind) {
        // Between 16384 and 49120, sent as it stands: unlike pay, this doesn't apply the currency
        // factor.
        init_Await(cm_RequestTransferGeld(kind->id, -1, sv_CurrentStadt, 16384 + 32 * rnd_Get(1024)));
        init_Await(set_value(kind, kind->id, 1, kTitel, 2));
      }
    }
    cm_RequestChangeGunst(mann->id, frau->id, 96 + rnd_Get(32), 0);
    init_Await(cm_RequestChangeGunst(frau->id, mann->id, 96 + rnd_Get(32), 0));
  }

  // Eight young pairs.
  for (int i = 0; i < 8; ++i) {
    // Drawn once per pair, so both get the same value for the highest office. Nothing here marries
    // them; verwandte is left alone.
    int v = 1 + rnd_Get(9);
    for (int sex = 0; sex < 2; ++sex) {
      int age = (sex ? 14 : 15) + rnd_Get(4);
      uint8_t b = gm_GetBerufId(uint8_t(1 + rnd_Get(12)), uint8_t(1 + rnd_Get(2)));
      gm_Character* p = create(3, -1, -1, age, b, 0, uint8_t(sex));
      if (!p) continue;
      init_Await(cm_RequestTransferGeld(p->id, -1, sv_CurrentStadt, 16384 + 32 * rnd_Get(1024)));
      if (cm_BeginDeltaPacket(p, p->id)) {
        cm_AddValue(1, 1, kTitel, 2);
        cm_AddValue(1, 1, kHoechstesAmt, v);
        init_Await(cm_SendValuePacket());
      }
    }
  }
}

// Hands out the buildings in steps that build on each other: workshops come before residences
// because a home is sought near the workplace, and the sale offers come after all the manning so
// that only what is still unowned is offered.
void distribute_betriebe() {
  std::memset(gezaehlt, 0, sizeof gezaehlt);
  gm_Character* heads[8] = {};
  int nh = 0;
  for (gm_Character& c : gm_Characters)
    if (nh < 8 && c.slot != GM_SLOT_NONE && c.kind >= 5 && c.kind <= 7) heads[nh++] = &c;
  if (!lpGebaeudeINST) return;

  // 1: a workshop for every dynasty head.
  for (int h = 0; h < nh; ++h) {
    gm_Character* p = heads[h];
    gm_GebaeudeInst* found = nullptr;
    for (int g = 0; g < GM_MAX_GEBAEUDE && !found; ++g) {
      gm_GebaeudeInst& geb = lpGebaeudeINST[g];
      const gm_GebaeudeProt* gp = geb.prototype ? prot_of(&geb) : nullptr;
      // A head without a trade matches no building here, and the check further down keeps him from
      // getting a new one.
      if (!gp || has_operator(&geb) || !p->beruf) continue;
      // The prototype stores its trades as signed bytes with 0 for an empty place, hence the cast
      // before comparing with the unsigned trade.
      for (int8_t b : gp->berufe)
        if (b != 0 && uint8_t(b) == p->beruf) found = &geb;
    }
    if (found) {
      own(found, p->id);
      init_EquipGebaeude(found);
      // The modulo keeps the index inside the 29 counters.
      ++gezaehlt[gm_GebKlasse(found) % 29];
      continue;
    }
    // A new building of his trade on the first free site of its kind: the list names the
    // taken sites too, as empty entries.
    uint8_t klasse = gm_GetBerufGebKlasse(p->beruf);
    uint8_t prots[GM_MAX_GEB_PROT] = {};
    char site[LC_BAUPLATZ_NAME] = {};
    d3_Object* sites[LC_BAUPLATZ_LISTE] = {};
    d3_Object* frei = nullptr;
    if (gm_ListGebProtByKlasse(klasse, prots) > 0 && lc_GetBauplatzName(prots[0], site)) {
      const int n = lc_FindFreeBauplaetze(site, sites, LC_BAUPLATZ_LISTE);
      for (int i = 0; i < n && !frei; ++i) frei = sites[i];
    }
    char line[128];
    if (!p->beruf) continue;
    if (!frei) {
      snprintf(line, sizeof line, "new game: no free site %s for profession %i", site, int(p->beruf));
      err_Log("init_DistributeBetriebe", __LINE__, line, ERR_CH_ERROR);
      continue;
    }
    d3_Vec3 pos{};
    lc_GetObjektPos(&pos, frei);
    // Only the site's turn about the vertical axis is taken over; the other two angles are 0.
    d3_Vec3 angles = {0.0f, lc_GetObjektYaw(frei), 0.0f};
    // The building takes the site's place in the scene: the site object goes.
    snprintf(line, sizeof line, "new game: profession %i builds prototype %i on %.40s", int(p->beruf), int(prots[0]),
             frei->name);
    // The log text was put together beforehand, because the site object and its name may be gone
    // once this request has run.
    int32_t r = cm_RequestCreateGeb(p->id, prots[0], &pos, &angles);
    if (init_Await(r))
      if (gm_GebaeudeInst* neu = gm_FindGebaeude(cm_LastGebaeudeId)) {
        init_EquipGebaeude(neu);
        err_Log("init_DistributeBetriebe", __LINE__, line, ERR_CH_ERROR);
      }
  }

  // 2: residences.
  for (int h = 0; h < nh; ++h)
    if (!move_in(heads[h], heads[h]->kind == 5)) break;

  // 3: the town's offices of classes 11 to 13.
  for (int k = 11; k <= 13; ++k) {
    // One building per class. A class without a free building is skipped and not counted.
    gm_GebaeudeInst* geb = first_free_of_klasse(k);
    const gm_GebaeudeProt* gp = geb ? prot_of(geb) : nullptr;
    if (!gp) continue;
    // The value at condition 100 goes into the first four bytes of klassen_daten and twice that
    // value into the next four.
    int32_t wert = eval_CalcGebWert(geb, 100);
    if (cm_BeginDeltaPacket(geb, geb->id)) {
      cm_AddValue(4, 1, int(offsetof(gm_GebaeudeInst, klassen_daten)), wert);
      cm_AddValue(4, 1, int(offsetof(gm_GebaeudeInst, klassen_daten)) + 4, 2 * wert);
      cm_SendValuePacket();
    }
    own(geb, stadt_id());
    hire(geb, 1, gp->arbeiter[1], uint8_t(gp->berufe[0]));
    hire(geb, 0, gp->arbeiter[0], 0);
    hire(geb, 0, gp->arbeiter[0], 0);
    init_Await(give(geb, 309));
    ++gezaehlt[k];
  }

  // 4: class 16.
  if (gm_GebaeudeInst* geb = first_free_of_klasse(16)) {
    const gm_GebaeudeProt* gp = prot_of(geb);
    // The person hired with role 2 becomes the owner. If the hire fails, the building stays
    // without one but still gets its workers and is counted.
    int32_t r = hire(geb, 2, gp->arbeiter[1], 45);
    if (gm_Character* m = init_Await(r) ? person_of(r) : nullptr) own(geb, m->id);
    hire(geb, 0, gp->arbeiter[0], 0);
    hire(geb, 0, gp->arbeiter[1], 0);
    init_Await(give(geb, 309));
    ++gezaehlt[16];
  }

  // 5: computer masters.
  gm_Character* meister[16] = {};
  int nm = 0;
  for (int g = 0; g < GM_MAX_GEBAEUDE; ++g) {
    gm_GebaeudeInst* geb = &lpGebaeudeINST[g];
    if (!geb->prototype || has_operator(geb) || code_of(geb) != 1) continue;
    uint8_t k = gm_GebKlasse(geb);
    // Businesses that dynasty heads took over in step 1 count too: if two heads already run this
    // class, no master is made for it.
    if (gezaehlt[k] >= 2) continue;
    const gm_GebaeudeProt* gp = prot_of(geb);
    uint8_t letzter = 0;
    // Ends with the last trade listed that isn't 0, and the master is hired with that one.
    for (int8_t b : gp->berufe)
      if (b != 0) letzter = uint8_t(b);
    cm_MarkRequestsBegin();
    int32_t r = hire(geb, 2, gp->arbeiter[1], letzter);
    // Waited for inside the marked block, since the ownership change and the payment need the new
    // person's id.
    gm_Character* m = init_Await(r) ? person_of(r) : nullptr;
    if (m) {
      int32_t id = m->id;
      cm_RequestChangeGebOwner(geb->id, id, id);
      pay(id, 3000);
      workers_as_master(geb);
      give(geb, 309);
      // Comes on top of the 3000, so a master of class 5 starts with 9000 before the currency
      // factor.
      if (k == 5) pay(id, 6000);
      init_Betrieb(geb);
      // Only the first 16 masters are remembered for a residence; later ones still run their
      // business.
      if (nm < 16) meister[nm++] = m;
      ++init_Info.meister;
    }
    cm_MarkRequestsEnd();
    init_AwaitMarked();
    // Counted even when no master was made, so failed hires also use up the two tries of a class.
    ++gezaehlt[k];
  }
  bool keine = false;
  for (int i = 0; i < nm; ++i) {
    // After the first master who finds no home the search isn't repeated: he and everyone after
    // him get the value of prototype 4 in money instead.
    if (!keine && move_in(meister[i], true)) continue;
    keine = true;
    init_Await(cm_RequestTransferGeld(meister[i]->id, -1, sv_CurrentStadt, eval_GetProtWert(4)));
  }

  // 6: the town's public buildings and the workers of the computer-run businesses.
  cm_MarkRequestsBegin();
  for (int g = 0; g < GM_MAX_GEBAEUDE; ++g) {
    gm_GebaeudeInst* geb = &lpGebaeudeINST[g];
    if (!geb->prototype) continue;
    uint8_t code = code_of(geb);
    if (code == 0 && !has_operator(geb)) {
      cm_RequestChangeGebOwner(geb->id, stadt_id(), stadt_id());
    } else if ((code == 1 || code == 2) && has_operator(geb)) {
      gm_Character* op = gm_CharacterAt(geb->betreiber);
      // Lets through only businesses run by persons of kind 4 or 5, so the heads of kind 6 and 7
      // get no extra staff here.
      if (!op || (op->kind != 5 && op->kind != 4)) continue;
      const gm_GebaeudeProt* gp = prot_of(geb);
      workers_as_master(geb);
      hire(geb, 1, gp->arbeiter[1], uint8_t(gp->berufe[0]));
      give(geb, 309);
      init_Betrieb(geb);
    }
  }
  cm_MarkRequestsEnd();
  init_AwaitMarked();

  // 7: offices and the census.
  setup_aemter_personen();
  init_Await(stadt_SendZensus());

  // 8: every building nobody owns is offered for sale by the town.
  for (int g = 0; g < GM_MAX_GEBAEUDE; ++g) {
    gm_GebaeudeInst* geb = &lpGebaeudeINST[g];
    // Looks at the owner only. Buildings given away in the earlier steps have one by now, and
    // prototypes 68 to 70 are never offered.
    if (!geb->prototype || geb->besitzer != GM_SLOT_NONE || (geb->prototype >= 68 && geb->prototype <= 70)) continue;
    // Without a town character there is nobody to sell, so the whole step ends.
    if (!gm_StadtCharacter) break;
    own(geb, stadt_id());
    HE_request r{};
    r.type = 27;
    r.person_id = stadt_id();
    r.owner = -1;
    r.flags = 2;
    r.start_date = gm_CurrentDate;
    // The offer carries the building's id and its value at its present condition, not at 100 as in
    // step 3.
    int32_t data[2] = {geb->id, eval_CalcGebWert(geb, geb->zustand)};
    std::memcpy(r.data, data, sizeof data);
    init_Await(cm_RequestAllocHE(&r));
  }

  // 9: in the shared mission mode the first head of this machine's kind gets the supervisor.
  if (main_AuftragModus == MAIN_AUFTRAG_GEMEINSAM)
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && c.kind == 6) {
        init_Await(he_RequestMission(c.id));
        break;
      }

  // 11: favours between the townspeople and the dynasties.
  uint16_t leute[GM_MAX_CHARACTERS];
  int nl = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind >= 2 && c.kind <= 7) leute[nl++] = c.slot;
  int count = 0;
  int32_t last = -1;
  for (int a = 0; a < nl; ++a)
    for (int b = a + 1; b < nl; ++b) {
      int32_t ida = gm_Characters[leute[a]].id, idb = gm_Characters[leute[b]].id;
      // Each pair gets two separate draws, one per direction, from -32 to 31, so a liking need not
      // be returned.
      cm_RequestChangeGunst(ida, idb, rnd_Get(64) - 32, 0);
      last = cm_RequestChangeGunst(idb, ida, rnd_Get(64) - 32, 0);
      count += 2;
      // The count grows by two, so this holds at 10, 20, 30 and so on: every fifth pair waits,
      // which keeps the number of open requests small.
      if (count % 10 < 2) init_Await(last);
    }
  init_Await(last);
  init_AwaitAll();
}

} // namespace

// Gives a dynasty's building its first goods and workers. The building must already have its
// operator, whose kind decides on the extra worker and who receives the money of class 9.
void init_EquipGebaeude(gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* gp = geb ? prot_of(geb) : nullptr;
  if (!gp) return;
  uint8_t k = gm_GebKlasse(geb);
  gm_Character* op = gm_CharacterAt(geb->betreiber);
  // These three classes get no object 308. They get one more worker instead, unless the operator
  // is of kind 6 or 7.
  bool drei = k == 4 || k == 16 || k == 19;
  if (k == 9) {
    give(geb, 310);
    if (op) pay(op->id, 500);
    init_Betrieb(geb);
    return;
  }
  if (!drei) give(geb, 308);
  if (drei && (!op || (op->kind != 6 && op->kind != 7))) hire(geb, 0, gp->arbeiter[1], 0);
  int32_t r = hire(geb, 0, gp->arbeiter[1], 0);
  gm_Character* w = init_Await(r) ? person_of(r) : nullptr;
  // A public building is not asked for a workshop, so its worker stays where the hire put him.
  gm_ObjektInst* raum = gm_IsOeffentlich(geb) ? nullptr : gm_GetWerkstatt(geb);
  if (w && raum) init_Await(cm_RequestChrMoveToUniverse(w->id, geb->id, raum->id, "dummy_EINGANG"));
  init_Betrieb(geb);
}

// Buys the raw materials for the first product found in the production store. Buildings of other
// kinds, or without a product or a storage object, are left as they are.
void init_Betrieb(gm_GebaeudeInst* geb) {
  if (!geb) return;
  int art = gm_GetGebaeudeArt(geb->prototype);
  if (art != 1 && art != 4) return;
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(geb), GM_PRODUCTION_STORE);
  gm_ObjektInst* ware = nullptr;
  for (gm_ObjektInst* o = lager ? gm_Children(lager) : nullptr; o && !ware; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) != kRohstoffKlasse) ware = o;
  const gm_ObjektProt* op = ware ? gm_ObjProt(ware->prototype) : nullptr;
  if (!op) return;
  float kosten = 0.0f;
  // Cost of one production run: amount times price for up to four inputs, where the first input of
  // 0 or less ends the list.
  for (int i = 0; i < 4 && op->inputs[i] > 0; ++i) kosten += float(op->mengen[i]) * eval_ObjektPreis2Credits(op->inputs[i], 100);
  // Keeps the division below from dividing by zero.
  if (kosten <= 0.0f) {
    err_Message("init_Betrieb(): costs are zero");
    return;
  }
  // How many runs the budget covers: at a cost of 500 per run, 16000 gives 32 runs and class 21
  // with 24000 gives 48. Even a costlier product gets one.
  int32_t runs = int32_t((gm_GebKlasse(geb) == 21 ? 24000.0f : 16000.0f) / kosten);
  if (runs < 1) runs = 1;
  gm_ObjektInst* ziel = first_of_klasse(gm_FirstObjekt(geb), 5);
  if (!ziel) return;
  int32_t kap = eval_GetLagerKapazitaet(ziel);
  for (int i = 0; i < 4 && op->inputs[i] > 0; ++i) {
    // With 32 runs and 3 pieces per run, 96 pieces are requested. The capacity caps each input
    // separately, not their sum.
    int32_t n = runs * int32_t(op->mengen[i]);
    if (n > kap) n = kap;
    if (n > 0) cm_RequestSellObjekt(ziel->id, -1, op->inputs[i], n, sv_CurrentStadt, 0);
  }
}

// Runs the set-up in a fixed order: townspeople, then computer dynasties, then the businesses,
// which need all the heads in place, then the town's money and the families. The last wait makes
// sure that no request is open on return.
int32_t init_SetupNewGame(int32_t stadt_nr) {
  init_Info = {};
  if (!(main_GameMode & MAIN_MODE_NETWORK)) {
    uint32_t seed = init_GetSetupSeed();
    // A set-up seed of 0 means none was given, and the clock is used; any other value is used as
    // the seed itself.
    if (!seed)
      seed = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count());
    rnd_Seed(seed);
  }
  setup_stadt_bewohner();
  int humans = 0;
  uint8_t berufe[8];
  std::memcpy(berufe, kComputerBerufe, sizeof berufe);
  int count = 8;
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || (c.kind != 6 && c.kind != 7)) continue;
    ++humans;
    // A trade that a human player already has is struck out, so no computer dynasty is dealt it.
    for (uint8_t& b : berufe)
      if (b == c.beruf) b = 0;
  }
  if (main_GameMode & MAIN_MODE_TUTORIAL) {
    // The tutorial leaves a single trade to deal, so every computer dynasty gets 18.
    berufe[0] = 18;
    count = 1;
  }
  int max = stadt_nr >= 0 && stadt_nr < GM_MAX_STAEDTE ? gm_Staedte[stadt_nr].max_player : 0;
  // Computer dynasties fill the places up to the town's max_player; an unknown town number gives 0
  // and therefore none.
  if (max > humans) init_CreateComputerDynastien(max - humans, count, berufe);
  distribute_betriebe();
  gm_GebaeudeInst* rathaus = eval_FindSonderGeb(EVAL_SONDER_RATHAUS);
  gm_ObjektInst* kasse = rathaus ? gm_FindInTree(gm_FirstObjekt(rathaus), EVAL_SONDER_GELD) : nullptr;
  if (kasse) init_Await(cm_RequestTransferGeldUnchecked(kasse->id, -1, sv_CurrentStadt, kStrongbox));
  if (stadt_nr >= 0 && stadt_nr < GM_MAX_STAEDTE) ew_SetupFamilien(gm_Staedte[stadt_nr].name);
  init_AwaitAll();
  return 1;
}

// Strikes each trade it deals out of the caller's array. The array must hold at least count
// entries, since index runs from 0 to count - 1.
void init_CreateComputerDynastien(int n, int count, uint8_t* berufe) {
  if (n <= 0 || count <= 0) return;
  int index = rnd_Get(uint32_t(count));
  // Both steps reach all eight entries, because 3 and 8 share no divisor: starting at 6, a step of
  // 3 visits 6, 1, 4, 7, 2, 5, 0, 3.
  int step = rnd_Get(2) ? 3 : 1;
  // Once all trades are struck out, the search finds nothing and the last one dealt is used again.
  uint8_t zuletzt = 0;
  cm_MarkRequestsBegin();
  for (int i = 0; i < n; ++i) {
    for (int t = 0; t < count; ++t) {
      int at = index;
      index = (index + step) % count;
      if (berufe[at]) {
        zuletzt = berufe[at];
        berufe[at] = 0;
        break;
      }
    }
    cm_RequestCreateChr(5, -1, -1, 16, -1, zuletzt, 0, GM_SEX_RANDOM);
    // Must follow its creation directly, since -2 addresses the newest person.
    cm_RequestTransferGeld(-2, -1, sv_CurrentStadt, gm_Waehrung2Geld(750, sv_CurrentStadt));
    ++init_Info.dynastien;
  }
  cm_MarkRequestsEnd();
  init_AwaitMarked();
}

int32_t init_LocalData() {
  if (!(main_GameMode & MAIN_MODE_JOINED)) {
    gm_UpdateAllMaerkte();
    for (int t = 0; t < GM_MAX_STAEDTE; ++t)
      if (gm_Staedte[t].name[0]) gm_InitMarktPreise(t);
  }
  // The judges and the townspeople are looked up again from the person table, so a machine that
  // didn't run init_SetupNewGame gets its pointers as well.
  gm_RichterKatholisch = gm_RichterEvangelisch = nullptr;
  init_StadtvolkCount = 0;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    // The first match in table order wins; a later judge of the same faith is ignored.
    if (c.kind == 12 && c.klasse == 0 && !gm_RichterKatholisch) gm_RichterKatholisch = &c;
    if (c.kind == 12 && c.klasse == 1 && !gm_RichterEvangelisch) gm_RichterEvangelisch = &c;
    if (c.kind == 11) init_Stadtvolk[init_StadtvolkCount++] = &c;
  }
  if (!gm_RichterKatholisch) err_Message("init_LocalData(): gm_RichterKatholisch==NULL");
  if (!gm_RichterEvangelisch) err_Message("init_LocalData(): gm_RichterEvangelisch==NULL");
  // Buildings are named here only in a game that is neither joined nor networked.
  if (!(main_GameMode & (MAIN_MODE_JOINED | MAIN_MODE_NETWORK))) init_NameGebaeude();
  gm_ResetFelder();
  return 1;
}

// Takes the first building of class 11 in table order and returns its universe, or -1 when there
// is none.
int32_t init_GetFirstKlasse11Universe() {
  for (int g = 0; lpGebaeudeINST && g < GM_MAX_GEBAEUDE; ++g)
    if (lpGebaeudeINST[g].prototype && gm_GebKlasse(&lpGebaeudeINST[g]) == 11)
      return init_GetGebaeudeUniverse(&lpGebaeudeINST[g]);
  return -1;
}

