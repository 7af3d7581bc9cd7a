// The construction of a new building (type 13). The deciding copy pays and creates the
// building record and moves every copy on by command 29 (phases 0 to 4, and from the
// builders' wait to the stages); every copy builds its own scene display and counts the
// stages at the same clock ticks.
#include "actions/handlers/he_bauen.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3qt.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_zeit.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "locations/init_bind.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "locations/lc_bauplatz.h"
#include "locations/lc_commands.h"
#include "platform/err.h"
#include "platform/sb.h"
#include "platform/vfs.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"
#include "town/rd.h"

namespace {

constexpr int32_t kTownScene = 0;
constexpr uint32_t kFindGroup = 0x1c0;   // hidden, meshes, dummies
constexpr uint32_t kCollectMask = 0x2c0; // hidden and meshes, the root's subtree only
constexpr float kTurn = 1.47f;
constexpr int32_t kTurnTime = 70, kTurnFlags = 32;
constexpr int32_t kMaxStage = 1 << 20; // a stage read from a saved record stops there
constexpr char kDoor[] = "dummy_TUER";
constexpr char kPlant[] = "vg_";
constexpr char kWalkScript[] = "SpecialEvents\\Hausbau.esc";
constexpr char kStageScript[] = "SpecialEvents\\Hausbau_2.esc";
constexpr char kEffectScript[] = "Effekte/geb_bauen.esc";
constexpr char kSample[] = "NeuesGebaeude_s";

// Both ends of a range belong to it and no two ranges overlap, so the order of the rows does not
// matter. Prototype 9 finds the row 8 to 10; prototype 30 lies in no row and gets
// kStageFileDefault.
struct StageFile {
  const char* file;
  uint8_t from, to; // prototypes from..to
};
constexpr StageFile kStageFiles[] = {
    {"*bau_BRUNNEN_a.ogr", 8, 10},       {"*bau_BUERGERHAUS_a.ogr", 5, 5},   {"*bau_GEFAENGNIS_a.ogr", 17, 17},
    {"*bau_GEFAENGNIS_b.ogr", 18, 19},   {"*bau_HANDWERK_b.ogr", 50, 52},     {"*bau_HANDWERK_d.ogr", 26, 28},
    {"*bau_HAUS_a.ogr", 1, 4},           {"*bau_KIRCHE_GROSS_a.ogr", 22, 22}, {"*bau_KIRCHE_KLEIN_a.ogr", 20, 20},
    {"*bau_KIRCHE_MITTEL_a.ogr", 21, 21}, {"*bau_STADTWACHE_a.ogr", 44, 44},  {"*bau_STADTWACHE_b.ogr", 11, 13},
    {"*bau_STADTWACHE_b.ogr", 45, 46},   {"*bau_WIRTSHAUS_a.ogr", 14, 16},    {"*bau_WIRTSHAUS_a.ogr", 23, 25},
    {"*bau_WIRTSHAUS_a.ogr", 33, 35},    {"*bau_WIRTSHAUS_a.ogr", 41, 43},    {"*bau_WIRTSHAUS_a.ogr", 47, 49},
    {"*bau_WIRTSHAUS_a.ogr", 53, 55},    {"*bau_WOHNSITZ_GROSS_a.ogr", 6, 7}, {"*bau_ZUNFTHAUS_a.ogr", 56, 67},
};
constexpr char kStageFileDefault[] = "*bau_HAUS_a.ogr";

// ---- small helpers ----

void minutes_on(gm_Date* d, int32_t minutes) { gm_AddTime(d, 0, minutes, 0); }

// Splits the copies: one without this flag decides, sends requests and phase changes, while a
// follower waits for them. New code that sends a command must ask this first, or every copy would
// send it.
bool follower(const HE* a) { return (a->flags & HE_FLAG_FOLLOWER) != 0; }

// The next phase (he_SendPhase); an end is due at once.
void next_phase(HE* a, int32_t phase) {
  // The test needs the signed value, before the cast below: a phase of -1 leaves as the byte 255.
  // A follower's own next_run stays as it is.
  if (phase < 0 && !follower(a)) a->next_run = gm_CurrentDate;
  he_SendPhase(a, uint8_t(phase));
}

void log_line(const HE* a, const char* what) {
  char line[160];
  std::snprintf(line, sizeof line, "construction serial %d phase %d: %s", int(a->serial), int(a->phase), what);
  err_Log("he_bauen", __LINE__, line, ERR_CH_ERROR);
}

// The town scene current while it lives, the scene before afterwards.
struct TownScene {
  // Read before the constructor's body runs, so it holds the scene from before the switch.
  // complete() also reads it to learn whether the town was the current scene already.
  int32_t before = d3_CurrentUniverse;
  TownScene() {
    if (before != kTownScene) d3_Hook.d3_SetUniverse(kTownScene, true);
  }
  // Compares with the scene current now, not with the town, so the earlier scene also comes back
  // if something within the scope switched once more. Early returns are covered too, which the
  // phases below rely on.
  ~TownScene() {
    if (before != d3_CurrentUniverse) d3_Hook.d3_SetUniverse(before, true);
  }
  TownScene(const TownScene&) = delete;
  TownScene& operator=(const TownScene&) = delete;
};

// Looked up by id on each use, since the record can vanish between two runs. The result is null
// then, and also before HE_BAU_ANLAGE has stored the id; callers have to test it.
gm_GebaeudeInst* building_of(const HE* a) { return gm_FindGebaeude(he_GetData32(a, he_bau::BUILDING)); }
int prototype_of(const HE* a) { return he_GetData32(a, he_bau::PROT) & 0xff; }
d3_Vec3 vec_at(const HE* a, int32_t offset) {
  return {he_GetDataFloat(a, offset), he_GetDataFloat(a, offset + 4), he_GetDataFloat(a, offset + 8)};
}
// Takes 64 bits so that a sum such as a stage plus several steps reaches the clamp without
// overflowing. The lower bound -1 is a stage of its own: it hides the whole stage group.
int32_t clamp_stage(int64_t v) { return int32_t(std::clamp<int64_t>(v, -1, kMaxStage)); }

// The name is the one link between an action and its stage group; no pointer is kept.
// he_BauenStageCreate gives it and stage_group searches for it, so both must build it here.
void group_name(const HE* a, char* out, size_t size) { std::snprintf(out, size, "he_%i", int(a->serial)); }

d3_Object* stage_group(const HE* a) {
  char name[32];
  group_name(a, name, sizeof name);
  return d3_FindObject(nullptr, kFindGroup, name, nullptr);
}

// Empties the list even without a root, so callers may loop over it unconditionally. The walk runs
// in the current universe, hence a TownScene has to be open. Callers hide or kill objects after
// the walk, not during it.
void collect(d3_Object* root, he_ObjektListe* list) {
  list->n = 0;
  if (root) d3_WalkObjects(d3_CurrentUniversePtr, root, kCollectMask, he_CollectChildren, list);
}

void out_of_quadtree(d3_Object* o) {
  if (o && (o->flags_d & D3_D_QUADTREE)) gm_Hook.sv_RemoveFromQuadtree(o);
}

// Going through the id instead of a kept pointer means that a script no longer found is simply
// passed over. The -1 written afterwards is what build_stages reads as "none started".
void stop_script(HE* a) {
  if (evt_Script* s = evt_GetScriptById(he_GetData32(a, he_bau::SCRIPT))) evt_StopScript(s);
  he_SetData32(a, he_bau::SCRIPT, -1);
}

// A script below the scripts folder loaded and started with the arguments in multistep mode,
// stepped once; null when it does not start. Whether it is there is asked first.
bool script_there(const char* name) {
  char path[256];
  std::snprintf(path, sizeof path, "%s%s", evt_GetScriptPath(), name);
  return evt_Scripts && vfs_Root && vfs_FindPath(path, vfs_Root, nullptr);
}

// The first step runs inside this call, so whatever the script may call back into, such as the
// count of walks, must be in place beforehand.
evt_Script* start_script(const char* name, int32_t argc, const intptr_t* args) {
  evt_Script* s = evt_LoadScriptFile(name);
  if (!s) return nullptr;
  if (!evt_RunScriptArgs(s, argc, args)) return nullptr;
  s->step_mode = EVT_STEP_MULTI;
  evt_StepScript(s);
  return s;
}

intptr_t handle_of(d3_Object* obj) { return obj ? intptr_t(evt_MakeHandle(EVT_H_OBJECT, obj)) : 0; }

// The builders' script ends a walk with CallUserFunctionExtended(id, plant, action).
void walk_done(int32_t plant, int32_t action) {
  void* obj = nullptr;
  // The plant may be gone by the time its builder arrives. The callback still runs, with a null
  // object, because the walk has to be counted off; otherwise wait_for_builders would go on
  // waiting for it.
  if (!evt_LookupHandle(EVT_H_OBJECT, plant, &obj)) obj = nullptr;
  if (HE* a = he_FromRef(uint32_t(action))) he_BauenWalkCallback(static_cast<d3_Object*>(obj), a);
}

// The door of the building nearest to the position that has one, this building left out.
d3_Object* nearest_door(const gm_GebaeudeInst* self, const d3_Vec3& at) {
  // Distance is measured to the building's own position, not to its door, and compared squared,
  // which gives the same order without a root: offsets 3, 0, 4 count as 25. Of two equally near
  // buildings the one earlier in the table wins. Without any door the result is null: clear_site
  // ends the construction then, while build_stages just goes on without its script.
  d3_Object* best = nullptr;
  float best_d = std::numeric_limits<float>::max();
  for (int32_t i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->prototype || g == self) continue;
    d3_Object* obj = gm_GetGeb3DObjekt(g);
    if (!obj) continue;
    d3_Object* door = d3_FindObject(obj, D3_WALK_ALL, kDoor, nullptr);
    if (!door || door == obj) continue;
    d3_Vec3 p{};
    d3_GetWorldPos(obj, &obj->pos, &p);
    const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < best_d) {
      best_d = d;
      best = door;
    }
  }
  return best;
}

