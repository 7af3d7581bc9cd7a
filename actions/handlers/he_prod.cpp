// Scheduled actions, the production module: its rows of the type registry, one sequence.
// A type whose handlers are not built yet is created and freed at once on every machine,
// so its requesters keep working and nothing piles up in the table.
#include "actions/he_types.h"

#include "actions/he_persons.h"

namespace {

constexpr he_TypeRow kRows[] = {
    {3, he_FreeAtOnce, he_FreeAtOnce}, // HE_ABBAU
    {4, he_FreeAtOnce, he_FreeAtOnce}, // HE_PRODUKTION
    {5, he_AllocFreeAtOnce, he_FreeAtOnce}, // HE_PRODUKTION_FERTIG_MSG
    {8, he_FreeAtOnce, he_FreeAtOnce}, // HE_VORKOMMEN_SUCHEN
    {9, he_FreeAtOnce, he_FreeAtOnce}, // HE_NEUE_VORKOMMEN_SUCHEN
    {10, he_FreeAtOnce, he_FreeAtOnce}, // HE_NEUE_VORKOMMEN_SUCHEN_MSG
    {11, he_FreeAtOnce, he_FreeAtOnce}, // HE_AI_WATCH_TRANSPORT
    {12, he_FreeAtOnce, he_FreeAtOnce}, // HE_OBJEKT_BAUEN
    {13, he_FreeAtOnce, he_FreeAtOnce}, // HE_GEBAEUDE_BAUEN
    {14, he_FreeAtOnce, he_FreeAtOnce}, // HE_MAUER_BAUEN
    {76, he_FreeAtOnce, he_FreeAtOnce}, // HE_MISSION_SUPERVISOR
    {77, he_AllocFreeAtOnce, he_FreeAtOnce}, // HE_MISSION_DONE_MSG
};

} // namespace

int he_ProdRegister() {
  return he_RegisterRows(kRows);
}

int he_ProdExit() { return 0; }
void he_ProdCharacterRemoved(uint16_t) {}
