// Town life for persons: stand-in bodies until the town comes; the vitality change is not
// applied (0 comes back).
#include "town/ew_persons.h"

#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "town/town_commands.h"

void ew_SelectTextur(gm_Character*) {}
void ew_SelectKopf(gm_Character*) {}
float ew_ChangeVitalitaet(uint16_t, float) { return 0.0f; }

int ew_GetArbeitsplatz(const gm_Character* person, int32_t* building_id, int32_t* room_id) {
  if (!person) return 0;
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(person);
  gm_ObjektInst* room = geb ? gm_GetWerkstatt(geb) : nullptr;
  constexpr uint8_t kKlassen[] = {3, 15, 22}; // wells, town halls, taverns
  for (uint8_t klasse : kKlassen) {
    for (int i = 0; !geb && lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
      if (lpGebaeudeINST[i].prototype && gm_GebKlasse(&lpGebaeudeINST[i]) == klasse) geb = &lpGebaeudeINST[i];
  }
  if (!geb) return 0;
  if (!room) room = ew_GetArbeitsraum(geb);
  if (building_id) *building_id = geb->id;
  if (room_id) *room_id = room ? room->id : -1;
  return 1;
}
