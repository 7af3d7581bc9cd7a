/*
 * Plays a fixed crime scenario as a small state machine and, independently, prints what the
 * executed commands show of it. Each request step looks at the ids and flags kept in the globals,
 * does the next thing whose results are in, and returns, so buildings, people, first actions and
 * burglary follow one another over several steps. Clearing g_request ends the requests, on success
 * or failure, while printing goes on. The printing side learns the head from the commands
 * themselves, so it also works where nothing was requested. The start call must come before a run,
 * as it resets both sides.
 */
#include "tools/driver/drv_thieves.h"

#include <cstring>

#include "actions/handlers/he_diebe.h"
#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "tools/driver/drv_scripted.h"

namespace {

constexpr int kPeople = 6;
constexpr uint8_t kDen = 26, kCamp = 39; // the thieves' den, the robbers' camp
constexpr uint8_t kKind = 0;
constexpr int32_t kWappen = 1342;
constexpr int32_t kLastStep = 7;

bool g_print = false, g_request = false;
int32_t g_head = -1;
// Each building has a request slot and, once that request is done, an id; -1 means not asked or
// not known yet.
int32_t g_den_slot = -1, g_den = -1, g_camp_slot = -1, g_camp = -1;
int32_t g_slots[kPeople], g_people[kPeople];
bool g_sent_first = false, g_sent_burglary = false;
int32_t g_target = -1;
drv_LocalPhases g_local; // the restricted actions' phases printed last

bool ours(uint8_t type) {
  switch (type) {
    case HE_EINBRUCH: case HE_GEB_SPIONAGE: case HE_TASCHENDIEB: case HE_SCHUTZGELD: case HE_SCHUTZGELD_MSG:
    case HE_RAUBZUG: return true;
    default: return false;
  }
}





// Walks the building's objects for one of the route prototype whose stored target is the given
// building. A base of -1, or one no longer found, counts as no report.
bool has_report(int32_t base, int32_t target) {
  gm_GebaeudeInst* g = base == -1 ? nullptr : gm_FindGebaeude(base);
  for (gm_ObjektInst* o = g ? gm_FirstObjekt(g) : nullptr; o; o = gm_Next(o))
    if (o->prototype == HE_PROT_ROUTE && gm_GetInt32(o->class_data, HE_SPY_TARGET) == target) return true;
  return false;
}



} // namespace

void drv_ThievesStart(bool print, bool request) {
  g_print = print;
  g_request = request;
  g_head = -1;
  g_den_slot = g_den = g_camp_slot = g_camp = -1;
  for (int i = 0; i < kPeople; ++i) g_slots[i] = g_people[i] = -1;
  g_sent_first = g_sent_burglary = false;
  g_target = -1;
  drv_ResetLocalPhases(&g_local);
}

