// towncheck: reads every town definition file with the game's own reader against the built
// prototype tables and sets each town's template up from its scene; fails on what the reader
// would take silently or the set-up cannot use. The prototype tables are checked once against
// the numbers the game's rules give a meaning (building classes and prototypes, the goods the
// market trades, a workshop for every profession group a new player may choose).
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
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "host/profile.h"
#include "host/system.h"
#include "locations/lc_commands.h"
#include "locations/lc_bauplatz.h"
#include "locations/lc_init.h"
#include "shell/menus/choose_player.h"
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

// Building prototypes whose number the rules read: the class each must have.
struct FesteNummer {
  uint8_t erste, letzte; // prototypes
  uint8_t klasse;
  const char* was;
};
constexpr FesteNummer kFesteNummern[] = {
    {1, 3, 1, "the workers' lodgings"},  {4, 7, 2, "the residences"},    {8, 10, 3, "the wells"},
    {20, 22, 7, "the churches"},          {30, 32, 11, "the gardens"},     {36, 38, 15, "the town hall"},
    {39, 39, 16, "the robbers' camp"},    {44, 46, 19, "the town guard"},  {53, 55, 22, "the taverns"},
    {56, 58, 23, "a corporation house"}, {59, 61, 24, "a corporation house"}, {62, 64, 25, "a corporation house"},
    {65, 67, 26, "a corporation house"},
};
// Classes the rules find by their prototypes: a building of the class stands only there.
constexpr uint8_t kNurDort[] = {1, 2, 3, 7, 15, 23, 24, 25, 26};

const FesteNummer* feste_nummer(int prototype) {
  for (const FesteNummer& f : kFesteNummern)
    if (prototype >= f.erste && prototype <= f.letzte) return &f;
  return nullptr;
}

bool vom_markt(int prototype) {
  for (int k = 0; k < GM_MARKT_WAREN; ++k)
    if (const gm_MarktWare* w = gm_GetDefaultWare(k); w && w->ware == prototype) return true;
  return false;
}

constexpr uint8_t kEigenesMaterial = 37; // a workshop line's own material
constexpr uint8_t kRaumKlasse = 2;

// Herbs and animals that the workers of the herbalists and perfumeries gather and catch.
bool gesammelt(int ware, uint8_t klasse) { return (klasse == 8 || klasse == 14) && ware >= 449 && ware <= 454; }

// Whether a prototype's object is a good of the market that can be made from goods of the
// market (or from what the workshop's class gathers), else the fault. A line's own material
// may be made from nothing.
const char* ware_fehler(int ware, uint8_t klasse = 0) {
  if (!vom_markt(ware)) return "a product the market does not trade";
  const gm_ObjektProt* o = gm_ObjProt(ware);
  if (!o || o->klasse == 0) return "a product without its object prototype";
  if (o->inputs[0] <= 0 && o->klasse != kEigenesMaterial) return "a product without inputs";
  for (int i = 0; i < 4; ++i) {
    int in = o->inputs[i];
    if (in == 0) break;
    if (in < 0 || (!vom_markt(in) && !gesammelt(in, klasse)) || !gm_ObjProt(in) || gm_ObjProt(in)->klasse == 0)
      return "a product whose input the market does not trade";
  }
  return nullptr;
}

constexpr int kWohnsitz = 4; // the residence a new player may build

// A building a new player may build has an object group to stand as (checked in a tree that
// holds the buildings' groups).
bool groups_built = false; // the tree holds gamedata/gebaeude

void check_group(int prototype) {
  char name[CM_GROUP_NAME_SIZE], path[CM_GROUP_PATH_SIZE];
  if (!groups_built) return;
  if (!cm_FindGebGroup(prototype, name, path))
    fault("prototypes", "a building a new player may build has no object group",
          std::to_string(prototype) + " " + gm_GebProt(prototype)->name);
}

