// The regulars' table of a tavern and the church service: the table's membership news and
// meetings (`he_StammtischAction`, also called by the regulars' table command on the
// requesting machine) and the handlers of types 41 to 43 (actions/handlers/he_stammtisch.cpp).
#pragma once
#include <cstdint>

struct HE;
struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct gm_Character;

// Types of the table (the service, 43, is the starters' HE_GOTTESDIENST).
enum : uint8_t { HE_STAMMTISCH_MSG = 41, HE_STAMMTISCH = 42 };

// The news of the table and the service.
enum : int32_t {
  HE_TXT_STAMMTISCH_EINNAHME = 5282,      // to the landlord: the meeting's takings
  HE_TXT_STAMMTISCH_WIRT_BEITRITT = 5283, // to the landlord: somebody joined
  HE_TXT_STAMMTISCH_WIRT_AUSTRITT = 5284, // to the landlord: somebody left
  HE_TXT_STAMMTISCH_VOLL = 5285,          // ... and the table is full
  HE_TXT_STAMMTISCH_LEER = 5286,          // ... and the table is empty
  HE_TXT_STAMMTISCH_NEU = 5287,           // to the players: a new table
  HE_TXT_STAMMTISCH_PLATZ_FREI = 5288,    // to the players: a seat came free
  HE_TXT_STAMMTISCH_TREFFEN = 5289,       // to a member: the evening's drinks
  HE_TXT_STAMMTISCH_BEITRITT = 5290,      // to the members: somebody joined
  HE_TXT_STAMMTISCH_AUSTRITT = 5291,      // to the members: somebody left
  HE_TXT_STAMMTISCH_AUFGELOEST = 5292,    // to the members: the table was cleared
  HE_TXT_GOTTESDIENST = 5558,             // to the church's owner: attendance and collection
};

// One of the codes "new ", "cler", "exec", "join" and "leav" (four letters, the first in the
// highest byte) at the tavern's table: informs and pays; the caller changes the seats.
void he_StammtischAction(uint32_t code, gm_GebaeudeInst* tavern, gm_ObjektInst* table, gm_Character* person);

void he_AllocStammtischMsg(HE* action);
void he_AllocStammtisch(HE* action);
void he_RunStammtisch(HE* action);
void he_AllocGottesdienst(HE* action);
void he_RunGottesdienst(HE* action);
