// Thieves' and robbers' takings: the pickpocket band (97), protection money (98) and its
// demand (99), the burglary (63), the building espionage (64) and the robbers' raid on a
// building (117). Type-data layouts by offset, the spy report record, and request helpers for
// the driver, the tests and the screens.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gamestate/gm_date.h"

struct HE;

enum : uint8_t {
  HE_EINBRUCH = 63,
  HE_GEB_SPIONAGE = 64,
  HE_TASCHENDIEB = 97,
  HE_SCHUTZGELD = 98,
  HE_SCHUTZGELD_MSG = 99,
  HE_RAUBZUG = 117,
};

// Type 97; the thieves are participant words 0 to 5.
namespace he_tasche {
constexpr int32_t LAST = 0;    // 6 building ids, -1 none yet
constexpr int32_t START = 24;  // gm_Date, the start of the working day
constexpr int32_t NEXT = 38;   // 8-bit, the next thief to serve
constexpr int32_t BOSS = 40;   // the boss at request time
constexpr int32_t LEFT = 44;   // 8-bit, thefts left
constexpr int32_t THIEVES = 6;
} // namespace he_tasche

// Type 98.
namespace he_schutz {
constexpr int32_t COLLECTOR = 0;
constexpr int32_t TARGET = 4;
constexpr int32_t DEMAND = 8;
constexpr int32_t ANSWER = 12; // 1 pays, 0 refuses, 2 no answer, -1 not asked yet
constexpr int32_t CAMP = 16;
constexpr int32_t ROOM = 20;   // -1 the camp's default room
} // namespace he_schutz

// Type 99.
namespace he_schutzmsg {
constexpr int32_t SERIAL = 0;
} // namespace he_schutzmsg

// Types 63, 64 and 117; the band are the participant words.
namespace he_einbruch {
constexpr int32_t TARGET = 0;
constexpr int32_t BASE = 4;
constexpr int32_t SLOT = 8;    // request slot of the crime registration
constexpr int32_t PATROL = 12; // serial of the patrol that saw the band
constexpr int32_t PATROL_HOME = 16;
} // namespace he_einbruch

// The spy report a base keeps per target in a route object.
#pragma pack(push, 1)
struct he_SpyReport {
  gm_Date date;
  int32_t target;
  int32_t wealth;
  int32_t goods;
  uint8_t defence;
  uint8_t quality;
};
#pragma pack(pop)
static_assert(sizeof(he_SpyReport) == 28);
// Where the report's fields lie in the route object's class data.
constexpr int32_t HE_SPY_TARGET = int32_t(offsetof(he_SpyReport, target));
constexpr int32_t HE_SPY_QUALITY = int32_t(offsetof(he_SpyReport, quality));
static_assert(HE_SPY_TARGET == 14 && HE_SPY_QUALITY == 27);

constexpr int32_t HE_PROT_ROUTE = 202;     // a base's route object, holding a spy report
constexpr int32_t HE_PROT_LOOT_STORE = 278; // a base's loot store
constexpr uint16_t HE_GEB_PROTECTED = 0x100; // building status: protection paid

// The request helpers: each fills the HE_request and sends command 28; the request slot, or
// -1 when nothing was sent (a person or building unknown here). Band lists are -1 padded.
int32_t he_RequestTaschendieb(int32_t den, const int32_t* thieves, int n);
int32_t he_RequestSchutzgeld(int32_t boss, int32_t collector, int32_t target, int32_t camp, int32_t room);
int32_t he_RequestEinbruch(int32_t organizer, int32_t target, int32_t den, const int32_t* band, int n);
int32_t he_RequestGebSpionage(int32_t organizer, int32_t target, int32_t den, const int32_t* band, int n);
int32_t he_RequestRaubzug(int32_t organizer, int32_t target, int32_t camp, const int32_t* band, int n);

void he_AllocTaschendieb(HE* action);
void he_RunTaschendieb(HE* action);
void he_AllocSchutzgeld(HE* action);
void he_RunSchutzgeld(HE* action);
void he_AllocSchutzgeldMsg(HE* action);
void he_RunSchutzgeldMsg(HE* action);
void he_AllocEinbruch(HE* action);
void he_RunEinbruch(HE* action);
void he_AllocGebSpionage(HE* action);
void he_RunGebSpionage(HE* action);
void he_AllocRaubzug(HE* action);
void he_RunRaubzug(HE* action);