void check_prototypes() {
  const char* what = "prototypes";
  for (int p = 1; p < GM_MAX_GEB_PROT; ++p) {
    const gm_GebaeudeProt* g = gm_GebProt(p);
    if (!g || !g->name[0]) continue;
    const FesteNummer* f = feste_nummer(p);
    if (f && g->klasse != f->klasse)
      fault(what, "a prototype used against its meaning",
            std::to_string(p) + " " + g->name + " has class " + std::to_string(g->klasse) + ", " + f->was + " are class " +
                std::to_string(f->klasse));
    for (uint8_t k : kNurDort)
      if (g->klasse == k && (!f || f->klasse != k))
        fault(what, "a class used against its meaning",
              std::to_string(p) + " " + g->name + " has class " + std::to_string(k) + " outside its prototypes");
    // The goods a workshop makes: the slots that are not made with the building, past its rooms.
    int art = gm_GetGebaeudeArt(p);
    if (art != 1 && art != 4) continue;
    for (int s = 0; s < GM_PROT_SLOTS && g->slots[s] != 0; ++s) {
      int16_t slot = g->slots[s];
      if (slot == -1 || (uint16_t(slot) & 0x8000) != 0) continue;
      // A room place that a work may add later is no product.
      if (const gm_ObjektProt* o = gm_ObjProt(slot); o && o->klasse == kRaumKlasse) continue;
      if (const char* e = ware_fehler(slot, g->klasse)) fault(what, e, std::to_string(p) + " " + g->name + ": " + std::to_string(slot));
    }
  }
  // Every profession group a new player may choose has a workshop of its class that lists the
  // group's first grade, makes something from goods of the market and has its object group.
  for (uint8_t gruppe : MAIN_GROUP) {
    uint8_t klasse = gm_BerufGruppe2GebKlasse(gruppe), beruf = gm_GetBerufId(gruppe, 1);
    bool found = false;
    int workshop = 0;
    for (int p = 1; p < GM_MAX_GEB_PROT && !found; ++p) {
      const gm_GebaeudeProt* g = gm_GebProt(p);
      if (!g || !g->name[0] || g->klasse != klasse) continue;
      bool listed = false, makes = klasse == 4; // the thieves make nothing
      for (int8_t b : g->berufe) listed |= b != 0 && uint8_t(b) == beruf;
      for (int s = 0; s < GM_PROT_SLOTS && g->slots[s] != 0; ++s)
        if (g->slots[s] != -1 && (uint16_t(g->slots[s]) & 0x8000) == 0 && !ware_fehler(g->slots[s])) makes = true;
      found = listed && makes;
      if (found) workshop = p;
    }
    if (!found)
      fault(what, "no workshop for a profession group of the new game",
            "group " + std::to_string(gruppe) + ", class " + std::to_string(klasse));
    else check_group(workshop);
  }
  check_group(kWohnsitz);
}