// The site's plants: the decorations of the site object the building stands on.
int32_t site_plants(gm_GebaeudeInst* geb, d3_Object** out, bool* found) {
  // A site without plants and a missing site both return 0; the found flag tells them apart, and
  // plants_or_end turns the second into -1. The caller's array needs room for LC_BAUPLATZ_DEKO
  // entries.
  lc_BauplatzSuche site = {};
  *found = lc_GetGebaeudeBauplatz(&site, geb) && site.count > 0 && site.objekte[0];
  return *found ? lc_GetBauplatzDeko(site.objekte[0], out) : 0;
}

// The person in the building's second person slot.
gm_Character* owner_of(const gm_GebaeudeInst* geb) {
  // The field is an index into gm_Characters, so the range test has to come before the array
  // access. An empty character slot counts as no owner.
  return geb->betreiber < GM_MAX_CHARACTERS && gm_Characters[geb->betreiber].slot != GM_SLOT_NONE
             ? &gm_Characters[geb->betreiber]
             : nullptr;
}

bool residence(int prototype) { return prototype >= HE_BAU_WOHNSITZ_MIN && prototype <= HE_BAU_WOHNSITZ_MAX; }

// The building as the person's workplace when its workers are below the prototype's count.
void assign_workplace(gm_Character* p, gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
  if (!p || !prot) return;
  int32_t occupants = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && gm_GetArbeitsplatz(&c) == geb) ++occupants;
  // A person who already works here is among those counted. With room for 2 workers, one occupant
  // lets the person in and two keep the workplace unchanged.
  if (occupants < int32_t(prot->arbeiter[0])) gm_SetArbeitsplatz(p, geb);
}

