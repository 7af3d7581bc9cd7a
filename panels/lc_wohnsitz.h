// The residence's own dialogs: the lovers' list with the new-lover chooser, the dialog with one
// lover (the last meeting, the defamation of a rival) and the master examination. The lover
// actions are read by serial each frame; every change goes out as a request.
#pragma once
#include <cstdint>

#include "gamestate/gm_date.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct HE;

constexpr const char* LC_FORM_GELIEBTE = "locations\\wohnsitz\\geliebte";
constexpr const char* LC_FORM_GELIEBTE2 = "locations\\wohnsitz\\geliebte2";
constexpr const char* LC_FORM_MEISTERPRUEFUNG = "locations\\wohnsitz\\meisterpruefung";

constexpr int LC_GELIEBTE_MAX = 4;
constexpr uint8_t LC_HE_GELIEBTE = 111, LC_HE_MEISTER_BESTANDEN = 38;
constexpr int LC_GELIEBTE_PARTNER = 0, LC_GELIEBTE_PERSON = 4, LC_GELIEBTE_RUNDE = 16; // type data
constexpr uint32_t LC_FILTER_GELIEBTER = 0x20409, LC_FILTER_GELIEBTE = 0x2040A, LC_FILTER_RUFMORD = 0x20400;
constexpr int32_t LC_MEISTER_PUNKTE = 4, LC_RUFMORD_PUNKTE = 2, LC_RUFMORD_GUNST = -33;

enum : int32_t {
  LC_TXT_GELIEBTE_KOPF = 5723,
  LC_TXT_GELIEBTE_TEXT = 5724,
  LC_TXT_NEU_MANN = 5725, // the new-lover button, 5726 for a woman
  LC_TXT_GELIEBTE_ZEILE = 5727,
  LC_TXT_GELIEBTE_WAHL = 5728,
  LC_TXT_GELIEBTE_FRAGE = 5730, // 5731 for a woman
  LC_TXT_TREFFEN_FRAGE = 5732,  // 5733 for a woman
  LC_TXT_RUFMORD_WAHL = 5735,
  LC_TXT_RUFMORD_FRAGE = 5736,
  LC_TXT_TREFFEN = 5737,
  LC_TXT_RUFMORD = 5738,
  LC_TXT_MP_KOPF = 4558,
  LC_TXT_MP_LERNT = 4559,   // player, end date
  LC_TXT_MP_LAEUFT = 4560,  // player, profession
  LC_TXT_MP_GRAD = 4561,    // player
  LC_TXT_MP_BEREIT = 4562,  // player, 4, profession
  LC_TXT_MP_UNGERADE = 4563,
  LC_TXT_MP_KNOEPFE = 4564,
  LC_TXT_BERUF_MANN = 293, // + profession: the next grade's name; 369 for a woman
  LC_TXT_BERUF_FRAU = 369,
};

// The local player's lover actions (type data 0 his id), at most max: the count.
int lc_ListGeliebte(const gm_Character* player, HE** out, int max);
// The defame button: the last meeting lies before the current round.
bool lc_RufmordMoeglich(const HE* lover_action);

// What the master examination shows.
enum lc_MeisterStand : uint8_t {
  LC_MP_LAEUFT, // an examination runs
  LC_MP_GRAD,   // the next grade lies above 6
  LC_MP_LERNT,  // the training is not finished: progress and slider
  LC_MP_BEREIT, // the examination may be taken
};
struct lc_Meister {
  lc_MeisterStand stand;
  int32_t grad; // the next grade
  float p;      // training progress, 0 to 1
};
lc_Meister lc_MeisterStatus(const gm_Character* player, gm_Date* ende);
// The confirmation: with 4 points they are taken and the examination requested two hours on
// (1); fewer: text 116 with 4 in a box that closes by itself (0).
int32_t lc_MeisterBestaetigen(gm_Character* player);

void lc_GeliebteListe(gm_GebaeudeInst* geb);
void lc_GeliebteDialog(gm_Character* player, int32_t lover_id, int32_t action_serial);
void lc_Meisterpruefung(gm_GebaeudeInst* geb);

void lc_InstallWohnsitzHooks();
