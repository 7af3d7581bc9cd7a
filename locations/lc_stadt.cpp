// The town definition file: its keys read into the four town records through the private
// profile reader. Town names become file names, so a name that could leave the cities folder
// is refused before any path is built.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gamestate/gm.h"
#include "gamestate/gm_markt.h"
#include "host/profile.h"
#include "locations/lc_init.h"
#include "platform/err.h"
#include "platform/path.h"
#include "platform/txt.h"

namespace {

constexpr int kValue = 256; // the profile calls' value buffer
char gfx_path[PATH_MAX_LEN] = "";
// While this is empty, stadt_path uses gamedata\cities under gfx_path. Both strings are joined to
// what follows without a separator, so a nonempty one has to end in its own.
char stadt_dir[PATH_MAX_LEN] = "";

constexpr const char* kAllgemein = "A - ALLGEMEIN";
// Words per law group, in the order of kGesetzKeys. Together they make 52 words, or 208 bytes,
// which read_stadt writes into the record's gesetze block.
constexpr int kGesetzGruppen[GM_GESETZ_GRUPPEN] = {12, 8, 12, 6, 7, 7};
constexpr const char* kGesetzKeys[GM_GESETZ_GRUPPEN] = {"Verfassungsgesetze", "Finanzgesetze", "Strafgesetze",
                                                        "Vobrangesetze",      "Kirchengesetze", "DiebeRaeubergesetze"};

struct Ini {
  char path[PATH_MAX_LEN];
};

void get(const Ini& ini, const char* section, const char* key, const char* def, char* out) {
  host_ProfileGetString(section, key, def, out, kValue, ini.path);
}

// The prototype a list item names: the first three characters are skipped, and a name
// shorter than that gives 0 instead of being read past its end.
int obj_prot(const char* item) { return strnlen(item, 3) < 3 ? 0 : gm_FindObjektProt(item + 3); }
int geb_prot(const char* item) { return strnlen(item, 3) < 3 ? 0 : gm_FindGebaeudeProt(item + 3); }

// Splits at ',' into at most n items, leading blanks skipped, the rest of each kept as it is.
int split(char* text, char** items, int n) {
  // The items point into text, which is cut up in place, so the buffer must stay untouched while
  // they are in use. "a, b" gives "a" and "b". An empty text still gives one empty item, which is
  // why callers test for it first. Text behind the n-th item is dropped.
  int count = 0;
  char* p = text;
  while (count < n) {
    while (*p == ' ' || *p == '\t') ++p;
    items[count++] = p;
    char* comma = std::strchr(p, ',');
    if (!comma) break;
    *comma = 0;
    p = comma + 1;
  }
  return count;
}

// Into a field of the packed record, so through a copy: its words need not be aligned.
void read_ints(const Ini& ini, const char* section, const char* key, const char* def, void* out, int n) {
  char v[kValue];
  // Zeroed first, so numbers the text leaves out reach the record as 0 and the default "0,0,0,0"
  // also fills a group of 12. n may not exceed GM_GESETZE_WORTE.
  int32_t values[GM_GESETZE_WORTE] = {};
  get(ini, section, key, def, v);
  init_ParseIntList(v, values, n);
  std::memcpy(out, values, sizeof(int32_t) * size_t(n));
}

void read_stadt(const Ini& ini, gm_Stadt& s, bool home);

// The town's definition file path, or false (reported) for a name that is not a plain name.
bool stadt_path(const char* stadt, Ini* ini) {
  if (!init_IsPlainName(stadt)) {
    err_Messagef("Town name refused: %s", stadt ? stadt : "(null)");
    return false;
  }
  char raw[PATH_MAX_LEN];
  int n = stadt_dir[0] ? snprintf(raw, sizeof raw, "%s%s.ini", stadt_dir, stadt)
                       : snprintf(raw, sizeof raw, "%sgamedata\\cities\\%s.ini", gfx_path, stadt);
  // A cut path could name another file, so a result that doesn't fit counts as a failure.
  if (n < 0 || size_t(n) >= sizeof raw || path_Resolve(raw, ini->path, sizeof ini->path) < 0) {
    err_Messagef("Town path too long: %s", stadt);
    return false;
  }
  return true;
}

void read_stadt(const Ini& ini, gm_Stadt& s, bool home) {
  char v[kValue];
  get(ini, kAllgemein, "Stadtname", "Unknown", v);
  // name and anzeige_name are handled as one run of bytes, which needs them side by side in the
  // record. The copy stops one byte short of their joint size, so a zero still ends the text.
  std::memset(s.name, 0, sizeof s.name + sizeof s.anzeige_name);
  std::memcpy(s.name, v, strnlen(v, sizeof s.name + sizeof s.anzeige_name - 1));
  read_ints(ini, kAllgemein, "KartenPosition", "0,0", s.karten_position, 2);
  s.glaube = uint8_t(host_ProfileGetInt(kAllgemein, "Glaube", 0, ini.path));
  s.historie_start = host_ProfileGetInt(kAllgemein, "HistorieStart", 1400, ini.path);
  s.historie_ende = host_ProfileGetInt(kAllgemein, "HistorieEnde", 1400, ini.path);
  get(ini, kAllgemein, "Waehrung", "ob_GOLDGULDEN", v);
  s.waehrung = int16_t(obj_prot(v));
  s.land = uint8_t(host_ProfileGetInt(kAllgemein, "Land", 0, ini.path));
  s.sprache = uint8_t(host_ProfileGetInt(kAllgemein, "Sprache", 0, ini.path));
  read_ints(ini, kAllgemein, "KartenOffset", "0, 0", s.karten_offset, 2);
  // Neighbours are read for the home town alone. The calls below pass numbers from 1 up, which
  // makes home false there, so the recursion ends after one level.
  if (home) {
    get(ini, kAllgemein, "NachbarStadt", "", v);
    char* names[GM_MAX_STAEDTE - 1];
    int n = v[0] ? split(v, names, GM_MAX_STAEDTE - 1) : 0;
    // The names lie in v, so v must not be refilled before the loop is done; a nested read has its
    // own buffer. "A,,B" puts A in slot 1 and B in slot 3, as the empty name is refused and slot 2
    // stays zero.
    for (int i = 0; i < n; ++i) init_ReadStadtIni(names[i], i + 1);
  }
  s.max_player = uint8_t(host_ProfileGetInt(kAllgemein, "MaxPlayer", 4, ini.path));
  for (int i = 0; i < GM_CURVE_POINTS; ++i) {
    char key[16];
    snprintf(key, sizeof key, "Einwohner_%d", i);
    read_ints(ini, "A - EINWOHNER", key, "1400,0", &s.kurve_a[i], 2);
    snprintf(key, sizeof key, "Prunk_%d", i);
    read_ints(ini, "A - PRUNK", key, "1400,0", &s.kurve_b[i], 2);
  }
  read_ints(ini, "B - WETTER", "Regenwahrscheinlichkeit", "0,0,0,0", s.regen, 4);
  read_ints(ini, "B - WETTER", "Schneewahrscheinlichkeit", "0,0,0,0", s.schnee, 4);
  s.zufrieren = host_ProfileGetInt("B - WETTER", "Zufrierenwahrscheinlichkeit", 0, ini.path);
  int32_t priv[GM_STADT_PRIVILEGIEN] = {};
  read_ints(ini, "C - PRIVILEGIEN", "Privilegien", "0,0,0,0,0,0,0,0,0,0,0", priv, GM_STADT_PRIVILEGIEN);
  for (int i = 0; i < GM_STADT_PRIVILEGIEN; ++i) s.privilegien[i] = uint8_t(priv[i]);
  for (int u = 0; u < GM_STADT_UMLAND; ++u) {
    char key[16];
    snprintf(key, sizeof key, "Umland%d", u);
    get(ini, "E - UMLAND", key, "", v);
    gm_Umland& um = s.umland[u];
    std::memset(&um, 0, sizeof um);
    if (!v[0]) continue;
    char* items[2 + GM_UMLAND_WAREN];
    int n = split(v, items, 2 + GM_UMLAND_WAREN);
    um.gebaeude = uint8_t(geb_prot(items[0]));
    if (n > 1) {
      int32_t a = 0;
      init_ParseIntList(items[1], &a, 1);
      // The count is kept in one byte, so 300 would be stored as 44.
      um.anzahl = uint8_t(a);
    }
    for (int i = 2; i < n; ++i) {
      int16_t w = int16_t(obj_prot(items[i]));
      std::memcpy(&um.waren[i - 2], &w, sizeof w);
    }
  }
  // Counts words, hence the factor 4 for the byte offset below. The groups start at words 0, 12,
  // 20, 32, 38 and 45, so the second one begins at byte 48.
  int at = 0;
  for (int g = 0; g < GM_GESETZ_GRUPPEN; ++g) {
    read_ints(ini, "F - GESETZE", kGesetzKeys[g], "0,0,0,0", reinterpret_cast<uint8_t*>(s.gesetze) + 4 * at, kGesetzGruppen[g]);
    at += kGesetzGruppen[g];
  }
  const char* kontor[2] = {"Import", "Export"};
  int16_t* listen[2] = {s.import_waren, s.export_waren};
  for (int k = 0; k < 2; ++k) {
    get(ini, "KONTOR", kontor[k], "", v);
    // The whole array is copied, so slots without an item become 0 in the record.
    int16_t waren[GM_STADT_KONTOR_WAREN] = {};
    char* items[GM_STADT_KONTOR_WAREN];
    int n = v[0] ? split(v, items, GM_STADT_KONTOR_WAREN) : 0;
    for (int i = 0; i < n; ++i) waren[i] = int16_t(obj_prot(items[i]));
    std::memcpy(listen[k], waren, sizeof waren);
  }
}

} // namespace

