// Buildings as the evaluation sees them. Everything here reads the game model only; lookups
// answer 0, none or 0xffff when a record is missing and report nothing.
#include "gamestate/eval_geb.h"

#include "platform/clamp.h"

#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"

#include <algorithm>
#include <cstring>

namespace {

// The first three are object classes, compared with gm_ObjKlasse; the building classes below are
// compared with the class of a building prototype. The two number ranges are separate, so the 23
// shared by products and the first Zunft house has no meaning.
constexpr int kKlasseProdukt = 23;
constexpr int kKlasseProdukt2 = 37;
constexpr int kKlasseBauteil = 33;    // skipped by the slot list
constexpr int kKlasseRathaus = 15;
constexpr int kKlasseZunftErste = 23; // the four Zunft houses, classes 23 to 26
constexpr int kKlasseKerker = 4;
constexpr int kSlotArtArbeit = 1;     // slot kind of the workplace capacity
constexpr int kGeldObjektA = 232;
constexpr int kGeldObjektB = 240;

// Storages whose entries hold one more than the real stock: an amount of 5 reads as 4, and an
// amount of 1 is a kept but empty place. Code that reads an amount directly must allow for this;
// eval_GetLagerBestand does.
bool is_lager_minus1(int prototype) {
  return prototype == EVAL_LAGER_WAREN || prototype == EVAL_LAGER_STAND || prototype == EVAL_LAGER_FREMD_A ||
         prototype == EVAL_LAGER_FREMD_B;
}

bool is_room(int prototype) {
  uint8_t k = gm_ObjKlasse(prototype);
  return k == 2 || k == 6;
}

// Class 37 sits on either side of the product line, so a caller must pass the same flag for every
// good it compares, or the two groups no longer add up to the whole storage.
bool is_produkt(int prototype, bool with_37) {
  uint8_t k = gm_ObjKlasse(prototype);
  return k == kKlasseProdukt || (with_37 && k == kKlasseProdukt2);
}

// Counts entries, not stock: a good whose stock has run down to zero still takes up one of the
// allowed kinds.
int count_kinds(const gm_ObjektInst* lager) {
  int n = 0;
  for (gm_ObjektInst* o = gm_Children(lager); o; o = gm_Next(o)) ++n;
  return n;
}

// A weapon of the combat module's weapon table; until the combat module lists its weapons
// there are none.
bool is_waffe(int) { return false; }

// The person's prison counter (0 while free).
uint8_t kerker(const gm_Character* p) { return p->handlung_byte; }

// The ratio of vitality to maximum vitality, as the citizens' module reports it.
float gesundheit(const gm_Character* p) {
  // A maximum of zero gives 0 rather than a division by zero.
  float max = p->vitalitaet[2];
  return max > 0.0f ? p->vitalitaet[3] / max : 0.0f;
}

// Finds who stands behind an object through its holder id. A person holding it is the answer
// whatever the flag says; for a building the flag chooses the operator over the owner. Other
// holders give null.
gm_Character* holder_person(const gm_ObjektInst* obj, bool operator_of_building) {
  if (!obj) return nullptr;
  gm_GebaeudeInst* g = nullptr;
  gm_Character* c = nullptr;
  switch (gm_FindById(&g, nullptr, &c, obj->holder_id)) {
  case 3: return c;
  case 1: return gm_CharacterAt(operator_of_building ? g->betreiber : g->besitzer);
  default: return nullptr;
  }
}

// Appends from out->n onwards, so the caller must have zeroed the record first. Goods beyond
// EVAL_LAGER_ZEILEN rows are dropped. Capacity belongs to the storage, not the good, hence the
// same figure in each row.
void fill_rows(const gm_ObjektInst* lager, eval_LagerInfo* out, int filter, bool with_37) {
  int32_t cap = eval_GetLagerKapazitaet(lager);
  for (gm_ObjektInst* o = gm_Children(lager); o && out->n < EVAL_LAGER_ZEILEN; o = gm_Next(o)) {
    if (filter != 0) {
      bool p = is_produkt(o->prototype, with_37);
      // A good is skipped when it lies on the other side of the filter: 1 drops whatever is not a
      // product, -1 drops the products. Skipped goods use up no row.
      if ((filter > 0) != p) continue;
    }
    int i = out->n++;
    out->kapazitaet[i] = cap;
    out->ware[i] = o->prototype;
    out->bestand[i] = eval_GetLagerBestand(lager, o);
  }
}

// filter: 1 products only, -1 others only, 0 all.
int lager_info(const gm_GebaeudeInst* geb, int products, eval_LagerInfo* out, bool second) {
  if (!out) return 0;
  // Cleared before the checks, so that a result of 0 leaves an empty list and no rows of an
  // earlier call.
  std::memset(out, 0, sizeof *out);
  if (!geb) return 0;
  gm_ObjektInst* first = gm_FirstObjekt(geb);
  if (!gm_FindInTree(first, GM_ENTRANCE_HALL)) return 0;
  gm_ObjektInst* lager = gm_FindInTree(first, EVAL_LAGER_WAREN);
  // The stand is only a substitute: a building with both storages is reported by its goods storage
  // alone.
  if (!lager) lager = gm_FindInTree(first, EVAL_LAGER_STAND);
  if (!lager) return 0;
  bool stand = lager->prototype == EVAL_LAGER_STAND;
  // Without the second flag a stand has no product list; its whole content comes back unfiltered
  // under the list of other goods. With the flag both lists are filtered, as for a goods storage.
  if (!second && stand && products) return 0;
  int filter = products ? 1 : -1;
  if (!second && stand) filter = 0;
  uint8_t lim0 = lager->class_data[0], lim1 = lager->class_data[1];
  // class_data[0] limits the product kinds and class_data[1] the others. For the other goods of a
  // stand the larger one counts: limits of 4 and 6 give 6.
  out->arten = products ? lim0 : (stand ? std::max(lim0, lim1) : lim1);
  out->lager = gm_ObjektHandle(lager);
  // Class 37 goods count as products for eval_GetLagerInfo and as other goods for
  // eval_GetLagerInfo2.
  fill_rows(lager, out, filter, !second);
  return 1;
}

} // namespace

