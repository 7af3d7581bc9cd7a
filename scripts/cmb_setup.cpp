// Combat set-up and tear-down: the scenario scene by the record's flags and building, the
// sample and voice banks, the fighter copies with their figures at the entry dummies, the
// flee and conquer flags, the raided transport's carts with their goods, the blocked border,
// the squads on their dummies, the camera flights, and the tear-down that writes the fight's
// wounds back to the persons. It runs on every machine that plays the combat; what changes the
// game model goes through commands from the master's machine.
#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_packets.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "scripts/evt.h"
#include "gamestate/eval_geb.h"
#include "town/ew_figur.h"
#include "town/ew_persons.h"
#include "units/net/net.h"

// Builds a fight from a cutscene's record and takes it apart again. cmb_SetupSzenario loads scene,
// sounds and walk grid, sets the two leaders, then copies the persons into the fighter table and
// lays out the goods. cmb_PlaceTrupp moves the figures to their squad dummies, which needs the
// grid and the fighters to exist. The flights play scripts around the fight, and cmb_Abbau writes
// the wounds back and releases what was loaded. The fight works on copies throughout, so the
// persons in the game stay unchanged until then.
cut_Cutscene* cmb_Cutscene = nullptr;
gm_Character* cmb_Angreifer = nullptr;
gm_Character* cmb_Verteidiger = nullptr;
gm_Character* cmb_Verlierer = nullptr;
// Stays 1 when the fight has no building; otherwise it is worked out at the end of
// cmb_SetupSzenario.
float cmb_Verteidigung = 1.0f;
int32_t cmb_Abgebrochen = 0;
cmb_Flagge cmb_Flaggen[CMB_FLAGGEN];
int32_t cmb_FlaggenCount = 0;