void send_walk_map() {
  uint8_t zero[CM_SYSMSG_DATA] = {};
  cm_RequestSysMessage(HE_BAU_SYSMSG_WEGE, zero);
}

// ---- the phases ----

void pay(HE* a) {
  // he_AllocGebaeudeBauen sets next_run one minute after the start date, so the payment waits for
  // that minute to pass.
  if (gm_CompareDate(&a->next_run, &gm_CurrentDate) > 0) return;
  const int32_t payer = he_GetData32(a, he_bau::PAYER), cost = he_GetData32(a, he_bau::COST);
  int32_t request;
  if (gm_StadtCharacter && payer == gm_StadtCharacter->id) {
    request = eval_PayKirche(cost);
  } else {
    gm_Character* p = gm_FindCharacter(payer);
    if (!p) return next_phase(a, HE_PHASE_ENDED);
    request = cm_RequestTransferGeld(-1, payer, uint8_t(sv_CurrentStadt), cost);
    // This machine's own total of what its dynasty paid for buildings; the checksum leaves it out.
    if (gm_Dynastie* d = gm_GetDynastie(p)) {
      // Added in 64 bits and clamped, so a total near the limit stays there instead of wrapping to
      // a negative number.
      const int64_t sum = int64_t(d->worte[GM_DYN_INVESTITIONEN]) + cost;
      d->worte[GM_DYN_INVESTITIONEN] = int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                                    std::numeric_limits<int32_t>::max()));
    }
  }
  if (request < 0) return next_phase(a, HE_PHASE_ENDED);
  // Stored before the phase changes, because HE_BAU_ZAHLUNG polls the request through this field.
  // HE_BAU_ANLEGEN later overwrites it with the request for the building record.
  he_SetData32(a, he_bau::REQUEST, request);
  next_phase(a, HE_BAU_ZAHLUNG);
}

// The state of the request at +32 on a copy that waits for it; CM_STATE_PENDING also on a follower.
int32_t awaited(const HE* a) {
  // A follower has sent no request and so has nothing to ask about. Reporting it as pending keeps
  // it in its phase until the deciding copy moves it on.
  if (follower(a)) return CM_STATE_PENDING;
  return cm_GetRequestState(he_GetData32(a, he_bau::REQUEST));
}

// Runs on every copy, since each one loads its own models. On success the phase is set directly
// without a command, and clear_site does the same, so the copies pass these two steps on their
// own; the deciding copy's command brings them together again after the builders' wait.
void set_up_stages(HE* a) {
  gm_GebaeudeInst* geb = building_of(a);
  if (!geb) {
    a->phase = HE_PHASE_ENDED;
    return;
  }
  char file[he_bau::FILE_SIZE];
  std::memcpy(file, he_EditTypeData(a) + he_bau::FILE, sizeof file);
  file[sizeof file - 1] = 0;
  const d3_Vec3 angles = vec_at(a, he_bau::ANGLES), pos = vec_at(a, he_bau::POS);
  d3_Object* obj = he_BauenStageCreate(&angles, &pos, geb, file, a);
  if (!obj) {
    log_line(a, "a group file did not load");
    return next_phase(a, HE_PHASE_ENDED);
  }
  init_BindSceneObject(obj, geb, INIT_BIND_GEBAEUDE);
  // Needs the group just loaded, because the number of stages is read from the names of its
  // objects. The minutes per stage follow from it, so these lines cannot change places.
  const int32_t stages = he_BauenStages(a);
  he_SetData32(a, he_bau::STAGES, stages);
  he_SetData32(a, he_bau::PER_STAGE, he_BauMinutenProStufe(gm_GebBauzeit(geb->prototype), stages));
  // he_BauenStageCreate left the stage at -1 with the group hidden. Counting starts from 0 here,
  // but nothing is drawn anew, so the group stays hidden until build_stages shows progress.
  he_SetData32(a, he_bau::STAGE, 0);
  minutes_on(&a->next_run, 1);
  a->phase = HE_BAU_RAEUMEN;
  char line[96];
  std::snprintf(line, sizeof line, "stages %d, %d minutes each", int(stages), int(he_GetData32(a, he_bau::PER_STAGE)));
  log_line(a, line);
}

