// The courting dialogs of privilege 0 and the two rules the courting action asks on its
// deciding copy: the steps a courting needs and whether it may go on. The candidates, the
// gift's gain and its reaction are this machine's draws; what changes goes out as commands.
#pragma once
#include <cstdint>

struct gm_Character;
struct HE;
struct PrvEvent;

// The answers of ob_MayWerbung besides 1 (may go on) and 0 (the office levels lie too far
// apart).
enum : int32_t {
  OB_WERBUNG_FEHLT = -1024,            // a person is missing
  OB_WERBUNG_WERBER_INAKTIV = -1025,
  OB_WERBUNG_ZIEL_INAKTIV = -1026,
  OB_WERBUNG_ZIEL_GEBUNDEN = -1027,   // the courted person is bound to somebody else
  OB_WERBUNG_WERBER_GEBUNDEN = -1028, // the suitor is bound to somebody else
};
constexpr int OB_WERBUNG_KANDIDATEN = 9;
constexpr uint32_t OB_WERBUNG_FILTER_MANN = 0x5409; // a man for a woman: unrelated, grown-up, unmarried
constexpr uint32_t OB_WERBUNG_FILTER_FRAU = 0x540A;
constexpr const char* OB_FORM_WERBUNG1 = "privillegien\\werbung1";
constexpr const char* OB_FORM_WERBUNG2 = "privillegien\\werbung2";

// The steps a courting needs, 2 to 25; 0 when either id names no person.
int32_t ob_CalcWerbungDauer(int32_t suitor_id, int32_t target_id);
// 1, 0 or an OB_WERBUNG_ code.
int32_t ob_MayWerbung(int32_t suitor_id, int32_t target_id);
// Up to nine candidates of the other sex; their number, the ids into ids.
int ob_ListWerbungKandidaten(gm_Character* suitor, int32_t ids[OB_WERBUNG_KANDIDATEN]);

// A gift's effect: the steps it adds and the reaction text (6402 + reaction), from the gift's
// number, d (the courted person's office level - 1) and two draws h of 0..2 and of the
// reaction's range (draw(n) answers 0..n-1).
struct ob_Geschenk {
  int32_t gain;
  int32_t reaction;
};
ob_Geschenk ob_WerbungGeschenk(int32_t gift, int32_t d, int32_t (*draw)(uint32_t n));

// The dialog's state for the user: 1 no courting, 2 courting, 3 the wedding requested, 4 a
// gift choice offered; the running courting into *action (null in state 1).
int ob_WerbungZustand(const gm_Character* user, HE** action);

// Privilege 0: the candidates or the running courting's page (player), the request (computer).
uint8_t ob_PrvWerbung(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvWerbung1(gm_Character* user, PrvEvent* event);
// The offer to a candidate: 1 when the courting was requested.
int ob_PrvWerbung2(gm_Character* candidate);
// The courting's request (suitor and owner the user): the request slot, -1 when none was sent.
int32_t ob_RequestWerbung(const gm_Character* suitor, const gm_Character* target);

void ob_InstallWerbungHooks();