int32_t eval_GetGebZustand(const gm_GebaeudeInst* geb) { return geb ? geb->zustand : 0; }

int32_t eval_GetGebLevel(const gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* p = geb ? gm_GebProt(geb->prototype) : nullptr;
  return p ? p->level : 0;
}

int eval_CheckGebLevel(const gm_GebaeudeInst* a, const gm_GebaeudeInst* b) {
  int la = eval_GetGebLevel(a), lb = eval_GetGebLevel(b);
  // The level of a sets the highest level of b it can match: 1 reaches 1, 2 reaches 2 and 3
  // reaches 7. A missing b has level 0 and passes; a missing a falls to the default and fails.
  switch (la) {
  case 1: return lb <= 1 ? 1 : 0;
  case 2: return lb <= 2 ? 1 : 0;
  case 3: return lb <= 7 ? 1 : 0;
  default: return 0;
  }
}

int eval_CheckDiebesvobraLevel(const gm_GebaeudeInst* den, const gm_GebaeudeInst* target) {
  // Both buildings are required here because eval_CheckGebLevel would take a missing target as
  // level 0 and accept it.
  return den && target ? eval_CheckGebLevel(den, target) : 0;
}

// Pass null to count only; otherwise out must have room for EVAL_MAX_KARREN pointers. The search
// stops at that number.
int eval_CountKarren(const gm_GebaeudeInst* geb, gm_ObjektInst** out) {
  if (!geb || !lpObjekteINST) return 0;
  int n = 0;
  for (int i = 0; i < GM_MAX_OBJEKTE && n < EVAL_MAX_KARREN; ++i) {
    gm_ObjektInst& o = lpObjekteINST[i];
    if (o.prototype == 0 || gm_ObjKlasse(o.prototype) != GM_OBJ_CART_KLASSE) continue;
    // A cart names its building by id in the first four bytes of its class data.
    if (gm_GetInt32(o.class_data, 0) != geb->id) continue;
    if (out) out[n] = &o;
    ++n;
  }
  return n;
}