namespace {

// The raids' loot counts that came from their masters, the oldest replaced first.
struct Beute {
  // An entry with -1 is empty, which is why neither cmb_SetBeute nor cmb_GetBeute accepts -1 as an
  // id.
  int32_t cutscene = -1;
  int32_t value = 0;
  // Unused entries have age 0 and written ones at least 1, so the search for the oldest takes free
  // entries first.
  uint32_t age = 0;
};
Beute g_beute[8];
uint32_t g_beute_age = 0;

// Turns true as the last step of the set-up and false as the last step of the tear-down, so a
// half-built scenario does not count as running.
bool g_live = false;
// Stays -1 when no combat scene was loaded. Figures, flags, carts and grid all depend on it, so
// that nothing is placed in another universe.
int32_t g_scene = -1;
// True only for a grid the set-up had to make with its default size. It tells cmb_Abbau whether
// the grid is its own to free.
bool g_own_grid = false;
int32_t g_kind_off = 0, g_kind_def = 0; // voice kinds, kept from fight to fight
constexpr int kBanks = 6;
tp_sb_bank* g_banks[kBanks] = {};
// The first index is the side, 0 for the attacker. Both sides may hold the same pointers when
// their kinds agree, and cmb_Abbau has to allow for that.
tp_sb_bank* g_voices[2][5] = {};
constexpr const char* kBankNames[kBanks] = {"kampf.sbf", "kampf\\armbrust.sbf", "kampf\\bombeundtopf.sbf",
                                            "kampf\\dolche.sbf", "kampf\\pistole.sbf", "kampf\\schwerter.sbf"};
constexpr const char* kVoiceNames[5] = {"ARBEITER_KOMMENTARE_KLICK", "K_C2C_ANGRIFF", "K_C2C_BEFEHL_ERHALTEN",
                                        "K_C2C_HOHN", "K_C2C_SCHMERZ"};
constexpr const char* kKindSuffix[3] = {"_SOELDNER", "_RAEUBER", "_DIEBE"};

d3_Object* find(const char* name, uint32_t mask = D3_WALK_ALL) { return d3_FindObject(nullptr, mask, name, nullptr); }

void world_pos(d3_Object* o, d3_Vec3* out) { d3_GetWorldPos(o, &o->pos, out); }

// A stock object at the position; a plain dummy of that name where the stock has none.
d3_Object* stock_at(const char* stock, const d3_Vec3* pos) {
  d3_Object* o = d3_CreateObjectFromStock(nullptr, pos, nullptr, stock);
  if (!o) {
    o = SpawnObject(D3_TYPE_DUMMY, stock);
    if (!o) return nullptr;
    d3_LinkRoot(o);
    d3_SetObjectPos(o, pos);
  }
  return o;
}

// Chooses by flags first: a raid or a patrol needs no building. Otherwise the subject's class
// decides, and for buildings that are not public also its level. Null means there is no scene, and
// the fight is then set up without figures.
const char* scene_name(cut_Cutscene* c, int32_t* border) {
  const cmb_Daten* d = cmb_DatenOf(c);
  *border = 10;
  if (d->combatFlags & CMB_UEBERFALL)
    return d->combatFlags & CMB_IN_STADT ? "Kampfszenario_STADT.ed3" : "Kampfszenario_BERGPASS.ed3";
  if (d->combatFlags & CMB_PATROUILLE) return "Kampfszenario_BERGPASS.ed3";
  const gm_GebaeudeInst* geb = gm_FindGebaeude(c->subject);
  if (!geb) return nullptr;
  const uint8_t k = gm_GebKlasse(geb);
  if (gm_IsOeffentlich(geb)) {
    if (k == 16) {
      *border = 15;
      return "Kampfszenario_RAEUBERLAGER.ed3";
    }
    return k == 12 ? "Kampfszenario_STEINBRUCH.ed3" : k == 11 ? "Kampfszenario_WALDSTUECK.ed3"
           : k == 13 ? "Kampfszenario_MINE.ed3" : nullptr;
  }
  const gm_GebaeudeProt* p = gm_GebProt(geb->prototype);
  const uint8_t level = p ? reinterpret_cast<const uint8_t*>(p)[583] : 0;
  static constexpr const char* kThieves[3] = {"Kampfszenario_SCHMUGGLERLOCH.ed3", "Kampfszenario_UNTERSCHLUPF.ed3",
                                              "Kampfszenario_DIEBESVOBRA.ed3"};
  static constexpr const char* kGuards[3] = {"Kampfszenario_STADTWACHE_KLEIN.ed3", "Kampfszenario_STADTWACHE_MITTEL.ed3",
                                             "Kampfszenario_STADTWACHE_GROSS.ed3"};
  // The level is used as an index minus one into tables of three names, so anything outside 1 to 3
  // must leave here.
  if (level < 1 || level > 3) return nullptr;
  if (k == 4) return kThieves[level - 1];
  if (k == 19) return kGuards[level - 1];
  return nullptr;
}

void load_voices(int side, int32_t kind) {
  char name[64];
  for (int i = 0; i < 5; ++i) {
    // A kind outside 0 to 2 takes the first suffix. Kind 1 gives names such as
    // K_C2C_ANGRIFF_RAEUBER.sbf.
    std::snprintf(name, sizeof name, "%s%s.sbf", kVoiceNames[i], kKindSuffix[kind < 0 || kind > 2 ? 0 : kind]);
    g_voices[side][i] = gm_Hook.snd_LoadVoiceBank(name);
  }
}

// Gathers the scene's dummies first and makes the flags afterwards, so that no objects are added
// to the universe while it is being walked. Dummies beyond the table's size are ignored.
void make_flags() {
  cmb_FlaggenCount = 0;
  for (cmb_Flagge& f : cmb_Flaggen) f = {};
  d3_Universe* u = d3_CurrentUniversePtr;
  if (!u) return;
  struct Found {
    d3_Object* points[CMB_FLAGGEN];
    int n;
  } found{};
  d3_WalkObjects(u, nullptr, D3_WALK_DUMMY, [](d3_Object* o, void* user) -> int32_t {
    auto* f = static_cast<Found*>(user);
    if (f->n < CMB_FLAGGEN && (std::strstr(o->name, "dummy_sp_ESCAPE") || std::strstr(o->name, "dummy_CONQUER")))
      f->points[f->n++] = o;
    return 1;
  }, &found);
  d3_Object** points = found.points;
  const int n = found.n;
  int conquer = 0;
  for (int i = 0; i < n; ++i) {
    d3_Vec3 at;
    world_pos(points[i], &at);
    const bool escape = std::strstr(points[i]->name, "dummy_sp_ESCAPE") != nullptr;
    d3_Object* f = stock_at(escape ? "ub_FLUCHTFLAGGE" : "ub_CONQUER", &at);
    if (!f) continue;
    char name[32];
    // The names are what cmb_CursorFuer and cmb_MausBefehl compare, so they must change together.
    // Conquer flags are numbered from 0 on their own count, while flee flags share one name.
    if (escape) std::snprintf(name, sizeof name, "sp_ESCAPE");
    else std::snprintf(name, sizeof name, "sp_CONQUER_%i", conquer++);
    d3_SetObjectName(f, name);
    f->game_kind = 4;
    f->hot = 1;
    if (escape) d3_Hook.d3t_AttachObjectAnim(f, "sonstiges/anim_FLUCHTFLAGGE.baf", 1);
    // The count grows only for flags that were really made, so the table has no gaps up to
    // cmb_FlaggenCount.
    cmb_Flaggen[cmb_FlaggenCount++] = {f, nullptr, nullptr};
  }
}

// Sets up to three carts on their dummies and shows up to three goods for each. Goods left without
// a dummy in the scene are passed over.
void place_carts(cmb_Daten* d) {
  for (int i = 0; i < 3; ++i) {
    uint8_t order[9];
    for (int k = 0; k < 9; ++k) order[k] = uint8_t(k);
    // The goods dummies' order is only shown: the local stream shuffles it.
    for (int k = 8; k > 0; --k) {
      // A Fisher-Yates shuffle: k runs down from 8 and swaps with a place from 0 to k, so each
      // number from 0 to 8 stays in the list exactly once.
      const int j = rnd_LocalGet(uint32_t(k + 1));
      const uint8_t t = order[k];
      order[k] = order[j];
      order[j] = t;
    }
    char name[32];
    std::snprintf(name, sizeof name, "dummy_KARREN_0%i", i + 1);
    d3_Object* dummy = find(name);
    if (!dummy) continue;
    if (d->carts[i] == -1) {
      d3_ShowObjectTree(dummy, false);
      continue;
    }
    gm_ObjektInst* cart = gm_FindObjekt(d->carts[i]);
    if (!cart) {
      // The cart named by the record no longer exists, so its place is emptied. The record is the
      // cutscene's own data, and later readers such as cmb_ZeigeWaren then skip it too.
      d->carts[i] = -1;
      continue;
    }
    gm_ObjektInst* goods[3] = {};
    int count = 0;
    for (gm_ObjektInst* c = gm_Children(cart); c; c = gm_Next(c))
      if (c->prototype == 477) {
        // Only the first child of prototype 477 counts as the cargo, and of its goods the first
        // three are taken.
        for (gm_ObjektInst* g = gm_Children(c); g && count < 3; g = gm_Next(g)) goods[count++] = g;
        break;
      }
    const char* group = cart->prototype == 308 ? "ob_KARREN_KLEIN_KAMPF.ogr"
                        : cart->prototype == 309 ? "ob_KARREN_MITTEL_KAMPF.ogr"
                        : cart->prototype == 310 ? "ob_KARREN_GROSS_KAMPF.ogr" : nullptr;
    if (group) {
      char path[64];
      std::snprintf(path, sizeof path, "groups\\*%s", group);
      // The slot is stored plus one, so that slot 0 can be told from a user value of 0. The goods
      // below follow the same rule.
      if (d3_Object* g = d3_LoadGroup(path, nullptr, dummy)) g->user = uint32_t(gm_ObjektSlot(cart) + 1);
    }
    for (int m = 0; m < 3; ++m) {
      // A value of 4 in the shuffled list gives WARE_05. The cursor and the orders know goods by
      // the first four letters of this name.
      std::snprintf(name, sizeof name, "WARE_0%i", order[m] + 1);
      d3_Object* w = find(name);
      if (!w) continue;
      if (m >= count) {
        d3_ShowObjectTree(w, false);
        continue;
      }
      w->user = uint32_t(gm_ObjektSlot(goods[m]) + 1);
      cmb_AddWare(w, goods[m]->id);
      d3_ShowObjectTree(w, true);
      w->hot = 1;
      w->game_kind = 3;
    }
  }
}

} // namespace

