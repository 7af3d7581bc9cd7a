// Professions, talents and illnesses. Profession ids come in runs of six per group, the
// highest id of a run being grade 1; illnesses are bit fields of the condition word.
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"

#include "actions/he_persons.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_packets.h"
#include "gamestate/gm_persondata.h"
#include "platform/rnd.h"
#include "scripts/cmb.h"
#include "town/ew_persons.h"

#include <cstddef>
#include <cstring>

uint8_t gm_DynastieDisplayRefresh = 0;

namespace {

// Ids fall as the grade number rises: group 1 runs from 51 (grade 1) down to 46 (grade 6). Group
// 13 has only three ids and is treated as having no grades.
struct Gruppe {
  uint8_t erste; // lowest id (grade 6)
  uint8_t letzte; // highest id (grade 1)
  uint8_t klasse;
  int32_t wert;
  uint8_t talent_a, talent_b;
};

// Indexed by group 1 to 13.
constexpr Gruppe kGruppen[GM_BERUF_GRUPPEN + 1] = {
    {0, 0, 0, 0, 1, 0},      {46, 51, 18, 41, 1, 0}, {58, 63, 20, 47, 1, 0}, {64, 69, 21, 50, 1, 0},
    {70, 75, 22, 53, 1, 2},  {34, 39, 14, 33, 1, 0}, {19, 24, 8, 23, 0, 1},  {13, 18, 7, 20, 4, 1},
    {25, 30, 9, 26, 0, 3},   {7, 12, 5, 14, 0, 4},   {52, 57, 19, 44, 3, 2}, {1, 6, 4, 11, 2, 3},
    {40, 45, 16, 39, 3, 2},  {31, 33, 0, 0, 1, 0},
};

// Rows 1, 2 and 7 of the profession table; the data set gives the others.
constexpr uint8_t kRow1[6] = {105, 105, 189, 147, 105, 4};
constexpr uint8_t kRow2[6] = {63, 63, 147, 105, 63, 3};
constexpr uint8_t kRow7[6] = {105, 105, 147, 105, 189, 4};

// Talent bases by job type 0 to 26.
constexpr uint8_t kJobForm[6][5] = {
    {42, 0, 126, 126, 21}, {21, 0, 84, 84, 0}, {84, 84, 0, 0, 84},
    {21, 42, 0, 0, 42},    {84, 84, 21, 21, 42}, {42, 42, 0, 0, 21},
};
// Gives the row of kJobForm for a job type: type 3 uses row 2. Type 0 holds -1 and must be caught
// before indexing.
constexpr int8_t kJobFormOf[27] = {-1, 0, 1, 2, 3, 4, 5, 4, 5, 4, 5, 5, 5, 4, 5,
                                   0, 1, 4, 5, 0, 1, 4, 5, 4, 5, 4, 5};

// Place of an illness in the condition word, the vitality lost per unit of duration, and the bound
// of the duration draw. max_draw is 2 to the power of bits, so a drawn duration fits its field;
// the fields must not overlap.
struct Feld {
  uint8_t shift, bits;
  float verlust;
  uint8_t max_draw;
};
// Row 0 holds no illness.
constexpr Feld kFelder[GM_KRANKHEITEN + 1] = {
    {0, 0, 0.0f, 0},   {0, 4, 40.0f, 16}, {4, 4, 15.0f, 16}, {8, 4, 20.0f, 16}, {12, 2, 10.0f, 4},
    {14, 3, 0.0f, 8},  {17, 3, 8.0f, 8},  {20, 3, 5.0f, 8},  {23, 2, 3.0f, 4},  {25, 4, 12.0f, 16},
};

gm_Character* person_at(uint16_t slot) { return gm_CharacterAt(slot); }

void send_zustand(const gm_Character* p, uint32_t neu) {
  // Sends the difference, not the new word, and does not write zustand itself. Unsigned
  // subtraction wraps, so clearing 5 units of kind 2 (shift 4) sends -80.
  gm_SendDeltaField(p->id, int32_t(offsetof(gm_Character, zustand)), 4, int32_t(neu - p->zustand));
}

// Gives one illness among `count` kinds from `first`, the maximum draw divided by `teiler`.
int add_krankheit(gm_Character* p, int first, int count, int teiler, float* vitality, gm_Zufall draw) {
  // Searches the kinds in a ring from a random start for one the person does not have: with first
  // 2, count 8 and start 7 it tries 9, then 2. draw must not return a negative number. The start
  // is drawn before the duration, and changing that order changes the results of a shared
  // generator.
  int start = draw() % count;
  int kind = 0;
  for (int i = 0; i < count && !kind; ++i) {
    int k = first + (start + i) % count;
    if (gm_GetKrankheit(p->zustand, k) == 0) kind = k;
  }
  if (!kind) return 0;
  int max = kFelder[kind].max_draw / teiler;
  uint32_t dauer = max > 0 ? uint32_t(draw() % max) : 0;
  // A drawn duration of 0 means no illness, even though a kind was found. Kind 4 with teiler 2
  // draws from 0 and 1 only.
  if (dauer == 0) return 0;
  send_zustand(p, gm_SetKrankheit(p->zustand, kind, dauer));
  float v = ew_ChangeVitalitaet(p->slot, -float(int32_t(float(dauer) * kFelder[kind].verlust)));
  if (vitality) *vitality = v;
  return kind;
}

// Clears the first illness found from a random start and returns its kind, or 0 for a healthy
// person. Vitality lost to the illness is not given back.
int heal_krankheit(gm_Character* p, int first, int count, gm_Zufall draw) {
  if (!p) return 0;
  int start = draw() % count;
  for (int i = 0; i < count; ++i) {
    int k = first + (start + i) % count;
    if (gm_GetKrankheit(p->zustand, k) != 0) {
      send_zustand(p, gm_SetKrankheit(p->zustand, k, 0));
      return k;
    }
  }
  return 0;
}

// The profession list ends at the first 0. Its entries are signed bytes, hence the cast before
// comparing.
bool listed(const gm_GebaeudeProt* p, uint8_t beruf) {
  if (!p || beruf == 0) return false;
  for (int8_t b : p->berufe) {
    if (b == 0) break;
    if (uint8_t(b) == beruf) return true;
  }
  return false;
}

// 1 listed by this prototype, 2 by another of its class, else 0.
int via_klasse(int prototype, uint8_t beruf) {
  // The prototype must exist, because its klasse is read below without a test;
  // gm_CheckBerufGebaeude makes sure of that.
  const gm_GebaeudeProt* p = gm_GebProt(prototype);
  if (listed(p, beruf)) return 1;
  uint8_t protos[GM_MAX_GEB_PROT];
  int n = gm_ListGebProtByKlasse(p->klasse, protos);
  for (int i = 0; i < n; ++i)
    if (protos[i] != prototype && listed(gm_GebProt(protos[i]), beruf)) return 2;
  return 0;
}

} // namespace

