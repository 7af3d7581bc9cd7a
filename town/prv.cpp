// Privileges: the dispatcher; the handlers come with town life.
#include "town/prv.h"

#include "gamestate/gm.h"

uint8_t prv_Dispatch(int number, gm_Character* person, PrvEvent*) {
  if (number < 0 || number >= PRV_COUNT || !person) return PRV_FEHLER;
  return PRV_NICHT;
}