bool cmb_ScenarioRunning() { return g_live; }

tp_sb_bank* cmb_Bank(int32_t i) { return i >= 0 && i < kBanks ? g_banks[i] : nullptr; }
tp_sb_bank* cmb_VoiceBank(int32_t side, int32_t i) { return side >= 0 && side < 2 && i >= 0 && i < 5 ? g_voices[side][i] : nullptr; }

// Gives a view of the cutscene's own data, not a copy, so writing through it changes the cutscene.
cmb_Daten* cmb_DatenOf(cut_Cutscene* c) { return c ? reinterpret_cast<cmb_Daten*>(c->daten) : nullptr; }

// Looks for the name on the point object. Since flee flags share a name, such a search gives the
// first of them.
cmb_Flagge* cmb_FindFlagge(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < cmb_FlaggenCount; ++i)
    if (cmb_Flaggen[i].point && std::strcmp(cmb_Flaggen[i].point->name, name) == 0) return &cmb_Flaggen[i];
  return nullptr;
}

// Copies the person into the first free fighter slot and gives the copy a figure and its weapon.
// Null means an unknown id or a full table. The result may have no figure, so callers test for
// one.
cmb_CombatChar* cmb_CreateCombatChar(int32_t id, const char* entryDummy) {
  gm_Character* p = gm_FindCharacter(id);
  if (!p) return nullptr;
  int i = 0;
  while (i < CMB_COMBAT_CHARS && cmb_CombatChars[i].slot != GM_SLOT_NONE) ++i;
  if (i >= CMB_COMBAT_CHARS) return nullptr;
  cmb_CombatChar* c = &cmb_CombatChars[i];
  // From here on the fight changes this copy and not the person. The copied slot value also marks
  // the entry as taken.
  std::memcpy(static_cast<gm_Character*>(c), p, sizeof(gm_Character));
  cmb_Seiten[i] = {};
  // Figures stand only in a loaded combat scene, never in the universe the game shows.
  ch_Character* fig = g_scene >= 0 ? ew_CreateFigur(c, d3_CurrentUniverse, nullptr, nullptr, nullptr, entryDummy) : nullptr;
  cmb_Seiten[i].figure = fig;
  cmb_Seiten[i].flags = CMB_SEITE_KAEMPFER;
  if (fig) {
    fig->cost_set = 4;
    if (d3_Object* o = ch_GetObject(fig)) {
      char name[24];
      // The name is made from the person's id, so person 42 becomes cmb_42. It begins with none of
      // the words that mark flags or goods.
      std::snprintf(name, sizeof name, "cmb_%i", int(id));
      d3_SetObjectName(o, name);
      o->game_kind = 2;
      o->hot = 1;
    }
    cmb_AttachWaffe(c);
    // The weapon sets the walking speed: a table speed of 7 gives a factor of 2. Defenders have it
    // raised by a fifth later in cmb_SetupSzenario, which therefore has to follow this line.
    fig->speed_factor = float(cmb_GetCharacterWaffe(c)->speed) * 2.0f / 7.0f;
  }
  // The refill is the master's request, so every machine's model takes it alike.
  if (const gm_ObjektInst* w = cmb_GetWaffenObjekt(c); w && cmb_IsMaster()) {
    const cmb_Waffe* row = cmb_GetWaffe(w->prototype);
    // Weapons of kind 2 are filled to 6 and all others to 15, also when the weapon has no table
    // row.
    gm_SendValueField(w->id, int32_t(CMB_LADUNG_OFFSET), 4, row && row->kind == 2 ? 6 : 15);
  }
  return c;
}

