// Scheduled actions: the global query (one filter, one cursor) and the person check on a
// person's actions.
#include "actions/he_persons.h"

#include <cstdarg>

#include "actions/he.h"
#include "actions/he_tick.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"

namespace {

// Searches the ordered actions by type, serial, person or owner, and offers small checks on an
// action's data and person. he_FindFirst resets the one shared query and returns its first hit;
// each he_fn_Handlung call goes on from there until null. Since the query is shared, a new
// he_FindFirst inside such a loop replaces the outer search.
struct Query {
  uint8_t type = 255;
  int32_t serial = -1;
  uint16_t person = 0xffff;
  int32_t owner = -1;
  int32_t keys = 0;
  bool done = true;
  int64_t cursor = 0; // serial of the action last tested
} query;

bool matches(const HE& a) {
  if (!query.keys) return false;
  // The defaults 255, -1 and 0xffff match anything, so those values cannot be searched for; all
  // keys given must fit.
  if (query.type != 255 && a.type != query.type) return false;
  if (query.serial != -1 && a.serial != query.serial) return false;
  if (query.person != 0xffff && a.character_slot != query.person) return false;
  if (query.owner != -1 && a.owner != query.owner) return false;
  return true;
}

} // namespace

HE* he_FindFirst(int32_t pairs, ...) {
  query = Query{};
  va_list args;
  va_start(args, pairs);
  for (int32_t i = 0; i < pairs; ++i) {
    int32_t key = va_arg(args, int32_t);
    if (key < 0 || key > 3) continue;
    int32_t value = va_arg(args, int32_t);
    ++query.keys;
    switch (key) {
      case HE_KEY_TYPE: query.type = uint8_t(value); break;
      case HE_KEY_SERIAL: query.serial = value; break;
      case HE_KEY_PERSON: query.person = uint16_t(value); break;
      default: query.owner = value; break;
    }
  }
  va_end(args);
  query.done = he_OrderCount() == 0;
  // Lies below any 32-bit serial, so the first step starts at the lowest.
  query.cursor = INT64_MIN;
  return he_fn_Handlung();
}

HE* he_fn_Handlung() {
  if (Handlungen_LAST < 0 || Handlungen_LAST >= HE_MAX) {
    err_Message("he_fn_Handlung(): invalid Handlungen_LAST");
    return nullptr;
  }
  if (query.done) return nullptr;
  // Resuming by serial rather than rank keeps the place when actions come or go between calls.
  for (int32_t rank = he_OrderAbove(query.cursor); rank < he_OrderCount(); ++rank) {
    HE* a = he_OrderAt(rank);
    if (!matches(*a)) continue;
    query.cursor = a->serial;
    return a;
  }
  query.done = true;
  return nullptr;
}

uint8_t he_GetDataByte(const HE* action, int32_t offset) {
  if (he_SlotOf(action) < 0 || offset < 0 || offset >= HE_TYPE_DATA_SIZE) return 0;
  return action->data[offset];
}

void he_CheckCharacterHEs(uint16_t slot) {
  if (slot == HE_NO_CHARACTER) return;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    HE* a = he_OrderAt(rank);
    if (a->character_slot == slot) he_CheckCharacter(a);
  }
}

bool he_AtDoor(const gm_Character* p, gm_GebaeudeInst* g) {
  // A null person or one without a figure counts as at the door, and the hook is not asked.
  return !p || !gm_GetCharFigur(p) || gm_Hook.sv_CharacterAtDoor(p, g);
}
