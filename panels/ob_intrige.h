// The underhand acts of the residence rooms: sabotage of a building, spying on a person, a
// beating, a bribe, a threat letter, a pamphlet and a denunciation. Each is a small parchment
// dialog naming its cost (and, for crimes, the law broken and the talent that matters); OK
// sends the request of a scheduled action that does the deed later. Runs on the player's
// machine only; shared state changes by requests. Installed into gm_Hook.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "display/io_text.h"
#include "gamestate/gm_hooks.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct HE;

constexpr char OB_FORM_PERGAMENT[] = "misc\\perga_rolle";
constexpr char OB_FORM_SPIONAGE[] = "special\\spionage";

enum : int32_t {
  OB_TXT_SPIO_FRAGE = 4877, OB_TXT_SPIO_OK = 4878, OB_TXT_SPIO_ZUVIELE = 4879, OB_TXT_SPIO_ENDE = 4880,
  OB_TXT_SABOT_FRAGE = 4883, OB_TXT_SABOT_OK = 4884, OB_TXT_SABOT_LAEUFT = 4885, OB_TXT_SABOT_FURCHT = 4886,
  OB_TXT_SABOT_DROHUNG = 4887, OB_TXT_SABOT_SCHUTZ = 4888,
  OB_TXT_PRUEGEL_FRAGE = 4891, OB_TXT_PRUEGEL_OK = 4892, OB_TXT_PRUEGEL_LAEUFT = 4893,
  OB_TXT_PRUEGEL_FURCHT = 4894, OB_TXT_PRUEGEL_DROHUNG = 4895,
  OB_TXT_INTRIGE_KOSTEN = 4900,
  OB_TXT_BESTECH_WAHL = 4962, OB_TXT_BESTECH_FRAGE = 4960, OB_TXT_BESTECH_NEIN = 4961, OB_TXT_BESTECH_MSG = 4964,
  OB_TXT_EIN_VERBRECHEN = 4965, OB_TXT_VERBRECHEN = 4966, OB_TXT_KEINE_BEWEISE = 4969,
  OB_TXT_DROH_FRAGE = 4972, OB_TXT_DROH_OK = 4974, OB_TXT_DROH_FEHL = 4975,
  OB_TXT_ANSCHW_TAETER = 4978, OB_TXT_ANSCHW_EMPF = 4979, OB_TXT_ANSCHW_FRAGE = 4980, OB_TXT_ANSCHW_OK = 4981,
  OB_TXT_DROH_WAHL = 4986, // the threat letter's chooser
  OB_TXT_PAMPH_WAHL = 5404, OB_TXT_PAMPH_ZUVIELE = 5405, OB_TXT_PAMPH_LAEUFT = 5406, OB_TXT_PAMPH_FRAGE = 5407,
};

constexpr int32_t OB_PRV_HALB = 27;           // halves sabotage and beating
constexpr int OB_SPIONAGE_MAX = 5;            // spying actions a player runs at most
constexpr int OB_PAMPHLETE_MAX = 4;
constexpr int32_t OB_BESTECH_SPANNE = 320000; // the bribe's range above its minimum
constexpr int32_t OB_BESTECH_BILD = 1420;
constexpr char OB_BESTECH_TON[] = "_NACHRICHTEN_HS_22";
constexpr uint32_t OB_INTRIGE_KLASSEN = 0x7FDFBB6;
constexpr int32_t OB_DROH_AP = 2, OB_PAMPH_AP = 1, OB_ANSCHW_AP = 3, OB_ANSCHW_AP_START = 2;

// The law broken and the talent that matters, by act.
enum ob_Intrige : int { OB_SABOTAGE, OB_SPIONAGE, OB_PRUEGEL, OB_BESTECHUNG, OB_DROHBRIEF, OB_PAMPHLET };
struct ob_GesetzTalentArt {
  int gesetz; // -1 none
  int talent; // -1 none
};
ob_GesetzTalentArt ob_IntrigeStrip(ob_Intrige act);

// Costs in base money (truncated); halve: privilege 27 held (integer halving).
int32_t ob_KostenSabotage(int32_t building_value, int32_t player_wealth, bool halve);
int32_t ob_KostenSpionage(int32_t target_wealth, int32_t player_wealth);
int32_t ob_KostenPruegel(int32_t player_wealth, bool halve);
// The bribe's bounds: minimum |W(player) + W(target)| / 1275; maximum the minimum + 320000,
// cut to the player's money, never below the minimum.
int32_t ob_BestechMinimum(int32_t player_wealth, int32_t target_wealth);
int32_t ob_BestechMaximum(int32_t minimum, int32_t money);
// The favour a bribe of a buys: a x 2.55 x 500 / |W(player) + W(target)|, 0 for a sum of 0.
int32_t ob_BestechGunst(int32_t amount, int32_t player_wealth, int32_t target_wealth);

// The parchment (or spying) dialog: the text into window `window`, the strip for law and
// talent (-1 none); 1 on OK, 0 on cancel or a right click. Tests put their own in.
struct ob_IntrigeFrage {
  const char* form;
  int32_t window;
  io_TextRef text;
  std::span<const io_Arg> args;
  int gesetz;
  int talent;
};
using ob_IntrigeDialogFn = int32_t (*)(const ob_IntrigeFrage& frage);
extern ob_IntrigeDialogFn ob_IntrigeDialog;
int32_t ob_RunIntrigeDialog(const ob_IntrigeFrage& frage);
// The bribe's dialog: the amount chosen (base money, minimum..maximum) or -1 on cancel.
using ob_BestechDialogFn = int32_t (*)(gm_Character* target, int32_t minimum, int32_t maximum);
extern ob_BestechDialogFn ob_BestechDialog;
int32_t ob_RunBestechDialog(gm_Character* target, int32_t minimum, int32_t maximum);

// The dialogs: 1 when a request went out.
int32_t ob_OpenSabotage(const ob_KartenWahl& pick, gm_GebaeudeInst* marker);
int32_t ob_OpenSpionage(gm_Character* target, gm_GebaeudeInst* geb);
int32_t ob_OpenVerpruegeln(gm_Character* target, gm_GebaeudeInst* geb);
int32_t ob_Bestechen(gm_Character* target, gm_GebaeudeInst* geb);
int32_t ob_OpenDrohbrief(gm_Character* target, gm_GebaeudeInst* geb);
int32_t ob_OpenPamphlet(gm_Character* target, gm_GebaeudeInst* geb);
// The openers of the spots.
void ob_OpenBestechung(gm_GebaeudeInst* geb);
void ob_OpenDrohbriefWahl(gm_GebaeudeInst* geb);
void ob_OpenPamphletWahl(gm_GebaeudeInst* geb);
int32_t ob_Anschwaerzen(gm_GebaeudeInst* geb);
// The person filter of the openers (class mask 0 for the bribe).
ob_TargetFilter ob_IntrigeFilter(uint32_t class_mask);

// The action's next run set to now, sent as a request (the local record stays as it is).
int32_t ob_EndActionNow(const HE* action);

void ob_InstallIntrigeHooks();
