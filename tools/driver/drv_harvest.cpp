// The gardens' harvests, counted from the plant and sale commands.
#include "tools/driver/drv_harvest.h"

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_town.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"

namespace {

constexpr uint8_t kSale = 17, kPlant = 44;
constexpr int kLager = 42;
int64_t g_plants = 0, g_units = 0;

bool garden(const gm_GebaeudeInst* g) { return g && gm_GetPlantMap(g); }

} // namespace

void drv_HarvestStart() { g_plants = g_units = 0; }

void drv_HarvestCommand(const cm_Command* cmd) {
  if (!cmd) return;
  if (cmd->type == kPlant) {
    // A slot cleared: no kind, not set, no reserving action.
    if (cm_Get16(cmd, CM_PFLANZE_KIND) == 0 && cm_Get8(cmd, CM_PFLANZE_SETZEN) == 0 &&
        cm_Get32(cmd, CM_PFLANZE_ID) == -1 && garden(gm_FindGebaeude(cm_Get32(cmd, CM_PFLANZE_GARTEN))))
      ++g_plants;
    return;
  }
  // A garden store's goods from nobody, for nothing.
  if (cmd->type != kSale || cm_Get32(cmd, 20) != -1 || cm_Get32(cmd, 35) != 0) return;
  const gm_ObjektInst* store = gm_FindObjekt(cm_Get32(cmd, 16));
  const int32_t n = cm_Get32(cmd, 31);
  if (store && store->prototype == kLager && n > 0 && garden(gm_FindObjektGebaeude(store))) g_units += n;
}

void drv_HarvestPrint(FILE* out, int32_t round) {
  if (!out) return;
  fprintf(out, "round %d harvest plants %lld units %lld\n", int(round), static_cast<long long>(g_plants),
          static_cast<long long>(g_units));
  drv_HarvestStart();
}
