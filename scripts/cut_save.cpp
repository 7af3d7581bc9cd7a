// Cutscenes: the instance table and the save game's calls on it.
#include "scripts/cut.h"

#include <cstring>

// Keeps cutscenes in a fixed table where id -1 marks a free entry, and converts between pointers,
// ids and references.
cut_Cutscene cut_Cutscenes[CUT_MAX];

namespace {

// The table starts with every instance free.
const bool g_started = (cut_ResetCutscenes(), true);

// A pointer from outside the table has no slot.
int32_t slot_of(const cut_Cutscene* c) {
  if (!c || c < cut_Cutscenes || c >= cut_Cutscenes + CUT_MAX || c->id == -1) return -1;
  return int32_t(c - cut_Cutscenes);
}

} // namespace

void cut_ResetCutscenes() {
  std::memset(cut_Cutscenes, 0, sizeof cut_Cutscenes);
  for (cut_Cutscene& c : cut_Cutscenes) c.id = c.master = -1;
}

cut_Cutscene* cut_FindCutscene(int32_t id) {
  if (id == -1) return nullptr;
  for (cut_Cutscene& c : cut_Cutscenes)
    if (c.id == id) return &c;
  return nullptr;
}

// The table index plus one, leaving 0 for none: entry 0 gives 1, and cut_FromRef(1) returns it
// unless its id is -1.
uint32_t cut_GetRef(const cut_Cutscene* c) {
  int32_t slot = slot_of(c);
  return slot < 0 ? 0 : uint32_t(slot) + 1;
}

cut_Cutscene* cut_FromRef(uint32_t ref) {
  if (ref == 0 || ref > uint32_t(CUT_MAX) || cut_Cutscenes[ref - 1].id == -1) return nullptr;
  return &cut_Cutscenes[ref - 1];
}

int32_t cut_GetId(const cut_Cutscene* c) { return slot_of(c) < 0 ? -1 : c->id; }
