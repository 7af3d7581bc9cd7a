// The masters' requests by type and the banks' rates, from the executed commands.
#include "tools/driver/drv_masters.h"

#include <cstring>

#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"

namespace {

constexpr uint8_t kTypes[] = {67, 64, 97, 98, 72, 100, 101, 63, 73, 60};
constexpr int kTypeCount = int(sizeof kTypes);
int32_t g_count[kTypeCount] = {};

bool fighting(uint8_t klasse) { return klasse == 4 || klasse == 16 || klasse == 19; }

} // namespace

void drv_MastersStart() { std::memset(g_count, 0, sizeof g_count); }

void drv_MastersCommand(const cm_Command* cmd) {
  if (!cmd || cmd->type != 28) return;
  const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE);
  if (!p) return;
  HE_request r;
  std::memcpy(&r, p, sizeof r);
  // A master's request names his house as owner and its owner as the person.
  const gm_GebaeudeInst* house = gm_FindGebaeude(r.owner);
  if (!house || !fighting(gm_GebKlasse(house))) return;
  const gm_Character* owner = gm_CharacterAt(house->besitzer);
  if (!owner || owner->id != r.person_id) return;
  for (int i = 0; i < kTypeCount; ++i)
    if (kTypes[i] == r.type) ++g_count[i];
}

void drv_MastersPrint(FILE* out, int32_t round) {
  if (!out) return;
  fprintf(out, "round %d masters' requests", int(round));
  for (int i = 0; i < kTypeCount; ++i) fprintf(out, " %d:%d", int(kTypes[i]), int(g_count[i]));
  fprintf(out, "\n");
  drv_MastersStart();
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst& b = lpGebaeudeINST[i];
    if (b.prototype && gm_GebKlasse(&b) == 5)
      fprintf(out, "round %d bank %d rate %d\n", int(round), int(b.id), int(gm_GetInt32(b.klassen_daten, GM_KD_BANK_ZINS)));
  }
}
