// Person game data read from the data set. Every count and name is checked before use, and a
// file that fails anywhere leaves the tables as empty as before.
#include "gamestate/gm_persondata.h"

#include "platform/path.h"

#include <cstdio>
#include <cstring>

// Holds the person tables and fills them from one file in a fixed order: header, names, desire
// ranges, profession rows, avatars. gm_LoadPersonData empties the tables, lets read_all write
// straight into them, and empties them again if a step fails, so half-read data does not outlast
// the call. The counts tell how many rows of the fixed-size name tables are filled.
char gm_VornamenM[GM_MAX_VORNAMEN_M][GM_PERSON_NAME_LEN];
char gm_VornamenW[GM_MAX_VORNAMEN_W][GM_PERSON_NAME_LEN];
char gm_Familiennamen[GM_MAX_FAMILIENNAMEN][GM_PERSON_NAME_LEN];
int32_t gm_VornamenMCount = 0, gm_VornamenWCount = 0, gm_FamiliennamenCount = 0;
gm_WunschBereich gm_WunschBereiche[GM_WUNSCH_GRUPPEN][GM_WUENSCHE];
uint8_t gm_BerufRows[GM_BERUF_ROWS][GM_BERUF_ROW_SIZE];
gm_Avatar gm_Avatare[GM_AVATARE];
int32_t gm_AvatarCount = 0;

namespace {

// Puts the bytes together low first, so the result does not depend on the machine's byte order.
bool read_u32(FILE* f, uint32_t* out) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool terminated(const char* name, int size) { return std::memchr(name, 0, size) != nullptr; }

bool read_names(FILE* f, char (*table)[GM_PERSON_NAME_LEN], int max, int32_t* count) {
  uint32_t n = 0;
  // Checked before the bulk read, because n rows go straight into a table of max rows. A count of
  // 0 is valid and reads nothing.
  if (!read_u32(f, &n) || n > uint32_t(max)) return false;
  if (n && std::fread(table, GM_PERSON_NAME_LEN, n, f) != n) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (!terminated(table[i], GM_PERSON_NAME_LEN)) return false;
  *count = int32_t(n);
  return true;
}

bool read_all(FILE* f) {
  uint32_t magic = 0, version = 0, avatars = 0;
  if (!read_u32(f, &magic) || magic != GM_PERSONDATA_MAGIC) return false;
  if (!read_u32(f, &version) || version != GM_PERSONDATA_VERSION) return false;
  if (!read_names(f, gm_VornamenM, GM_MAX_VORNAMEN_M, &gm_VornamenMCount)) return false;
  if (!read_names(f, gm_VornamenW, GM_MAX_VORNAMEN_W, &gm_VornamenWCount)) return false;
  if (!read_names(f, gm_Familiennamen, GM_MAX_FAMILIENNAMEN, &gm_FamiliennamenCount)) return false;
  // Read as raw memory, so the file must match the packed structs and the machine's own float
  // format.
  if (std::fread(gm_WunschBereiche, sizeof gm_WunschBereiche, 1, f) != 1) return false;
  if (std::fread(gm_BerufRows, sizeof gm_BerufRows, 1, f) != 1) return false;
  if (!read_u32(f, &avatars) || avatars != GM_AVATARE) return false;
  if (std::fread(gm_Avatare, sizeof gm_Avatare, 1, f) != 1) return false;
  for (gm_Avatar& a : gm_Avatare) {
    if (!terminated(a.vorname, 16) || !terminated(a.nachname, 16) || !terminated(a.modell, 25)) return false;
    // The use mark stored in the file is dropped: an avatar starts free.
    a.in_use = 0;
  }
  gm_AvatarCount = GM_AVATARE;
  return true;
}

} // namespace

void gm_ResetPersonData() {
  std::memset(gm_VornamenM, 0, sizeof gm_VornamenM);
  std::memset(gm_VornamenW, 0, sizeof gm_VornamenW);
  std::memset(gm_Familiennamen, 0, sizeof gm_Familiennamen);
  gm_VornamenMCount = gm_VornamenWCount = gm_FamiliennamenCount = 0;
  std::memset(gm_WunschBereiche, 0, sizeof gm_WunschBereiche);
  std::memset(gm_BerufRows, 0, sizeof gm_BerufRows);
  std::memset(gm_Avatare, 0, sizeof gm_Avatare);
  gm_AvatarCount = 0;
}

int gm_LoadPersonData(const char* path) {
  gm_ResetPersonData();
  if (!path) return 0;
  FILE* f = path_fopen(path, "rb");
  if (!f) return 0;
  bool ok = read_all(f);
  std::fclose(f);
  // The tables read before the failing step are already filled at this point.
  if (!ok) gm_ResetPersonData();
  return ok ? 1 : 0;
}
