// Captivity and armed bands: the drinking bout (56), the jailer's bribe (57), the kidnapping
// (60), the captivity (61), the ransom demand (62), the robbery of carts (72) and the attack
// on a building (73). Type-data layouts by offset and request helpers for the driver, the
// tests and the screens.
#pragma once
#include <cstdint>

struct HE;

enum : uint8_t {
  HE_GELAGE = 56,
  HE_KERKER_MEISTER_BESTECHEN = 57,
  HE_ENTFUEHREN = 60,
  HE_SPIELER_ENTFUEHRT = 61,
  HE_LOESEGELD = 62,
  HE_ANGRIFF = 73,
};

// Type 56; the owner is the building whose staff is invited.
namespace he_gelage {
constexpr int32_t MONEY = 0; // base money spent
} // namespace he_gelage

// Type 57; the person is the jailer.
namespace he_bestechen {
constexpr int32_t BRIBER = 0;
constexpr int32_t JAILER = 4;
constexpr int32_t SUM = 8;
} // namespace he_bestechen

// Type 60; the kidnappers are the participant words.
namespace he_entf {
constexpr int32_t VICTIM = 0;
constexpr int32_t PLACE = 4; // the building where the victim is seized
constexpr int32_t DEN = 8;
} // namespace he_entf

// Type 61; the person is the organizer, the owner the hideout.
namespace he_haft {
constexpr int32_t VICTIM = 0;
constexpr int32_t DEN = 4;
constexpr int32_t DATE = 8; // gm_Date, the kidnapping
constexpr int32_t SUM = 24;   // a ransom paid, booked by every copy at its next run
constexpr int32_t PAYEE = 28; // the person the ransom went to
} // namespace he_haft

// Type 62; the person is the victim, the owner the hideout.
namespace he_loese {
constexpr int32_t VICTIM = 0;
constexpr int32_t ORGANIZER = 4;
constexpr int32_t RANSOM = 8;
} // namespace he_loese

// Type 72; the person is the camp's operator, the owner the camp, the robbers the participants.
namespace he_ueberfall {
constexpr int32_t SPOT = 0;
constexpr int32_t SPOT_SIZE = 32;
constexpr int32_t END = 32;      // gm_Date
constexpr int32_t SLOT = 48;     // request slot of the fight
constexpr int32_t CUT = 52;      // the fight's id
constexpr int32_t STRENGTH = 56; // mean stealth of the band
} // namespace he_ueberfall

// Type 73; the person is the base's operator, the owner the base, the attackers the participants.
namespace he_angriff {
constexpr int32_t TARGET = 0;
constexpr int32_t BASE = 4;
constexpr int32_t SLOT = 8;
constexpr int32_t CUT = 12;
} // namespace he_angriff

constexpr int32_t HE_PROT_ZELLE = 101;  // a hideout's cell, the first of its objects of this prototype
constexpr int32_t HE_PROT_SCHUTZ = 380; // the item that protects against kidnapping
constexpr int32_t HE_LOESEGELD_KAPPE = 1604000; // the wealth a computer hideout's ransom is based on, at most

// The ransom rate by the prison counter.
float he_LoesegeldRate(int32_t counter);
// A cart's acceptance by the band level o (strength / 42) and its cargo value; near: within
// 1500 of the spot.
bool he_UeberfallNimmt(int32_t level, int32_t value, bool near);

// The kidnapping's threshold: the band seizes the victim when a draw of 0..1 lies below it
// (the kidnappers' weapon factors, the hideout's capacity of kind 15, the victim's factor).
float he_EntfuehrenSchwelle(const float* factors, int n, int32_t capacity, float victim);
// The attack's contest: attacker's stealth x spy factor + his draw against the defender's x
// defence factor + his; a tie goes to the defender.
bool he_AngriffGelingt(int32_t attacker, float spy, int32_t ra, int32_t defender, float defence, int32_t rv);

// The request helpers: each fills the HE_request and sends command 28; the request slot, or
// -1 when nothing was sent (a person or building unknown here). Band lists are -1 padded.
int32_t he_RequestGelage(int32_t host, int32_t building, int32_t money);
int32_t he_RequestKerkerBestechen(int32_t briber, int32_t jailer, int32_t sum);
int32_t he_RequestEntfuehren(int32_t organizer, int32_t victim, int32_t place, int32_t den, const int32_t* band,
                             int n);
int32_t he_RequestLoesegeld(int32_t victim, int32_t organizer, int32_t den, int32_t ransom);
int32_t he_RequestUeberfall(int32_t camp, const char* spot, const int32_t* band, int n);
int32_t he_RequestAngriff(int32_t base, int32_t target, const int32_t* band, int n);

void he_AllocGelage(HE* action);
void he_RunGelage(HE* action);
void he_AllocKerkerMeisterBestechen(HE* action);
void he_RunKerkerMeisterBestechen(HE* action);
void he_AllocEntfuehren(HE* action);
void he_RunEntfuehren(HE* action);
void he_AllocSpielerEntfuehrt(HE* action);
void he_RunSpielerEntfuehrt(HE* action);
void he_AllocLoesegeld(HE* action);
void he_RunLoesegeld(HE* action);
void he_AllocUeberfall(HE* action);
void he_RunUeberfall(HE* action);
void he_AllocAngriff(HE* action);
void he_RunAngriff(HE* action);
