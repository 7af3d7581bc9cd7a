/*
 * Counts town events from executed commands and, where asked, keeps the actions behind them
 * requested. The command handler updates the counters on every call, but makes requests only at
 * the first clock tick of a new day, and the town's own actions once per run. The printing call
 * writes the counters and clears them, so it belongs at the end of each round. For the score
 * broadcast a callback is installed that prints each datagram and passes it on to the network.
 * Stop must follow a start with broadcast, to remove that callback and close the socket.
 */
#include "tools/driver/drv_townlife.h"

#include <cstring>
#include <map>

#include "actions/he.h"
#include "actions/he_start.h"
#include "actions/handlers/he_visits.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "units/net/net.h"

namespace {

// A valid group's begin and end both run as type 1 with the group's name.
constexpr uint8_t kGroupOk = 1, kSetHE = 29, kClockTick = 30;
constexpr uint8_t kUnfall = 102, kWirtshaus = 104, kScore = 121;
constexpr uint16_t kBroadcastPort = 12345;
constexpr int kSerial = 16, kPhase = 62; // command 29's fields

bool g_print = false, g_request = false, g_broadcast = false, g_open = false, g_started = false;
FILE* g_out = nullptr;
int32_t g_day = -1;
int32_t g_accidents = 0, g_sales = 0, // counted twice a group
         g_arrivals = 0, g_departures = 0, g_lease = 0, g_bard = 0;
struct Was {
  int32_t phase, count;
};
std::map<int32_t, Was> g_was; // the immigration's phase and count by serial

gm_Character* local_person() { return gm_CurrentPlayer ? gm_CurrentPlayer : gm_StadtCharacter; }

// Looks through the ordered actions for one of this type and person; request() uses it so that a
// daily request does not pile up on an action still there.
bool has(uint8_t type, int32_t id) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* a = he_OrderAt(rank);
    if (a->type == type && a->character_id == id) return true;
  }
  return false;
}

void request(uint8_t type, const gm_Character* p) {
  if (!p || has(type, p->id)) return;
  HE_request r = he_NewRequest(type, p->id, HE_FLAG_RESTRICTED);
  cm_RequestAllocHE(&r);
}

void print_datagram(const void* data, int length) {
  // Byte 2 tells a header (3) from a row (2). The numbers of a row start at offsets 6, 10 and 14,
  // which are not multiples of four, so they are copied out rather than read through a pointer.
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (g_out && length >= 6) {
    fprintf(g_out, "broadcast day %d %02u:%02d %s %d bytes", int(gm_CurrentDate.round), unsigned(gm_CurrentDate.hour),
            int(gm_CurrentDate.minute), d[2] == 3 ? "header" : "row", length);
    // The smallest accepted datagram has 6 bytes, so the full header or row length is checked
    // before the fields further in are read.
    if (d[2] == 3 && length >= HE_SCORE_HEADER) fprintf(g_out, " rows %d town %.31s", int(d[206]), d + 126);
    if (d[2] == 2 && length >= HE_SCORE_ROW) {
      int32_t id, wealth, points;
      std::memcpy(&id, d + 6, 4);
      std::memcpy(&wealth, d + 10, 4);
      std::memcpy(&points, d + 14, 4);
      fprintf(g_out, " person %d wealth %d points %d kind %d name %.23s", int(id), int(wealth), int(points),
              int(d[19]), d + 25);
    }
    fprintf(g_out, " %s\n", g_open ? "sent" : "not sent (no broadcast socket)");
  }
  nt_SendBroadcast(data, length);
}

