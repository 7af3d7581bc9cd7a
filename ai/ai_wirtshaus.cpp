// The tavern dice game: set-up, moves, dice, the opponent's choice and the phases. Every draw
// is this machine's own (ai_Rnd); the human's payments are requested transfers.
#include "ai/ai_wirtshaus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_persondata.h"

// Each row is one talent bucket and must rise to 1.0. Later rows have lower limits, so the same
// draw gives a higher face: 0.15 is a 1 in row 0 but a 2 in row 4.
const float ai_WuerfelTabelle[5][6] = {
    {0.2f, 0.3787f, 0.5444f, 0.711f, 0.8999f, 1.0f},    {0.19f, 0.3565f, 0.5222f, 0.6898f, 0.8666f, 1.0f},
    {0.1678f, 0.3343f, 0.5f, 0.6676f, 0.8444f, 1.0f}, {0.1456f, 0.311f, 0.4888f, 0.6442f, 0.8222f, 1.0f},
    {0.1234f, 0.2998f, 0.4666f, 0.622f, 0.8111f, 1.0f},
};
// Read like the dice table, with classes 1 to 5 in place of faces. Later rows favour higher
// classes: a draw of 0.5 gives class 2 in row 0 and class 3 in row 2.
const float ai_GegnerTabelle[3][5] = {
    {0.2f, 0.55f, 0.85f, 0.95f, 1.0f},
    {0.1f, 0.4f, 0.7f, 0.9f, 1.0f},
    {0.05f, 0.25f, 0.55f, 0.8f, 1.0f},
};

// There is one record for all games, so setting up another game overwrites the opponent an earlier
// one still points to.
gm_Character ai_WirtshausGegner;

namespace {

constexpr uint8_t kGegnerArt = 10, kMensch = 6;
struct Talentbereich {
  int basis, spanne;
};
// One entry per class; a talent becomes basis + 1 + a draw below spanne. Class 1 gives 22 to 63
// and class 5 gives 169 to 252, which still fits the byte.
constexpr Talentbereich kTalente[5] = {{21, 42}, {21, 63}, {63, 63}, {105, 63}, {168, 84}};

// The smallest entry whose cumulative probability reaches a fresh draw (1-based).
int ziehe(const float* kumuliert, int n) {
  const float r = ai_RndFloat();
  for (int i = 0; i < n; ++i)
    if (kumuliert[i] >= r) return i + 1;
  // Reached when no entry covers the draw; the last result is then taken, so the value stays
  // within 1 to n.
  return n;
}

// Players are matched by record address, not by id. Null means not in this game, and the public
// functions turn that into 0.
ai_WirtshausSpieler* spieler(ai_WirtshausSpiel* g, const gm_Character* p) {
  if (!g || !p) return nullptr;
  for (ai_WirtshausSpieler& s : g->spieler)
    if (s.person == p) return &s;
  return nullptr;
}
const ai_WirtshausSpieler* spieler(const ai_WirtshausSpiel* g, const gm_Character* p) {
  return spieler(const_cast<ai_WirtshausSpiel*>(g), p);
}

int wurf(const gm_Character* p) { return ziehe(ai_WuerfelTabelle[ai_WuerfelStufe(p)], 6); }

// Only a human's money moves, to payee -1. The opponent's stakes still raise the pot, but no
// transfer is requested for them.
void zahle(gm_Character* p, int32_t betrag) {
  if (p->kind == kMensch) cm_RequestTransferGeldUnchecked(-1, p->id, 0, betrag);
}

// Looks at the three opening dice alone, so later dice neither make nor break a triple. 4 4 4
// gives 12; no triple gives 0.
int32_t drilling(const ai_WirtshausSpieler& s) {
  if (s.anzahl < 3 || s.wuerfel[0] != s.wuerfel[1] || s.wuerfel[1] != s.wuerfel[2]) return 0;
  return s.wuerfel[0] * 3;
}

} // namespace

int ai_WuerfelStufe(const gm_Character* p) {
  // A negative talent counts as 0, and the cap puts 1.0 in bucket 4 with 0.8 and up. 0.5 gives 50
  // / 20 = bucket 2.
  const float t = std::max(gm_GetTalent(p, 2), 0.0f);
  return std::min(int(int32_t(t * 100.0f)) / 20, 4);
}

int ai_WuerfelSumme(const ai_WirtshausSpieler* s) {
  int sum = 0;
  for (int i = 0; s && i < s->anzahl && i < AI_WUERFEL_MAX; ++i) sum += s->wuerfel[i];
  return sum;
}