// Keeps the latest value for each cutscene in eight entries. A known id is overwritten in place;
// otherwise the entry with the lowest age gives way, so a ninth cutscene replaces the one written
// longest ago. Negative values are stored as 0.
void cmb_SetBeute(int32_t cutscene_id, int32_t value) {
  if (cutscene_id == -1) return;
  Beute* at = &g_beute[0];
  for (Beute& b : g_beute) {
    if (b.cutscene == cutscene_id) {
      at = &b;
      break;
    }
    if (b.age < at->age) at = &b;
  }
  *at = {cutscene_id, value < 0 ? 0 : value, ++g_beute_age};
}

// The result tells whether a count has arrived, which a value of 0 alone could not. The value
// pointer may be null when only that matters.
bool cmb_GetBeute(int32_t cutscene_id, int32_t* value) {
  for (const Beute& b : g_beute)
    if (b.cutscene == cutscene_id && cutscene_id != -1) {
      if (value) *value = b.value;
      return true;
    }
  return false;
}

// Forgets pointers without releasing what they point to. Figures, banks and grid of a fight still
// standing must go through cmb_Abbau first. Unlike the set-up, it also clears the loot counts and
// the voice kinds.
void cmb_Reset() {
  for (cmb_CombatChar& c : cmb_CombatChars) {
    std::memset(static_cast<gm_Character*>(&c), 0, sizeof(gm_Character));
    c.slot = GM_SLOT_NONE;
  }
  for (cmb_Seite& s : cmb_Seiten) s = {};
  for (cmb_CombatChar*& a : cmb_Aktive) a = nullptr;
  cmb_AktivCount = 0;
  for (cmb_Bombe& b : cmb_Bomben) b = {};
  for (cmb_Topf& t : cmb_Toepfe) t = {};
  cmb_ResetDamageTexts();
  cmb_ResetKampf();
  for (cmb_Flagge& f : cmb_Flaggen) f = {};
  cmb_FlaggenCount = 0;
  for (Beute& b : g_beute) b = {};
  g_beute_age = 0;
  cmb_ResetWaren();
  cmb_Cutscene = nullptr;
  cmb_Angreifer = cmb_Verteidiger = cmb_Verlierer = nullptr;
  cmb_Verteidigung = 1.0f;
  cmb_Abgebrochen = 0;
  cmb_Raster = nullptr;
  cmb_ZellGroesse = 1.0f;
  g_live = false;
  g_scene = -1;
  g_own_grid = false;
  g_kind_off = g_kind_def = 0;
  for (tp_sb_bank*& b : g_banks) b = nullptr;
  for (auto& side : g_voices)
    for (tp_sb_bank*& b : side) b = nullptr;
}

