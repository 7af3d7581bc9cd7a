// The wine cabinet of a residence's cellar: a money store of its own. The dialog shows the
// cabinet's money in a number field from 0 to the player's and the cabinet's together; OK
// moves the difference by one money transfer, into the cabinet or out of it.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr const char* LC_FORM_WEINKELLER = "locations\\wohnsitz\\weinkeller";
constexpr int32_t LC_TXT_WEINKELLER_KOPF = 5721, LC_TXT_WEINKELLER_FELD = 5722;

// The number field: from 0 to the player's money P and the cabinet's C (never below C),
// starting at C.
struct lc_WeinFeld {
  int32_t min, max, start;
};
lc_WeinFeld lc_WeinkellerFeld(int32_t player_money, int32_t cabinet_money);
// The one transfer for the chosen amount A: into the cabinet (A - C) when A is above C, else
// out of it to the player (C - A, 0 when unchanged).
struct lc_WeinTransfer {
  int32_t payee, payer, amount;
};
lc_WeinTransfer lc_WeinkellerTransfer(int32_t player_id, int32_t cabinet_id, int32_t cabinet_money, int32_t chosen);
// Sends that transfer in the current town's money; the request slot.
int32_t lc_WeinkellerBuchen(int32_t player_id, gm_ObjektInst* cabinet, int32_t chosen);

int32_t lc_Weinkeller(gm_GebaeudeInst* geb, gm_ObjektInst* cabinet);

void lc_InstallWeinkellerHooks();
