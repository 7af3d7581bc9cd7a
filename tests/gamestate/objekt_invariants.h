// What the object table's walks rely on: the count names exactly the slots in use (the walks
// stop after that many), and every list head (a building's, a person's, an object's children
// and next, of a holder in use) is empty or names a slot in use. The first broken rule as text, "" when none.
#pragma once
#include <cstdint>
#include <string>

#include "gamestate/gm.h"

inline std::string gm_ObjektInvariants() {
  if (!lpObjekteINST) return "";
  int32_t in_use = 0;
  for (int i = 0; i < GM_MAX_OBJEKTE; ++i) in_use += lpObjekteINST[i].prototype != 0;
  if (in_use != gm_ObjektCount)
    return "count " + std::to_string(gm_ObjektCount) + ", slots in use " + std::to_string(in_use);
  auto bad = [](uint32_t h) {
    return h != 0 && (h > uint32_t(GM_MAX_OBJEKTE) || lpObjekteINST[h - 1].prototype == 0);
  };
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    const uint32_t h = lpGebaeudeINST[i].objekte;
    if (lpGebaeudeINST[i].prototype != 0 && bad(h)) return "building slot " + std::to_string(i) + " names free slot " + std::to_string(h - 1);
  }
  for (int s = 0; s < GM_MAX_CHARACTERS; ++s) {
    const uint32_t h = gm_Characters[s].objekte;
    if (gm_Characters[s].slot != GM_SLOT_NONE && bad(h)) return "person slot " + std::to_string(s) + " names free slot " + std::to_string(h - 1);
  }
  for (int i = 0; i < GM_MAX_OBJEKTE; ++i) {
    const gm_ObjektInst& o = lpObjekteINST[i];
    if (o.prototype == 0) continue;
    const uint32_t children = o.children, next = o.next;
    if (bad(children)) return "object slot " + std::to_string(i) + "'s children name free slot " + std::to_string(children - 1);
    if (bad(next)) return "object slot " + std::to_string(i) + "'s next names free slot " + std::to_string(next - 1);
  }
  return "";
}
