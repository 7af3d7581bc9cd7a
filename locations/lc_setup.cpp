// The town template set-up: the town scene becomes public buildings and building sites, the
// town's own person gets its money, the raw-material sites and trading posts their first
// goods, the market its stock. Runs on one machine before any game; every change but the
// few direct ones (buildings from the scene, missing storages, the town person's class-28
// buildings) goes through the command layer and is awaited.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_bind.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "locations/lc_init.h"
#include "platform/err.h"
#include "platform/path.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "town/gs.h"
#include "town/town_services.h"
#include "units/net/net.h"

namespace {

// Limit on the pumps of one wait, so a request that never gets an answer cannot hold the set-up
// for ever; a request still pending after it counts as failed.
constexpr int kMaxPumps = 4096;
// Matches past this number are not collected and so stay in the scene as they are.
constexpr int kMaxSiteObjects = 512;
// A prototype's texts: its kind name, its description, then the candidates for a building's name.
constexpr int kNameTexts = 1078 + 2;
// Text ids per prototype: the kind name and the description take two of the 14, so at most 12 name
// candidates fit before the next prototype's texts begin.
constexpr int kNameStep = 14;
constexpr int32_t kStadtGeld = 200000000;

int32_t load_stadt_scene_file(const char* stadt);
// Replaceable through init_SetStadtSceneLoader; passing null there brings this default back.
init_SceneLoader scene_loader = load_stadt_scene_file;
// Stays 0 until init_SetupStadt has reached its end.
int32_t supermap_side = 0;

// Ends the waits below early; without the network bit in main_GameMode it is false whatever
// nt_ConnLost holds.
bool connection_lost() { return (main_GameMode & MAIN_MODE_NETWORK) && nt_ConnLost; }

void pump_once() { init_PumpOnce(); }

// Returns 1 when the scene was loaded; 0 for a refused or overlong name, a missing file or a
// failed load.
int32_t load_stadt_scene_file(const char* stadt) {
  if (!init_IsPlainName(stadt)) return 0;
  char name[PATH_MAX_LEN];
  int n = snprintf(name, sizeof name, "scenes/*stadt_%s.ed3", stadt);
  // snprintf returns the length the whole text needs, so a value of at least the buffer size means
  // the name was cut off.
  if (n < 0 || size_t(n) >= sizeof name) return 0;
  for (char* c = name; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
  tp_vfs_file* f = vfs_Root ? vfs_Tfopen(name, "rb", vfs_Root) : nullptr;
  if (!f) return 0;
  int32_t ok = d3_LoadScene(nullptr, f, gm_Hook.main_SceneLoadProgress);
  vfs_fclose(f);
  return ok ? 1 : 0;
}

// ---- building sites ----

struct Collect {
  const char* name;
  d3_Object* found[kMaxSiteObjects];
  int n;
};

// The match is by substring: looking for "bk_BRUNNEN" also takes an object called "bk_BRUNNEN_02".
// The result is 1 for a match, a miss and a full list alike.
int32_t collect_cb(d3_Object* obj, void* user) {
  Collect* c = static_cast<Collect*>(user);
  if (c->n < kMaxSiteObjects && std::strstr(obj->name, c->name)) c->found[c->n++] = obj;
  return 1;
}

// The box of an object's geometry: its eight corners follow its points.
void geometry_box(const d3_Object* obj, float lo[3], float hi[3]) {
  // The box stays all zero for an object without usable geometry.
  lo[0] = lo[1] = lo[2] = hi[0] = hi[1] = hi[2] = 0.0f;
  const d3_StockObject* g = obj->lod ? obj->lod->geometry : nullptr;
  if (!g || !g->points || g->point_count < 0) return;
  for (int i = 0; i < 8; ++i) {
    // The corners are stored behind the ordinary points: with a point_count of 100 they are the
    // entries 100 to 107.
    const d3_Vec3& p = g->points[g->point_count + i].pos;
    const float v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      // The first corner sets both bounds, so the zeros from above do not enter the box: corners
      // from 5 to 9 give 5 and 9, not 0 and 9.
      if (i == 0 || v[k] < lo[k]) lo[k] = v[k];
      if (i == 0 || v[k] > hi[k]) hi[k] = v[k];
    }
  }
}

// A site object becomes an empty dummy of the same name and place; its children move over.
void replace_by_dummy(d3_Object* old) {
  // Created before the old object is touched; if that fails, the old one stays where it is.
  d3_Object* dummy = SpawnObject(D3_TYPE_DUMMY, old->name);
  if (!dummy) return;
  // Parent, position and angles are read while the old object is still linked and alive.
  d3_Object* parent = old->parent;
  d3_Vec3 pos = old->pos, angles = old->angles;
  d3_UnlinkObject(old);
  d3_LinkObject(parent, dummy);
  d3_SetObjectPos(dummy, &pos);
  d3_SetObjectAngles(dummy, &angles);
  // Takes the first child again and again until none is left; each must be unlinked before it gets
  // its new parent. The old object is disposed of only once it has no children.
  while (d3_Object* child = old->child) {
    d3_UnlinkObject(child);
    d3_LinkObject(dummy, child);
  }
  d3_DisposeObject(old);
}

// ---- raw materials and trading posts ----

gm_ObjektInst* find_or_make(gm_GebaeudeInst* geb, int prototype) {
  gm_ObjektInst* o = gm_FindInTree(gm_FirstObjekt(geb), prototype);
  return o ? o : gm_CreateObjekt(geb->id, prototype, 1);
}

// Only queues the request; the slot is dropped, so a caller that needs the outcome has to wait on
// a marked group or on the empty queues.
void sell_into(int32_t storage_id, int good, int32_t amount) {
  cm_RequestSellObjekt(storage_id, -1, int16_t(good), amount, sv_CurrentStadt, 0);
}

// Sets up one storage of a trading post from a town's list of goods: first the storage's own
// fields, then a pair of requests per good with the two storage arguments swapped. Entries of 0 or
// less are gaps, not an end mark, so the whole list is gone through. A post without that storage
// is skipped.
void kontor_storage(gm_GebaeudeInst* geb, int prototype, int town, const void* liste) {
  int16_t waren[GM_STADT_KONTOR_WAREN];
  std::memcpy(waren, liste, sizeof waren); // the packed record's words may lie unaligned
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(geb), prototype);
  if (!lager) return;
  int count = 0;
  for (int i = 0; i < GM_STADT_KONTOR_WAREN; ++i)
    if (waren[i] > 0) ++count;
  // class_data takes the number of goods listed, amount a fixed 4. The change goes out as a packet
  // instead of a direct write, and before the goods' requests.
  if (cm_BeginDeltaPacket(lager, lager->id)) {
    cm_AddValue(1, 1, int(offsetof(gm_ObjektInst, class_data)), count);
    cm_AddValue(4, 1, int(offsetof(gm_ObjektInst, amount)), 4);
    cm_SendValuePacket();
  }
  for (int i = 0; i < GM_STADT_KONTOR_WAREN; ++i) {
    if (waren[i] <= 0) continue;
    cm_RequestSellObjekt(lager->id, -1, waren[i], 1, uint8_t(town), 0);
    cm_RequestSellObjekt(-1, lager->id, waren[i], 1, uint8_t(town), 0);
  }
}

