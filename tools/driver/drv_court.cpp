#include "tools/driver/drv_court.h"

#include <cstring>

#include "actions/handlers/he_justiz.h"
#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "scripts/cut.h"
#include "town/gs.h"
#include "tools/driver/drv_scripted.h"

namespace {

constexpr int kPersons = 8; // the five others and the court's three
constexpr int kLawDrohung = 18, kLawTheft = 11;
constexpr int32_t kWappen = 1342; // the heads' coat of arms
constexpr int32_t kLastStep = 7;  // the last clock step that waits for the staged crime

bool g_print = false, g_request = false;
bool g_armed = false; // from the staged law change on, in the run and its replay alike
int32_t g_head = -1;
int32_t g_others[kPersons];
int g_count = 0;
int32_t g_pamphlet_changes = 0, g_pamphlet_sum = 0, g_day = -1;

bool ours(uint8_t type) {
  switch (type) {
    case HE_PROZESS: case HE_DROHEN: case HE_ANSCHWAERZEN_MSG: case HE_PAMPHLET: case HE_ERPRESSUNG:
    case HE_BELEIDIGUNG_MSG: case HE_BELEIDIGUNG: case HE_FURCHT_EINFLOESSEN: case HE_ESKORTE_VERHINDERN:
    case HE_GELDSTRAFE: case HE_PRANGER: return true;
    default: return false;
  }
}

bool tracked(int32_t id) {
  if (id == g_head && id != -1) return true;
  for (int i = 0; i < g_count; ++i)
    if (g_others[i] == id) return true;
  return false;
}

// The computer persons the requests name, in slot order: masters and traders first, any
// other living person of a kind below 6 after them.
void find_persons() {
  g_count = 0;
  for (int pass = 0; pass < 2 && g_count < kPersons; ++pass)
    for (const gm_Character& c : gm_Characters) {
      if (g_count >= kPersons) break;
      if (c.slot == GM_SLOT_NONE || !c.active || c.id == g_head || tracked(c.id)) continue;
      const bool first = c.kind == 3 || c.kind == 5;
      if ((pass == 0 && first) || (pass == 1 && c.kind < 6)) g_others[g_count++] = c.id;
    }
}


int32_t other(int i) { return i < g_count ? g_others[i] : -1; }

void print_text(FILE* out) {
  const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE);
  if (!p) return;
  HE_request r;
  std::memcpy(&r, p, sizeof r);
  if (r.type != HE_MESSAGEBOX || !tracked(r.person_id) || cm_LongPayloadLength <= uint32_t(HE_REQUEST_SIZE)) return;
  const char* text = reinterpret_cast<const char*>(p + HE_REQUEST_SIZE);
  const size_t n = strnlen(text, cm_LongPayloadLength - uint32_t(HE_REQUEST_SIZE));
  int32_t icon;
  std::memcpy(&icon, r.data, 4);
  if (icon != 1412 && icon != 1416 && icon != 1422) return; // the news pictures these actions use
  fprintf(out, "round %d text to %d (icon %d): %.*s\n", int(gm_CurrentDate.round) + 1, int(r.person_id), int(icon), int(n), text);
}

} // namespace

void drv_CourtStart(bool print, bool request) {
  g_print = print;
  g_request = request;
  g_armed = false;
  g_head = -1;
  g_count = 0;
  g_pamphlet_changes = g_pamphlet_sum = 0;
  g_day = -1;
}

void drv_CourtRequest(int32_t step, FILE* out) {
  if (!g_request) return;
  if (step == 0) {
    // A game of computer masters only: a head of our own, as a network game's machine makes.
    if (!drv_OwnHead()) cm_RequestCreatePlayer(-1, -1, 20, 0, kWappen, 0, 0, "Spieler", "Vobra");
    return;
  }
  gm_Character* head = drv_OwnHead();
  if (!head) {
    if (out) fprintf(out, "crime test: no head\n");
    g_request = false;
    return;
  }
  if (step == 1) {
    g_head = head->id;
    find_persons();
    if (g_count < kPersons) {
      if (out) fprintf(out, "crime test: too few persons (%d)\n", g_count);
      g_request = false;
      return;
    }
    // The town forbids threats (its requester names the head for every machine and the
    // replay), and the accused is seen stealing, so that the trial has its evidence.
    gs_RequestGesetzAenderung(head, kLawDrohung, 1);
    gs_Straftat s{};
    s.st_id = -1;
    s.date = gm_CurrentDate;
    s.opfer = g_head;
    s.taeter = other(0);
    s.lifetime = 12;
    s.law = kLawTheft;
    s.value = 1;
    s.place = -1;
    cm_RequestAddStraftat(&s);
    return;
  }
  // The rest once the staged crime is in the table (a network game's commands take a while),
  // at the end of the second round without it.
  if (step < 2 || g_count < kPersons) return;
  int32_t crime = -1;
  for (const gs_Straftat& s : Straftat)
    if (s.st_id != -1 && s.taeter == other(0) && s.law == kLawTheft) crime = s.st_id;
  if (crime < 0 && step < kLastStep) return;
  g_request = false;
  if (crime >= 0) cm_RequestAddBeweis(g_head, crime);
  he_RequestProzess(g_head, other(0), other(5), other(6), other(7), -1);
  he_RequestDrohen(g_head, other(1));
  he_RequestFurcht(g_head, other(2));
  he_RequestAnschwaerzen(g_head, other(0), other(3), false);
  he_RequestErpressung(g_head, other(4));
  he_RequestBeleidigung(g_head, other(3));
  he_RequestPamphlet(g_head, other(0));
}

