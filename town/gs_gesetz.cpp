// The town's 26 laws: the table with its current values, its readers, the change command's
// request and body, the display line, and the save section that holds the law values with
// the crime rows and the evidence pairs.
#include <cstddef>
#include <cstring>

#include "display/io_text.h"
#include "actions/he_news.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_field.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace {

struct Gesetz {
  uint8_t id;
  uint8_t kind; // 0 a number, 1 five steps, 2 two steps, 3 three steps
  int32_t min;
  int32_t max;
  int32_t penaltyPoints;
  int32_t crimeLifetime;
  int32_t testMode;
  int32_t value;
  uint8_t office;
  uint8_t officeVariant;
  gs_GesetzWahl aiHandler = nullptr; // installed at start, kept by a reset
};

// Edited in place by the change command and the loader; a new game keeps the values.
Gesetz g_gesetze[TOWN_GESETZE] = {
    {0, 1, 0, 4, 0, 0, 1, 2, 24, 1},      {1, 2, 0, 1, 0, 0, 0, 0, 24, 2},
    {2, 3, 0, 2, 2, 6, 7, 0, 26, 1},      {3, 2, 0, 1, 2, 6, 1, 0, 18, 1},
    {4, 2, 0, 1, 4, 10, 1, 0, 22, 1},     {5, 1, 0, 4, 0, 0, 0, 2, 14, 1},
    {6, 1, 0, 4, 0, 0, 0, 2, 10, 1},      {7, 1, 0, 4, 0, 0, 0, 2, 11, 1},
    {8, 0, 8, 18, 0, 0, 0, 10, 15, 1},    {9, 0, 6, 18, 0, 0, 0, 10, 15, 2},
    {10, 0, 6, 10, 0, 0, 0, 8, 21, 1},    {11, 0, 5, 11, 0, 0, 0, 8, 12, 1},
    {12, 0, 10, 25, 0, 0, 0, 16, 14, 2},  {13, 0, 10, 25, 3, 10, 5, 16, 16, 1},
    {14, 1, 0, 4, 0, 0, 0, 2, 25, 1},     {15, 2, 0, 1, 3, 12, 1, 0, 13, 1},
    {16, 2, 0, 1, 3, 12, 1, 0, 25, 2},    {17, 2, 0, 1, 3, 12, 1, 0, 18, 1},
    {18, 2, 0, 1, 3, 12, 1, 0, 19, 1},    {19, 2, 0, 1, 2, 12, 1, 0, 19, 2},
    {20, 2, 0, 1, 5, 12, 1, 1, 17, 1},    {21, 2, 0, 1, 4, 12, 1, 1, 20, 1},
    {22, 2, 0, 1, 5, 12, 1, 1, 23, 1},    {23, 2, 0, 1, 5, 12, 1, 1, 22, 2},
    {24, 2, 0, 1, 5, 12, 1, 1, 23, 2},    {25, 2, 0, 1, 5, 12, 1, 1, 20, 2},
};
// The table as the program starts, for tests that need it back.
Gesetz g_start[TOWN_GESETZE];
const int g_copy = (std::memcpy(g_start, g_gesetze, sizeof g_start), 0);

void to_words(const Gesetz& g, int32_t out[TOWN_GESETZ_WORTE]) {
  out[0] = int32_t(g.id) | int32_t(g.kind) << 8;
  out[1] = g.min;
  out[2] = g.max;
  out[3] = g.penaltyPoints;
  out[4] = g.crimeLifetime;
  out[5] = g.testMode;
  out[TOWN_GESETZ_WERT] = g.value;
  out[7] = int32_t(g.office) | int32_t(g.officeVariant) << 8;
  out[8] = 0; // the computer holders' choices live in ai/, by law number
}

bool known(int n) { return n >= 0 && n < TOWN_GESETZE; }

