// Money, wealth, bankruptcy and credit: money in lists and persons, a person's wealth, the
// bankruptcy test, credits owed and given, the credit offers of a bank, the ranking of living
// persons by their score, and a person's round account. Read by the AI, the money lender's
// dialogs, the round screens, the actions and the save-game header; apart from the transfer
// and offer requests of the credit offers and eval_TakeSonderGebGeld it only reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gamestate/gm_date.h"

struct HE;
struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr int EVAL_HE_KREDIT = 35;         // scheduled actions of credits
constexpr int EVAL_MAX_KREDITE = 9;
constexpr int EVAL_KREDIT_ANGEBOTE = 3;    // offers kept by a bank for a human player
constexpr int EVAL_KREDIT_OFFSET = 12;     // byte of the bank's class area they start at
constexpr int EVAL_SONDER_GELD = 277;      // the treasury's money object
constexpr int EVAL_TOP_CHR = 5;
constexpr int EVAL_BETRIEBE_ZEILEN = 16;
constexpr float EVAL_PLEITE_HAUPT = 0.07f; // debt share that ruins a dynasty head
constexpr float EVAL_PLEITE_SONST = 0.2f;  // ... and any other person

#pragma pack(push, 1)
// One credit offer: amount (-1 none), duration in rounds, interest.
struct eval_KreditAngebot {
  int32_t betrag;
  int32_t dauer;
  int32_t zins;
};
static_assert(sizeof(eval_KreditAngebot) == 12);

// One row of the round account; the references are 32-bit handles (slot index + 1, 0 none).
struct eval_BetriebZeile {
  uint32_t handlung; // the scheduled action
  uint32_t zeile;    // the event row
  uint32_t text;     // the event row's text
  int32_t wert;      // the row's value when active
  gm_Date zeit;
};
static_assert(sizeof(eval_BetriebZeile) == 30);

// The round account of a person (541 bytes).
struct eval_Betriebe {
  int32_t wohnt;     // +14 when he lives in a building he runs
  uint8_t frei[45];
  int32_t wohnt2;    // the same raise
  eval_BetriebZeile zeilen[EVAL_BETRIEBE_ZEILEN];
  int32_t summe;     // minus the values of the active rows
  int32_t n;
};
static_assert(sizeof(eval_Betriebe) == 541);
static_assert(offsetof(eval_Betriebe, wohnt2) == 49 && offsetof(eval_Betriebe, zeilen) == 53);
static_assert(offsetof(eval_Betriebe, summe) == 533 && offsetof(eval_Betriebe, n) == 537);
#pragma pack(pop)

// Money. The current town is sv_CurrentStadt.
int32_t eval_GetAllGeld(const gm_ObjektInst* first);  // class-9 amounts directly in the list
int32_t eval_GetCharGeld(const gm_Character* person); // current town's currency
int32_t eval_GetCharWaehrung(const gm_Character* person, int town); // first such object, 0 none
int32_t eval_GetSlotGeld(uint16_t slot);              // -1 when no person has that slot
// Price of one unit of each good in the goods store at its condition, truncated.
int32_t eval_CalcLagerWert(const gm_GebaeudeInst* geb);

// Wealth: money, and the value and store of every building owned; -1 for a missing person.
int32_t eval_GetVermoegen(const gm_Character* person);
int32_t eval_CalcHaendlerVermoegen(const gm_GebaeudeInst* geb, int with_stock);
// 1 when the person is bankrupt after the change of cash.
int eval_IsPleite(const gm_Character* person, int32_t change);

// Credit actions (type 35) owed by the person (to that bank when given); out: room for 9.
int eval_GetKredite(uint16_t slot, const gm_GebaeudeInst* bank, HE** out);
// Credit actions given by banks run by the operator (that bank, that debtor when given).
int eval_GetBankKredite(uint16_t op_slot, const gm_GebaeudeInst* bank, uint16_t debtor, HE** out);
// 3 and n offers (out: room for at least 3 and n), or 0. A human player's offers are stored
// in the bank through a value packet, so every machine keeps the same building record.
int eval_CalcKreditAngebote(const gm_GebaeudeInst* bank, const gm_Character* person, int n, eval_KreditAngebot* out);
// Request slot of a transfer taking the amount from the treasury of special building 1.
int32_t eval_TakeSonderGebGeld(int32_t amount);
// The town's payment: the amount taken from that treasury without a check of funds (command
// 16, no payee); the request slot, -1 when there is no treasury.
int32_t eval_PayKirche(int32_t amount);

// Ranking by the score field (the last action-point word): 1 + the number of other living
// persons at least margin above; 0 for a slot outside 0 to 767.
int32_t eval_GetRang(uint16_t slot, int32_t margin);
void eval_ListTopChr(uint16_t slots[EVAL_TOP_CHR], int32_t scores[EVAL_TOP_CHR]);
int32_t eval_ListBetriebe(uint16_t slot, eval_Betriebe* out);
// Sorts the slots by first name, plain byte order; nothing with keep set.
void eval_SortNachName(int count, uint16_t* slots, int keep);
