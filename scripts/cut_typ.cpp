// Cutscenes: the type table, the shared generator and the human heads.
#include <cstring>

#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "scripts/cut_prozess.h"
#include "scripts/cut_sitzung.h"
#include "scripts/cut_typen.h"

cut_TypInfo cut_Typ[CUT_TYPEN];

namespace {

// The types whose scenes are not built yet: their main ends at once, a decision leaves the
// answer empty and a pre-check lets the instance run.
void no_main(cut_Cutscene*) {}
void no_answer(cut_Info*, const void*) {}
int32_t passes(cut_Cutscene*) { return 1; }

constexpr cut_TypInfo kTypen[CUT_TYPEN] = {
    {cut_MainTest, cut_HumanTest, nullptr, 0, nullptr}, // 0 test scene
    {cut_MainSitzung, cut_HumanSitzung, cut_AiSitzung, 0, nullptr}, // 1 council session
    {cut_MainProzess, cut_HumanProzess, cut_AiProzess, 0, cut_PreProzess}, // 2 trial
    {no_main, no_answer, nullptr, 1, passes},    // 3 combat
    {cut_MainDuell, cut_HumanDuell, cut_AiDuell, 0, cut_PreDuell}, // 4 duel
    {cut_MainHinrichtung, nullptr, nullptr, 0, cut_PreHinrichtung}, // 5 execution
    {cut_MainHochzeit, nullptr, nullptr, 0, cut_PreHochzeit}, // 6 wedding
    {cut_MainGeburt, nullptr, nullptr, 0, cut_PreGeburt}, // 7 birth
    {cut_MainTod, nullptr, nullptr, 0, cut_PreTod}, // 8 death
    {cut_MainPleite, nullptr, nullptr, 0, nullptr}, // 9 bankruptcy
    {cut_MainVersteigerung, cut_HumanVersteigerung, cut_AiVersteigerung, 1, cut_PreVersteigerung}, // 10 auction or lease
    {cut_MainSalon, nullptr, nullptr, 0, nullptr}, // 11 salon
};

uint32_t g_seed = 0;

// The human mark, kept by person slot with the id of the person it belongs to.
struct Mark {
  int32_t person_id = -1;
  bool human = false;
  int32_t machine = -1; // the sender byte of his machine's commands, -1 unknown
};
Mark g_human[GM_MAX_CHARACTERS];

} // namespace

void cut_InitTypes() {
  memcpy(cut_Typ, kTypen, sizeof cut_Typ);
  cut_Typ[3] = cmb_TypInfo(); // the combat's own functions
}

void cut_randseed(uint32_t seed) { g_seed = seed; }
uint32_t cut_getrandseed() { return g_seed; }

namespace {
uint32_t step() {
  g_seed = g_seed * 1103515245u + 12345u;
  return (g_seed >> 16) % 32767u;
}
} // namespace

uint32_t cut_rnd(uint32_t n) { return n == 0 ? 0 : step() % n; }
float cut_rndfloat() { return float(step()) / 32767.0f; }

bool cut_IsHumanHead(const gm_Character* p) {
  if (!p) return false;
  if (p->kind == 6) return true;
  if (p->slot >= GM_MAX_CHARACTERS || p->kind != 7) return false;
  const Mark& m = g_human[p->slot];
  return m.person_id == p->id && m.human;
}

void cut_SetHumanHead(const gm_Character* p, bool on, int32_t machine) {
  if (p && p->slot < GM_MAX_CHARACTERS) g_human[p->slot] = {p->id, on, on ? machine : -1};
}

int32_t cut_MachineOf(const gm_Character* p) {
  if (!p || p->slot >= GM_MAX_CHARACTERS) return -1;
  const Mark& m = g_human[p->slot];
  return m.person_id == p->id && m.human ? m.machine : -1;
}

void cut_ClearHumanHeads() {
  for (Mark& m : g_human) m = {};
}
