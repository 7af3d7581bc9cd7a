/*
 * Follows the executed commands to report who falls ill and who dies, and keeps the daily illness
 * sweep going. drv_LebenCommand compares every character slot at a clock tick with the copy kept
 * from the tick before, and notes killings from the action requests in between. drv_LebenStart has
 * to run before a game, since it empties that copy.
 */
#include "tools/driver/drv_leben.h"

#include <cstring>
#include <set>

#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"

namespace {

constexpr uint8_t kAllocHE = 28, kClockTick = 30;
constexpr uint8_t kSweep = 112, kKill = 114;

bool g_sweep = false;
int32_t g_day = -1;
int32_t g_id[GM_MAX_CHARACTERS];
uint32_t g_zustand[GM_MAX_CHARACTERS];
std::set<int32_t> g_dead;

gm_Character* sweeper() { return gm_CurrentPlayer ? gm_CurrentPlayer : gm_StadtCharacter; }

bool has_sweep(int32_t id) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* a = he_OrderAt(rank);
    if (a->type == kSweep && a->character_id == id) return true;
  }
  return false;
}

void request_sweep(const gm_Character* p) {
  HE_request r = he_NewRequest(kSweep, p->id, HE_FLAG_RESTRICTED);
  cm_RequestAllocHE(&r);
}

void illnesses(FILE* out) {
  for (int s = 0; s < GM_MAX_CHARACTERS; ++s) {
    const gm_Character& c = gm_Characters[s];
    const int32_t id = c.slot == GM_SLOT_NONE ? -1 : c.id;
    const uint32_t now = id == -1 ? 0 : c.zustand;
    // Only a slot still held by the same person is compared; a newcomer, or the first tick after
    // the start, just sets the baseline.
    if (id == g_id[s] && out)
      for (int k = 2; k <= GM_KRANKHEITEN; ++k)
        if (gm_GetKrankheit(now, k) > gm_GetKrankheit(g_zustand[s], k))
          fprintf(out, "illness day %d %02u:%02d person %d illness %d\n", int(gm_CurrentDate.round),
                  unsigned(gm_CurrentDate.hour), int(gm_CurrentDate.minute), int(id), k);
    g_id[s] = id;
    g_zustand[s] = now;
  }
}

} // namespace

void drv_LebenStart(bool sweep) {
  g_sweep = sweep;
  g_day = -1;
  for (int32_t& id : g_id) id = -1;
  std::memset(g_zustand, 0, sizeof g_zustand);
  g_dead.clear();
}

void drv_LebenCommand(const cm_Command* cmd, FILE* out) {
  if (cmd->type == kAllocHE && cm_LongPayloadLength >= uint32_t(sizeof(HE_request))) {
    HE_request r;
    std::memcpy(&r, cm_LongPayload, sizeof r);
    // insert reports true only for a new id, so a second killing request for the same person
    // prints nothing.
    if (r.type == kKill && g_dead.insert(r.person_id).second && out) {
      const gm_Character* p = gm_FindCharacter(r.person_id);
      fprintf(out, "death day %d %02u:%02d person %d kind %d\n", int(gm_CurrentDate.round),
              unsigned(gm_CurrentDate.hour), int(gm_CurrentDate.minute), int(r.person_id), p ? int(p->kind) : -1);
    }
  }
  if (cmd->type != kClockTick) return;
  illnesses(out);
  if (!g_sweep || gm_CurrentDate.round == g_day) return;
  // Marked before the sweep is looked for, so the remaining ticks of this round return above,
  // whether or not a request went out.
  g_day = gm_CurrentDate.round;
  const gm_Character* p = sweeper();
  if (p && !has_sweep(p->id)) request_sweep(p);
}
