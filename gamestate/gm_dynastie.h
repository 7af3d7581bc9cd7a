// Dynasties: the sixteen family records, succession of a dynasty head by his heir, the
// estate of a dead person and the players' score lines.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_Dynastie;

constexpr int GM_MAX_SCORES = 8;

struct gm_ScoreRecord {
  uint16_t slot;
  int32_t vermoegen;
  float anteil;
  float titel;
  float amt;
  float gunst;
  float talente;
  float summe;
  int32_t punkte;
};

// The dynasty of a person of kind 5 to 7 whose dynasty word has bit 15, else null.
gm_Dynastie* gm_GetDynastie(const gm_Character* person);
// The heir continues the head in the head's slot: that slot, -1 without head, -2 without heir.
int32_t gm_JoinDynastie(int32_t head_id, int32_t heir_id);
// Buildings and money of a dead person go to the new owner.
void gm_UpdateDynastie(gm_Character* dead, gm_Character* owner);
// The estate of a dead or ruined dynasty person goes to the town's person. The report goes
// into text (GM_NACHLASS_TEXT bytes, null none).
constexpr int32_t GM_NACHLASS_TEXT = 1024;
void gm_CalcNachlass(gm_Character* person, char* text, int restart);
// Texts and pictures of the news of successions and estates.
enum : int32_t {
  GM_TXT_WEITERE = 179,        // "and %i more"
  GM_TXT_ERBE_BERICHT = 6231,  // the report to the heir: about the dead
  GM_TXT_ERBE_GEBAEUDE = 6232, // the buildings he received
  GM_TXT_ERBE_GELD = 6233,     // the money
  GM_TXT_TOD_STADT = 6234,     // the town takes a dead person's estate
  GM_TXT_TOD_VERWANDT = 6235,  // to a relative: a death
  GM_TXT_NACHLASS = 6236,      // a ruined person's estate, with what he keeps
  GM_TXT_NACHLASS_LISTE = 6237,
  GM_ICON_NACHRICHT = 1412,
};
constexpr int GM_NEWS_BUILDINGS = 6; // buildings named in a report
void gm_CalcPlayerScores(int* count, gm_ScoreRecord* records);
