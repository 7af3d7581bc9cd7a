/*
 * Counts the staff's orders by watching the action list and not the commands that create them.
 * Each clock tick adds the serials not seen before; the print after a round zeroes the counts but
 * keeps the serials, so an order that lasts into the next round isn't counted again.
 */
#include "tools/driver/drv_errands.h"

#include <set>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"

namespace {

constexpr uint8_t kTypes[] = {6, 20, 21, 22}; // hiring, herbs, animals, training
constexpr int kClockTick = 30;
constexpr int kLager = 42;
constexpr int kGathered[] = {449, 450, 451, 452, 453, 454}; // caught animals, then gathered herbs

std::set<int32_t> g_seen;
int32_t g_counts[sizeof kTypes] = {};

} // namespace

void drv_ErrandsStart() {
  g_seen.clear();
  for (int32_t& n : g_counts) n = 0;
}

void drv_ErrandsCommand(const cm_Command* cmd) {
  if (cmd->type != kClockTick) return;
  // sizeof serves as the number of types only because the elements are one byte wide.
  for (size_t k = 0; k < sizeof kTypes; ++k)
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kTypes[k])); a; a = he_fn_Handlung())
      if (g_seen.insert(a->serial).second) ++g_counts[k];
}

void drv_ErrandsPrint(FILE* out, int32_t round) {
  if (!out) return;
  fprintf(out, "round %d orders hire %d herbs %d animals %d training %d  gathered in stores", int(round),
          int(g_counts[0]), int(g_counts[1]), int(g_counts[2]), int(g_counts[3]));
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* b = &lpGebaeudeINST[i];
    if (!b->prototype) continue;
    gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(b), kLager);
    for (int good : kGathered) {
      // A building without a store gives a null store and prints nothing.
      const gm_ObjektInst* o = store ? gm_FindInListe(gm_Children(store), good) : nullptr;
      if (o && o->amount > 0) fprintf(out, " %d:%d:%d", int(b->id), good, int(o->amount));
    }
  }
  fprintf(out, "\n");
  for (int32_t& n : g_counts) n = 0;
}