// The plants of the building's site; -1, with the action ended, without building or site.
int32_t plants_or_end(HE* a, gm_GebaeudeInst* geb, d3_Object** plants) {
  bool site = false;
  const int32_t n = geb ? site_plants(geb, plants, &site) : 0;
  if (geb && site) return n;
  log_line(a, "no building or no site");
  next_phase(a, HE_PHASE_ENDED);
  return -1;
}

void clear_site(HE* a) {
  gm_GebaeudeInst* geb = building_of(a);
  TownScene town;
  d3_Object* plants[LC_BAUPLATZ_DEKO];
  const int32_t n = plants_or_end(a, geb, plants);
  if (n < 0) return;
  const d3_Vec3 at = vec_at(a, he_bau::POS);
  d3_Object* door = nearest_door(geb, at);
  if (!door) {
    log_line(a, "no house door in the town");
    return next_phase(a, HE_PHASE_ENDED);
  }
  // A walk counts before its script starts: a script may end it within its first step.
  int32_t walks = 0;
  he_SetDataByte(a, he_bau::WALKS, 0);
  // Without the script file no walk starts and the count stays 0; the deciding copy then leaves
  // the wait at its first run there.
  for (int32_t i = 0; i < n && script_there(kWalkScript); ++i) {
    const uint8_t running = he_GetDataByte(a, he_bau::WALKS);
    // A hidden plant needs no builder. The count is a single byte, so at 255 no further walk
    // starts: one more would wrap it to 0 and the wait would end with builders still on their way.
    if (plants[i]->type == D3_TYPE_HIDDEN || running == 255) continue;
    const intptr_t args[4] = {handle_of(door), handle_of(plants[i]), intptr_t(evt_RegisterUserFunction(walk_done)),
                              intptr_t(he_ToRef(a))};
    he_SetDataByte(a, he_bau::WALKS, uint8_t(running + 1));
    if (start_script(kWalkScript, 4, args)) {
      ++walks;
    } else if (const uint8_t now = he_GetDataByte(a, he_bau::WALKS); now > 0) {
      // Takes back the count for a script that did not start. The byte is read afresh and tested
      // for 0, because the callback may already have lowered it, and 0 minus 1 would become 255.
      he_SetDataByte(a, he_bau::WALKS, uint8_t(now - 1));
    }
  }
  // Leaves the removal of the plants to the first run of HE_BAU_STUFEN, which every copy reaches
  // by the deciding copy's command. Removing them here would take them away while builders still
  // walk to them.
  he_SetDataByte(a, he_bau::CLEAR_DUE, 1);
  a->next_run = gm_CurrentDate;
  minutes_on(&a->next_run, 10);
  a->phase = HE_BAU_ARBEITER;
  char line[64];
  std::snprintf(line, sizeof line, "site cleared by %d builders", int(walks));
  log_line(a, line);
}

void wait_for_builders(HE* a) {
  // Moved on before the test, so every copy looks again in 20 minutes whether or not walks are
  // left.
  minutes_on(&a->next_run, 20);
  // A follower's walks only show: the deciding copy moves every copy on.
  if (follower(a) || he_GetDataByte(a, he_bau::WALKS) > 0) return;
  next_phase(a, HE_BAU_STUFEN);
}

// The end of the builders' wait, on every copy at the first run of phase 7.
void end_clearing(HE* a) {
  gm_GebaeudeInst* geb = building_of(a);
  TownScene town;
  d3_Object* plants[LC_BAUPLATZ_DEKO];
  const int32_t n = plants_or_end(a, geb, plants);
  if (n < 0) return;
  // Each plant leaves the quadtree while it still exists. The site lookup above has already filled
  // the array, so killing the plants does not disturb a walk over them.
  for (int32_t i = 0; i < n; ++i) {
    out_of_quadtree(plants[i]);
    d3_KillObject(plants[i]);
  }
  a->work_date = gm_CurrentDate;
  a->next_run = gm_CurrentDate;
  minutes_on(&a->next_run, 10);
  // The field changes its meaning here. Until now it held the price, which is paid; from now on
  // build_stages keeps the minutes left over towards the next stage in it. Without the reset the
  // price would count as building time.
  he_SetData32(a, he_bau::COST, 0);
  he_SetDataByte(a, he_bau::CLEAR_DUE, 0);
  log_line(a, "plants removed, the stages begin");
}

void complete(HE* a, gm_GebaeudeInst* geb);