int32_t ai_WirtshausGegnerErzeugen(int type) {
  const int row = type == 1 ? 0 : type == 2 ? 1 : 2;
  const int c = ziehe(ai_GegnerTabelle[row], 5);
  // The second value draws its row at random: rows 0 or 1 for type 1, any row for type 2, rows 1
  // or 2 otherwise.
  const int row2 = type == 1 ? ai_Rnd(2) : type == 2 ? ai_Rnd(3) : 2 - ai_Rnd(2);
  const int v = ziehe(ai_GegnerTabelle[row2], 5);
  gm_Character& g = ai_WirtshausGegner;
  // Wipes the previous opponent. The id fields then need -1, since 0 would not read as nobody.
  std::memset(&g, 0, sizeof g);
  g.slot = GM_SLOT_NONE; // no slot: no action of any person names him
  g.id = -1;
  g.rivale = -1;
  for (int i = 0; i < 8; ++i) g.verwandte[i] = -1;
  g.sex = uint8_t(ai_Rnd(2));
  const int32_t n = g.sex ? gm_VornamenWCount : gm_VornamenMCount;
  if (n > 0) {
    const char* name = g.sex ? gm_VornamenW[ai_Rnd(uint32_t(n))] : gm_VornamenM[ai_Rnd(uint32_t(n))];
    std::strncpy(g.vorname, name, 15);
    g.vorname[15] = '\0';
  }
  for (uint8_t& t : g.talente) t = uint8_t(kTalente[c - 1].basis + 1 + ai_Rnd(uint32_t(kTalente[c - 1].spanne)));
  g.kind = kGegnerArt;
  g.active = 1;
  // Class 3 with second value 2 packs to 515. The choice of moves later reads the low byte back as
  // the class.
  return c + 256 * v;
}

int ai_WirtshausSpielInit(gm_Character* human, ai_WirtshausSpiel* game, int type) {
  // All refusals come before the first write, so a running game and its opponent survive a
  // rejected call.
  if (!human || human->kind != kMensch || !game || (type != 1 && type != 2 && type != 4)) return 0;
  *game = {};
  const int16_t klasse = int16_t(ai_WirtshausGegnerErzeugen(type));
  // The floor of 10000 keeps the logarithm below well above zero and gives a poor player a real
  // stake.
  const int32_t w = std::max(gm_Geld2Waehrung(eval_GetVermoegen(human), sv_CurrentStadt), 10000);
  const float wf = float(w);
  // The stake grows more slowly than wealth. At 10000 the formula gives 1000 / (1 + 4) = 200, so
  // type 4 plays for about 200 and type 1 for about 50, converted back to money.
  game->einsatz =
      gm_Waehrung2Geld(int32_t(0.1f * wf / (1.0f + std::log10(wf)) * float(type) * 0.25f), sv_CurrentStadt);
  game->erhoehung = int32_t(float(game->einsatz) * 0.1f);
  // Who opens: the dynasty's opening value moves against the last opener, on this machine.
  gm_Dynastie* d = gm_GetDynastie(human);
  float l = d ? d->wirtshaus : 0.0f;
  ai_WirtshausSpieler& mensch = game->spieler[0];
  ai_WirtshausSpieler& gegner = game->spieler[1];
  mensch.person = human;
  mensch.klasse = -1;
  gegner.person = &ai_WirtshausGegner;
  gegner.klasse = klasse;
  // The human opens when the draw exceeds l, and l then rises by 0.2 to 0.31, which makes him less
  // likely to open next time. Without a dynasty l starts at 0, and the shift is not kept.
  if (ai_RndFloat() > l) {
    l += 0.2f + 0.11f * ai_RndFloat();
  } else {
    // Swaps the contents of the two places; the references mensch and gegner keep naming places 0
    // and 1, so do not use them as persons afterwards.
    std::swap(mensch, gegner);
    l -= 0.2f + 0.11f * ai_RndFloat();
  }
  if (d) d->wirtshaus = l;
  game->phase = AI_PHASE_START;
  return 1;
}

