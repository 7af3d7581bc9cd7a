// Town life for persons: the vitality by age, its changes with death at 0, the expected age
// at death, and where a person belongs.
#include "town/ew_persons.h"

#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "town/town_commands.h"

#include <cstring>

#include "actions/he.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_packets.h"

namespace {

constexpr uint8_t kKill = 114;
enum : int { kBase = 0, kDecline = 1, kPeak = 3, kPeakAge = 4 };

bool living(const gm_Character* p) { return p && p->slot != GM_SLOT_NONE && p->active; }

// Read by byte offset with memcpy; it is the same four-byte integer that ew_ChangeVitalitaet
// adjusts by command.
int32_t modifier(const gm_Character* p) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + GM_CHR_VITALITY_MOD, 4);
  return v;
}

// Rises in a straight line from base to peak: base 40, peak 100 and peak age 20 give 70 at age 10.
// Past the peak age the peak field is returned as it stands, and a peak age of 0 or less takes
// that path too, which keeps the division sound.
float top_at(const gm_Character* p) {
  const float a = float(p->age), peak_age = p->vitalitaet[kPeakAge];
  if (a > peak_age || peak_age <= 0.0f) return p->vitalitaet[kPeak];
  return p->vitalitaet[kBase] + (p->vitalitaet[kPeak] - p->vitalitaet[kBase]) * a / peak_age;
}

} // namespace

void ew_RequestTod(const gm_Character* p) {
  if (!p) return;
  gm_SendValueField(p->id, int32_t(offsetof(gm_Character, active)), 1, 0);
  HE_request r = he_NewRequest(kKill, p->id, HE_FLAG_DECIDING);
  std::memcpy(r.data, &p->id, 4);
  cm_RequestAllocHE(&r);
}

// Top 50 with decline 5 gives 50 - 5 + 0.1 = 45.1; a top of 0 or less skips the division.
float ew_AbnahmeSchritt(float top, float decline) { return top > 0.0f ? top - decline + decline / top : top - decline; }

int ew_IsJung(uint16_t slot) {
  const gm_Character* p = gm_CharacterAt(slot);
  return p && float(p->age) < p->vitalitaet[kPeakAge] ? 1 : 0;
}

int32_t ew_GetLebenserwartung(const gm_Character* p) {
  if (!p || p->slot == GM_SLOT_NONE) return 0;
  const float a = float(p->age), peak_age = p->vitalitaet[kPeakAge];
  float top = p->vitalitaet[kPeak];
  int32_t years = 0;
  // A decline that does not bring the top down ends the count at a century.
  for (; years < 100; ++years) {
    top = ew_AbnahmeSchritt(top, p->vitalitaet[kDecline]);
    // The step that reaches 1 or less is not counted: top 10 with decline 5 runs 5.5, 1.41, -0.04
    // and leaves 2 years. At age 30 with peak age 40 the result is 2 + 30 + 10 = 42.
    if (!(top > 1.0f)) break;
  }
  const float rest = peak_age - a;
  return int32_t(float(years) + a + (rest > 0.0f ? rest : 0.0f));
}

float ew_GetMaxVitalitaet(const gm_Character* p) { return living(p) ? top_at(p) : -1.0f; }

float ew_GetVitalitaet(const gm_Character* p) {
  if (!living(p)) return -1.0f;
  const float v = top_at(p) + float(modifier(p));
  return v > 0.0f ? v : 0.0f;
}

float ew_GetGesundheit(const gm_Character* p) {
  const float m = ew_GetMaxVitalitaet(p);
  // The test also turns the -1 of a dead person into 0. A positive modifier lifts the share above
  // 1.
  return m > 0.0f ? ew_GetVitalitaet(p) / m : 0.0f;
}

float ew_ChangeVitalitaet(uint16_t slot, float delta) {
  gm_Character* p = gm_CharacterAt(slot);
  if (!living(p) || p->kind == 10) return -1.0f;
  // Summed without the clamp of ew_GetVitalitaet, so a modifier already below the top's negative
  // still counts against a healing delta.
  const float v = top_at(p) + float(modifier(p)) + delta;
  if (v > 0.0f) {
    gm_SendDeltaField(p->id, int32_t(GM_CHR_VITALITY_MOD), 4, int32_t(delta));
    return v;
  }
  ew_RequestTod(p);
  return 0.0f;
}


int ew_GetArbeitsplatz(const gm_Character* person, int32_t* building_id, int32_t* room_id) {
  if (!person) return 0;
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(person);
  gm_ObjektInst* room = geb ? gm_GetWerkstatt(geb) : nullptr;
  constexpr uint8_t kKlassen[] = {3, 15, 22}; // wells, town halls, taverns
  for (uint8_t klasse : kKlassen) {
    // The test of geb ends the search at the first hit and skips the later classes, so class order
    // outranks table order.
    for (int i = 0; !geb && lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
      if (lpGebaeudeINST[i].prototype && gm_GebKlasse(&lpGebaeudeINST[i]) == klasse) geb = &lpGebaeudeINST[i];
  }
  if (!geb) return 0;
  if (!room) room = ew_GetArbeitsraum(geb);
  if (building_id) *building_id = geb->id;
  if (room_id) *room_id = room ? room->id : -1;
  return 1;
}