uint8_t gm_GetBerufGruppe(uint8_t id) {
  for (int g = 1; g <= GM_BERUF_GRUPPEN; ++g)
    if (id >= kGruppen[g].erste && id <= kGruppen[g].letzte) return uint8_t(g);
  return 0;
}

uint8_t gm_GetBerufGrad(uint8_t id) {
  uint8_t g = gm_GetBerufGruppe(id);
  if (g == 0 || g == 13) return 0;
  // Counts down from the top of the run: in group 1, id 51 gives 1 and id 46 gives 6.
  return uint8_t(kGruppen[g].letzte - id + 1);
}

uint8_t gm_GetBerufId(uint8_t group, uint8_t grade) {
  if (group == 0 || group >= 13 || grade < 1 || grade > 6) return 0;
  // Inverse of gm_GetBerufGrad: group 2, grade 3 gives 63 - 2 = 61.
  return uint8_t(kGruppen[group].letzte - (grade - 1));
}

uint8_t gm_BerufGruppe2GebKlasse(uint8_t group) { return group <= GM_BERUF_GRUPPEN ? kGruppen[group].klasse : 0; }
uint8_t gm_GetBerufGebKlasse(uint8_t id) { return gm_BerufGruppe2GebKlasse(gm_GetBerufGruppe(id)); }