void build_stages(HE* a) {
  if (he_GetDataByte(a, he_bau::CLEAR_DUE)) return end_clearing(a);
  gm_GebaeudeInst* geb = building_of(a);
  if (!geb) {
    a->phase = HE_PHASE_ENDED;
    return;
  }
  // At least 1, since the minutes are divided by it below and the value comes from the stored
  // record.
  const int32_t per = std::max(1, he_GetData32(a, he_bau::PER_STAGE));
  const int32_t stages = he_GetData32(a, he_bau::STAGES);
  // Minutes since the last count plus the remainder carried over from it; a negative remainder
  // counts as 0. If they do not fill a stage, neither date nor remainder changes and the sum is
  // taken again half an hour later.
  const int64_t m = int64_t(eval_CalcTagMinuten(&a->work_date, &gm_CurrentDate)) +
                    std::max(0, he_GetData32(a, he_bau::COST));
  if (m < per) {
    minutes_on(&a->next_run, 30);
    return;
  }
  a->work_date = a->next_run;
  int32_t stage = clamp_stage(he_GetData32(a, he_bau::STAGE));
  // Tests the stage reached in an earlier run, before this run adds to it. The stored id keeps the
  // script from starting twice; if the group or a door is missing the field stays -1 and the next
  // counting run tries again.
  if (he_GetData32(a, he_bau::SCRIPT) == -1 && stage >= 2 && script_there(kStageScript)) {
    TownScene town;
    if (d3_Object* group = stage_group(a)) {
      d3_Vec3 at{};
      d3_GetWorldPos(group, &group->pos, &at);
      if (d3_Object* door = nearest_door(geb, at)) {
        const intptr_t args[3] = {handle_of(group), handle_of(door), 2};
        if (evt_Script* s = start_script(kStageScript, 3, args)) he_SetData32(a, he_bau::SCRIPT, s->id);
      }
    }
  }
  // Several stages can pass in one run. With 100 minutes per stage, 250 minutes at stage 1 lead to
  // stage 3, and the remaining 50 are kept for the next count.
  stage = clamp_stage(int64_t(stage) + m / per);
  he_SetData32(a, he_bau::STAGE, stage);
  he_SetData32(a, he_bau::COST, int32_t(m % per));
  minutes_on(&a->next_run, per);
  char line[64];
  std::snprintf(line, sizeof line, "stage %d of %d", int(stage), int(stages));
  log_line(a, line);
  // The count above goes on in any scene; the display is touched just while the town is current. A
  // later run in the town or complete() brings it up to date, since visibility follows from the
  // stage number alone and not from the steps before.
  if (d3_CurrentUniverse == kTownScene) {
    if (stage <= stages) he_ShowBuildingProgress(a);
    if (stage == 2 && !follower(a)) send_walk_map();
  }
  // The last stage itself still belongs to the construction: with 3 stages the building is
  // complete when the count reaches 4. complete() frees the action, so nothing may use it after
  // that call.
  if (stage <= stages) return;
  complete(a, geb);
}

// Called on the deciding copy alone, so each message goes out once. An owner of kind 6 gets a
// message of his own; for an owner of kind 5 or 6 the other persons of kind 6 or 7 hear of the
// building. Without an owner nobody is told.
void tell(HE* a, gm_GebaeudeInst* geb, gm_Character* owner, int prototype) {
  if (!owner) return;
  if (owner->kind == 6) {
    const bool home = residence(prototype);
    he_MessageBoxQuickjump(owner->id, a->owner, home ? HE_TXT_BAU_WOHNSITZ : HE_TXT_BAU_FERTIG, home ? 0x01 : 0,
                           HE_ICON_BAU_FERTIG, geb->id, -1, nullptr, "_NACHRICHTEN_HS_49", {io_Geb(geb)});
    if (sb_IsActive()) sb_PlaySample(nullptr, kSample, 1, 63, 127, 0, 0);
  }
  if (owner->kind == 5 || owner->kind == 6)
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && (c.kind == 6 || c.kind == 7) && &c != owner)
        he_MessageBoxQuickjump(c.id, -1, HE_TXT_BAU_ANDERE, 0, HE_ICON_BAU_ANDERE, geb->id, -1, nullptr,
                               "_NACHRICHTEN_HS_50",
                               {io_Int(owner->slot), io_Id(IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * prototype)});
}

// Every copy finishes its own scene, residence and workplace, while the commands and messages come
// from the deciding copy. The stage already lies above the number of stages, so
// he_ShowBuildingProgress swaps the stage group for the finished building. Freeing the action has
// to stay last, as the log line still reads it.
void complete(HE* a, gm_GebaeudeInst* geb) {
  stop_script(a);
  TownScene town;
  d3_Object* obj = gm_GetGeb3DObjekt(geb);
  if (obj && town.before != kTownScene) {
    d3_Hook.d3t_InflateSubtree(obj);
    d3_InvalidateObject(obj, true);
  }
  he_ShowBuildingProgress(a);
  gm_Character* owner = owner_of(geb);
  const int prototype = geb->prototype;
  if (obj) {
    d3_WalkObjects(d3_CurrentUniversePtr, obj, INIT_MASK_TEXTURES | D3_WALK_NOSIBLINGS, init_SelectSeasonTextures,
                   nullptr);
    if (init_TownQuadtree && d3qt_IsLive(init_TownQuadtree)) d3qt_Rebuild(nullptr, init_TownQuadtree);
    if (obj->type == D3_TYPE_HIDDEN) d3_ShowObject(obj, true);
    if (owner && owner->kind >= 5 && owner->kind <= 7) gm_Hook.sv_ApplyOwnerColours(geb);
    lc_ShowFreeBauplaetze();
    if (obj->type == D3_TYPE_MESH && !obj->draw) InflateObject(obj);
    d3_Vec3 c{};
    float r = 0.0f;
    if (obj->lod && script_there(kEffectScript) && d3_Hook.d3t_GetObjectCenter(obj, nullptr, &c, &r)) {
      // The script takes whole numbers, so centre and radius lose their fractions: a radius of
      // 10.5 is passed as 10, and 1.8 times it, 18.9, as 18.
      const intptr_t args[6] = {intptr_t(int32_t(c.x)), intptr_t(int32_t(c.y)), intptr_t(int32_t(c.z)),
                                intptr_t(int32_t(r)),   intptr_t(int32_t(r * 1.8f)), handle_of(obj)};
      start_script(kEffectScript, 6, args);
    }
    rd_LayWeg(obj, prototype);
  }
  if (!follower(a)) {
    cm_RequestSetBits(geb->id, int32_t(offsetof(gm_GebaeudeInst, status)), 2, 0, 0x01);
    // The packet carries the completion date into the residence's class data and is sent only if
    // it could be opened and the date was added.
    if (residence(prototype) && cm_BeginDeltaPacket(geb, geb->id) &&
        cm_AddDelta(1, int(sizeof(gm_Date)), int(offsetof(gm_GebaeudeInst, klassen_daten)) + 4, &gm_CurrentDate) == 0)
      cm_SendDeltaPacket();
    tell(a, geb, owner, prototype);
    send_walk_map();
  }
  if (owner && residence(prototype)) {
    // The owner moves in without a home or when the old home's prototype number is not higher. An
    // equal number moves him too; a home with a higher number is kept.
    const gm_GebaeudeInst* home = gm_GetWohnsitz(owner);
    if (!home || home->prototype <= prototype) gm_SetWohnsitz(owner, geb);
  }
  assign_workplace(owner, geb);
  char line[96];
  std::snprintf(line, sizeof line, "completed: building %d prototype %d owner %d kind %d", int(geb->id), prototype,
                owner ? int(owner->id) : -1, owner ? int(owner->kind) : -1);
  log_line(a, line);
  he_Free(a);
}