void drv_CourtCommand(const cm_Command* cmd, FILE* out) {
  if (!g_print || !out || !cmd) return;
  if (!g_armed) {
    if (cmd->type != 70 || gs_GesetzWert(kLawDrohung) != 1) return;
    g_armed = true;
    g_head = cm_Get32(cmd, 16); // the law change's requester
    find_persons(); // every machine and a replay find them as the requester did
    fprintf(out, "round %d crime test head %d persons", int(gm_CurrentDate.round) + 1, int(g_head));
    for (int i = 0; i < g_count; ++i) fprintf(out, " %d", int(g_others[i]));
    fprintf(out, "\n");
  }
  const int round = int(gm_CurrentDate.round) + 1; // the driver counts its rounds from 1
  if (round != g_day) {
    if (g_pamphlet_changes)
      fprintf(out, "round %d pamphlet favour changes %d sum %d\n", int(g_day), int(g_pamphlet_changes),
              int(g_pamphlet_sum));
    g_pamphlet_changes = g_pamphlet_sum = 0;
    g_day = round;
  }
  switch (cmd->type) {
    case 28: {
      print_text(out);
      const uint8_t* p = cm_LongPayloadData(HE_REQUEST_SIZE);
      if (!p || !ours(p[4])) return;
      const HE* a = he_FindSerial(he_NextSerial - 1);
      if (a && a->type == p[4])
        fprintf(out, "round %d type %d serial %d phase %d created\n", round, int(a->type), int(a->serial),
                int(a->phase));
      else
        fprintf(out, "round %d type %d not created here\n", round, int(p[4]));
      return;
    }
    case 29: {
      const HE* a = he_FindSerial(cm_Get32(cmd, 16));
      if (a && ours(a->type))
        fprintf(out, "round %d type %d serial %d phase %d\n", round, int(a->type), int(a->serial), int(a->phase));
      return;
    }
    case 27: {
      const int32_t a = cm_Get32(cmd, 16), b = cm_Get32(cmd, 20), change = cm_Get32(cmd, 24);
      if (a == other(0) && !tracked(b)) { // the pamphlet's readers: summed each round
        ++g_pamphlet_changes;
        g_pamphlet_sum += change;
        return;
      }
      if (tracked(a) || tracked(b)) fprintf(out, "round %d favour %d to %d %+d\n", round, int(a), int(b), int(change));
      return;
    }
    case 25: {
      const int32_t id = cm_Get32(cmd, 16), bits = cm_Get32(cmd, 28), mask = cm_Get32(cmd, 32);
      if (tracked(id) && mask && !(mask & ~0x700))
        fprintf(out, "round %d flags %d mask 0x%x set 0x%x\n", round, int(id), unsigned(mask), unsigned(bits));
      return;
    }
    case 15: // the fine's instalments: to nobody
      if (cm_Get32(cmd, 16) == -1 && tracked(cm_Get32(cmd, 20)))
        fprintf(out, "round %d money from %d amount %d\n", round, int(cm_Get32(cmd, 20)), int(cm_Get32(cmd, 29)));
      return;
    case 39: {
      const uint8_t* p = cm_LongPayloadData(CUT_INSTANZ_SIZE);
      if (!p) return;
      cut_Cutscene c;
      std::memcpy(&c, p, sizeof c);
      fprintf(out, "round %d cutscene type %d participants %d\n", round, int(c.type), int(c.count));
      return;
    }
    default: return;
  }
}
