// The feast planning of the player's home (kind, size, up to four guests, the feast sent for
// the next evening) and the banquet of a tavern spot. Both change the game only by requests.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"

struct HE;

constexpr char OB_FORM_FEST[] = "locations\\wohnsitz\\fest";
constexpr char OB_FORM_FEST2[] = "locations\\wohnsitz\\fest2";
constexpr char OB_FORM_GELAGE[] = "special\\gelage";

enum : uint8_t { OB_HE_FEST_MSG = 54, OB_HE_FEST = 55, OB_HE_GELAGE = 56 };
constexpr int OB_FEST_GAESTE = 4;
// The feast object's fields by their byte offsets in the object record.
constexpr int OB_FEST_GAST = 28, OB_FEST_ART = 44, OB_FEST_GROESSE = 45;
constexpr int OB_PROT_FESTSAAL = 24;   // in a home: the size is asked
constexpr uint8_t OB_FEST_ART_START = 6, OB_FEST_GROESSE_OHNE = 5;
constexpr int32_t OB_GELAGE_MIN = 100, OB_GELAGE_MAX = 1000;

enum : int32_t {
  OB_TXT_FEST_DATUM = 4988,
  OB_TXT_FEST_GAST = 4989,
  OB_TXT_FEST_EINLADEN = 4990,
  OB_TXT_FEST_SENDEN = 4991,
  OB_TXT_FEST_ABBRECHEN = 4992,
  OB_TXT_FEST_ART_FRAGE = 4997,
  OB_TXT_FEST_ART = 4998, // + kind
  OB_TXT_FEST_GROESSE_FRAGE = 5004,
  OB_TXT_FEST_GROESSE = 5005, // + size
  OB_TXT_FEST_GEPLANT = 5011,
  OB_TXT_FEST_GEPLANT_GAST = 5012,
  OB_TXT_FEST_GEPLANT_ART = 5013,
  OB_TXT_FEST_GEPLANT_GROESSE = 5014,
  OB_TXT_FEST_GEPLANT_KOSTEN = 5015,
  OB_TXT_GELAGE = 5560,
  OB_TXT_GELAGE_BETRAG = 5561,
};

// A feast being planned: the guests' ids (-1 a free place), kind and size, the date.
struct ob_FestPlan {
  int32_t gaeste[OB_FEST_GAESTE] = {-1, -1, -1, -1};
  uint8_t art = OB_FEST_ART_START;
  uint8_t groesse = OB_FEST_GROESSE_OHNE;
  gm_Date datum{};
};

// The date a feast planned now is held: tomorrow at 20:00.
gm_Date ob_FestDatum(const gm_Date& now);
// The running feast of the home, null none.
HE* ob_FindFest(const gm_GebaeudeInst* home);
bool ob_HatFestsaal(const gm_GebaeudeInst* home);
// The plan read back from the feast object: guests looked up (an id that finds nobody leaves
// its place empty), kind and size.
ob_FestPlan ob_ReadFest(const gm_ObjektInst* obj);
int32_t ob_FestGaeste(const ob_FestPlan& plan);
// The cost of the feast with the host (none without guests or host).
int32_t ob_FestKosten(const ob_FestPlan& plan, const gm_Character* host);
// The guest chooser's filter: not young, the home owners' building part, the invited excluded.
ob_TargetFilter ob_FestFilter(const ob_FestPlan& plan);
// The guest into the first free place; false when all four are taken or he is invited.
bool ob_FestEinladen(ob_FestPlan* plan, const gm_Character* guest);
// One byte of the feast object written by a field-change packet.
int32_t ob_FestFeld(gm_ObjektInst* obj, int offset, uint8_t value);
// The feast sent: the feast action, then per guest in place order his id into the object and
// his invitation; the remaining guest fields -1. The request slot of the feast, -1 none.
int32_t ob_FestSenden(gm_GebaeudeInst* home, gm_ObjektInst* obj, const ob_FestPlan& plan);
void ob_OpenFest(gm_GebaeudeInst* home, gm_ObjektInst* obj);

// The banquet's largest amount for money shown in the town's currency (below the least when
// the player holds less than it).
int32_t ob_GelageMaximum(int32_t shown_money);
// The banquet of an amount in base money: payment and action in the group "party".
int32_t ob_GelageSenden(gm_GebaeudeInst* geb, int32_t amount);
int32_t ob_OpenGelage(gm_GebaeudeInst* geb);

void ob_InstallFestHooks();