// Lists the object prototypes that follow obj in the building prototype's slots, up to the next
// room. The slot order therefore carries meaning. In a slot 0 ends the list, -1 is a gap and the
// low 15 bits are the prototype. The result is 0 both for an unlisted object and for one with
// nothing after it; out needs room for up to GM_PROT_SLOTS - 1 entries.
int gm_FindProtSlot(const gm_GebaeudeInst* geb, const gm_ObjektInst* obj, int16_t* out) {
  const gm_GebaeudeProt* p = geb && obj ? gm_GebProt(geb->prototype) : nullptr;
  if (!p) return 0;
  int s = 0;
  for (; s < GM_PROT_SLOTS && p->slots[s] != 0; ++s)
    if (p->slots[s] != -1 && (p->slots[s] & 0x7fff) == obj->prototype) break;
  if (s >= GM_PROT_SLOTS || p->slots[s] == 0) return 0;
  int n = 0;
  for (int t = s + 1; t < GM_PROT_SLOTS && p->slots[t] != 0; ++t) {
    // Tested before masking, since -1 masked to 15 bits would read as prototype 32767.
    if (p->slots[t] == -1) continue;
    int sp = p->slots[t] & 0x7fff;
    if (is_room(sp)) break;
    if (gm_ObjKlasse(sp) == kKlasseBauteil) continue;
    if (out) out[n] = int16_t(sp);
    ++n;
  }
  return n;
}

// Adds the values of the slots of one kind whose object is present in the building, so removed
// fittings lower the result. Presence is tested, not number: two slots with the same prototype
// both count once one such object is found.
int32_t eval_CalcKapazitaet(const gm_GebaeudeInst* geb, int art, int scaled) {
  const gm_GebaeudeProt* p = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!p) return 0;
  gm_ObjektInst* first = gm_FirstObjekt(geb);
  int32_t sum = 0;
  for (int s = 0; s < GM_PROT_SLOTS && p->slots[s] != 0; ++s) {
    if (p->slots[s] == -1 || p->slot_art[s] != art) continue;
    if (gm_FindInTree(first, p->slots[s] & 0x7fff)) sum += p->slot_wert[s];
  }
  if (!scaled) return sum;
  // The condition acts as a percentage and 0.5 rounds to the nearest whole: a sum of 30 at
  // condition 72 is 21.6, plus 0.5 is 22.1, giving 22.
  return trunc32(0.5 + geb->zustand * 0.01 * sum);
}

// The capacity of a fully fitted building: each slot of the kind counts, with no look at objects
// or condition.
int32_t eval_CalcProtKapazitaet(int prototype, int art) {
  const gm_GebaeudeProt* p = gm_GebProt(prototype);
  if (!p) return 0;
  int32_t sum = 0;
  for (int s = 0; s < GM_PROT_SLOTS && p->slots[s] != 0; ++s)
    if (p->slots[s] != -1 && p->slot_art[s] == art) sum += p->slot_wert[s];
  return sum;
}

int eval_GetLagerInfo(const gm_GebaeudeInst* geb, int products, eval_LagerInfo* out) {
  return lager_info(geb, products, out, false);
}

int eval_GetLagerInfo2(const gm_GebaeudeInst* geb, int products, eval_LagerInfo* out) {
  return lager_info(geb, products, out, true);
}

int eval_GetLager477(const gm_ObjektInst* obj, eval_LagerInfo* out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  gm_ObjektInst* lager = obj ? gm_FindInListe(gm_Children(obj), EVAL_LAGER_KARREN) : nullptr;
  if (!lager) return 0;
  out->arten = lager->class_data[0];
  out->lager = gm_ObjektHandle(lager);
  fill_rows(lager, out, 0, true);
  out->gesamt_kapazitaet = eval_GetLagerKapazitaet(lager);
  int64_t bestand = 0;
  int32_t wert = 0;
  for (int i = 0; i < out->n; ++i) {
    bestand += out->bestand[i];
    // Truncated to whole credits after each row, so the total depends on this running order of
    // rounding and fractions never carry over to the next good.
    wert = trunc32(double(wert) + double(eval_ObjektPreis2Credits(out->ware[i], 100)) * out->bestand[i]);
  }
  out->gesamt_bestand = clamp32(bestand);
  out->gesamt_wert = wert;
  return 1;
}