uint8_t gm_GetGebKlasseBeruf(uint8_t klasse) {
  if (klasse == 0) return 0;
  // Stops before group 13, whose klasse is 0 and stands for no building class.
  for (int g = 1; g < 13; ++g)
    if (kGruppen[g].klasse == klasse) return uint8_t(g);
  return 0;
}

uint8_t gm_GetBerufGruppeByTyp(uint8_t type) {
  static constexpr uint8_t kByPair[14] = {11, 7, 6, 8, 0, 0, 5, 12, 1, 10, 2, 3, 4, 0};
  if (type < 1 || type > 26) return 0;
  // Two neighbouring types share a group: 13 and 14 both give index 6, group 5. Types 9 to 12 give
  // 0.
  return kByPair[(type - 1) / 2];
}

int32_t gm_GetBerufGruppeWert(uint8_t id) {
  uint8_t g = gm_GetBerufGruppe(id);
  return g < 13 ? kGruppen[g].wert : 0;
}

int gm_GetBerufTalente(uint8_t group, uint8_t* a, uint8_t* b) {
  // A group above 12 falls back to row 0, so the caller still gets talents 1 and 0.
  const Gruppe& g = kGruppen[group <= 12 ? group : 0];
  if (a) *a = g.talent_a;
  if (b) *b = g.talent_b;
  return 1;
}

uint8_t gm_GetBerufStufe(uint8_t id) {
  if ((id >= 1 && id <= 6) || (id >= 40 && id <= 45)) return 7;
  if (id >= 35 && id <= 39) return 2;
  if (id >= 46 && id <= 51) return 3;
  if (id >= 58 && id <= 63) return 4;
  if (id >= 64 && id <= 69) return 5;
  return 0;
}

uint8_t gm_GetBerufTypSex(uint8_t type) {
  switch (type) {
  case 5: case 6: case 13: case 14: case 25: case 26: return 2;
  default: return type >= 1 && type <= 26 ? 0 : 2;
  }
}

uint8_t gm_GetBerufSex(uint8_t id) {
  if ((id >= 1 && id <= 6) || (id >= 40 && id <= 45) || (id >= 52 && id <= 57)) return 0;
  return 2;
}

void gm_GetColorEntry(uint8_t id, uint8_t out[6]) {
  if (!out) return;
  const uint8_t* row = id == 1 ? kRow1 : id == 2 ? kRow2 : id == 7 ? kRow7 : nullptr;
  // The three fixed rows take precedence over the data set; an id found in neither gives zeros.
  if (!row && id > 0 && id < GM_BERUF_ROWS) row = gm_BerufRows[id];
  if (row) std::memcpy(out, row, 6);
  else std::memset(out, 0, 6);
}

void gm_GetJobTalente(uint8_t type, uint8_t out[5]) {
  if (!out) return;
  if (type == 0 || type > 26) {
    std::memset(out, 0, 5);
    return;
  }
  std::memcpy(out, kJobForm[kJobFormOf[type]], 5);
}

uint8_t gm_GetCharBeruf(uint16_t slot, uint8_t group) {
  const gm_Character* p = person_at(slot);
  if (!p) return 0;
  // The current profession wins over the one the dynasty remembers, even if that one has a better
  // grade.
  if (gm_GetBerufGruppe(p->beruf) == group) return p->beruf;
  const gm_Dynastie* d = gm_GetDynastie(p);
  return d && group < 14 ? d->beste_berufe[group] : 0;
}

