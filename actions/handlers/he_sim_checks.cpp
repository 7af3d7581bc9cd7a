// The simulation module's services beside its handlers: the end of every action in which a
// removed person plays a main part, and the checks whether an action of a kind already runs
// between two parties.
#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"

namespace {

enum Extra : uint8_t { kPlain, kEvidence, kUnlessAbove };

// An action of the type ends when the removed person is named in one of the data words;
// a row marked kUnlessAbove is tried only when the type's rows above it did not match.
struct RemovalRow {
  uint8_t type;
  int8_t words[3]; // data offsets, -1 unused
  Extra extra;
};

constexpr RemovalRow kRemoval[] = {
    {65, {0, 4, -1}, kPlain},        // courtship: suitor, courted person
    {111, {0, 4, -1}, kPlain},       // love affair: suitor, lover
    {69, {0, 4, -1}, kPlain},        // blackmail: blackmailer, victim
    {44, {0, 8, 20}, kEvidence},     // trial: accuser, judge, sixth participant
    {44, {4, -1, -1}, kUnlessAbove}, // trial: the accused (the jurors at 12 and 16 do not end it)
    {71, {0, 4, -1}, kPlain},        // insult: insulter, insulted person
    {94, {0, -1, -1}, kPlain},       // training: the orderer
    {95, {0, -1, -1}, kPlain},       // university: the orderer
};
constexpr int kRows = int(sizeof kRemoval / sizeof kRemoval[0]);

bool names(const HE* a, const RemovalRow& row, int32_t id) {
  for (int8_t w : row.words)
    if (w >= 0 && he_GetData32(a, w) == id) return true;
  return false;
}

// Every copy of the type, no flag test. The checks walk the table themselves, so that a
// caller's own search stays where it was.
template <typename Test>
bool any_of_type(uint8_t type, Test test) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* a = he_OrderAt(rank);
    if (a->type == type && test(a)) return true;
  }
  return false;
}

} // namespace

void he_SimCharacterRemoved(uint16_t slot) {
  if (slot >= GM_MAX_CHARACTERS || gm_Characters[slot].slot == 0xffff) return;
  const int32_t id = gm_Characters[slot].id;
  for (int first = 0; first < kRows;) {
    int last = first;
    while (last + 1 < kRows && kRemoval[last + 1].type == kRemoval[first].type) ++last;
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kRemoval[first].type)); a; a = he_fn_Handlung()) {
      if (!(a->flags & (HE_FLAG_DECIDING | HE_FLAG_RESTRICTED))) continue;
      for (int r = first; r <= last; ++r) {
        if (!names(a, kRemoval[r], id)) continue;
        if (kRemoval[r].extra == kEvidence)
          cm_RequestCheckBeweis(he_GetData32(a, 0), he_GetData32(a, 4), he_GetSerial(a), 0);
        he_EndNow(a);
        break;
      }
    }
    first = last + 1;
  }
}

// The paid protection is the building's status bit, set and cleared by command on every
// machine alike.
int he_CheckSchutzgeld(const gm_GebaeudeInst* geb) {
  if (!geb) return 1;
  return (geb->status & 0x100) ? 0 : 1;
}

int he_CheckDrohen(const gm_Character* a, const gm_Character* b) {
  if (!a || !b) return 1;
  return !any_of_type(46, [&](const HE* h) { return he_GetData32(h, 0) == b->id && he_GetData32(h, 4) == a->id; });
}

int he_CheckFurcht(const gm_Character* a, const gm_Character* b) {
  if (!a || !b) return 1;
  return !any_of_type(75, [&](const HE* h) { return he_GetData32(h, 0) == a->id && he_GetData32(h, 4) == b->id; });
}

int he_CheckPamphlet(const gm_Character* a, const gm_Character* b, int32_t* count) {
  if (!a) return 1;
  int32_t mine = 0;
  const bool targeted = any_of_type(53, [&](const HE* h) {
    if (h->character_slot != a->slot) return false;
    ++mine;
    return b && he_GetData32(h, 16) == b->id;
  });
  if (targeted) return 0;
  if (count) *count = mine;
  return 1;
}

int he_CheckSpionage(uint16_t slot, const gm_Character* person) {
  if (!person) return 1;
  return !any_of_type(24, [&](const HE* h) { return h->character_slot == slot && he_GetData32(h, 24) == person->id; });
}
