// Cutscenes: the lookups the save game and the other modules use.
#include "scripts/cut.h"

cut_Cutscene* cut_FindCutscene(int32_t id) {
  for (cut_Cutscene& c : cut_Cutscenes)
    if (c.count > 0 && c.id == id) return &c;
  return nullptr;
}

uint32_t cut_GetRef(const cut_Cutscene* cutscene) {
  if (!cutscene || cutscene < cut_Cutscenes || cutscene >= cut_Cutscenes + CUT_INSTANZEN) return 0;
  return uint32_t(cutscene - cut_Cutscenes) + 1u;
}

cut_Cutscene* cut_FromRef(uint32_t ref) {
  if (ref == 0 || ref > uint32_t(CUT_INSTANZEN)) return nullptr;
  cut_Cutscene* c = &cut_Cutscenes[ref - 1];
  return c->id == -1 ? nullptr : c;
}

int32_t cut_GetId(const cut_Cutscene* cutscene) { return cutscene ? cutscene->id : -1; }
