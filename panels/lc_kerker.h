// The dungeon's dialogs: the prison plan (who sits in the town's cells) and the bribe of the
// jailer by an imprisoned player.
#pragma once
#include <cstdint>

#include "gamestate/gm_hooks.h"

constexpr char LC_FORM_KERKERPLAN[] = "locations\\kerker\\kerkerplan";
constexpr char LC_FORM_BESTECHEN[] = "locations\\kerker\\kerker_bestechen";
constexpr char LC_GRUPPE_BESTECHEN[] = "kerkermeister_bestechen";
constexpr uint8_t LC_HE_KERKER_MEISTER_BESTECHEN = 57;
constexpr int LC_AMT_KERKERMEISTER = 17;
constexpr int16_t LC_OBJ_ZELLE = 186;
// The bribe's field in the current town's currency: its least value and its start.
constexpr int32_t LC_BESTECHEN_MIN = 150, LC_BESTECHEN_START = 250;

// The slots of the persons the prison plan lists, in slot order (room for n); the count.
int lc_ListGefangene(uint16_t* slots, int n);
// The bribe sent as its command group (the amount in the current town's currency): the
// money to the jailer and the bribe action; the group begin's result.
int32_t lc_SendBestechung(gm_Character* player, gm_Character* jailer, int32_t shown_amount);

int32_t lc_Kerkerplan(gm_GebaeudeInst* geb);
int32_t lc_KerkerBestechen(gm_GebaeudeInst* geb);

void lc_InstallKerkerHooks();