void abort_building(HE* a) {
  stop_script(a);
  // One above the number of stages is the state in which he_ShowBuildingProgress removes the stage
  // group, so an end at any stage clears the scene the same way. That branch shows the building as
  // well; the deletion requested below takes it away.
  he_SetData32(a, he_bau::STAGE, clamp_stage(int64_t(he_GetData32(a, he_bau::STAGES)) + 1));
  he_ShowBuildingProgress(a);
  gm_GebaeudeInst* geb = building_of(a);
  if (!follower(a) && geb) {
    cm_RequestDeleteGeb(geb->id);
    send_walk_map();
  }
  log_line(a, geb ? "ended, the building pulled down" : "ended");
  he_Free(a);
}

} // namespace

// ---- pure parts ----

int32_t he_BauStufenNummern(const char* name, int32_t out[2]) {
  out[0] = out[1] = 0;
  if (!name) return 0;
  int32_t found[2] = {0, 0}, count = 0;
  // Searches backwards for an underscore followed by a digit and stops after two finds.
  // "wand_02_05" gives 2 and 5 with count 2; "wand_3" gives 3 and 3 with count 1. At most two
  // digits are read, so "_123" counts as 12. Reading one or two places ahead stays within the
  // terminator, because the second place is read only after a digit.
  for (int32_t i = int32_t(std::strlen(name)) - 1; i >= 0 && count < 2; --i) {
    if (name[i] != '_' || !std::isdigit(static_cast<unsigned char>(name[i + 1]))) continue;
    int32_t v = name[i + 1] - '0';
    if (std::isdigit(static_cast<unsigned char>(name[i + 2]))) v = v * 10 + (name[i + 2] - '0');
    found[count++] = v;
  }
  // found[0] is the last number in the name, found[1] the one before it.
  if (count == 1) out[0] = out[1] = found[0];
  if (count == 2) {
    out[0] = found[1];
    out[1] = found[0];
  }
  return count;
}

// The count matters because a single number fills both places. A part numbered 3 appears at stage
// 3 and stays; one numbered 2 and 5 shows from stage 2 through 5 and is gone at 6.
bool he_BauStufeSichtbar(int32_t count, const int32_t numbers[2], int32_t stage) {
  if (count == 1) return stage >= numbers[1];
  return stage >= numbers[0] && stage <= numbers[1];
}

int32_t he_BauMinutenProStufe(int32_t days, int32_t stages) {
  // Multiplied in 64 bits and divided as whole numbers, so 1000 minutes over 3 stages give 333
  // each. No stages count as one, and a result of 0 becomes 1, so a stage always takes some time.
  const int64_t minutes = int64_t(std::max(0, days)) * HE_BAU_TAG_MINUTEN / std::max(1, stages);
  return int32_t(std::clamp<int64_t>(minutes, 1, std::numeric_limits<int32_t>::max()));
}

const char* he_BauStufenDatei(int prototype) {
  for (const StageFile& f : kStageFiles)
    if (prototype >= f.from && prototype <= f.to) return f.file;
  return kStageFileDefault;
}

// Accepts a relative path that ends within the field and has at least one character before ".ogr",
// in upper or lower case. The terminator is looked for first, as the string functions after it
// depend on it.
bool he_BauDateiGueltig(const uint8_t* field, int32_t size) {
  if (!field || size <= 0) return false;
  const void* zero = std::memchr(field, 0, size_t(size));
  if (!zero) return false;
  const char* name = reinterpret_cast<const char*>(field);
  const size_t len = size_t(static_cast<const uint8_t*>(zero) - field);
  if (len < 5 || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
  // No parent step in any component.
  for (size_t i = 0; i < len; ++i) {
    // Two dots count just as a whole component: "x/../y.ogr" is refused, "a..b.ogr" passes. Both
    // kinds of slash separate components.
    const bool start = i == 0 || name[i - 1] == '/' || name[i - 1] == '\\';
    if (start && name[i] == '.' && i + 1 < len && name[i + 1] == '.' &&
        (i + 2 == len || name[i + 2] == '/' || name[i + 2] == '\\'))
      return false;
  }
  const char* ext = name + len - 4;
  for (int i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(ext[i])) != ".ogr"[i]) return false;
  return true;
}

