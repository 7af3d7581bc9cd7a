// The tavern's dice game of the local human against a generated opponent: the set-up with
// the stake from his wealth, the moves with their payments, the dice with the talent bonus,
// the opponent's moves and the phases. The game is the tavern player's own: every draw comes
// from this machine's stream, and only the payments leave it, as requested transfers. The
// opponent is one person record outside the 768 slots, never in the state checksum.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"

constexpr int AI_WUERFEL_MAX = 16; // dice a player holds
constexpr int AI_WUERFEL_ZIEL = 17; // the sum above which a player has lost

// The moves: bet, raise and roll one more die, raise and stand, give up.
enum : uint8_t { AI_ZUG_SETZEN = 1, AI_ZUG_NOCHMAL = 2, AI_ZUG_STEHEN = 3, AI_ZUG_AUFGEBEN = 4 };
// The phases: started, first dice rolled, first player to move, second player to move, won.
enum : uint8_t { AI_PHASE_START = 1, AI_PHASE_GEWUERFELT = 2, AI_PHASE_ERSTER = 3, AI_PHASE_ZWEITER = 4,
                 AI_PHASE_ERSTER_GEWINNT = 5, AI_PHASE_ZWEITER_GEWINNT = 6 };

struct ai_WirtshausSpieler {
  gm_Character* person;
  uint8_t anzahl;  // dice rolled
  int16_t klasse;  // the opponent's class word, -1 for the human
  uint8_t wuerfel[AI_WUERFEL_MAX]; // 1 to 6 in the order rolled
  uint8_t zustand; // 0 to 4, the last move made
};
struct ai_WirtshausSpiel {
  int32_t einsatz;    // paid with move 1
  int32_t erhoehung;  // paid with moves 2 and 3
  uint8_t phase;
  ai_WirtshausSpieler spieler[2]; // the one who opens first
  int32_t topf; // the stakes and raises paid
};

// The cumulative face probabilities by talent bucket, and the opponent classes' by row.
extern const float ai_WuerfelTabelle[5][6];
extern const float ai_GegnerTabelle[3][5];

// The opponent record (kind 10, outside the person slots).
extern gm_Character ai_WirtshausGegner;
// Fills the opponent for a game type 1, 2 or 4 (others count as 4): class c and second value
// v; returns c + 256 x v.
int32_t ai_WirtshausGegnerErzeugen(int type);

// Sets up a game of type 1, 2 or 4 for the human (kind 6): 1, else 0 and nothing changed.
// Moves the dynasty's opening value on this machine.
int ai_WirtshausSpielInit(gm_Character* human, ai_WirtshausSpiel* game, int type);
// 1 when the player is in the game and may make the move: bet first, then raise and roll or
// stand or give up; a standing player may only stand again or give up; with 16 dice no more.
int ai_WirtshausSpielCanDo(const ai_WirtshausSpiel* game, const gm_Character* player, int move);
// Makes an allowed move (a human pays by a requested transfer to nobody): 1, else 0.
int ai_WirtshausSpielDo(ai_WirtshausSpiel* game, gm_Character* player, int move);
// The opponent's next move 1 to 4; 0 when the player is not of kind 10, not in the game, or
// has given up.
int ai_WirtshausSpielChoose(const ai_WirtshausSpiel* game, const gm_Character* player);
// Advances the phase after a move.
void ai_WirtshausSpielEval(ai_WirtshausSpiel* game);
// Rolls for a player: the three opening dice with the talent bonus, or one more die with the
// correction towards the middle. 0 when the player is not in the game or holds 16 dice.
int ai_WirtshausSpielAnswer(ai_WirtshausSpiel* game, const gm_Character* player, int opening);

// The talent bucket 0 to 4 of a player and the sum of his dice.
int ai_WuerfelStufe(const gm_Character* player);
int ai_WuerfelSumme(const ai_WirtshausSpieler* player);