void cmb_SetupSzenario(cut_Cutscene* c) {
  cmb_Daten* d = cmb_DatenOf(c);
  if (!d) return;
  // Set before anything else because the helper functions and the goods list find the fight
  // through it.
  cmb_Cutscene = c;
  cmb_Verlierer = nullptr;
  cmb_Abgebrochen = 0;
  int32_t border = 10;
  g_scene = -1;
  if (const char* scene = scene_name(c, &border)) g_scene = cut_LoadScene(scene);
  // Tables of the last fight emptied.
  cmb_ResetDamageTexts();
  cmb_ResetKampf();
  for (cmb_Bombe& b : cmb_Bomben) b = {};
  for (cmb_Topf& t : cmb_Toepfe) t = {};
  // Marking the slot is enough to free an entry, since cmb_CreateCombatChar overwrites the rest of
  // the person's data when it takes one.
  for (cmb_CombatChar& x : cmb_CombatChars) x.slot = GM_SLOT_NONE;
  for (cmb_Seite& s : cmb_Seiten) s = {};
  cmb_ResetWaren();
  for (int i = 0; i < kBanks; ++i) g_banks[i] = sb_LoadSampleBank(kBankNames[i], 1);
  // A kind changes only when its building is found. Without one, the value of the previous fight
  // stays in force.
  if (const gm_GebaeudeInst* base = gm_FindGebaeude(d->base)) g_kind_off = cmb_GetSzenarioTyp(base);
  if (const gm_GebaeudeInst* subj = gm_FindGebaeude(c->subject)) g_kind_def = cmb_GetSzenarioTyp(subj);
  load_voices(0, g_kind_off);
  // When both sides are of one kind, the second shares the first one's banks by pointer instead of
  // loading them twice.
  if (g_kind_def == g_kind_off) std::memcpy(g_voices[1], g_voices[0], sizeof g_voices[0]);
  else load_voices(1, g_kind_def);
  // Walk grid of the scene slot.
  cmb_Raster = nullptr;
  g_own_grid = false;
  // Without a combat scene (a silent run, a building without one) no grid is touched.
  if (d3_Universe* u = g_scene >= 0 ? d3_CurrentUniversePtr : nullptr) {
    // A scene that names a grid size but has no grid yet gets one of that size. This grid belongs
    // to the scene, so g_own_grid stays false for it.
    if (!u->walk_grid && u->walk_grid_side) u->walk_grid = d3sm_Create(d3_CurrentFloor, u->walk_grid_side, D3SM_WALK_GRID);
    if (!u->walk_grid) {
      u->walk_grid = d3sm_Create(d3_CurrentFloor, 64, D3SM_WALK_GRID);
      g_own_grid = true;
    }
    cmb_Raster = u->walk_grid;
    // The figures walk on their own copy of the grid's terrain.
    d3_Hook.ch_CopyTerrainMap(cmb_Raster);
  }
  // Without a grid the size falls back to that of a cell of width 1.
  cmb_ZellGroesse = cmb_Raster ? cmb_Raster->cell_x * 1.1f : 1.1f;
  if (g_scene >= 0) make_flags();
  // Both leaders must be known before the fighters are made, because each fighter's side entry
  // takes its leader from here. A cutscene with a single participant has no defending leader.
  cmb_Angreifer = gm_FindCharacter(c->teilnehmer[0]);
  cmb_Verteidiger = c->count > 1 ? gm_FindCharacter(c->teilnehmer[1]) : nullptr;
  // A raid's carts each give the person made last a club, asked once by the master.
  if (cmb_IsMaster() && (d->combatFlags & CMB_UEBERFALL)) {
    cm_MarkRequestsBegin();
    for (int32_t cart : d->carts)
      if (cart != -1) cm_RequestSellObjekt(-2, -1, CMB_KNUEPPEL, 1, sv_CurrentStadt, 0);
    cm_MarkRequestsEnd();
    // Polls until the marked requests are settled, but at most 1000 times, so a missing answer
    // cannot stop the set-up for good. It stands ahead of the fighter copies, which are taken from
    // the game's persons below.
    for (int guard = 0; guard < 1000 && cm_GetMarkedRequestsState() == 0; ++guard) gm_Hook.sv_PollCommands();
  }
  for (int32_t id : d->attackers)
    if (id != -1)
      if (cmb_CombatChar* x = cmb_CreateCombatChar(id, "dummy_OFFENSE_ENTRY")) {
        cmb_SeiteOf(x)->leader = cmb_Angreifer;
        // The two sides wear different texture sets, 5 for attackers and 4 for defenders.
        if (d3_Object* o = ch_GetObject(cmb_Figur(x))) SelectTextureSet(o, o->lod, 5, true);
      }
  for (int32_t id : d->defenders)
    if (id != -1)
      if (cmb_CombatChar* x = cmb_CreateCombatChar(id, "dummy_DEFENSE_ENTRY")) {
        cmb_SeiteOf(x)->leader = cmb_Verteidiger;
        if (ch_Character* f = cmb_Figur(x)) {
          f->speed_factor *= 1.2f;
          if (d3_Object* o = ch_GetObject(f)) SelectTextureSet(o, o->lod, 4, true);
        }
      }
  // Has to follow both loops, so that the active list is built from attackers and defenders
  // together.
  cmb_UpdateAktive();
  // Hides all nine goods dummies first, and place_carts then shows those in use. The other way
  // round, the goods just shown would vanish again.
  for (int k = 1; k <= 9 && g_scene >= 0; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "WARE_0%i", k);
    if (d3_Object* w = find(name)) d3_ShowObjectTree(w, false);
  }
  if (g_scene >= 0) place_carts(d);
  cmb_SetzeRand(border);
  const gm_GebaeudeInst* subj = gm_FindGebaeude(c->subject);
  // A building of capacity 2 gives 3.4.
  cmb_Verteidigung = subj ? float(eval_CalcKapazitaet(subj, 6, 1)) + 1.4f : 1.0f;
  g_live = true;
}

