// The town services that the commands call: the hire's new worker and a home's residents;
// the timers and vitality do nothing yet. The figures are ew_figur.cpp.
#include "town/town_commands.h"

#include <cstring>

#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "town/ew.h"

void ew_UpdateVitalitaet() {}

gm_Character* ew_HireArbeiter(int32_t flags, uint8_t kind, int32_t age, uint8_t beruf, uint8_t job,
                              gm_GebaeudeInst* geb) {
  const uint16_t alter = uint16_t(age < 0 ? 0 : age > 0xffff ? 0xffff : age);
  gm_Character* p = nullptr;
  if (flags & EW_HIRE_KIND) {
    p = gm_CharacterAt(ew_CreateKind(alter));
    if (p && (flags & EW_HIRE_BERUF)) {
      p->beruf = beruf;
      p->job = job;
    }
  } else {
    p = gm_CharacterAt(gm_CreateCharacter(kind, -1, -1, alter, nullptr, beruf, job, GM_SEX_RANDOM));
  }
  if (!p) return nullptr;
  if ((flags & EW_HIRE_FIGUR) && geb) {
    gm_ObjektInst* room = ew_GetArbeitsraum(geb);
    ew_PlaceFigurAtGebaeude(p->id, geb->id, room ? room->id : -1, 0, 0);
  }
  return p;
}

// Only a dwelling house counts its residents and refuses a full house; the old home gives
// one back.
void ew_AssignWohnung(gm_Character* p, gm_GebaeudeInst* geb) {
  if (!p || !geb) return;
  gm_GebaeudeInst* old = gm_GetWohnsitz(p);
  if (old == geb) return;
  if (gm_GebKlasse(geb) == GM_DWELLING_KLASSE) {
    uint16_t cap[STADT_KAPAZITAET_WERTE] = {};
    stadt_GetGebKapazitaet(geb->prototype, cap);
    const uint8_t n = gm_GetBewohner(geb);
    if (n >= cap[0] || n == 0xff) return;
    gm_SetBewohner(geb, uint8_t(n + 1));
  }
  if (old && gm_GebKlasse(old) == GM_DWELLING_KLASSE && gm_GetBewohner(old) > 0)
    gm_SetBewohner(old, uint8_t(gm_GetBewohner(old) - 1));
  gm_SetWohnsitz(p, geb);
}
const uint8_t* ew_GetArbeitszeiten(const gm_GebaeudeInst*) { return nullptr; }