void init_SetGfxPath(const char* path) { snprintf(gfx_path, sizeof gfx_path, "%s", path ? path : ""); }
const char* init_GetGfxPath() { return gfx_path; }
void init_SetStadtDir(const char* dir) { snprintf(stadt_dir, sizeof stadt_dir, "%s", dir ? dir : ""); }

// A plain name is not empty, is shorter than twice GM_NAME_LEN and holds no slash, backslash or
// colon, so it can't lead to another folder or drive. Dots inside a name pass; "." and ".." are
// refused as a whole.
bool init_IsPlainName(const char* name) {
  if (!name || !name[0] || std::strlen(name) >= GM_NAME_LEN * 2) return false;
  if (std::strpbrk(name, "/\\:")) return false;
  return std::strcmp(name, "..") != 0 && std::strcmp(name, ".") != 0;
}

// Returns how many entries were written and leaves the rest of out alone, so callers preset it.
// "3,,7" gives 3, 0, 7, and an empty text gives a single 0, since strtol returns 0 where it finds
// no number.
int32_t init_ParseIntList(const char* text, int32_t* out, int32_t n) {
  if (!text || !out) return 0;
  int32_t count = 0;
  const char* p = text;
  while (count < n) {
    const char* comma = std::strchr(p, ',');
    size_t len = comma ? size_t(comma - p) : std::strlen(p);
    char piece[kValue] = {};
    std::memcpy(piece, p, len < sizeof piece - 1 ? len : sizeof piece - 1);
    out[count++] = int32_t(std::strtol(piece, nullptr, 10));
    if (!comma) break;
    p = comma + 1;
  }
  return count;
}