// Reads exactly 16 ids, so the list must be that long. Ranged and close fighters count separately:
// two pistols and a club on a side named X go to dummy_X_FERN_01, dummy_X_FERN_02 and
// dummy_X_NAHK_01. Ids without a figure use up no number.
void cmb_PlaceTrupp(const int32_t* ids, const char* side) {
  if (!ids || !side) return;
  int fern = 1, nahk = 1;
  for (int i = 0; i < 16; ++i) {
    cmb_CombatChar* c = cmb_FindCombatChar(ids[i]);
    ch_Character* f = cmb_Figur(c);
    if (!f) continue;
    const uint16_t w = cmb_GetCharacterWaffe(c)->prototype;
    const bool far = w == CMB_PISTOLE || w == CMB_ARMBRUST || w == CMB_BOMBE || w == CMB_TOPF;
    char name[40];
    std::snprintf(name, sizeof name, far ? "dummy_%s_FERN_%02i" : "dummy_%s_NAHK_%02i", side, far ? fern++ : nahk++);
    d3_Object* dummy = find(name);
    if (!dummy) continue;
    d3_Vec3 at;
    world_pos(dummy, &at);
    int32_t x, y, fx, fy;
    // Without a grid, or with a dummy outside it, the whole placing ends here and the remaining
    // fighters stay where they are.
    if (!cmb_Raster || !d3sm_3D2SuperMap(cmb_Raster, &at, &x, &y, nullptr)) return;
    d3_Vec3 cell = at;
    // Moves to a free cell found for the dummy's own cell, so that figures do not end up inside
    // each other. If none is found, the dummy's position is used.
    if (cmb_FindFreieZelle(x, y, &fx, &fy)) cmb_ZelleWelt(fx, fy, &cell);
    d3_Hook.ch_SetPosition(f, &cell, 1);
    if (d3_Object* o = ch_GetObject(f)) {
      // Only the turn about the upright axis is taken over, so a tilted dummy does not tilt the
      // figure.
      d3_Vec3 angles = {0.0f, dummy->angles.y, 0.0f};
      d3_SetObjectAngles(o, &angles);
    }
  }
}