// ---- the scene parts ----

int32_t he_CollectChildren(d3_Object* obj, void* user) {
  auto* list = static_cast<he_ObjektListe*>(user);
  // A full list takes no more objects, so the fixed array cannot overflow; whatever lies beyond
  // the limit is missing from the count of stages and from the display.
  if (list->n >= HE_BAU_MAX_OBJEKTE) return 0;
  list->obj[list->n++] = obj;
  return 1;
}

int32_t he_BauenStages(HE* a) {
  TownScene town;
  d3_Object* root = stage_group(a);
  he_ObjektListe list;
  collect(root, &list);
  int32_t highest = 0;
  for (int32_t i = 0; i < list.n; ++i) {
    // The group's own name has the form of a numbered part: "he_12" would read as stage 12 and
    // stretch the construction, so the root is left out.
    if (list.obj[i] == root) continue;
    int32_t numbers[2];
    if (he_BauStufenNummern(list.obj[i]->name, numbers) > 0) highest = std::max(highest, numbers[1]);
  }
  return highest;
}

// Brings the scene in line with the stored stage and may be called repeatedly. Stage -1 hides the
// group, a stage below the number of stages shows the parts that belong to it, and a higher one
// replaces the group with the building. At exactly the last stage nothing changes and the parts
// shown before remain.
void he_ShowBuildingProgress(HE* a) {
  if (he_SlotOf(a) < 0 || a->type != HE_GEBAEUDE_BAUEN) return;
  TownScene town;
  d3_Object* root = stage_group(a);
  const int32_t stage = he_GetData32(a, he_bau::STAGE), stages = he_GetData32(a, he_bau::STAGES);
  he_ObjektListe list;
  if (stage == -1) {
    if (!root) return;
    collect(root, &list);
    for (int32_t i = 0; i < list.n; ++i) out_of_quadtree(list.obj[i]);
    d3_ShowObjectTree(root, false);
  } else if (stage < stages) {
    if (!root) return;
    collect(root, &list);
    for (int32_t i = 0; i < list.n; ++i) {
      d3_Object* o = list.obj[i];
      out_of_quadtree(o);
      int32_t numbers[2];
      const int32_t count = he_BauStufenNummern(o->name, numbers);
      // Parts without a number in their name keep the visibility they have.
      if (count > 0) d3_ShowObject(o, he_BauStufeSichtbar(count, numbers, stage));
    }
  } else if (stage > stages) {
    if (gm_GebaeudeInst* geb = building_of(a))
      if (d3_Object* obj = gm_GetGeb3DObjekt(geb)) d3_ShowObject(obj, true);
    if (root) {
      out_of_quadtree(root);
      d3_KillObject(root);
    }
  }
}

d3_Object* he_BauenStageCreate(const d3_Vec3* angles, const d3_Vec3* pos, gm_GebaeudeInst* geb, const char* file,
                               HE* a) {
  if (!angles || !pos || !geb || !file || !a) return nullptr;
  TownScene town;
  // A group left from an earlier try goes first.
  if (d3_Object* old = stage_group(a)) d3_KillObject(old);
  d3_Object* group = d3_LoadGroup(he_BauStufenDatei(geb->prototype), nullptr, nullptr);
  if (!group) return nullptr;
  d3_SetObjectPos(group, pos);
  d3_SetObjectAngles(group, angles);
  group->flags_b = uint8_t((group->flags_b | D3_B_PERSISTENT) & ~D3_B_SHADOWS);
  char name[32];
  group_name(a, name, sizeof name);
  d3_SetObjectName(group, name);
  d3_Object* obj = d3_LoadGroup(file, nullptr, nullptr);
  // The stage group stays behind when the building's own file fails to load. It already carries
  // its name, so the ended phase finds and removes it through he_ShowBuildingProgress.
  if (!obj) return nullptr;
  d3_SetObjectPos(obj, pos);
  d3_SetObjectAngles(obj, angles);
  init_BindLights(obj);
  lc_PlaceOnGround(obj, pos);
  d3_ShowObject(obj, false);
  d3_RelightSubtree(obj);
  // Must precede the display call, which hides the group because of this -1. The building itself
  // was hidden above and appears once the stages are through.
  he_SetData32(a, he_bau::STAGE, -1);
  he_SetData32(a, he_bau::SCRIPT, -1);
  he_ShowBuildingProgress(a);
  init_BindSceneObject(obj, geb, INIT_BIND_GEBAEUDE);
  return obj;
}