// One buffer shared by all calls of lc_GetGebaeudeNamen: the pointer it returns shows the last
// prototype asked for, so copy what must outlive the next call.
lc_GebaeudeNamen namen;

} // namespace

// ---- waiting for requests ----

void init_PumpOnce(int32_t stop_after) {
  // Counters from before the pump; comparing them afterwards shows whether anything moved.
  const int32_t received = cm_ReceivedCount(), queued = cm_SendListCount();
  const uint32_t sent = nt_TotalStats.send_packets, got = nt_TotalStats.recv_packets;
  // The window stays answered while the start waits; its close ends the game's start.
  if (!gm_Hook.sv_PumpMessages()) main_QuitGame = 1;
  // Own requests go out first, then arrivals are fetched, then commands are run, so one pump can
  // take a request a whole step further.
  cm_SendQueue();
  cm_ReceiveCommands();
  cm_ExecCommand(stop_after);
  // Over a connection the answer takes its time: a pump that moved nothing waits on the socket.
  if (nt_Socket >= 0 && received == cm_ReceivedCount() && queued == cm_SendListCount() &&
      sent == nt_TotalStats.send_packets && got == nt_TotalStats.recv_packets)
    nt_WaitIo(INIT_NET_IDLE_MS);
}

// Returns 1 only for a request that is done. A negative slot, a refusal, a lost connection and
// running out of pumps all give 0. The state is tested before each pump, so a finished request
// costs none.
int init_Await(int32_t slot) {
  if (slot < 0) return 0;
  for (int i = 0; i < kMaxPumps && cm_GetRequestState(slot) == CM_STATE_PENDING && !connection_lost(); ++i)
    pump_once();
  return cm_GetRequestState(slot) == CM_STATE_DONE ? 1 : 0;
}