// Command 70's record: requester id, law number, value.
constexpr int kRecord = 9;
void put32(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }
int32_t get32(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// A crime row as the section stores it: every field but the seed.
constexpr ls_Field kStraftat[] = {
    ls_Int(LS_M(gs_Straftat, st_id)),    ls_DateField(LS_M(gs_Straftat, date)), ls_Int(LS_M(gs_Straftat, opfer)),
    ls_Int(LS_M(gs_Straftat, taeter)),   ls_Int(LS_M(gs_Straftat, lifetime)),   ls_Int(LS_M(gs_Straftat, law)),
    ls_Int(LS_M(gs_Straftat, value)),    ls_Int(LS_M(gs_Straftat, place)),      ls_Int(LS_M(gs_Straftat, status)),
};
static_assert(ls_FitsRecord(kStraftat, sizeof(gs_Straftat)));
constexpr int32_t kCountsFrom = 65601; // older saves hold 128 crime rows and 512 pairs, no counts
constexpr uint32_t kAltStraftaten = 128, kAltBeweise = 512;
// Below this version the counter of old files is fixed (the globals give it); the section
// holds that value and its own is not read.
constexpr int32_t kZaehlerFrom = 65597, kZaehlerAlt = 1000000;

void clear_row(gs_Straftat& s) {
  s = gs_Straftat{};
  s.st_id = s.opfer = s.taeter = -1;
}

} // namespace

int gs_GetGesetz(int n, int32_t out[TOWN_GESETZ_WORTE]) {
  if (!out || !known(n)) return 0;
  to_words(g_gesetze[n], out);
  return 1;
}

int32_t gs_GesetzWert(int n) { return known(n) ? g_gesetze[n].value : 0; }

int gs_GetGesetzOfAmt(const gm_Character* person, int variant, int32_t out[TOWN_GESETZ_WORTE]) {
  if (!person || !out) return 0;
  for (const Gesetz& g : g_gesetze)
    if (g.office == person->amt && g.officeVariant == variant) {
      to_words(g, out);
      return 1;
    }
  return 0;
}

int32_t gs_RequestGesetzAenderung(const gm_Character* person, int n, int32_t value) {
  if (!known(n)) return -1;
  if (person && person->slot == GM_SLOT_NONE) return -1;
  const Gesetz& g = g_gesetze[n];
  if (value < g.min) value = g.min;
  if (value > g.max) value = g.max;
  uint8_t rec[kRecord];
  put32(rec, person ? person->id : -1);
  rec[4] = uint8_t(n);
  put32(rec + 5, value);
  return cm_RequestGesetzAenderung(rec);
}

int32_t gs_ExGesetzAenderung(const uint8_t* record) {
  if (!record) return 0;
  int32_t requester = get32(record), value = get32(record + 5);
  uint8_t n = record[4];
  if (!known(n)) return 0;
  Gesetz& g = g_gesetze[n];
  // The request clamps; a value outside the bounds comes from a peer and is refused.
  if (value < g.min || value > g.max) return 0;
  gm_Character* person = requester == -1 ? nullptr : gm_FindCharacter(requester);
  if (requester != -1 && (!person || person->slot == GM_SLOT_NONE)) return 0;
  g.value = value;
  if (!person || (gm_CurrentPlayer && gm_CurrentPlayer->id == person->id)) return 1;
  char line[GS_GESETZ_TEXT];
  if (gs_GetGesetzText(line, int32_t(sizeof line), n)) main_NachrichtGesetz(person, line);
  return 1;
}

int gs_GetGesetzText(char* out, int32_t size, int n) {
  if (!out || size <= 0 || !known(n)) return 0;
  const Gesetz& g = g_gesetze[n];
  static constexpr int32_t kWertText[4] = {0, 4113, 4122, 4128};
  if (g.kind > 3) return 0;
  io_Arg wert = g.kind == 0 ? io_Int(g.value) : io_Id(kWertText[g.kind] + g.value);
  io_TextBuffer(out, size, io_TextRef(4146 + 5 * n), {io_Id(4145 + 5 * n), wert});
  return 1;
}