void check_file(const std::string& root, const char* town) {
  std::string path = root + "gamedata/cities/" + town + ".ini";
  char resolved[PATH_MAX_LEN];
  if (path_Resolve(path.c_str(), resolved, sizeof resolved) < 0 || !std::filesystem::exists(resolved))
    return fault(town, "no town file", path);
  path = resolved;
  init_ReadStadtIni(town, 0);
  const gm_Stadt& s = gm_Staedte[0];

  if (value(path, "A - ALLGEMEIN", "Stadtname").empty()) fault(town, "no town name (Stadtname)");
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

// The tutorial's steps name these: a residence with its study, the market with its six stalls
// and the stalls of walking sticks and iron ore, a workshop location (class 13), the council
// hall's hall and office room; the smithy its player (a smith) builds at the start, with its
// work room, and a free site for it.
bool has_room(const gm_GebaeudeInst& b, int room) { return gm_FindInTree(gm_FirstObjekt(const_cast<gm_GebaeudeInst*>(&b)), room) != nullptr; }

void check_tutorial(const char* town) {
  bool wohnsitz = false, betrieb = false, halle = false, stube = false, staende = false;
  for (int g = 0; g < GM_MAX_GEBAEUDE; ++g) {
    const gm_GebaeudeInst& b = lpGebaeudeINST[g];
    if (!b.prototype) continue;
    switch (gm_GebKlasse(&b)) {
    case 2: wohnsitz |= has_room(b, 19); break;
    case 13: betrieb = true; break;
    case 15: halle |= has_room(b, 270), stube |= has_room(b, 272); break;
    case 10: {
      bool all = true;
      for (int stall = 146; stall <= 151; ++stall) all = all && has_room(b, stall);
      staende |= all;
      break;
    }
    default: break;
    }
  }
  if (!wohnsitz) fault(town, "the tutorial lacks a residence with its study (class 2, room 19)");
  if (!betrieb) fault(town, "the tutorial lacks a workshop location (class 13)");
  if (!halle || !stube) fault(town, "the tutorial lacks the council hall's rooms 270 and 272 (class 15)");
  if (!staende) fault(town, "the tutorial lacks the market's stalls 146 to 151 (class 10)");
  for (int ware : {341, 464}) {
    const gm_MarktWare* w = gm_GetMarktWare(0, ware);
    if (!w || w->stand < 146 || w->stand > 151) fault(town, "the tutorial's market sells no stall of a good", std::to_string(ware));
  }
  bool schmiede = false;
  for (int p = 1; p < GM_MAX_GEB_PROT; ++p) {
    const gm_GebaeudeProt* g = gm_GebProt(p);
    if (!g || g->klasse != 18) continue;
    for (int i = 0; i < GM_PROT_SLOTS; ++i) {
      int16_t slot;
      std::memcpy(&slot, reinterpret_cast<const uint8_t*>(g->slots) + 2 * i, sizeof slot); // packed
      schmiede |= (slot & 0x7fff) == 116;
    }
  }
  if (!schmiede) fault(town, "the tutorial lacks a smithy with its work room (class 18, room 116)");
}

// The floor of a town set up from its scene file names its textures, and each has its picture
// in the game's tree (the template writer keeps only those, and a floor of none draws black).
void check_floor(const char* town) {
  const d3_fl_Floor* f = d3_CurrentFloor;
  if (!f) return; // the scene made in memory has no floor
  int named = 0;
  for (int k = 0; k < D3_FL_SLOTS; ++k) {
    const char* name = f->textureNames[k];
    if (!name[0]) continue;
    ++named;
    char file[D3_NAME_SIZE + 8], path[PATH_MAX_LEN];
    snprintf(file, sizeof file, "*%s.BMP", name);
    if (!vfs_Root || !vfs_GetRealPath(file, vfs_Root, vfs_Root, path, sizeof path))
      fault(town, "a floor texture without its picture", name);
  }
  if (named == 0) fault(town, "a floor that names no texture");
}

void check_scene(const char* town) {
  reset();
  init_SetStadtSceneLoader(tc_LoadTownScene);
  if (init_SetupStadt(town) != 0) return fault(town, "the town scene is missing");
  check_floor(town);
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
  // A computer profession without a workshop in the town builds one on a site of its kind.
  for (int i = 0; i < 8; ++i) {
    if (beruf[i]) continue;
    uint8_t prots[GM_MAX_GEB_PROT] = {};
    char site[LC_BAUPLATZ_NAME] = {};
    d3_Object* sites[LC_BAUPLATZ_LISTE] = {};
    const bool kind = gm_ListGebProtByKlasse(gm_GetBerufGebKlasse(kComputerBerufe[i]), prots) > 0 &&
                      lc_GetBauplatzName(prots[0], site);
    if (!kind || lc_FindFreeBauplaetze(site, sites, LC_BAUPLATZ_LISTE) < 1)
      fault(town, "no workshop nor site for a profession of the computer list", std::to_string(kComputerBerufe[i]));
  }
  if (path_CompareNoCase(town, "Tutorial") == 0) check_tutorial(town);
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
  std::error_code gec;
  groups_built = std::filesystem::is_directory(root + "gamedata/gebaeude", gec);
  check_prototypes();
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