gm_Character* init_AwaitPerson(int32_t slot) {
  if (!init_Await(slot)) return nullptr;
  // The result is the person's slot plus one, which leaves 0 free for "none": a result of 5 means
  // slot 4.
  const uint32_t made = cm_GetRequestResult(slot);
  return made ? gm_CharacterAt(uint16_t(made - 1)) : nullptr;
}

// Waits for the requests made between cm_MarkRequestsBegin and cm_MarkRequestsEnd. State 0 is
// still running and 1 is success; any other state ends the wait and returns 0.
int init_AwaitMarked() {
  for (int i = 0; i < kMaxPumps && cm_GetMarkedRequestsState() == 0 && !connection_lost(); ++i) pump_once();
  return cm_GetMarkedRequestsState() == 1 ? 1 : 0;
}

// Runs until both the send list and the received list are empty. It reports nothing, so a caller
// cannot tell this from a lost connection or from running out of pumps.
void init_AwaitAll() {
  for (int i = 0; i < kMaxPumps && (cm_SendListCount() || cm_ReceivedCount()) && !connection_lost(); ++i)
    pump_once();
}

void init_SetStadtSceneLoader(init_SceneLoader loader) { scene_loader = loader ? loader : load_stadt_scene_file; }
int32_t init_LoadStadtScene(const char* stadt) {
  if (!scene_loader(stadt)) return 0;
  // Works on the current universe, as the default loader's follow-up; the caller must have
  // selected the town's universe before.
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, INIT_MASK_LIGHTS, init_FixLightRanges, nullptr);
  return 1;
}
int32_t init_GetSuperMapSide() { return supermap_side; }

// ---- building sites ----

void init_SetupBauplatz(const char* name) {
  // strstr finds an empty name in every object, so without this test all meshes and dummies walked
  // would be replaced.
  if (!name || !name[0]) return;
  // Static to keep the pointer array off the stack; the count is reset on each call, and the
  // function must not be entered twice at once.
  static Collect c;
  c.name = name;
  c.n = 0;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH | D3_WALK_HIDDEN | D3_WALK_DUMMY, collect_cb, &c);
  bool site = std::strncmp(name, "bk_", 3) == 0 || std::strncmp(name, "!bk_", 4) == 0;
  // The first object found gives the box for all sites of that name. It has to be measured before
  // the replacement, since a dummy brings no such geometry; a site already registered keeps its
  // first box.
  if (site && c.n > 0 && !rd_FindBauplatz(name)) {
    float lo[3], hi[3];
    geometry_box(c.found[0], lo, hi);
    rd_AddBauplatz(name, lo, hi);
  }
  // Replacing waits until the walk is over, so the tree does not change beneath it. A collected
  // object may be the child of another: it is moved to the dummy, not disposed of with its parent,
  // so its pointer still holds.
  for (int i = 0; i < c.n; ++i) replace_by_dummy(c.found[i]);
}

void init_StockRohstoffe() {
  struct Site {
    int prototype;
    // Up to four goods; a 0 ends the list early.
    int waren[4];
  };
  static constexpr Site kSites[] = {{32, {445, 447, 446, 448}}, {31, {442, 443, 444, 0}}, {30, {439, 440, 441, 0}}};
  for (const Site& site : kSites) {
    for (int g = 0; lpGebaeudeINST && g < GM_MAX_GEBAEUDE; ++g) {
      gm_GebaeudeInst* geb = &lpGebaeudeINST[g];
      if (geb->prototype != site.prototype) continue;
      // Both storages must exist before anything is sold in; if either cannot be made, the
      // building gets no goods at all.
      gm_ObjektInst* a = find_or_make(geb, INIT_LAGER_ROH);
      gm_ObjektInst* b = find_or_make(geb, INIT_LAGER_ROH_B);
      if (!a || !b) continue;
      int32_t a_id = a->id, b_id = b->id;
      for (int i = 0; i < 4 && site.waren[i]; ++i) {
        // Prototype 30 gets 2 of each good, all in the first storage. The others get 2 of their
        // first good and 1 of each further one there, and the second storage takes a random larger
        // amount, at least 20, of the first good alone.
        if (site.prototype == 30) {
          sell_into(a_id, site.waren[i], 2);
        } else {
          sell_into(a_id, site.waren[i], i == 0 ? 2 : 1);
          if (i == 0) sell_into(b_id, site.waren[i], 20 + rnd_Get(20));
        }
      }
      // Each good also brings the one whose id is 19 higher, except 442. For prototype 30 that is
      // 2 of 458 and 1 each of 459 and 460; for prototype 31 the first is left out, so only 1 each
      // of 462 and 463 go in.
      for (int i = 0; i < 4 && site.waren[i]; ++i)
        if (site.waren[i] != 442) sell_into(a_id, site.waren[i] + 19, i == 0 ? 2 : 1);
    }
  }
}