void gm_SetBeruf(uint16_t slot, uint8_t id) {
  gm_Character* p = person_at(slot);
  if (!p) return;
  uint8_t alt = p->beruf;
  if (alt == id) return;
  p->beruf = id;
  p->ausbildung = 0;
  // Only kinds 5 to 7 go on to update the dynasty's best professions; for others the change ends
  // here.
  if (p->kind < 5 || p->kind > 7) return;
  gm_Dynastie* d = gm_GetDynastie(p);
  if (!d) return;
  uint8_t ga = gm_GetBerufGruppe(alt), gn = gm_GetBerufGruppe(id);
  // The old profession is stored before the new one is compared. Within a group a lower id is the
  // higher grade: going from 51 to 50 stores 51, then replaces it with 50.
  if (alt && ga) d->beste_berufe[ga] = alt;
  if (id && gn && (d->beste_berufe[gn] == 0 || id < d->beste_berufe[gn])) d->beste_berufe[gn] = id;
  gm_DynastieDisplayRefresh = 1;
}

void gm_UpdateCharStand(gm_Character* p) {
  if (!p) return;
  const gm_GebaeudeInst* w = gm_GetArbeitsplatz(p);
  // A workplace of prototype 32 or 31 sets the job to 12 or 11; otherwise it goes down by one. Job
  // and training are sent as commands, not written here.
  uint8_t job = w && w->prototype == 32 ? 12 : w && w->prototype == 31 ? 11 : uint8_t(p->job - 1);
  gm_SendValueField(p->id, int32_t(offsetof(gm_Character, job)), 1, job);
  gm_SendValueField(p->id, int32_t(offsetof(gm_Character, ausbildung)), 4, 0);
}

// 0 means no and 1 yes, while 2 depends on the kind of building: for art 6 the title is too low,
// for those using via_klasse another prototype of the class lists the profession.
int gm_CheckBerufGebaeude(int prototype, uint16_t slot) {
  const gm_Character* p = person_at(slot);
  const gm_GebaeudeProt* prot = gm_GebProt(prototype);
  if (!p || !prot) return 0;
  // While a scenario runs, dynasty heads pass before any other test.
  if (cmb_ScenarioRunning() && (p->kind == 6 || p->kind == 7)) return 1;
  uint8_t klasse = prot->klasse;
  uint8_t beruf = gm_GetCharBeruf(slot, gm_GetGebKlasseBeruf(klasse));
  switch (gm_GetGebaeudeArt(prototype)) {
  case 1: return via_klasse(prototype, beruf);
  case 2: return 0;
  case 7: return klasse == 19 ? via_klasse(prototype, beruf) : 0;
  case 3: {
    if (p->amt == 15 && (klasse == 1 || klasse == 15 || klasse == 6)) return 1;
    if (p->amt == 10 && klasse == 3) return 1;
    return 0;
  }
  case 4: return listed(prot, beruf) ? 1 : 0;
  case 6: {
    // The title needed rises with the prototype: 4 needs 1, 5 needs 3, 6 needs 4 and 7 needs 5.
    uint8_t need = prototype == 4 ? 1 : prototype == 5 ? 3 : prototype == 6 ? 4 : prototype == 7 ? 5 : 0;
    return p->titel < need ? 2 : 1;
  }
  case 8: return via_klasse(prototype, beruf);
  default: return 1;
  }
}