// Runs frames until the script is gone, cut_Frame ends the wait or a key is pressed. Each way out
// of the loop leads to the line that restores the flags, so a new exit must do so too.
void cmb_WaitScript(int32_t script_id) {
  if (cut_Silent || script_id <= 0) return;
  const int32_t before = cut_MasterFlags;
  cut_MasterFlags = CMB_FLIGHT_FLAGS;
  while (evt_GetScriptById(script_id) && cut_Frame(0)) {
    if (inp_LastKey != 0) {
      // The script is looked up once more by its id, because the frame just run may have ended it.
      if (evt_Script* s = evt_GetScriptById(script_id)) evt_StopScript(s);
      break;
    }
  }
  cut_MasterFlags = before;
}

void cmb_IntroFlug(cut_Cutscene*) {
  if (cut_Silent) return;
  // The music is this machine's own choice.
  const int32_t r = rnd_LocalGet(100);
  // Each of the five pieces covers 20 of the 100 values; 45, for instance, falls to the third.
  gm_Hook.snd_PlayEventMusic(r < 20 ? "cd2\\Krieg.mp3" : r < 40 ? "cd1\\RuestetEuch.mp3" : r < 60 ? "cd1\\Flucht.mp3"
                             : r < 80 ? "cd2\\DerSeuchenzug.mp3" : "cd2\\AmKuehlenGrabe.mp3");
  cmb_WaitScript(cut_RunScript("cutscenes\\kampf\\Kampf_Intro_Fluege.esc"));
}

