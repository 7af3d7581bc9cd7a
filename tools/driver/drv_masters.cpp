// The masters' requests by type, their investments and the banks' rates, from the executed commands.
#include "tools/driver/drv_masters.h"

#include <cstring>
#include <vector>

#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"

namespace {

constexpr uint8_t kTypes[] = {67, 64, 97, 98, 72, 100, 101, 63, 73, 60};
constexpr int kTypeCount = int(sizeof kTypes);
int32_t g_count[kTypeCount] = {};

bool fighting(uint8_t klasse) { return klasse == 4 || klasse == 16 || klasse == 19; }

// The investments of the round by their groups: kind, workshop, what the group paid.
struct Investment {
  const char* kind;
  int32_t workshop;
  int32_t cost;
};
std::vector<Investment> g_investments;
Investment g_open{};
bool g_in_group = false;
int32_t g_payer = -1;

const char* investment_kind(const cm_Command* cmd) {
  char name[24] = {};
  std::memcpy(name, cmd->payload, sizeof name - 1);
  if (std::strcmp(name, "AI-Slots") == 0) return "slots";
  if (std::strcmp(name, "AI-kapazit\xe4t") == 0) return "capacity";
  if (std::strcmp(name, "renovieren") == 0) return "renovation";
  if (std::strcmp(name, "upgrade_meister_ai") == 0) return "upgrade";
  return nullptr;
}

// A renovation counts when a dynasty head pays for a house a computer master runs: the
// town's own persons and the persons' methods renovate under the same group name.
bool masters_renovation(int32_t building, int32_t payer) {
  const gm_GebaeudeInst* geb = gm_FindGebaeude(building);
  const gm_Character* p = gm_FindCharacter(payer);
  if (!geb || !p || (p->kind != 6 && p->kind != 7)) return false;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.beruf != 0 && (c.arbeit_block1[0] & 1) && gm_GetArbeitsplatz(&c) == geb)
      return true;
  return false;
}

// An accepted group's begin and end, its payment and its action.
void investment_command(const cm_Command* cmd) {
  if (cmd->type == 1) {
    if (g_in_group && g_open.workshop >= 0 && g_open.cost > 0) g_investments.push_back(g_open);
    g_in_group = !g_in_group && investment_kind(cmd);
    g_open = {g_in_group ? investment_kind(cmd) : nullptr, -1, 0};
    return;
  }
  if (!g_in_group) return;
  if (cmd->type == 15) {
    g_open.cost = cm_Get32(cmd, 29);
    g_payer = cm_Get32(cmd, 20);
  }
  if (cmd->type != 28) return;
  const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE);
  if (!p) return;
  HE_request r;
  std::memcpy(&r, p, sizeof r);
  int32_t at = r.owner;
  if (r.type == 28) std::memcpy(&at, r.data, sizeof at);
  const bool ours = r.type == 2 || r.type == 18 || r.type == 19 || (r.type == 28 && masters_renovation(at, g_payer));
  if (ours) g_open.workshop = at;
}

} // namespace

void drv_MastersStart() {
  std::memset(g_count, 0, sizeof g_count);
  g_investments.clear();
  g_in_group = false;
}

void drv_MastersCommand(const cm_Command* cmd) {
  if (!cmd) return;
  investment_command(cmd);
  if (cmd->type != 28) return;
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
  fprintf(out, "round %d masters' investments", int(round));
  for (const Investment& i : g_investments) fprintf(out, " %s:%d:%d", i.kind, int(i.workshop), int(i.cost));
  fprintf(out, "%s\n", g_investments.empty() ? " none" : "");
  std::memset(g_count, 0, sizeof g_count);
  g_investments.clear();
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst& b = lpGebaeudeINST[i];
    if (b.prototype && gm_GebKlasse(&b) == 5)
      fprintf(out, "round %d bank %d rate %d\n", int(round), int(b.id), int(gm_GetInt32(b.klassen_daten, GM_KD_BANK_ZINS)));
  }
}