int32_t eval_GetLagerBestand(const gm_ObjektInst* lager, const gm_ObjektInst* ware) {
  if (!lager || !ware) return 0;
  return is_lager_minus1(lager->prototype) ? ware->amount - 1 : ware->amount;
}

int32_t eval_FindLagerBestand(const gm_ObjektInst* lager, int prototype) {
  gm_ObjektInst* o = lager ? gm_FindInListe(gm_Children(lager), prototype) : nullptr;
  return o ? eval_GetLagerBestand(lager, o) : 0;
}

int32_t eval_GetLagerKapazitaet(const gm_ObjektInst* lager) {
  if (!lager) return 0;
  int64_t level = lager->amount;
  // Cart levels 0, 1 and 2 hold 15 less 5, 15 and 20 pieces, that is 10, 15 and 20.
  if (lager->prototype == EVAL_LAGER_KARREN) return clamp32(level * 5 + 10);
  // Levels 1, 2 and 3 hold 20, 40 and 80; the third step is a special case, as the formula would
  // give 60.
  return level == 3 ? 80 : clamp32(level * 20);
}

int32_t eval_GetLagerFrei(const gm_ObjektInst* lager, int prototype, int32_t menge) {
  const gm_GebaeudeInst* geb = eval_GetObjektGebaeude(lager);
  if (!geb) return 0;
  int32_t cap = eval_GetLagerKapazitaet(lager);
  // A good already stored needs no new kind, only space: with capacity 40, stock 35 and a wish for
  // 10 the answer is 5. An overfull storage gives 0.
  if (gm_ObjektInst* held = gm_FindInListe(gm_Children(lager), prototype))
    return std::max(0, std::min(menge, cap - eval_GetLagerBestand(lager, held)));
  if (lager->prototype == EVAL_LAGER_WAREN) {
    // In buildings of art 2 class 37 goods use up the places of the other goods instead of those
    // of the products.
    bool with_37 = gm_GetGebaeudeArt(geb->prototype) != 2;
    bool produkt = is_produkt(prototype, with_37);
    int same = 0;
    for (gm_ObjektInst* o = gm_Children(lager); o; o = gm_Next(o))
      if (is_produkt(o->prototype, with_37) == produkt) ++same;
    if (same >= (produkt ? lager->class_data[0] : lager->class_data[1])) return 0;
  } else if (count_kinds(lager) >= lager->class_data[0]) {
    return 0;
  }
  return std::min(menge, cap);
}

// Differs from eval_GetLagerFrei in needing no building, in taking the held amount as it stands
// and in knowing one limit for all kinds.
int32_t eval_GetLagerKapazitaetFrei(const gm_ObjektInst* lager, int prototype, int32_t menge) {
  if (!lager) return 0;
  int32_t cap = eval_GetLagerKapazitaet(lager);
  if (gm_ObjektInst* held = gm_FindInListe(gm_Children(lager), prototype))
    return std::max(0, std::min(menge, cap - held->amount));
  if (count_kinds(lager) >= lager->class_data[0]) return 0;
  return std::min(menge, cap);
}

int32_t eval_GetTragbar(const gm_Character* person, int prototype, int32_t menge) {
  if (!person) return 0;
  uint8_t k = gm_ObjKlasse(prototype);
  // Money has no carrying limit and returns the wish unchanged, even a negative one;
  // eval_GetVerfuegbar filters those out beforehand.
  if (k == GM_OBJ_MONEY_KLASSE) return menge;
  if (is_waffe(prototype) && (person->kind == 6 || person->kind == 7)) return 0;
  if (prototype == 377 || prototype == 378) return 0;
  if (k != 8 && k != 12 && k != 18 && k != 25 && k != 32 && k != 34) return 0;
  gm_ObjektInst* first = gm_CharObjekte(person);
  if (gm_ObjektInst* held = gm_FindInListe(first, prototype))
    return std::max(0, std::min(menge, EVAL_TRAG_STUECK - held->amount));
  int arten = 0;
  // Money does not use up one of the EVAL_TRAG_ARTEN places.
  for (gm_ObjektInst* o = first; o; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) != GM_OBJ_MONEY_KLASSE) ++arten;
  if (arten >= EVAL_TRAG_ARTEN) return 0;
  return std::min(menge, EVAL_TRAG_STUECK);
}