// Gives 1 when the path fits into out. A refused name leaves out as it was, while a path that is
// too long leaves a cut one there and gives 0.
int init_GetStadtIniPath(const char* stadt, char* out, int32_t size) {
  Ini ini{};
  if (!out || size <= 0 || !stadt_path(stadt, &ini)) return 0;
  return snprintf(out, size_t(size), "%s", ini.path) < size;
}

int32_t init_ReadStadtIni(const char* stadt, int32_t nr) {
  if (nr < 0 || nr >= GM_MAX_STAEDTE) return 1;
  // Reading town 0 wipes the whole table, so it has to come before the neighbours.
  if (nr == 0) std::memset(gm_Staedte, 0, sizeof gm_Staedte);
  Ini ini{};
  // A refused name reads no file: the home town keeps the defaults ("Unknown"), a neighbour
  // stays out of use.
  if (!stadt_path(stadt, &ini)) {
    if (nr != 0) return 1;
    ini.path[0] = 0;
  }
  read_stadt(ini, gm_Staedte[nr], nr == 0);
  return 1;
}

void init_GetStadtInfoText(const char* stadt, char* out, int32_t size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!stadt) return;
  char label[TXT_LABEL_LEN + 32];
  // For "Ulm" the label becomes "_STADTAUSWAHL_ULM_INFO+0". The loop below raises just a to z and
  // leaves other bytes, such as umlauts, unchanged.
  snprintf(label, sizeof label, "_STADTAUSWAHL_%s_INFO+0", stadt);
  for (char* c = label; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
  int32_t id = txt_GetLabelIndex(label);
  const char* text = id >= 0 && id < TXT_MAX_TEXTS && txt_Texts[id] ? txt_Texts[id] : stadt;
  snprintf(out, size_t(size), "%s", text);
}