// The immigration's arrivals and departures, the lease's and the bard's news, from the phases
// the deciding copy sends.
void phase_change(const cm_Command* cmd) {
  const HE* a = he_FindSerial(cm_Get32(cmd, kSerial));
  if (!a) return;
  // The byte is read as signed: 0xFF becomes -1, the value the lease's test below compares with.
  const int32_t phase = int8_t(cm_Get8(cmd, kPhase));
  if (a->type == HE_SIM_EINWANDERUNG) {
    const int32_t count = he_GetData32(a, 0);
    auto it = g_was.find(a->serial);
    // The count grew under the phase stored last, so that phase and not the new one tells the
    // direction. With {3, 4} stored, a count of 5 adds one arrival; with {6, 4} it would be a
    // departure. The first command for a serial only sets the starting point.
    if (it != g_was.end() && count > it->second.count) {
      if (it->second.phase == 3) ++g_arrivals;
      if (it->second.phase == 6) ++g_departures;
    }
    // Stored even when the count stayed the same, so that the next comparison uses the latest
    // phase.
    g_was[a->serial] = {phase, count};
  } else if (a->type == HE_PACHT && (phase == 1 || phase == -1)) {
    ++g_lease;
  } else if (a->type == HE_BARDE && phase == 2) {
    ++g_bard;
  }
}

} // namespace

void drv_TownLifeStart(bool print, bool request_them, bool broadcast, bool open, FILE* out) {
  g_print = print;
  g_request = request_them;
  g_broadcast = broadcast;
  g_open = open && g_broadcast;
  g_started = false;
  g_out = out;
  g_day = -1;
  g_accidents = g_sales = g_arrivals = g_departures = g_lease = g_bard = 0;
  g_was.clear();
  if (g_broadcast) {
    he_SetBroadcastProc(print_datagram);
    if (g_open) nt_OpenBroadcast(kBroadcastPort);
  }
}

void drv_TownLifeStop() {
  if (g_open) nt_CloseBroadcast();
  he_SetBroadcastProc(nullptr);
  g_broadcast = g_open = false;
}

void drv_TownLifeCommand(const cm_Command* cmd, bool decides) {
  if (cmd->type == kGroupOk) {
    const char* name = reinterpret_cast<const char*>(cmd->payload);
    // The length includes the terminator (10 letters and the zero), so only the exact name counts
    // and not a longer one beginning alike. The tavern's 14 works the same way.
    if (!strncmp(name, "SIM_UNFALL", 11)) ++g_accidents;
    if (!strncmp(name, "SIM_WIRTSHAUS", 14)) ++g_sales;
  }
  if (cmd->type == kSetHE) phase_change(cmd);
  // g_day starts at -1, so the first tick of a run already counts as a new day; later ticks of the
  // same day stop here.
  if (cmd->type != kClockTick || (!g_request && !g_broadcast) || gm_CurrentDate.round == g_day) return;
  g_day = gm_CurrentDate.round;
  gm_Character* p = local_person();
  if (g_request) {
    request(kUnfall, p);
    request(kWirtshaus, p);
  }
  // The mark is set only on a machine that decides, so a machine that does not yet decide can
  // still start these actions on a later day.
  if (g_started || !decides) return;
  g_started = true;
  if (g_broadcast) request(kScore, gm_StadtCharacter);
  if (!g_request) return;
  // The two start calls take no person, so the current player is replaced by the local person,
  // which may be the town's, just for them and then put back.
  gm_Character* player = gm_CurrentPlayer;
  gm_CurrentPlayer = p;
  he_StartEinwanderung();
  he_StartBarde();
  gm_CurrentPlayer = player;
}

void drv_TownLifePrint(FILE* out, int32_t round) {
  if (out && g_print)
    fprintf(out, "round %d town accidents %d sales %d arrivals %d departures %d lease %d bard %d\n", int(round),
            int(g_accidents / 2), int(g_sales / 2), int(g_arrivals), int(g_departures), int(g_lease), int(g_bard));
  // Cleared even when nothing was printed, so each line covers one round. Accidents and sales are
  // halved above because a group's begin and end both count: three accidents make six.
  g_accidents = g_sales = g_arrivals = g_departures = g_lease = g_bard = 0;
}
