// Occasional visitors and ceremonies: the lease of a resource site (103), the title notice
// (105), the travelling bard (107), the journeyman a random event sends (74) and the hourly
// score broadcast on the local network (121).
#pragma once
#include <cstddef>
#include <cstdint>

struct HE;
struct gm_Character;

void he_AllocPacht(HE* action);
void he_RunPacht(HE* action);
void he_AllocTitelVergabe(HE* action);
void he_RunTitelVergabe(HE* action);
void he_AllocBarde(HE* action);
void he_RunBarde(HE* action);
void he_AllocRandomGeselle(HE* action);
void he_RunRandomGeselle(HE* action);
void he_AllocGewinnpunkte(HE* action);
void he_RunGewinnpunkte(HE* action);

// The lease's bidders: the first eight active, free human players with the money in slot
// order, the places left to the richest computer persons (kinds 3 to 5, richest first, the
// earlier found first on equal money). Their ids into out (8); the count.
int32_t he_PachtBieter(int32_t minimum, int32_t* out);

// The person's mark that he bought the bard's current book (in his flag word), cleared by
// the bard at night.
constexpr uint32_t HE_FLAG_BUCH_GEKAUFT = 0x02;
// The bard's script and the marker in its first word.
constexpr char HE_BARDE_SCRIPT[] = "SpecialEvents\\barde\\barde_create.esc";
constexpr uint32_t HE_BARDE_MARKER = 0x68427244;

// The score broadcast's datagrams.
constexpr int HE_SCORE_HEADER = 207, HE_SCORE_ROW = 185;
constexpr int HE_SCORE_ROWS = 8;
// Fills the header (HE_SCORE_HEADER bytes) for n rows.
void he_ScoreHeader(uint8_t* out, int32_t rows);
// Fills the row of a dynasty head (HE_SCORE_ROW bytes) with his wealth and points.
void he_ScoreRow(uint8_t* out, const gm_Character& head, int32_t wealth, int32_t points, int32_t rows);
// The datagrams go out through here: nt_SendBroadcast by default; the driver puts a printer
// in front of it.
using he_BroadcastProc = void (*)(const void* data, int length);
void he_SetBroadcastProc(he_BroadcastProc proc);