void init_SetupKontore() {
  for (int g = 0; lpGebaeudeINST && g < GM_MAX_GEBAEUDE; ++g) {
    gm_GebaeudeInst* geb = &lpGebaeudeINST[g];
    if (geb->prototype != INIT_KONTOR_PROT) continue;
    // The building's class data begins with the number of the town it trades with; it is checked
    // because it indexes gm_Staedte.
    int town = gm_GetInt32(geb->klassen_daten, 0);
    if (town < 0 || town >= GM_MAX_STAEDTE) continue;
    // Storage A follows the town's import list, storage B its export list.
    kontor_storage(geb, GM_FREMD_LAGER_A, town, gm_Staedte[town].import_waren);
    kontor_storage(geb, GM_FREMD_LAGER_B, town, gm_Staedte[town].export_waren);
  }
}

// ---- names ----

const lc_GebaeudeNamen* lc_GetGebaeudeNamen(uint8_t prototype) {
  if (prototype >= GM_MAX_GEB_PROT) return nullptr;
  std::memset(&namen, 0, sizeof namen);
  bool any = false;
  for (int i = 0; i < LC_NAME_CANDIDATES; ++i) {
    // Prototype 2, candidate 1: 1080 + 14 * 2 + 1 = text 1109. An id past the table counts as a
    // missing text.
    int id = kNameTexts + kNameStep * prototype + i;
    const char* t = id < TXT_MAX_TEXTS ? txt_Texts[id] : nullptr;
    // A missing text leaves its entry empty instead of moving the later ones up, so readers must
    // skip empty entries.
    if (!t || !t[0]) continue;
    snprintf(namen.kandidat[i], sizeof namen.kandidat[i], "%s", t);
    any = true;
  }
  return any ? &namen : nullptr;
}

void init_NameGebaeude() {
  if (!lpGebaeudeINST) return;
  // All names are cleared before the first is given, so names from before do not block candidates.
  // Buildings of class 28 keep theirs.
  for (int g = 0; g < GM_MAX_GEBAEUDE; ++g)
    if (lpGebaeudeINST[g].prototype && gm_GebKlasse(&lpGebaeudeINST[g]) != 28)
      std::memset(lpGebaeudeINST[g].name, 0, sizeof lpGebaeudeINST[g].name);
  for (int g = 0; g < GM_MAX_GEBAEUDE; ++g) {
    gm_GebaeudeInst& geb = lpGebaeudeINST[g];
    if (!geb.prototype || gm_GebKlasse(&geb) == 28) continue;
    const lc_GebaeudeNamen* n = lc_GetGebaeudeNamen(geb.prototype);
    if (!n) continue;
    const char* cand[LC_NAME_CANDIDATES];
    int count = 0;
    for (const auto& k : n->kandidat) {
      size_t len = strnlen(k, sizeof k);
      // A name must leave room for its terminator; longer ones are passed over, not cut.
      if (len == 0 || len >= GM_NAME_LEN) continue;
      bool used = false;
      // Compared with every building in use, those of class 28 included, so no name is given
      // twice. When all candidates are taken, the building stays unnamed.
      for (int o = 0; o < GM_MAX_GEBAEUDE && !used; ++o)
        used = lpGebaeudeINST[o].prototype && strncmp(lpGebaeudeINST[o].name, k, GM_NAME_LEN) == 0;
      if (!used) cand[count++] = k;
    }
    if (count == 0) continue;
    const char* pick = cand[rnd_Get(uint32_t(count))];
    // The field was zeroed above and at most GM_NAME_LEN - 1 bytes are copied, so the terminator
    // is already there.
    std::memcpy(geb.name, pick, strnlen(pick, GM_NAME_LEN - 1));
  }
}

// ---- the market ----