int32_t eval_GetVerfuegbar(const gm_Character* person, int prototype, int32_t menge) {
  return menge > 0 ? eval_GetTragbar(person, prototype, menge) : 0;
}

// The walk over parent ids is the model's own bounded one.
gm_GebaeudeInst* eval_GetObjektGebaeude(const gm_ObjektInst* obj) { return gm_FindObjektGebaeude(obj); }

gm_Character* eval_GetObjektBesitzer(const gm_ObjektInst* obj) { return holder_person(obj, false); }

uint16_t eval_GetObjektBetreiber(const gm_ObjektInst* obj) { return eval_GetObjektBetreiberSlot(obj); }

uint16_t eval_GetObjektBetreiberSlot(const gm_ObjektInst* obj) {
  gm_Character* c = holder_person(obj, true);
  return c ? c->slot : GM_SLOT_NONE;
}

// The first match in table order wins, so with several suitable persons at one workplace the lower
// table position decides.
gm_Character* eval_GetGebMeister(const gm_GebaeudeInst* geb) {
  if (!geb) return nullptr;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.beruf == 0) continue;
    if (c.kind != 1 && c.kind != 2 && c.kind != 6 && c.kind != 7) continue;
    if (gm_GetArbeitsplatz(&c) == geb) return &c;
  }
  return nullptr;
}

gm_GebaeudeInst* eval_FindSonderGeb(int32_t n) {
  // Numbers 2 to 5 map onto classes 23 to 26, so 3 looks for class 24. eval_GetSonderGebIndex maps
  // back the same way.
  int klasse = n == EVAL_SONDER_RATHAUS ? kKlasseRathaus : n >= 2 && n <= 5 ? kKlasseZunftErste + n - 2 : 0;
  if (klasse == 0) return nullptr;
  return gm_FindFirstGebaeude(1, GM_GQ_KLASSE, klasse);
}

int eval_GetSonderGebIndex(int prototype, int32_t* index) {
  const gm_GebaeudeProt* p = gm_GebProt(prototype);
  int k = p ? p->klasse : 0;
  int32_t i = 0;
  int found = 0;
  if (k == kKlasseRathaus) {
    i = 1;
    found = 1;
  } else if (k >= kKlasseZunftErste && k <= kKlasseZunftErste + 3) {
    i = 2 + k - kKlasseZunftErste;
    found = 1;
  } else if (k == 7) {
    // Indexes 6 and 7 are filled in while the result stays 0: eval_FindSonderGeb has no class for
    // them, so callers must look at the result before using the index there.
    i = 6;
  } else if (k == 4 || k == 16) {
    i = 7;
  }
  if (index) *index = i;
  return found;
}

// Answers 1 when the prison counter runs but no class 4 building names the person in its first
// data word, and 0 as soon as one does. A free person gives 0 without a search.
int eval_HasKerkerGebaeude(const gm_Character* person) {
  if (!person || kerker(person) == 0) return 0;
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_KLASSE, kKlasseKerker); g; g = gm_FindNextGebaeude())
    if (gm_GetInt32(g->klassen_daten, 0) == person->id) return 0;
  return 1;
}