void he_BauenWalkCallback(d3_Object* obj, HE* a) {
  // The action is checked again because a script can report back long after it was started, when
  // the slot may be free or hold another type.
  if (he_SlotOf(a) < 0 || a->type != HE_GEBAEUDE_BAUEN) return;
  if (obj) {
    d3_Vec3 p{}, angles{};
    d3_GetObjectPos(obj, &p);
    d3_GetObjectAngles(obj, &angles);
    // The plant stays where it is and just its x angle grows by kTurn, so it tips over on the
    // spot; end_clearing removes it later.
    d3_Hook.d3t_FlyObject(obj, p.x, p.y, p.z, angles.x + kTurn, angles.y, angles.z, kTurnTime, kTurnFlags);
  }
  const uint8_t walks = he_GetDataByte(a, he_bau::WALKS);
  if (walks > 0) he_SetDataByte(a, he_bau::WALKS, uint8_t(walks - 1));
}

// ---- the handlers ----

void he_AllocGebaeudeBauen(HE* a) {
  // One construction at a time in its paying and creating phases.
  for (HE* other = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_GEBAEUDE_BAUEN)); other; other = he_fn_Handlung())
    if (other != a && other->phase >= 0 && other->phase < HE_BAU_RAEUMEN) return he_Free(a);
  // The request comes from a peer: the prototype, the payer and the file name are checked.
  const int prototype = he_GetData32(a, he_bau::PROT);
  const int32_t payer = he_GetData32(a, he_bau::PAYER);
  // The range is tested on the full number because later phases use its low byte alone: 300 would
  // pass as 44 there and build something else.
  const gm_GebaeudeProt* prot = prototype > 0 && prototype <= 255 ? gm_GebProt(prototype) : nullptr;
  if (!prot || !prot->name[0] || !gm_FindCharacter(payer) ||
      !he_BauDateiGueltig(he_EditTypeData(a) + he_bau::FILE, he_bau::FILE_SIZE))
    return he_Free(a);
  a->next_run = a->work_date = a->start_date;
  minutes_on(&a->next_run, 1);
  he_SetData32(a, he_bau::STAGES, 0);
  he_SetData32(a, he_bau::STAGE, 0);
  he_SetData32(a, he_bau::SCRIPT, -1);
  he_SetDataByte(a, he_bau::WALKS, 0);
  he_SetDataByte(a, he_bau::CLEAR_DUE, 0);
  char kind[LC_BAUPLATZ_NAME];
  if (!lc_GetBauplatzName(prototype, kind)) return he_Free(a);
  d3_Object* sites[LC_BAUPLATZ_LISTE];
  const int n = lc_FindFreeBauplaetze(kind, sites, LC_BAUPLATZ_LISTE);
  const d3_Vec3 at = vec_at(a, he_bau::POS);
  // Asks whether a free site of the right kind can be found near the position; the site is not
  // stored. Later phases get it from the building through lc_GetGebaeudeBauplatz.
  if (n <= 0 || !lc_FindNearestBauplatz(&at, sites, n)) return he_Free(a);
  a->pending_change = -1;
}

// Phases 0 to 3 form two pairs, each sending a request and then waiting for its answer: first the
// payment, then the building record. Followers sit through them until the deciding copy's command
// arrives. The phases after that run on every copy.
void he_RunGebaeudeBauen(HE* a) {
  // An ended copy ends at once, as every other copy does, whatever change it still awaits.
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    a->pending_change = -1;
    return abort_building(a);
  }
  // While a change is awaited the old phase must not run again: a second run of HE_BAU_ZAHLEN
  // would send a second payment.
  if (a->pending_change >= 0) {
    if (cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return;
    a->pending_change = -1;
  }
  switch (a->phase) {
    case HE_BAU_ZAHLEN:
      if (!follower(a)) pay(a);
      return;
    case HE_BAU_ZAHLUNG:
    case HE_BAU_ANLAGE: {
      const int32_t state = awaited(a);
      if (state == CM_STATE_PENDING) return;
      if (state != CM_STATE_DONE) return next_phase(a, HE_PHASE_ENDED);
      if (a->phase == HE_BAU_ZAHLUNG) return next_phase(a, HE_BAU_ANLEGEN);
      gm_GebaeudeInst* geb = gm_GebaeudeFromHandle(cm_GetRequestResult(he_GetData32(a, he_bau::REQUEST)));
      if (!geb) return next_phase(a, HE_PHASE_ENDED);
      // Both fields are set before the phase goes out, since set_up_stages looks the building up
      // by this id and ends the construction if it finds none.
      he_SetData32(a, he_bau::BUILDING, geb->id);
      a->owner = geb->id;
      log_line(a, "paid, the building record made");
      return next_phase(a, HE_BAU_STUFEN_ANLEGEN);
    }
    case HE_BAU_ANLEGEN: {
      if (follower(a)) return;
      const int32_t request = cm_RequestAllocGeb(uint8_t(prototype_of(a)), he_GetData32(a, he_bau::PAYER), 1, nullptr);
      if (request < 0) return next_phase(a, HE_PHASE_ENDED);
      he_SetData32(a, he_bau::REQUEST, request);
      return next_phase(a, HE_BAU_ANLAGE);
    }
    case HE_BAU_STUFEN_ANLEGEN:
      return set_up_stages(a);
    case HE_BAU_RAEUMEN:
      return clear_site(a);
    case HE_BAU_ARBEITER:
      return wait_for_builders(a);
    case HE_BAU_STUFEN:
      return build_stages(a);
    case HE_PHASE_ENDED:
    case HE_PHASE_GONE:
      return abort_building(a);
    default:
      return;
  }
}
