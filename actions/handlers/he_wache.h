// Guards at work and hired agents: the patrol (67), the raid (68), the workshop inspection
// (100) and the countryside patrol (101); the spy (24), the saboteur (25) and the thugs (26).
// Type-data layouts by offset, the patrol detection the crime actions ask, and one request
// helper per type for the town guard's screen, the intrigue dialogs, the computer persons'
// methods and the tests.
#pragma once
#include <cstdint>

struct HE;
struct gm_GebaeudeInst;

enum : uint8_t {
  HE_SPIONAGE = 24,
  HE_SABOTAGE = 25,
  HE_PRUEGEL = 26,
  HE_STREIFE = 67,
  HE_RAZZIA = 68,
  HE_UEBERFALL = 72,
  HE_BETRIEBS_PRUEFUNG = 100,
  HE_UMLAND_PATROL = 101,
};

// Type 67.
namespace he_streife {
constexpr int32_t TARGET = 0;
constexpr int32_t START = 4;
constexpr int32_t WAYPOINTS = 8; // 4 building ids, -1 none
constexpr int32_t GUARDS = 24;   // 4 person ids, -1 none
constexpr int32_t DETECTED = 40; // the serial of the crime seen, -1 none
constexpr int32_t NEXT = 44;     // index of the next waypoint
constexpr int32_t TOURS = 48;    // 8-bit
constexpr int32_t DURATION = 49; // 8-bit: the tours a computer master asks for
constexpr int32_t COUNT = 4;
} // namespace he_streife

// Type 68; the guards are the participant words.
namespace he_razzia {
constexpr int32_t TARGET = 0;
constexpr int32_t HOME = 4;
constexpr int32_t SLOT = 8; // request slot of the fight
constexpr int32_t CUT = 12; // cutscene id
} // namespace he_razzia

// Type 100.
namespace he_pruef {
constexpr int32_t INSPECTOR = 0;
constexpr int32_t TARGET = 4;
constexpr int32_t BACK = 8;
constexpr int32_t BACK_ROOM = 12;
} // namespace he_pruef

// Type 101; the guards are participant words 0 to 5.
namespace he_umland {
constexpr int32_t SPOT = 0; // a place name, 32 bytes
constexpr int32_t SPOT_SIZE = 32;
constexpr int32_t HOME = 32;
constexpr int32_t HOME_ROOM = 36;
constexpr int32_t CUT = 40;
constexpr int32_t SLOT = 44;
} // namespace he_umland

// Type 24.
namespace he_spion {
constexpr int32_t TARGET = 0;  // the spied person's building
constexpr int32_t GOING = 8;   // the building the spy walks to
constexpr int32_t ZERO = 12;
constexpr int32_t WALK = 16;   // 0..255
constexpr int32_t STRIDE = 20;
constexpr int32_t VICTIM = 24; // the crimes of this person give evidence (cm_ExAddStraftat)
constexpr int32_t END = 28;    // gm_Date
constexpr int32_t SPY = 44;    // the creation's request slot, then the spy's id; -1 none
constexpr int32_t FEE = 56;
} // namespace he_spion

// Type 25.
namespace he_sabot {
constexpr int32_t TARGET = 0;
constexpr int32_t BLASTS = 22; // 8-bit
constexpr int32_t AGENT = 24;
constexpr int32_t SLOT = 28;
constexpr int32_t PATROL = 32; // serial of the patrol that caught him
constexpr int32_t FEE = 36;
} // namespace he_sabot

// Type 26.
namespace he_pruegel {
constexpr int32_t PLACE = 0; // where the crime is recorded
constexpr int32_t VICTIM = 8;
constexpr int32_t AGENT = 28;
constexpr int32_t SLOT = 32;
constexpr int32_t GOAL = 36; // the building the thug goes to
constexpr int32_t PATROL = 40;
constexpr int32_t FEE = 44;
} // namespace he_pruegel

constexpr int32_t HE_PROT_WACHRAUM = 326;     // the guard room of a guard house
constexpr int32_t HE_PROT_SPIONAGEBERICHT = 202; // the spy report a raid's guards hold
constexpr int32_t HE_PROT_PRUEGEL_SCHUTZ = 380;  // the item that keeps thugs off
constexpr float HE_DETECTION_RANGE = 4000.0f;

// 1 when a guard of a free patrol (+40 = -1) of another person than the crime's stands
// closer than range to the building's scene object; that patrol then walks there, takes the
// crime's serial and goes to *patrol (may be null).
int he_CheckPatrolDetection(gm_GebaeudeInst* building, float range, const HE* crime, HE** patrol = nullptr);

// The request helpers: each fills the HE_request and sends command 28; the request slot, or
// -1 when nothing was sent (a person or building unknown here). Guard lists are -1 padded.
int32_t he_RequestStreife(int32_t employer, int32_t target, int32_t start, const int32_t* guards, int n);
int32_t he_RequestRazzia(int32_t employer, int32_t target, int32_t home, const int32_t* guards, int n);
int32_t he_RequestBetriebsPruefung(int32_t employer, int32_t inspector, int32_t target, int32_t back,
                                   int32_t back_room);
int32_t he_RequestUmlandPatrol(int32_t employer, const char* spot, int32_t home, int32_t home_room,
                               const int32_t* guards, int n);
int32_t he_RequestSpionage(int32_t employer, int32_t victim, int32_t building, int32_t fee);
int32_t he_RequestSabotage(int32_t employer, int32_t target, int32_t base, int32_t fee);
int32_t he_RequestPruegel(int32_t employer, int32_t victim, int32_t place, int32_t base, int32_t fee);

void he_AllocStreife(HE* action);
void he_RunStreife(HE* action);
void he_AllocRazzia(HE* action);
void he_RunRazzia(HE* action);
void he_AllocBetriebsPruefung(HE* action);
void he_RunBetriebsPruefung(HE* action);
void he_AllocUmlandPatrol(HE* action);
void he_RunUmlandPatrol(HE* action);
void he_AllocSpionage(HE* action);
void he_RunSpionage(HE* action);
void he_AllocSabotage(HE* action);
void he_RunSabotage(HE* action);
void he_AllocPruegel(HE* action);
void he_RunPruegel(HE* action);
