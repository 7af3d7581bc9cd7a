// The heir of a dying person: his spouse, else a grown child; a computer dynasty's member
// (kind 5) passes to a grown child only. Runs on the machine that decides the death; the
// child is drawn from its own stream and the links go out as field changes.
#include <cstddef>

#include "ai/ai_persons.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_packets.h"
#include "platform/rnd.h"

namespace {

constexpr uint32_t kNoHeir = 0x04; // in the spouse's flag word: he inherits nothing
constexpr int kSpouse = 0, kFather = 1, kMother = 2;

bool alive(const gm_Character* p) { return p && p->kind != 15 && p->active; }
bool heir_kind(const gm_Character* p) { return p->kind >= 2 && p->kind <= 9; }

void unlink(const gm_Character* p, int index) {
  gm_SendValueField(p->id, int32_t(offsetof(gm_Character, verwandte) + 4 * index), 4, -1);
}

} // namespace

gm_Character* ai_WaehleNachfolger(gm_Character* dying) {
  if (!dying) return nullptr;
  gm_Character* grown[5];
  int adults = 0, children = 0;
  for (int i = GM_VERWANDTE_KINDER; i < 8; ++i) {
    gm_Character* c = gm_FindCharacter(dying->verwandte[i]);
    if (!c) continue;
    ++children;
    if (alive(c) && c->age > 11) grown[adults++] = c;
  }
  gm_Character* child = adults ? grown[rnd_LocalGet(uint32_t(adults))] : nullptr;
  gm_Character* spouse = gm_FindCharacter(dying->verwandte[kSpouse]);
  if (dying->kind != 5) {
    if (alive(spouse) && heir_kind(spouse) && !(spouse->flags & kNoHeir)) return spouse;
    return child && heir_kind(child) ? child : nullptr;
  }
  if (child) return child;
  if (children) {
    if (spouse && spouse->verwandte[kSpouse] == dying->id) unlink(spouse, kSpouse);
    for (int i = GM_VERWANDTE_KINDER; i < 8; ++i) {
      gm_Character* c = gm_FindCharacter(dying->verwandte[i]);
      if (!c) continue;
      if (c->verwandte[kFather] == dying->id) unlink(c, kFather);
      if (c->verwandte[kMother] == dying->id) unlink(c, kMother);
    }
  }
  return nullptr;
}
