// The world's reads for the text engine: persons, towns, buildings, dates and money.
#include "display/io_hooks.h"

#include <cstring>

#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"

// get_person copies IO_RECORD_NAME bytes for both names, so a size change on either side must stop
// the build rather than cut a name or read past it.
static_assert(IO_RECORD_NAME == sizeof(gm_Character::vorname) && IO_RECORD_NAME == sizeof(gm_Character::nachname));
static_assert(IO_STADT_NAME == GM_NAME_LEN);

namespace {

int32_t current_stadt() { return sv_CurrentStadt; }

bool get_stadt(int32_t town, char name[IO_STADT_NAME], int16_t* waehrung) {
  // Both outputs are set even when the town is out of range, so a caller that ignores the false
  // result still gets an empty name and currency 0.
  if (town < 0 || town >= GM_MAX_STAEDTE) {
    memset(name, 0, IO_STADT_NAME);
    *waehrung = 0;
    return false;
  }
  memcpy(name, gm_Staedte[town].name, IO_STADT_NAME);
  *waehrung = gm_Staedte[town].waehrung;
  return true;
}

// Only IO_PERSON fills out; the other results return before the first write and leave the caller's
// record as it was.
io_PersonKind get_person(int32_t slot, io_PersonFacts* out) {
  if (slot < 0 || slot >= GM_MAX_CHARACTERS) return IO_NOBODY;
  const gm_Character* c = gm_CharacterAt(uint16_t(slot));
  if (!c) return IO_NOBODY;
  if (c == gm_StadtCharacter) return IO_TOWN_PERSON;
  out->sex = c->sex;
  out->grade = gm_GetBerufGrad(c->beruf);
  out->titel = c->titel;
  out->amt = c->amt;
  out->job = c->job;
  memcpy(out->vorname, c->vorname, IO_RECORD_NAME);
  memcpy(out->nachname, c->nachname, IO_RECORD_NAME);
  return IO_PERSON;
}

void get_gebaeude(const gm_GebaeudeInst* geb, int8_t* prototype, char name[IO_STADT_NAME]) {
  *prototype = int8_t(geb->prototype);
  memcpy(name, geb->name, IO_STADT_NAME);
}

void get_season_year(const gm_Date* date, int32_t round, int32_t* season, int32_t* year) {
  // A given date wins over round; with a null date, a zeroed gm_Date carrying just the round is
  // converted instead.
  gm_Date fixed = {};
  fixed.round = round;
  gm_DisplayDate dd;
  gm_Date2Display(date ? date : &fixed, &dd);
  *season = gm_GetDisplaySeason(&dd);
  *year = dd.year;
}

} // namespace

void gm_InstallIoHooks() {
  io_Hook.eval_Geld2Text = eval_Geld2Text;
  io_Hook.io_CurrentStadt = current_stadt;
  io_Hook.io_GetStadt = get_stadt;
  io_Hook.io_GetPerson = get_person;
  io_Hook.io_GetGebaeude = get_gebaeude;
  io_Hook.io_GetSeasonYear = get_season_year;
}