// Judges by the player's last move and his dice. The phase is not consulted, so keeping the turn
// order is up to the caller.
int ai_WirtshausSpielCanDo(const ai_WirtshausSpiel* game, const gm_Character* player, int move) {
  const ai_WirtshausSpieler* s = spieler(game, player);
  if (!s) return 0;
  switch (s->zustand) {
  case 0: return move == AI_ZUG_SETZEN;
  case 1:
  case 2:
    if (move == AI_ZUG_NOCHMAL) return s->anzahl < AI_WUERFEL_MAX;
    return move == AI_ZUG_STEHEN || move == AI_ZUG_AUFGEBEN;
  case 3: return move == AI_ZUG_STEHEN || move == AI_ZUG_AUFGEBEN;
  default: return 0;
  }
}

int ai_WirtshausSpielDo(ai_WirtshausSpiel* game, gm_Character* player, int move) {
  if (!ai_WirtshausSpielCanDo(game, player, move)) return 0;
  ai_WirtshausSpieler* s = spieler(game, player);
  switch (move) {
  case AI_ZUG_SETZEN:
    zahle(player, game->einsatz);
    game->topf += game->einsatz;
    // Betting rolls all three opening dice at once; the bet and the roll are one move.
    ai_WirtshausSpielAnswer(game, player, 1);
    break;
  case AI_ZUG_NOCHMAL:
    zahle(player, game->erhoehung);
    game->topf += game->erhoehung;
    ai_WirtshausSpielAnswer(game, player, 0);
    break;
  // Standing costs the raise every time, also when a player who already stands does so again.
  // Giving up costs nothing.
  case AI_ZUG_STEHEN:
    zahle(player, game->erhoehung);
    game->topf += game->erhoehung;
    break;
  default: break;
  }
  // The move numbers double as states, so the move just made decides what CanDo allows next. It is
  // stored last because CanDo needed the old state.
  s->zustand = uint8_t(move);
  return 1;
}

int ai_WirtshausSpielAnswer(ai_WirtshausSpiel* game, const gm_Character* player, int opening) {
  ai_WirtshausSpieler* s = spieler(game, player);
  if (!s) return 0;
  if (opening) {
    s->anzahl = 3;
    const int c = ai_Rnd(3);
    const float t = gm_GetTalent(player, 2);
    int n;
    // n is the number of bonus points. The top talent gets 2, or 3 once in 16; the lowest gets
    // none, or 1 once in 8.
    if (t > 0.8888f) n = ai_Rnd(16) == 0 ? 3 : 2;
    else if (t > 0.5555f) n = ai_Rnd(16) == 0 ? 2 : 1;
    else if (t > 0.3333f) n = ai_Rnd(4) == 0 ? 1 : 0;
    else n = ai_Rnd(8) == 0 ? 1 : 0;
    for (int i = 0; i < 3; ++i) s->wuerfel[i] = uint8_t(wurf(player));
    // A natural triple is left alone, because a bonus point could break it.
    if (drilling(*s) || n == 0) return 1;
    auto plus = [](uint8_t& w, int by) { w = uint8_t(std::min(w + by, 6)); };
    // c picks how the points are spent: one each on the first n dice, all on the lowest die, or
    // all on a random one. With n = 2 the second way turns 2 4 5 into 4 4 5. Points beyond a 6 are
    // lost.
    if (c == 0) {
      for (int i = 0; i < n && i < 3; ++i) plus(s->wuerfel[i], 1);
    } else if (c == 1) {
      int low = -1;
      for (int i = 0; i < 3; ++i)
        if (s->wuerfel[i] < 6 && (low < 0 || s->wuerfel[i] < s->wuerfel[low])) low = i;
      if (low >= 0) plus(s->wuerfel[low], n);
    } else {
      plus(s->wuerfel[ai_Rnd(3)], n);
    }
    return 1;
  }
  if (s->anzahl >= AI_WUERFEL_MAX) return 0;
  const int sum = ai_WuerfelSumme(s);
  const float t0 = gm_GetTalent(player, 0);
  const int hoch = t0 > 0.66f ? 12 : t0 > 0.44f ? 13 : 14;
  const int tief = t0 > 0.66f ? 6 : t0 > 0.44f ? 5 : 4;
  // A high sum pulls the new die down by one and a low one pushes it up; in between the shift is
  // random from -1 to 1. Talent 0 widens the helpful zones: above 0.66 a sum of 13 already lowers
  // a 4 to a 3, while at 0.44 or less it takes 15.
  const int a = sum > hoch ? -1 : sum < tief ? 1 : ai_Rnd(3) - 1;
  s->wuerfel[s->anzahl++] = uint8_t(std::clamp(wurf(player) + a, 1, 6));
  return 1;
}