void drv_ThievesRequest(int32_t step, FILE* out) {
  if (!g_request) return;
  if (step == 0) {
    // Step 0 ends here either way, which leaves the creation until the next step to be executed; a
    // head still missing then ends the test.
    if (!drv_OwnHead()) cm_RequestCreatePlayer(-1, -1, 20, 0, kWappen, 0, 0, "Spieler", "Vobra");
    return;
  }
  gm_Character* head = drv_OwnHead();
  if (!head) {
    if (out) fprintf(out, "thieves test: no head\n");
    g_request = false;
    return;
  }
  if (step == 1) {
    g_den_slot = cm_RequestAllocGeb(kDen, head->id, 0, nullptr);
    g_camp_slot = cm_RequestAllocGeb(kCamp, head->id, 0, nullptr);
    return;
  }
  // Asked again at each step until the id is there, because -1 stands for a pending request as
  // well as for one that made nothing.
  if (g_den == -1) g_den = drv_ResultId(g_den_slot, true);
  if (g_camp == -1) g_camp = drv_ResultId(g_camp_slot, true);
  if (g_den == -1 || g_camp == -1) {
    // Giving up needs both the last step and no pending request: at step 7 with the den still on
    // its way the test keeps waiting.
    if (step >= kLastStep && !drv_Pending(g_den_slot) && !drv_Pending(g_camp_slot)) g_request = false;
    return;
  }
  // The first slot doubles as the mark that the people have been asked for; they need the den's
  // id, so this cannot run earlier.
  if (g_slots[0] == -1) {
    for (int i = 0; i < kPeople; ++i) g_slots[i] = cm_RequestCreateChr(kKind, -1, -1, 25, g_den, 0, 0, 0);
    return;
  }
  if (!g_sent_first) {
    int n = 0;
    bool waiting = false;
    for (int i = 0; i < kPeople; ++i) {
      // Stores each id and counts it in one go, so n is the number of people who exist by now.
      n += (g_people[i] = drv_ResultId(g_slots[i], false)) != -1;
      waiting = waiting || drv_Pending(g_slots[i]);
    }
    // With five of six people at step 5 the test waits. At step 7 it still waits if a request is
    // pending, otherwise it goes on and gives up below.
    if (n < kPeople && (step < kLastStep || waiting)) return;
    g_sent_first = true;
    gm_GebaeudeInst* werk = drv_ComputerWorkshop();
    if (!werk || n < kPeople) {
      if (out) fprintf(out, "thieves test: no computer workshop or people\n");
      g_request = false;
      return;
    }
    g_target = werk->id;
    // The six people are split so that nobody gets two tasks at once: 0 to 2 pick pockets, 3 and 4
    // spy, and 5 makes the demand.
    he_RequestTaschendieb(g_den, g_people, 3);
    he_RequestGebSpionage(head->id, g_target, g_den, g_people + 3, 2);
    he_RequestSchutzgeld(head->id, g_people[5], g_target, g_camp, -1);
    return;
  }
  // The burglary sends the two spies again, so it waits for their report on this very target. It
  // is the last request, hence g_request is cleared with it.
  if (!g_sent_burglary && has_report(g_den, g_target)) {
    g_sent_burglary = true;
    g_request = false;
    he_RequestEinbruch(head->id, g_target, g_den, g_people + 3, 2);
  }
}

void drv_ThievesCommand(const cm_Command* cmd, FILE* out) {
  if (!g_print || !out || !cmd) return;
  const int round = int(gm_CurrentDate.round) + 1;
  // Compared after every command, whatever its type, because these phases change without a command
  // of their own.
  drv_PrintLocalPhases(out, round, "thieves", ours, &g_local);
  switch (cmd->type) {
    case 28: {
      drv_PrintHeadText(out, round, "thieves", g_head, 1416, 1420);
      const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE);
      if (!p || !ours(p[4])) return;
      int32_t person;
      std::memcpy(&person, p + 8, 4);
      // The first matching request names the head for all later lines. HE_SCHUTZGELD_MSG is left
      // out as a source, and until the head is known no payment or message text is printed.
      if (g_head == -1 && p[4] != HE_SCHUTZGELD_MSG) g_head = person;
      // The newest action has the serial just before the next one to be given. If its type differs
      // from the request's, the command is reported as not having created its action here.
      const HE* a = he_FindSerial(he_NextSerial - 1);
      if (a && a->type == p[4])
        fprintf(out, "round %d thieves type %d serial %d phase %d created\n", round, int(a->type), int(a->serial),
                int(a->phase));
      else
        fprintf(out, "round %d thieves type %d not created here\n", round, int(p[4]));
      return;
    }
    case 29: {
      const HE* a = he_FindSerial(cm_Get32(cmd, 16));
      if (!a || !ours(a->type)) return;
      fprintf(out, "round %d thieves type %d serial %d phase %d answer %d\n", round, int(a->type), int(a->serial),
              int(a->phase), a->type == HE_SCHUTZGELD ? int(he_GetData32(a, he_schutz::ANSWER)) : 0);
      return;
    }
    case 15:
    case 16: {
      const int32_t payee = cm_Get32(cmd, 16), payer = cm_Get32(cmd, 20);
      if (g_head == -1 || (payee != g_head && payer != g_head)) return;
      fprintf(out, "round %d thieves payment %d from %d to %d\n", round, int(cm_Get32(cmd, 29)), int(payer),
              int(payee));
      return;
    }
    case 94: {
      // Every machine and a replay know a den by its class.
      const gm_GebaeudeInst* base = gm_FindGebaeude(cm_Get32(cmd, 20));
      if (!base || gm_GebKlasse(base) != 4) return;
      fprintf(out, "round %d thieves report on %d wealth %d goods %d quality %d\n", round, int(cm_Get32(cmd, 38)),
              int(cm_Get32(cmd, 42)), int(cm_Get32(cmd, 46)), int(cm_Get8(cmd, 51)));
      return;
    }
    default: return;
  }
}