int eval_CalcGebBilanz(const gm_GebaeudeInst* geb, uint16_t slot, eval_GebBilanz* out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  const gm_GebaeudeProt* p = geb ? gm_GebProt(geb->prototype) : nullptr;
  // Only the present operator gets a balance; for others the record stays zeroed.
  if (!p || slot == GM_SLOT_NONE || geb->betreiber != slot) return 0;
  int32_t* w = out->wort;
  int64_t pay = 0;
  double prozent = geb->wert13 * 0.01; // the building's wage percentage
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || gm_GetArbeitsplatz(&c) != geb) continue;
    bool matched = false;
    // Each matching profession place adds its own wage, so a person can enter several rows and the
    // total more than once. With a place value of 200 and a percentage of 50 the row gains 100.
    for (int s = 0; s < 6; ++s) {
      if (c.beruf == 0 || uint8_t(p->berufe[s]) != c.beruf) continue;
      int32_t v = trunc32(gm_GetSlotWert(&c, geb->prototype, s, -1) * prozent);
      w[6 + s] += v;
      pay += v;
      matched = true;
    }
    for (int s = 0; s < 2; ++s) {
      if (p->arbeiter[s] != c.job) continue;
      int32_t v = trunc32(gm_GetSlotWert(&c, geb->prototype, -1, s) * prozent);
      w[4 + s] += v;
      pay += v;
      matched = true;
    }
    // Staff matching no place are still paid, and are booked in the first worker row so that the
    // rows add up to the total.
    if (!matched) {
      int32_t v = trunc32(gm_GetSlotWert(&c, geb->prototype, -1, 0) * prozent);
      w[4] += v;
      pay += v;
    }
  }
  int32_t total = clamp32(pay);
  w[3] = w[16] = total;
  w[18] = gm_GetInt32(geb->konten, 0);
  int64_t income = 0;
  switch (p->klasse) {
  case 5:
    income = gm_GetInt32(geb->konten, 8);
    w[10] = clamp32(w[10] + income);
    break;
  case 7: {
    gm_ObjektInst* first = gm_FirstObjekt(geb);
    gm_ObjektInst* a = gm_FindInTree(first, kGeldObjektA);
    gm_ObjektInst* b = gm_FindInTree(first, kGeldObjektB);
    w[12] = a ? gm_GetGeld(gm_ObjListe(a), sv_CurrentStadt) : 0;
    w[15] = b ? gm_GetGeld(gm_ObjListe(b), sv_CurrentStadt) : 0;
    w[13] += gm_GetInt32(geb->klassen_daten, 0);
    w[14] += gm_GetInt32(geb->klassen_daten, 4);
    income = int64_t(w[12]) + w[15] + w[13] + w[14];
    break;
  }
  case 22:
    w[19] = gm_GetInt32(geb->klassen_daten, 8);
    income = w[19];
    break;
  default: break;
  }
  w[17] = clamp32(income);
  // Subtracted in 64 bits and then clamped, so extreme figures cannot wrap around.
  w[20] = clamp32(int64_t(w[17]) - total);
  // A result of 0 means neither wages nor income; the record may still hold the account figure in
  // word 18.
  return total != 0 || w[17] != 0 ? 1 : 0;
}

float eval_CalcLeistung(const gm_GebaeudeInst* geb, int count, const int32_t* ids) {
  const gm_GebaeudeProt* p = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!p) return 0.0f;
  // Workplace capacity acts as percentage points: 20 raises the factor to 1.2.
  float f = 1.0f + 0.01f * float(eval_CalcKapazitaet(geb, kSlotArtArbeit, 1));
  const gm_Character* op = gm_CharacterAt(geb->betreiber);
  const gm_Character* chef = eval_GetGebMeister(geb);
  // Without a master at work the operator's talent counts instead.
  if (!chef) chef = op;
  if (chef && (chef->kind == 6 || chef->kind == 7)) f += float(chef->talente[1]) * GM_TALENT_SCALE * 0.25f;
  float health = 0.0f, bonus = 0.0f;
  int n = 0;
  for (int i = 0; ids && i < count; ++i) {
    const gm_Character* c = gm_FindCharacter(ids[i]);
    // Unknown ids are left out of the divisor too, so they do not pull the average down.
    if (!c) continue;
    health += gesundheit(c);
    if (c->job == p->arbeiter[0]) bonus += 0.3f;
    ++n;
  }
  // An average favour of 0.5 is neutral; 0.9 adds 0.1 to the factor.
  f += (eval_CalcGunstMittel(op, count, ids) - 0.5f) * 0.25f;
  // Level 2 is neutral, and each step above or below moves the factor by 0.1.
  f += float(geb->zustand14 - 2) * 0.1f;
  // Returns before the averages, which would divide by zero without workers.
  if (n == 0) return 0.0f * f;
  // With an average health of 0.8 and half the workers in the first job, 0.8 + 0.15 = 0.95 is
  // multiplied by the factor.
  return (health / float(n) + bonus / float(n)) * f;
}