void gs_ResetGesetze() {
  for (int i = 0; i < TOWN_GESETZE; ++i) g_gesetze[i].value = g_start[i].value;
}

void gs_SetGesetzWahl(int n, gs_GesetzWahl fn) {
  if (known(n)) g_gesetze[n].aiHandler = fn;
}
gs_GesetzWahl gs_GetGesetzWahl(int n) { return known(n) ? g_gesetze[n].aiHandler : nullptr; }

int gs_fio_SaveGesetze(tp_vfs_file* file) {
  if (!file) return 0;
  ls_Writer w;
  ls_WriterOpen(&w, file);
  ls_WriteU32(&w, uint32_t(TOWN_GESETZE));
  for (const Gesetz& g : g_gesetze) ls_WriteU32(&w, uint32_t(g.value));
  ls_WriteU32(&w, uint32_t(ls_Version >= kZaehlerFrom ? st_id : kZaehlerAlt));
  uint32_t c = 0, b = 0;
  for (const gs_Straftat& s : Straftat) c += s.st_id != -1;
  for (const gs_Beweis& e : Beweis) b += e.owner != -1 && e.st_id != -1;
  if (ls_Version >= kCountsFrom) {
    ls_WriteU32(&w, c);
    ls_WriteU32(&w, b);
    for (const gs_Straftat& s : Straftat)
      if (s.st_id != -1) ls_WriteRecord(&w, kStraftat, &s);
    for (const gs_Beweis& e : Beweis)
      if (e.owner != -1 && e.st_id != -1) {
        ls_WriteU32(&w, uint32_t(e.owner));
        ls_WriteU32(&w, uint32_t(e.st_id));
      }
  } else {
    // The old layout: the first rows of both tables as they stand.
    for (uint32_t i = 0; i < kAltStraftaten; ++i) ls_WriteRecord(&w, kStraftat, &Straftat[i]);
    for (uint32_t i = 0; i < kAltBeweise; ++i) {
      ls_WriteU32(&w, uint32_t(Beweis[i].owner));
      ls_WriteU32(&w, uint32_t(Beweis[i].st_id));
    }
  }
  return ls_Flush(&w) ? 1 : 0;
}

int gs_fio_LoadGesetze(tp_vfs_file* file) {
  if (!file) return 0;
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  uint32_t n = 0;
  if (!ls_ReadU32(&r, &n) || n != uint32_t(TOWN_GESETZE)) return 0;
  int32_t werte[TOWN_GESETZE];
  for (int32_t& v : werte)
    if (!ls_ReadU32(&r, reinterpret_cast<uint32_t*>(&v))) return 0;
  uint32_t zaehler = 0;
  if (!ls_ReadU32(&r, &zaehler)) return 0;
  uint32_t c = kAltStraftaten, b = kAltBeweise;
  if (ls_Version >= kCountsFrom) {
    if (!ls_ReadCount(&r, GS_STRAFTATEN, &c) || !ls_ReadCount(&r, GS_BEWEISE, &b)) return 0;
  }
  for (int i = 0; i < TOWN_GESETZE; ++i)
    if (werte[i] < g_gesetze[i].min || werte[i] > g_gesetze[i].max) return 0;
  for (int i = 0; i < TOWN_GESETZE; ++i) g_gesetze[i].value = werte[i];
  if (ls_Version >= kZaehlerFrom) st_id = int32_t(zaehler);
  for (uint32_t i = 0; i < uint32_t(GS_STRAFTATEN); ++i) {
    clear_row(Straftat[i]);
    if (i < c && !ls_ReadRecord(&r, kStraftat, &Straftat[i])) return 0;
  }
  for (gs_Beweis& e : Beweis) e = {-1, -1};
  for (uint32_t i = 0; i < b; ++i) {
    uint32_t owner, id;
    if (!ls_ReadU32(&r, &owner) || !ls_ReadU32(&r, &id)) return 0;
    Beweis[i] = {int32_t(owner), int32_t(id)};
  }
  return 1;
}