int ai_WirtshausSpielChoose(const ai_WirtshausSpiel* game, const gm_Character* player) {
  const ai_WirtshausSpieler* s = spieler(game, player);
  if (!s || player->kind != kGegnerArt) return 0;
  const int sum = ai_WuerfelSumme(s);
  const int k = s->klasse & 0xff;
  switch (s->zustand) {
  case 0: return AI_ZUG_SETZEN;
  case 1:
  case 2: {
    const int x = AI_WUERFEL_ZIEL - sum;
    // With six or more points left no die can pass the limit, so he rolls without a draw.
    if (x >= 6) return AI_ZUG_NOCHMAL;
    if (x == 0) return AI_ZUG_STEHEN;
    // x / 6 is the chance that a fair die stays within the limit. Lower classes overrate it: with
    // sum 14, class 5 rolls on with 0.5 and class 1 with 0.6. Past the limit p is negative, so he
    // stands.
    const float p = float(x) / 6.0f * (1.0f + 0.25f * (1.0f - 0.2f * float(k)));
    return ai_RndFloat() >= p ? AI_ZUG_STEHEN : AI_ZUG_NOCHMAL;
  }
  case 3: {
    const bool zweiter = s == &game->spieler[1];
    // The second player counts one point more because the evaluation gives him ties: his 16
    // becomes 17 / 17 and he stands at once.
    const float q = float(zweiter ? sum + 1 : sum) / float(AI_WUERFEL_ZIEL);
    if (q >= 1.0f) return AI_ZUG_STEHEN;
    const ai_WirtshausSpieler& other = game->spieler[zweiter ? 0 : 1];
    return float(6 - k) < q - 3.5f * float(other.anzahl) ? AI_ZUG_AUFGEBEN : AI_ZUG_STEHEN;
  }
  default: return 0;
  }
}

// Sets the phase and moves no money. Both players need their opening dice before the call in
// AI_PHASE_GEWUERFELT, since triples are looked at in that phase alone.
void ai_WirtshausSpielEval(ai_WirtshausSpiel* game) {
  if (!game) return;
  const ai_WirtshausSpieler& a = game->spieler[0];
  const ai_WirtshausSpieler& b = game->spieler[1];
  const int s1 = ai_WuerfelSumme(&a), s2 = ai_WuerfelSumme(&b);
  switch (game->phase) {
  case AI_PHASE_START: game->phase = AI_PHASE_GEWUERFELT; break;
  case AI_PHASE_GEWUERFELT: {
    // Equal triples go to the second player, as ties do later. Triples are tested before giving
    // up, so one wins even for a player who gave up.
    const int32_t t1 = drilling(a), t2 = drilling(b);
    if (t1 > t2) game->phase = AI_PHASE_ERSTER_GEWINNT;
    else if (t2 > 0) game->phase = AI_PHASE_ZWEITER_GEWINNT;
    else if (a.zustand == AI_ZUG_AUFGEBEN) game->phase = AI_PHASE_ZWEITER_GEWINNT;
    else if (b.zustand == AI_ZUG_AUFGEBEN) game->phase = AI_PHASE_ERSTER_GEWINNT;
    else game->phase = AI_PHASE_ERSTER;
    break;
  }
  // A sum above 17 loses in the player's own phase. Sums are compared once both stand; otherwise
  // the turn passes to the other.
  case AI_PHASE_ERSTER:
    if (s1 > AI_WUERFEL_ZIEL || a.zustand == AI_ZUG_AUFGEBEN) game->phase = AI_PHASE_ZWEITER_GEWINNT;
    else if (a.zustand == AI_ZUG_STEHEN && b.zustand == AI_ZUG_STEHEN)
      game->phase = s1 <= s2 ? AI_PHASE_ZWEITER_GEWINNT : AI_PHASE_ERSTER_GEWINNT;
    else game->phase = AI_PHASE_ZWEITER;
    break;
  case AI_PHASE_ZWEITER:
    if (s2 > AI_WUERFEL_ZIEL || b.zustand == AI_ZUG_AUFGEBEN) game->phase = AI_PHASE_ERSTER_GEWINNT;
    else if (a.zustand == AI_ZUG_STEHEN && b.zustand == AI_ZUG_STEHEN)
      game->phase = s1 <= s2 ? AI_PHASE_ZWEITER_GEWINNT : AI_PHASE_ERSTER_GEWINNT;
    else game->phase = AI_PHASE_ERSTER;
    break;
  default: break;
  }
}
