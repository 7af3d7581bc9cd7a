// The town's events: the random event's delay (66), the robber knights (81), the gossip (82),
// the fest (83), the donation (84), the share offer and the share (85, 86), the mercenaries
// (87, 88), the uprising and the riot (125), the call to defend the town with its question
// (127, 126), the vacant corporation seats (128) and the change of faith (129).
#pragma once
#include <cstdint>

struct HE;

void he_AllocRandomEvent(HE* action);
void he_RunRandomEvent(HE* action);
void he_AllocEvtRaubritter(HE* action);
void he_RunEvtRaubritter(HE* action);
void he_AllocEvtKommentare(HE* action);
void he_RunEvtKommentare(HE* action);
void he_AllocEvtStadtfest(HE* action);
void he_RunEvtStadtfest(HE* action);
void he_AllocEvtSpende(HE* action);
void he_RunEvtSpende(HE* action);
void he_AllocEvtBeteiligungMsg(HE* action);
void he_RunEvtBeteiligungMsg(HE* action);
void he_AllocEvtBeteiligung(HE* action);
void he_RunEvtBeteiligung(HE* action);
void he_AllocEvtSoeldnerPluendern(HE* action);
void he_RunEvtSoeldnerPluendern(HE* action);
void he_AllocEvtSoeldnerMarodieren(HE* action);
void he_RunEvtSoeldnerMarodieren(HE* action);
void he_AllocType125(HE* action);
void he_RunType125(HE* action);
void he_AllocType126(HE* action);
void he_RunType126(HE* action);
void he_AllocType127(HE* action);
void he_RunType127(HE* action);
void he_AllocType128(HE* action);
void he_RunType128(HE* action);
void he_AllocType129(HE* action);
void he_RunType129(HE* action);

// Type data of the town events.
namespace he_town {
constexpr int32_t FEST_MARK = 4;        // 83: -1
constexpr int32_t PRICE = 4;            // 85: the share price; 86: the amount invested
constexpr int32_t WAIT = 0;             // 86: rounds to wait (byte)
constexpr int32_t UPRISING = 0;         // 125: 1 uprising, 0 riot
constexpr int32_t GROUPS = 4;           // 125: six office groups
constexpr int32_t ASKED = 0;            // 126: the head asked; 127: the head called
constexpr int32_t CALLER = 4;           // 126: serial of the type-127 action
constexpr int32_t ACCEPTED = 4;         // 127: 1 once accepted
constexpr int32_t DAYS = 0;             // 128: days left
constexpr int32_t PERSONS = 0;          // 129: persons still to convert
constexpr int32_t FAITH_DAYS = 4;       // 129: days left
constexpr int32_t FAITH = 8;            // 129: the faith converted from (byte)
} // namespace he_town

constexpr uint8_t HE_EVT_BETEILIGUNG = 86, HE_EVT_BELAGERUNG_FRAGE = 126, HE_EVT_BELAGERUNG = 127,
                  HE_EVT_SITZE_BRACH = 128;

// Told each effect line of the town and random events as it is requested (the driver
// prints them); null: nobody.
extern void (*he_TownEventNote)(const char* line);

// While an action of type 128 lives the round begin leaves the corporation chairs alone.
bool he_ZunftSitzeBrach();
// The persons a change of faith converts on a day: the whole part of the smaller of the
// persons left and the square root of persons plus days left.
int32_t he_GlaubenswechselAnzahl(int32_t persons, int32_t days);
