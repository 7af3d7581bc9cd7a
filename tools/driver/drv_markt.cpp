// The driver's market lines: one per clock tick, the same on every machine of a network game
// since they read only shared state.
#include "tools/driver/drv_markt.h"

#include "actions/he_start.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"

namespace {

bool g_on = false;
FILE* g_out = nullptr;

} // namespace

void drv_MarktStart(bool on, FILE* out) {
  g_on = on;
  g_out = out;
}

bool drv_MarktOn() { return g_on; }

int32_t drv_MarktTickSeconds() { return g_on ? 1 : 0; }

void drv_MarktRequest(bool decides) {
  if (!g_on || !decides) return;
  // A game without a player of its own holds the day by the town's person.
  gm_Character* player = gm_CurrentPlayer;
  if (!player) gm_CurrentPlayer = gm_StadtCharacter;
  he_StartMarktSupervisor();
  gm_CurrentPlayer = player;
}

void drv_MarktCommand(const cm_Command* cmd) {
  if (!g_on || !g_out || cmd->type != 30 || sv_CurrentStadt >= GM_MAX_MAERKTE) return;
  fprintf(g_out, "day %d %02u:00 market", int(gm_CurrentDate.round), unsigned(gm_CurrentDate.hour));
  for (const gm_MarktWare& w : gm_Maerkte[sv_CurrentStadt].waren) {
    if (!w.ware || !w.vorraetig) continue;
    const gm_ObjektInst* store = gm_FindMarktstandLager(w.ware);
    if (!store) continue;
    fprintf(g_out, " %d:%d/%.2f/%.1f/%.1f", int(w.ware), int(eval_FindLagerBestand(store, w.ware)), double(w.normal),
            double(w.preis), double(eval_ObjektPreis2Credits(w.ware, 100)));
  }
  fprintf(g_out, "\n");
}