float gm_CalcAusbildung(uint16_t slot, gm_Date* out) {
  const gm_Character* p = person_at(slot);
  if (!p) return 0.0f;
  uint8_t g = gm_GetBerufGrad(p->beruf);
  // Without a grade, or at the top grade 6, there is nothing to train for, and out is not written.
  if (g == 0 || g >= 6) return 0.0f;
  uint8_t gruppe = gm_GetBerufGruppe(p->beruf);
  // kGruppen cannot replace this line: groups 6, 7 and 9 use their second talent here, the others
  // their first.
  int t = gruppe == 11 ? 2 : (gruppe == 10 || gruppe == 12) ? 3 : gruppe == 8 ? 0 : gruppe == 9 ? 4 : 1;
  float v = gm_GetTalent(p, t);
  if (v <= 0.25f) v = 0.25f;
  // Higher grades take longer and talent shortens the time: grade 3 with talent 0.5 needs (48 +
  // 72) / 1.5 = 80 hours, or 3 days and 8 hours. The floor of 0.25 above limits how long it can
  // take.
  int32_t hours = int32_t(float(g * 16 + 72) / (1.0f + v));
  gm_Date r{hours / 24, uint16_t(hours % 24), 0, 0};
  // Moves the end into the hours 7 to 21: hour 22 becomes 8 on the next day, and hour 5 becomes
  // 11.
  if (r.hour > 21) {
    ++r.round;
    r.hour = uint16_t(r.hour - 14);
  } else if (r.hour < 7) {
    r.hour = uint16_t(r.hour + 6);
  }
  // Time trained is the ausbildung count as days plus the current hour. With 1 day and hour 16, 40
  // of 80 hours are done and progress is 0.5.
  gm_Date t_span{p->ausbildung, gm_CurrentDate.hour, 0, 0};
  if (gm_CompareDate(&t_span, &r) >= 0) return 1.0f;
  const gm_Date null_date{0, 0, 0, 0};
  float progress = float(gm_DiffMinutes(&null_date, &t_span)) / float(gm_DiffMinutes(&null_date, &r));
  if (out) {
    *out = gm_CurrentDate;
    // Adds the remaining hours to the current date: (3 - 1) * 24 + (8 - 16) = 40 in that case.
    gm_AddTime(out, (r.round - t_span.round) * 24 + (int32_t(r.hour) - int32_t(t_span.hour)), 0, 0);
  }
  return progress;
}

