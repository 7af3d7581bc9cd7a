// towncheck: reads every town definition file with the game's own reader against the built
// prototype tables and sets each town's template up from its scene; fails on what the reader
// would take silently or the set-up cannot use.
//   vobra_towncheck <game root> <data dir> [town ...]
// The towns are <game root>/gamedata/cities/<town>.ini (all of them when none is named);
// the data dir holds A_Geb.dat and A_Obj.dat. One line per fault; exit 0, 1 on a fault,
// 2 on bad arguments or data.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/he_types.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "host/profile.h"
#include "host/system.h"
#include "locations/lc_init.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/path.h"
#include "platform/rnd.h"
#include "platform/vfs.h"
#include "tools/towncheck/town_scene.h"
#include "town/town_services.h"
#include "units/net/net.h"

namespace {

constexpr uint8_t kComputerBerufe[8] = {24, 39, 51, 63, 69, 75, 18, 6};
constexpr int kGruppen[GM_GESETZ_GRUPPEN] = {12, 8, 12, 6, 7, 7};
constexpr const char* kGesetze[GM_GESETZ_GRUPPEN] = {"Verfassungsgesetze", "Finanzgesetze",  "Strafgesetze",
                                                     "Vobrangesetze",      "Kirchengesetze", "DiebeRaeubergesetze"};
int faults = 0;

void fault(const char* town, const char* what, const std::string& detail = "") {
  printf("%s: %s%s%s\n", town, what, detail.empty() ? "" : ": ", detail.c_str());
  ++faults;
}

std::vector<std::string> items(const std::string& v) {
  std::vector<std::string> out;
  size_t at = 0;
  while (true) {
    size_t comma = v.find(',', at);
    std::string it = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t lead = it.find_first_not_of(" \t");
    out.push_back(lead == std::string::npos ? "" : it.substr(lead));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

std::string value(const std::string& path, const char* section, const char* key) {
  char v[256];
  host_ProfileGetString(section, key, "", v, sizeof v, path.c_str());
  return v;
}

// A name of a list: it must name a prototype (after its first three characters).
void check_name(const char* town, const char* key, const std::string& name, bool building) {
  int p = name.size() < 3 ? 0 : building ? gm_FindGebaeudeProt(name.c_str() + 3) : gm_FindObjektProt(name.c_str() + 3);
  if (p == 0) fault(town, "a name resolves to prototype 0", std::string(key) + " " + name);
}

void check_file(const std::string& root, const char* town) {
  std::string path = root + "gamedata/cities/" + town + ".ini";
  char resolved[PATH_MAX_LEN];
  if (path_Resolve(path.c_str(), resolved, sizeof resolved) < 0 || !std::filesystem::exists(resolved))
    return fault(town, "no town file", path);
  path = resolved;
  init_ReadStadtIni(town, 0);
  const gm_Stadt& s = gm_Staedte[0];

  std::string w = value(path, "A - ALLGEMEIN", "Waehrung");
  if (!w.empty()) check_name(town, "Waehrung", w, false);
  if (gm_ObjKlasse(s.waehrung) != 9) fault(town, "the currency is not of class 9", std::to_string(s.waehrung));
  if (s.max_player < 1 || s.max_player > 8) fault(town, "MaxPlayer outside 1 to 8", std::to_string(s.max_player));
  std::string n = value(path, "A - ALLGEMEIN", "NachbarStadt");
  if (!n.empty()) {
    for (const std::string& nb : items(n)) {
      std::string np = root + "gamedata/cities/" + nb + ".ini";
      if (!init_IsPlainName(nb.c_str()) || path_Resolve(np.c_str(), resolved, sizeof resolved) < 0 ||
          !std::filesystem::exists(resolved))
        fault(town, "a neighbour without its file", nb);
    }
  }
  for (int c = 0; c < 2; ++c) {
    const gm_KurvenPunkt* k = c ? s.kurve_b : s.kurve_a;
    for (int i = 1; i < GM_CURVE_POINTS; ++i) {
      int32_t a = k[i - 1].jahr, b = k[i].jahr;
      if (b <= a) {
        fault(town, "curve years not rising", std::string(c ? "Prunk_" : "Einwohner_") + std::to_string(i));
        break;
      }
    }
  }
  for (int g = 0; g < GM_GESETZ_GRUPPEN; ++g) {
    std::string v = value(path, "F - GESETZE", kGesetze[g]);
    if (!v.empty() && int(items(v).size()) > kGruppen[g]) fault(town, "a law list longer than its group", kGesetze[g]);
  }
  for (int u = 0; u < GM_STADT_UMLAND; ++u) {
    std::string key = "Umland" + std::to_string(u);
    std::string v = value(path, "E - UMLAND", key.c_str());
    if (v.empty()) continue;
    std::vector<std::string> it = items(v);
    if (it.size() > 10) fault(town, "an Umland list longer than ten items", key);
    for (size_t i = 0; i < it.size(); ++i)
      if (i != 1) check_name(town, key.c_str(), it[i], i == 0);
  }
  for (const char* key : {"Import", "Export"}) {
    std::string v = value(path, "KONTOR", key);
    if (v.empty()) continue;
    std::vector<std::string> it = items(v);
    if (it.size() > GM_STADT_KONTOR_WAREN) fault(town, "a trading-post list longer than 16", key);
    for (const std::string& name : it) check_name(town, key, name, false);
  }
}

void reset() {
  he_FreeAll();
  nt_Reset();
  cm_Start();
  cm_ResetRequests();
  cm_SeedLocalStream(1);
  gm_ClearCharacters();
  gm_ResetMarkt();
  if (lpGebaeudeINST) gm_ClearGebaeude();
  if (lpObjekteINST) gm_ClearObjekte();
  d3_StartCore();
  he_Init();
  stadt_BauplatzCount = 0;
  rnd_Seed(1);
}

void check_scene(const char* town) {
  reset();
  init_SetStadtSceneLoader(tc_LoadTownScene);
  if (init_SetupStadt(town) != 0) return fault(town, "the town scene is missing");
  bool markt = false, rathaus = false, wohnsitz = false, beruf[8] = {};
  for (int g = 0; g < GM_MAX_GEBAEUDE; ++g) {
    const gm_GebaeudeInst& b = lpGebaeudeINST[g];
    if (!b.prototype) continue;
    uint8_t k = gm_GebKlasse(&b);
    markt |= k == 10;
    rathaus |= k == 15;
    wohnsitz |= b.prototype == 4 || b.prototype == 5;
    const gm_GebaeudeProt* gp = gm_GebProt(b.prototype);
    for (int i = 0; i < 8; ++i)
      for (int8_t x : gp->berufe) beruf[i] |= x != 0 && uint8_t(x) == kComputerBerufe[i];
  }
  if (!markt) fault(town, "the scene lacks the market (class 10)");
  if (!rathaus) fault(town, "the scene lacks the town hall (class 15)");
  if (!wohnsitz) fault(town, "the scene lacks residences (prototypes 4, 5)");
  if (stadt_BauplatzCount == 0) fault(town, "the scene lacks building sites");
  for (int i = 0; i < 8; ++i)
    if (!beruf[i]) fault(town, "no workshop for a profession of the computer list", std::to_string(kComputerBerufe[i]));
  init_SetStadtSceneLoader(nullptr);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s <game root> <data dir> [town ...]\n", argv[0]);
    return 2;
  }
  std::string root = argv[1], data = argv[2];
  if (root.empty() || root.back() != '/') root += '/';
  if (data.empty() || data.back() != '/') data += '/';
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, 0);
  m_init(8192);
  rnd_SelectVariant(RND_DDRAW);
  if (gm_Open(data.c_str()) != 0) {
    fprintf(stderr, "%s: the prototype tables cannot be opened\n", data.c_str());
    return 2;
  }
  if (vfs_init((root + "gamedata").c_str(), VFS_MODE_UPPER) != 1) {
    fprintf(stderr, "%sgamedata: cannot be opened\n", root.c_str());
    return 2;
  }
  init_SetGfxPath(root.c_str());
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  std::vector<std::string> towns;
  for (int i = 3; i < argc; ++i) towns.push_back(argv[i]);
  if (towns.empty()) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root + "gamedata/cities", ec))
      if (e.path().extension() == ".ini") towns.push_back(e.path().stem().string());
  }
  if (towns.empty()) {
    fprintf(stderr, "%sgamedata/cities: no town file\n", root.c_str());
    return 1;
  }
  for (const std::string& t : towns) {
    if (!init_IsPlainName(t.c_str())) {
      fault(t.c_str(), "a town name that is not a plain name");
      continue;
    }
    check_file(root, t.c_str());
    check_scene(t.c_str());
  }
  vfs_exit(0);
  cm_Close();
  nt_Reset();
  gm_Reset();
  d3_StartCore();
  return faults ? 1 : 0;
}