void init_SetupMarkt(int32_t stadt_nr) {
  if (stadt_nr < 0 || stadt_nr >= GM_MAX_STAEDTE) return;
  for (const gm_MarktWare& w : gm_Maerkte[stadt_nr].waren) {
    if (w.ware <= 0) continue;
    // The stores are empty before their first stock: the stall that trades the good takes it.
    gm_ObjektInst* lager = gm_FindMarktstandLager(w.ware);
    if (!lager) lager = gm_FindMarktstandHandel(w.ware);
    if (!lager) continue;
    uint8_t k = gm_ObjKlasse(w.ware);
    // The random share is raised by 0.5 for classes 23 and 37 and by 0.2 for the rest. With a
    // bestand of 10 and a random value of 0.25, that gives 7 (from 7.5) or 4 (from 4.5).
    float f = rnd_GetFloat() + (k == 23 || k == 37 ? 0.5f : 0.2f);
    int32_t amount = int32_t(float(w.bestand) * f);
    // The conversion cuts off the fraction, so a small bestand can come out as 0; no request is
    // made then.
    if (amount > 0) cm_RequestSellObjekt(lager->id, -1, w.ware, amount, sv_CurrentStadt, 0);
  }
}

// For each item, finds the stall, puts the amount into the stall's general store and, where
// needed, lists the item in its production store. An item whose stall or general store is missing
// is skipped.
void init_StockStartItems(int32_t stadt_nr) {
  if (stadt_nr < 0 || stadt_nr >= GM_MAX_STAEDTE) return;
  // The items the stalls hold from the start, at the stall the market's table names for each.
  struct StartItem {
    int16_t ware;
    int32_t amount;
  };
  static constexpr StartItem kStartItems[] = {
      {341, 3}, // walking stick
      {347, 3}, // dagger
      {349, 3}, // signet ring
      {364, 2}, // book of wisdom
      {369, 2}, // amulet
      {373, 3}, // elixir of life
      {382, 3}, // healing draught
      // The weapons no workshop of the town makes, all at the stall that sells the club and the
      // staff (146), where the computer masters buy their people's arms.
      {340, 4}, // club
      {350, 2}, // pistol
      {352, 2}, // crossbow
      {370, 2}, // stiletto
      {374, 2}, // fire pot
  };
  constexpr int16_t kWaffenStand = 146;
  gm_GebaeudeInst* markt = gm_GetMarktGebaeude();
  for (const StartItem& item : kStartItems) {
    const gm_MarktWare* row = nullptr;
    // The search does not stop at a hit, so if a good had several rows, the last would count.
    for (const gm_MarktWare& w : gm_Maerkte[stadt_nr].waren)
      if (w.ware == item.ware) row = &w;
    const bool waffe = gm_ObjKlasse(item.ware) == 12;
    // Class 12 goes to the weapons stall whatever the table says; anything else needs a row, and a
    // stall number of 0 means the item is skipped.
    const int16_t at = waffe ? kWaffenStand : row ? row->stand : 0;
    gm_ObjektInst* stand = at && markt ? gm_FindInListe(gm_FirstObjekt(markt), at) : nullptr;
    gm_ObjektInst* lager = stand ? gm_FindInListe(gm_Children(stand), GM_GENERAL_STORE) : nullptr;
    if (!lager) continue;
    cm_RequestSellObjekt(lager->id, -1, item.ware, item.amount, sv_CurrentStadt, 0);
    gm_ObjektInst* liste = gm_FindInListe(gm_Children(stand), GM_PRODUCTION_STORE);
    // The item is entered only if the list lacks it, so a good already listed does not appear
    // twice.
    if (liste && !gm_FindInListe(gm_Children(liste), item.ware))
      cm_RequestSellObjekt(liste->id, -1, item.ware, 1, sv_CurrentStadt, 0);
  }
}

// ---- the template ----