float gm_GetTalent(const gm_Character* p, int t) {
  if (!p || t < 0 || t > 4) return -1.0f;
  float v = float(p->talente[t]) * GM_TALENT_SCALE;
  if (t != 1) {
    float sum = 0.0f, weight = 1.0f;
    // Each further action on the same talent weighs half as much as the one before, so two cost
    // 1.5 / 6 = 0.25, or twice that for talent 4. Talent 1 is exempt. The next step takes no
    // argument and relies on the search begun by he_FindFirst, so start no other search inside the
    // loop.
    for (HE* a = he_FindFirst(2, HE_KEY_PERSON, int32_t(p->slot), HE_KEY_TYPE, 130); a; a = he_fn_Handlung()) {
      if (he_GetDataByte(a, 0) == t || he_GetDataByte(a, 1) == t) {
        sum += weight;
        weight *= 0.5f;
      }
    }
    v -= sum * (t == 4 ? 1.0f / 3.0f : 1.0f / 6.0f);
  }
  if (t == 3 && gm_Hook.ob_HasActiveItem(p, 346)) v += 1.0f / 6.0f;
  auto d = [p](int k) { return float(gm_GetKrankheit(p->zustand, k)); };
  // Penalties grow with the remaining duration: 3 units of kind 7 take 3 * 0.333 / 6, about 0.17,
  // from talents 0 and 1.
  float strafe = 0.0f;
  switch (t) {
  case 0: strafe = d(7) * 0.333f / 6.0f + d(2) * 0.2f / 6.0f; break;
  case 1: strafe = d(3) * 0.2f / 6.0f + d(7) * 0.333f / 6.0f; break;
  case 2: strafe = d(6) * 0.333f / 6.0f + d(9) * 0.2f / 6.0f; break;
  case 3: strafe = d(3) * 0.2f / 6.0f + d(9) * 0.2f / 6.0f; break;
  case 4: strafe = d(4) / 6.0f + d(2) * 0.2f / 6.0f; break;
  }
  v -= strafe;
  // Limits are applied last, so an item bonus can make up for a penalty before the value is cut to
  // 0 to 1.
  if (v <= 0.0f) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Scales back to the stored range; the error value -1 comes out as -252.
int32_t gm_GetTalentInt(const gm_Character* p, int t) { return int32_t(gm_GetTalent(p, t) * 252.0f); }

float gm_CompareWerte(float x, float y) {
  // Rises with x and falls with y: 1 against 0 gives 1, 0 against 1 gives 0, and 0.5 against 0.5
  // gives 0.525, so equal values do not give exactly one half.
  return 0.5f * ((x - y * y) * 0.6f + 0.4f + (x * x - y) * 0.4f + 0.6f);
}

float gm_CompareTalentValues(float w, float p) { return gm_CompareWerte(w, p); }

float gm_CompareTalent(const gm_Character* a, const gm_Character* b, int t) {
  return gm_CompareWerte(gm_GetTalent(a, t), gm_GetTalent(b, t));
}

uint32_t gm_GetKrankheit(uint32_t zustand, int kind) {
  if (kind < 1 || kind > GM_KRANKHEITEN) return 0;
  const Feld& f = kFelder[kind];
  // For the word 0x250, kind 2 reads 5 and kind 3 reads 2.
  return (zustand >> f.shift) & ((1u << f.bits) - 1u);
}

uint32_t gm_SetKrankheit(uint32_t zustand, int kind, uint32_t duration) {
  if (kind < 1 || kind > GM_KRANKHEITEN) return zustand;
  const Feld& f = kFelder[kind];
  uint32_t mask = ((1u << f.bits) - 1u) << f.shift;
  // Only the bits of this kind change. A duration too long for the field loses its upper bits: 17
  // for kind 2 is stored as 1.
  return (zustand & ~mask) | ((duration << f.shift) & mask);
}

// Draws from kinds 2 to 9 with the full duration; plague, kind 1, comes only through
// gm_InfectPest. Failure sets kind to 0 but leaves vitality unwritten.
int gm_AddKrankheit(gm_Character* p, int* kind, float* vitality, gm_Zufall draw) {
  int k = p ? add_krankheit(p, 2, 8, 1, vitality, draw) : 0;
  if (kind) *kind = k;
  return k;
}

// The A calls cover kinds 2 to 5 and the B calls 6 to 9; here the halved bound makes for shorter
// illnesses.
int gm_AddKrankheitA(gm_Character* p, gm_Zufall draw) { return p ? add_krankheit(p, 2, 4, 2, nullptr, draw) : 0; }
int gm_AddKrankheitB(gm_Character* p, gm_Zufall draw) { return p ? add_krankheit(p, 6, 4, 2, nullptr, draw) : 0; }

float gm_InfectPest(gm_Character* p, gm_Zufall draw) {
  if (!p || gm_GetKrankheit(p->zustand, 1) != 0) return 0.0f;
  uint32_t dauer = uint32_t(draw() % 16);
  // A draw of 0 leaves the person healthy; 15, the longest duration, costs 600 vitality.
  if (dauer == 0) return 0.0f;
  send_zustand(p, gm_SetKrankheit(p->zustand, 1, dauer));
  return ew_ChangeVitalitaet(p->slot, -float(dauer) * 40.0f);
}

// Plague is outside the range of all three heal calls.
int gm_HealKrankheit(gm_Character* p, gm_Zufall draw) { return heal_krankheit(p, 2, 8, draw); }
int gm_HealKrankheitA(gm_Character* p, gm_Zufall draw) { return heal_krankheit(p, 2, 4, draw); }
int gm_HealKrankheitB(gm_Character* p, gm_Zufall draw) { return heal_krankheit(p, 6, 4, draw); }

int gm_HasSonderGeb(int n) { return eval_FindSonderGeb(n) ? 1 : 0; }

gm_ObjektInst* gm_FindSonderGebObjekt(int n) {
  gm_GebaeudeInst* geb = eval_FindSonderGeb(n);
  if (!geb) return nullptr;
  return gm_FindInTree(gm_FirstObjekt(geb), n == 1 ? 277 : 322);
}

gm_ObjektInst* gm_FindSonderObjekt(const gm_GebaeudeInst* geb) {
  if (!geb) return nullptr;
  int art = gm_GetGebaeudeArt(geb->prototype);
  if (art == 3) return gm_FindSonderGebObjekt(1);
  if (art == 5 && gm_CurrentPlayer) {
    uint8_t sonder = gm_CurrentPlayer->amt_extra[2];
    // Values 30 to 33 of the current player stand for special buildings 2 to 5.
    if (sonder >= 30 && sonder <= 33) return gm_FindSonderGebObjekt(sonder - 28);
  }
  return nullptr;
}

void gm_ResetBeruf() { gm_DynastieDisplayRefresh = 0; }
