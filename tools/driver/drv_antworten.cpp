// The computer's answers printed by the driver: the law choices and one dice game.
#include "tools/driver/drv_antworten.h"

#include "ai/ai_gesetz.h"
#include "ai/ai_persons.h"
#include "ai/ai_wirtshaus.h"
#include "gamestate/gm.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"

namespace {

constexpr int32_t kRound = 4;
// Bounds the loop after the two opening moves, so a game has at most 82 moves; one still open then
// ends with the winner "nobody".
constexpr int kMaxMoves = 80;
constexpr int32_t kWappen = 1342; // the player's coat of arms
constexpr int32_t kPurse = 20000;  // what the new player gets to play with

void laws(FILE* out, int32_t round) {
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || !c.active || !(ai_IsNpc(&c) || c.kind == 7)) continue;
    fprintf(out, "round %d laws %d:", int(round), int(c.id));
    for (int n = 0; n < TOWN_GESETZE; ++n) {
      int32_t v = 0;
      // A value's position in the line is its law number; "-" holds that position when the law's
      // function returns false.
      if (ai_GesetzWahlTabelle[n](&c, n, &v)) fprintf(out, " %d", int(v));
      else fprintf(out, " -");
    }
    fprintf(out, "\n");
  }
}

gm_Character* head() {
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 6 && c.active) return &c;
  return nullptr;
}

void line(FILE* out, int32_t round, const ai_WirtshausSpiel& g, int who, int move, int32_t paid) {
  const ai_WirtshausSpieler& s = g.spieler[who];
  fprintf(out, "round %d dice %s move %d dice", int(round), s.klasse == -1 ? "head" : "opponent", move);
  for (int i = 0; i < s.anzahl; ++i) fprintf(out, " %d", int(s.wuerfel[i]));
  fprintf(out, " phase %d pot %d", int(g.phase), int(g.topf));
  if (paid) fprintf(out, " pays %d", int(paid));
  fprintf(out, "\n");
}

// The head rolls below 14 and stands from there; the opponent chooses. A town without a
// human player gets one first (as a network game's machine does).
void dice(FILE* out, int32_t round, void (*pump)()) {
  gm_Character* h = head();
  if (!h && cm_RequestCreatePlayer(-1, -1, 20, 0, kWappen, 0, 0, "Spieler", "Vobra") >= 0 && pump) {
    pump();
    // The creation takes effect only when pumped, so the head is looked up again; the purse needs
    // his id and therefore a second pump.
    h = head();
    if (h && cm_RequestTransferGeld(h->id, -1, sv_CurrentStadt, kPurse) >= 0) pump();
  }
  ai_WirtshausSpiel g;
  if (!ai_WirtshausSpielInit(h, &g, 2)) {
    fprintf(out, "round %d dice: no game\n", int(round));
    return;
  }
  // Either seat can be the head's: class -1 marks him, and his seat decides below whose win a
  // phase means.
  const bool head_first = g.spieler[0].klasse == -1;
  fprintf(out, "round %d dice stake %d raise %d opponent class %d opener %s\n", int(round), int(g.einsatz),
          int(g.erhoehung), int(g.spieler[head_first ? 1 : 0].klasse), head_first ? "head" : "opponent");
  int32_t requested = 0;
  auto move = [&](int who) {
    ai_WirtshausSpieler& s = g.spieler[who];
    int m;
    // He opens with 1, then rolls (2) on a sum of 13 but stands (3) on 14; in state 3 he stands
    // whatever the sum.
    if (s.person == h) m = s.zustand == 0 ? 1 : ai_WuerfelSumme(&s) < 14 && s.zustand != 3 ? 2 : 3;
    else m = ai_WirtshausSpielChoose(&g, s.person);
    if (!ai_WirtshausSpielDo(&g, s.person, m)) return false;
    // Worked out from the move, not read from a payment command: the opening costs the head the
    // stake, a later move the raise, so moves 1, 2, 3 add up to the stake plus two raises.
    const int32_t paid = s.person != h || m == 4 ? 0 : m == 1 ? g.einsatz : g.erhoehung;
    requested += paid;
    ai_WirtshausSpielEval(&g);
    line(out, round, g, who, m, paid);
    return true;
  };
  // Both seats make one move before the phase says whose turn it is; the first refused move ends
  // play.
  bool ok = move(0) && move(1);
  for (int n = 0; ok && n < kMaxMoves && (g.phase == AI_PHASE_ERSTER || g.phase == AI_PHASE_ZWEITER); ++n)
    ok = move(g.phase == AI_PHASE_ERSTER ? 0 : 1);
  const char* winner = g.phase == AI_PHASE_ERSTER_GEWINNT ? (head_first ? "head" : "opponent")
                       : g.phase == AI_PHASE_ZWEITER_GEWINNT ? (head_first ? "opponent" : "head")
                                                             : "nobody";
  fprintf(out, "round %d dice end phase %d pot %d winner %s head paid %d\n", int(round), int(g.phase), int(g.topf),
          winner, int(requested));
}

} // namespace

void drv_AntwortenPrint(FILE* out, int32_t round, void (*pump)()) {
  if (!out || round != kRound) return;
  // The laws are asked before the dice game can add a player and money to the town.
  laws(out, round);
  dice(out, round, pump);
}
