// The driver's method report: the executes wrapped once per run, each success counted (the
// one that sends the desire report, command 24, of the step), the requests they make taken by
// request number. Other modules send desire reports too, so the reports themselves are not
// counted.
#include "tools/driver/drv_aireport.h"

#include <algorithm>
#include <map>
#include <vector>

#include "actions/he.h"
#include "ai/ai_persons.h"
#include "ai/am_methods.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"

namespace {

constexpr uint8_t kAllocHe = 28; // the action request

struct Range {
  int32_t first, last; // request numbers, inclusive
  uint8_t method;
};

struct Counts {
  int32_t executed = 0;
  std::map<int, int32_t> goals;    // the goal each step served, by id
  std::map<int, int32_t> commands; // by type
  std::map<int, int32_t> actions;  // the action requests (command 28) by action type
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
  if (ok) {
    ++g_counts[id].executed;
    ++g_counts[id].goals[ai_GoalMethod(p)];
  }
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
  // The ranges come in rising order of request numbers: the last one starting at or below it.
  auto after = std::upper_bound(g_ranges.begin(), g_ranges.end(), cmd->Count,
                                [](int32_t count, const Range& r) { return count < r.first; });
  if (after == g_ranges.begin()) return;
  const Range& r = *(after - 1);
  if (cmd->Count > r.last) return;
  ++g_counts[r.method].commands[cmd->type];
  if (cmd->type == kAllocHe && cm_LongPayloadLength >= sizeof(HE_request))
    ++g_counts[r.method].actions[reinterpret_cast<const HE_request*>(cm_LongPayload)->type];
}

void drv_AiReportPrint(FILE* out, int32_t round) {
  if (out) {
    for (const auto& [id, c] : g_counts) {
      fprintf(out, "round %d ai method %d %s count %d goals", int(round), id, am_Methods[id].name, int(c.executed));
      for (const auto& [goal, n] : c.goals) fprintf(out, " %d:%d", goal, int(n));
      fprintf(out, " commands");
      if (c.commands.empty()) fprintf(out, " none");
      for (const auto& [type, n] : c.commands) fprintf(out, " %d:%d", type, int(n));
      if (!c.actions.empty()) fprintf(out, " actions");
      for (const auto& [type, n] : c.actions) fprintf(out, " %d:%d", type, int(n));
      fprintf(out, "\n");
    }
  }
  g_counts.clear();
  g_ranges.clear();
}