void cmb_OutroFlug(cut_Cutscene*) {
  if (cut_Silent) return;
  cmb_StopAtmo();
  cmb_WaitScript(cut_RunScript("cutscenes\\kampf\\Kampf_outro_flug.esc"));
}

// Releases what the set-up made, in an order that matters: the wounds are read before the figures
// go, and flags, figures and an own grid go before the scene is closed.
void cmb_Abbau(cut_Cutscene* c) {
  for (int i = 0; i < kBanks; ++i)
    if (g_banks[i]) sb_KillSampleBank(g_banks[i]), g_banks[i] = nullptr;
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 5; ++i) {
      tp_sb_bank* b = g_voices[side][i];
      // A bank shared by both sides is killed only once, for side 0. The test compares with side
      // 0's pointers, so they may be cleared only after this loop, not inside it.
      if (b && !(side == 1 && b == g_voices[0][i])) sb_KillSampleBank(b);
    }
  for (auto& side : g_voices)
    for (tp_sb_bank*& b : side) b = nullptr;
  for (int i = 0; i < cmb_FlaggenCount; ++i) {
    if (cmb_Flaggen[i].flag) d3_KillObject(cmb_Flaggen[i].flag);
    if (cmb_Flaggen[i].point) d3_KillObject(cmb_Flaggen[i].point);
    cmb_Flaggen[i] = {};
  }
  cmb_FlaggenCount = 0;
  cmb_ClearDamageTexts();
  // Only one machine may write the wounds, or they would be counted several times: the cutscene's
  // master, or the sole machine when there is no network.
  const bool writes = cut_IsMasterHere(c) || nt_Socket < 0;
  for (int i = 0; i < CMB_COMBAT_CHARS; ++i) {
    cmb_CombatChar& x = cmb_CombatChars[i];
    if (x.slot == GM_SLOT_NONE || !cmb_Seiten[i].figure) continue;
    const gm_Character* p = gm_FindCharacter(x.id);
    // Passes on the difference only. If the copy stands at -30 and the person at -10, the person
    // changes by -20. Persons of kind 11 are left out.
    if (writes && p && p->kind != 11)
      ew_ChangeVitalitaet(p->slot, float(cmb_GetModifier(&x) - cmb_GetModifier(p)));
    d3_Hook.ch_Delete(cmb_Seiten[i].figure);
    // The entry's slot stays set, so the copy's data can still be read after the tear-down until
    // the next set-up or reset frees it.
    cmb_Seiten[i].figure = nullptr;
  }
  // Frees only a grid the set-up made itself, and only while the current universe still uses it.
  // The universe's pointer is cleared as well, as it would otherwise point to freed memory.
  if (g_own_grid && d3_CurrentUniversePtr && d3_CurrentUniversePtr->walk_grid == cmb_Raster) {
    d3sm_Free(cmb_Raster);
    d3_CurrentUniversePtr->walk_grid = nullptr;
  }
  cmb_Raster = nullptr;
  g_own_grid = false;
  if (g_scene >= 0) cut_EndScene();
  g_scene = -1;
  gm_Hook.snd_RestoreMusic();
  g_live = false;
}