int32_t init_SetupStadt(const char* stadt) {
  // Reset before any building, object or person of the template is created, so each run numbers
  // from 1.
  gm_IdCounter = 1;
  init_ReadStadtIni(stadt, 0);
  d3_Hook.d3_SetUniverse(0, true);
  // Here 1 means failure and 0 success, the reverse of the loaders. Nothing has been built from
  // the scene at this point.
  if (!init_LoadStadtScene(stadt)) return 1;
  amt_InitAemter();
  gs_ResetStraftaten();
  gs_ResetGesetze(); // a law changed in an earlier game of the process starts at its value again

  // The three walks run before the building sites are replaced, so they still meet the original
  // objects.
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_DUMMY | D3_WALK_MESH, init_BindCityObject, nullptr);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH,
                 [](d3_Object* o, void*) -> int32_t { return init_LinkSceneObject(o), 1; }, nullptr);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_NODE, init_InheritGameRecord, nullptr);

  static const char* const kSites[] = {"bk_BRUNNEN",     "bk_GEFAENGNIS",   "bk_HANDWERK",     "bk_KIRCHE_KL",
                                       "bk_KIRCHE_MT",   "bk_KIRCHE_GR",    "bk_RATHAUS",      "bk_STADTWACHE",
                                       "bk_WIRTSHAUS_KL", "bk_WIRTSHAUS_GR", "bk_WOHNSITZ_KL", "bk_WOHNSITZ_GR",
                                       "bk_ZUNFTHAUS",   "bk_RAUBRITTERFESTE"};
  for (const char* s : kSites) init_SetupBauplatz(s);

  // The town's own person and the two buildings nobody owns.
  cm_MarkRequestsBegin();
  cm_RequestAllocGeb(68, -1, 0, nullptr);
  cm_RequestAllocGeb(69, -1, 0, nullptr);
  int32_t person = cm_RequestCreateChr(10, -1, -1, 18, -1, 0, 0, 1);
  cm_MarkRequestsEnd();
  // The group's overall result is not used; the person's own request is checked next, so a failed
  // building does not cost the town its person.
  init_AwaitMarked();
  gm_Character* sp = cm_GetRequestState(person) == CM_STATE_DONE ? gm_CharacterAt(uint16_t(cm_GetRequestResult(person) - 1))
                                                                 : nullptr;
  if (sp) {
    // The name is changed in a copy and sent as a difference to the live record, which itself
    // changes only when the command is executed.
    gm_Character renamed = *sp;
    std::memset(renamed.vorname, 0, sizeof renamed.vorname);
    std::memcpy(renamed.vorname, "STADT", 5);
    if (cm_BeginDeltaPacket(sp, sp->id) &&
        cm_AddDelta(4, int(sizeof renamed.vorname / 4), int(offsetof(gm_Character, vorname)), renamed.vorname) == 0)
      init_Await(cm_SendDeltaPacket());
    gm_StadtCharacter = sp;
    // Town 0 gets its money without a test of its name, the others only if they are named; each
    // transfer is finished before the next is requested.
    init_Await(cm_RequestTransferGeld(sp->id, -1, 0, kStadtGeld));
    for (int t = 1; t < GM_MAX_STAEDTE; ++t)
      if (gm_Staedte[t].name[0]) init_Await(cm_RequestTransferGeld(sp->id, -1, uint8_t(t), kStadtGeld));
  } else {
    err_Message("init_SetupStadt(): the town person was not created");
  }

  init_StockRohstoffe();
  cm_MarkRequestsBegin();
  init_SetupKontore();
  cm_MarkRequestsEnd();
  init_AwaitMarked();

  // Uses the person's slot, not the id that the transfers above take. Without the person these
  // buildings keep their owner.
  if (sp)
    for (int g = 0; lpGebaeudeINST && g < GM_MAX_GEBAEUDE; ++g)
      if (lpGebaeudeINST[g].prototype && gm_GebKlasse(&lpGebaeudeINST[g]) == 28)
        gm_ChangeGebOwner(&lpGebaeudeINST[g], sp->slot, sp->slot);

  // Markets and prices are brought up to date for the named towns before the current town's market
  // is filled.
  gm_UpdateAllMaerkte();
  for (int t = 0; t < GM_MAX_STAEDTE; ++t)
    if (gm_Staedte[t].name[0]) gm_InitMarktPreise(t);
  cm_MarkRequestsBegin();
  gm_FillMarkt(sv_CurrentStadt);
  cm_MarkRequestsEnd();
  init_AwaitMarked();

  d3_Hook.d3_SetUniverse(1, true);
  d3_Hook.d3_SetUniverse(0, true);
  // A missing floor counts like any kind other than 64 and gives 256.
  supermap_side = d3_TownFloor && d3_fl_GetKind(d3_TownFloor) == 64 ? 128 : 256;
  // A grid left from an earlier set-up is freed before the pointer is overwritten.
  if (d3sm_TownGrid) d3sm_Free(d3sm_TownGrid);
  d3sm_TownGrid = d3sm_Create(d3_TownFloor, supermap_side, 2);
  return 0;
}
