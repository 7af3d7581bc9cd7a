// Scheduled actions of court cases and personal pressure: the trial (44), the fine (91) and
// the pillory (92), type 90, the threat (46), the intimidation (75), the denunciation (47),
// the blackmail (69), the insult (71) with its message (70), and the pamphlet (53). Type-data
// layouts by offset, the person flag bits they set, and one request helper per type for the
// dialogs, the computer persons' methods and the tests.
#pragma once
#include <cstdint>

struct HE;

enum : uint8_t {
  HE_PROZESS = 44,
  HE_DROHEN = 46,
  HE_ANSCHWAERZEN_MSG = 47,
  HE_PAMPHLET = 53,
  HE_ERPRESSUNG = 69,
  HE_BELEIDIGUNG_MSG = 70,
  HE_BELEIDIGUNG = 71,
  HE_FURCHT_EINFLOESSEN = 75,
  HE_ESKORTE_VERHINDERN = 90,
  HE_GELDSTRAFE = 91,
  HE_PRANGER = 92,
};

// Type 44.
namespace he_proz {
constexpr int32_t ACCUSER = 0;
constexpr int32_t ACCUSED = 4;
constexpr int32_t JUDGE = 8;
constexpr int32_t JUROR1 = 12;
constexpr int32_t JUROR2 = 16;
constexpr int32_t SIXTH = 20; // -1 none
constexpr int32_t COURT = 24; // 8-bit: trials with equal keys share one calendar
constexpr int32_t DATE = 25;  // gm_Date, unaligned
constexpr int32_t CHECK = 40; // request slot of the evidence check
} // namespace he_proz

// Types 91 and 92.
namespace he_strafe {
constexpr int32_t AMOUNT = 0; // type 91: per instalment; type 92: action points per day
constexpr int32_t LEFT = 4;   // instalments or days left
} // namespace he_strafe

// Types 46, 47, 69 and 75: person ids.
namespace he_druck {
constexpr int32_t VICTIM46 = 0, THREATENER46 = 4;
constexpr int32_t DENOUNCED47 = 0, DENOUNCER47 = 4, RECIPIENT47 = 8;
constexpr int32_t BLACKMAILER69 = 0, VICTIM69 = 4;
constexpr int32_t MARKED69 = 8; // 8-bit, 1 once this blackmail set the flag bits
constexpr int32_t INTIMIDATOR75 = 0, INTIMIDATED75 = 4;
} // namespace he_druck

// Types 71 and 70.
namespace he_beleid {
constexpr int32_t INSULTER = 0;
constexpr int32_t INSULTED = 4;
constexpr int32_t TEXT = 8;     // 16-bit, 6509 to 6517
constexpr int32_t TEXT2 = 10;   // 16-bit, 6518 to 6526
constexpr int32_t MARKED = 12;  // 8-bit, 1 once this insult set the flag bit
constexpr int32_t INSULT = 0;   // type 70: the serial of its insult
} // namespace he_beleid

// Type 53.
namespace he_pamph {
constexpr int32_t END = 0;     // gm_Date
constexpr int32_t TARGET = 16;
constexpr int32_t SLOT = 24;   // next person slot to visit
constexpr int32_t STRIDE = 28;
constexpr int32_t LEFT = 32;   // visits left
constexpr int32_t TALENT = 36; // float: the writer's talent 4 at the start
} // namespace he_pamph

// Person flag bits.
constexpr uint32_t HE_FLAG_ERPRESSER = 0x100; // is blackmailing somebody
constexpr uint32_t HE_FLAG_ERPRESST = 0x200;  // is being blackmailed
constexpr uint32_t HE_FLAG_DUELL = 0x400;     // takes part in an insult or a duel

constexpr int32_t HE_INSULT_FIRST = 6509, HE_INSULT_SECOND = 6518, HE_INSULT_CHOICES = 9;
constexpr int HE_PAMPHLETS_MAX = 4;
constexpr int32_t HE_PROT_PAMPHLET_SCHUTZ = 348;
constexpr int32_t HE_TXT_PRANGER = 6528; // the pillory's round entry

// The request helpers: each fills the HE_request and sends command 28; the request slot, or
// -1 when nothing was sent (a person unknown here).
// The trial's court is the current town's: one court per town.
int32_t he_RequestProzess(int32_t accuser, int32_t accused, int32_t judge, int32_t juror1, int32_t juror2,
                          int32_t sixth);
int32_t he_RequestDrohen(int32_t threatener, int32_t victim);
int32_t he_RequestFurcht(int32_t intimidator, int32_t intimidated);
// bar: the player's dialog (the recipient's event bar); without it a computer person's method.
int32_t he_RequestAnschwaerzen(int32_t denouncer, int32_t denounced, int32_t recipient, bool bar);
int32_t he_RequestErpressung(int32_t blackmailer, int32_t victim);
// The two lines of the insult are drawn from this machine's own stream.
int32_t he_RequestBeleidigung(int32_t insulter, int32_t insulted);
int32_t he_RequestPamphlet(int32_t writer, int32_t target);

void he_AllocProzess(HE* action);
void he_RunProzess(HE* action);
void he_AllocGeldstrafe(HE* action);
void he_RunGeldstrafe(HE* action);
void he_AllocPranger(HE* action);
void he_RunPranger(HE* action);
void he_AllocEskorteVerhindern(HE* action);
void he_RunEskorteVerhindern(HE* action);
void he_AllocDrohen(HE* action);
void he_RunDrohen(HE* action);
void he_AllocFurchtEinfloessen(HE* action);
void he_RunFurchtEinfloessen(HE* action);
void he_AllocAnschwaerzenMsg(HE* action);
void he_RunAnschwaerzenMsg(HE* action);
void he_AllocErpressung(HE* action);
void he_RunErpressung(HE* action);
void he_AllocBeleidigung(HE* action);
void he_RunBeleidigung(HE* action);
void he_AllocBeleidigungMsg(HE* action);
void he_RunBeleidigungMsg(HE* action);
void he_AllocPamphlet(HE* action);
void he_RunPamphlet(HE* action);
