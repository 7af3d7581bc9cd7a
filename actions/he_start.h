// Scheduled actions: the game's own requests. The starters request the town's long-running
// actions (immigration, the bard, the politicians, church services, staff, the market, the
// night watch); the round steps keep the town going (services for new churches, leases,
// dark corners, regulars' tables, tavern reports, the subsidy and the town balance). They
// run on the machine that decides for everyone and act only through commands, so every
// machine sees the same result; their own draws come from the local stream. Only the night
// watchman's starter runs on every machine, for its own local day. The round loop and the
// town set-up call them.
#pragma once
#include <cstdint>

// Action types the starters request.
enum : uint8_t {
  HE_GOTTESDIENST = 43,
  HE_SIM_PERSONAL = 58,
  HE_MARKT_SUPERVISOR = 59,
  HE_PACHT = 103,
  HE_BARDE = 107,
  HE_SIM_EINWANDERUNG = 109,
  HE_NACHTWAECHTER = 115,
  HE_SIM_POLITIKER = 122,
  HE_TYPE_134 = 134,
};

// Building classes and prototypes the round steps read.
constexpr uint8_t HE_KLASSE_KIRCHE = 7;
constexpr uint8_t HE_KLASSE_TAVERNE = 22;
constexpr int HE_PROT_TISCH = 288;       // the tavern's table object
constexpr int HE_PROT_DUNKLE_ECKE = 300; // its child: the dark corner
constexpr int HE_PROT_STAMMTISCH = 301;  // its child: the regulars' table
constexpr int32_t HE_ICON_NACHRICHT = 1412;
constexpr int32_t HE_TXT_WIRTSHAUS_GUT = 5297;
constexpr int32_t HE_TXT_WIRTSHAUS_SCHLECHT = 5296;
// A tavern's counters, record offsets into its class area: the revenue (32-bit), the visitors
// and the served guests (16-bit each), grown by the tavern guests, read and cleared by the
// round's report, which keeps the last revenue behind them.
constexpr int kTavTotal = 101, kTavFirst = 105, kTavSecond = 107, kTavLast = 109;

// Starters. Each requests its action and returns the request slot, -1 when nothing was
// requested (the action exists, no person, refused).
int32_t he_StartEinwanderung();
int32_t he_StartBarde();
int32_t he_StartSimPoliticians();
// One service per church that has none; the number of requests.
int32_t he_StartGottesdienste();
// One regulars' table per tavern whose table object stands and that has none (a table made
// with its building, which no building work placed); the number of requests.
int32_t he_StartStammtische();
int32_t he_StartSimPersonal();
int32_t he_StartMarktSupervisor();  // frees an existing one first
int32_t he_StartNachtwaechter();    // frees an existing one first
int32_t he_StartType134();
int32_t he_StartRandomPacht();

// Round steps, in the round-begin order.
void he_DunkleEckeSupervisor();
void he_StammtischSupervisor();
void he_RoundWorkshopReport();
void he_RoundSupervisors();
// Gives the poor their floor: 1 when this round pays, else 0.
int he_RoundSubsidy();
// The subsidy, then computer-controlled business owners for kinds of business that lack
// them; the number of persons requested.
int32_t he_RoundTownBalance();

// The balance's constant by difficulty (clamped to 0 to 4).
double he_BalanceK(int32_t difficulty);
