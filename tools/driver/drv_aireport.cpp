// The driver's method report: the executes wrapped once per run, the requests they make
// taken by request number, the desire reports counted by step method.
#include "tools/driver/drv_aireport.h"

#include <map>
#include <vector>

#include "ai/ai_persons.h"
#include "ai/am_methods.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"

namespace {

struct Range {
  int32_t first, last; // request numbers, inclusive
  uint8_t method;
};

struct Counts {
  int32_t executed = 0;
  std::map<int, int32_t> commands; // by type
};

am_ExecuteFn g_real[AM_METHODS] = {};
std::vector<Range> g_ranges;
std::map<int, Counts> g_counts; // by method id

bool wrapped(gm_Character* p, am_PlanNeed* need, am_PlanTarget* target) {
  const uint8_t id = ai_StepMethod(p);
  am_ExecuteFn real = id < AM_METHODS ? g_real[id] : nullptr;
  if (!real) return false;
  const int32_t before = cm_RequestCount;
  const bool ok = real(p, need, target);
  if (cm_RequestCount > before) g_ranges.push_back({before + 1, cm_RequestCount, id});
  return ok;
}

} // namespace

void drv_AiReportStart() {
  g_ranges.clear();
  g_counts.clear();
  for (int i = 0; i < AM_METHODS; ++i) {
    NpcMethod& m = am_Methods[i];
    if (m.execute == wrapped) continue;
    g_real[i] = m.execute;
    if (m.execute) m.execute = wrapped;
  }
}

void drv_AiReportCommand(const cm_Command* cmd) {
  if (cmd->type == 24) {
    const gm_Character* p = gm_FindCharacter(cm_Get32(cmd, 16));
    const uint8_t id = p ? ai_StepMethod(p) : 0;
    if (id) ++g_counts[id].executed;
  }
  for (const Range& r : g_ranges)
    if (cmd->Count >= r.first && cmd->Count <= r.last) {
      ++g_counts[r.method].commands[cmd->type];
      break;
    }
}

void drv_AiReportPrint(FILE* out, int32_t round) {
  if (out) {
    for (const auto& [id, c] : g_counts) {
      fprintf(out, "round %d ai method %d %s count %d commands", int(round), id, am_Methods[id].name, int(c.executed));
      if (c.commands.empty()) fprintf(out, " none");
      for (const auto& [type, n] : c.commands) fprintf(out, " %d:%d", type, int(n));
      fprintf(out, "\n");
    }
  }
  g_counts.clear();
  g_ranges.clear();
}
