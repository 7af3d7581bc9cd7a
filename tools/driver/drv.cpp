// The headless driver. The run wraps every executor so that each command is logged as it
// ran: its record after the executor wrote its fields (seeds, resolved special ids) and the
// joined long payload. The replay calls the same executors on the logged records in log
// order; at a round update it runs the update's direct steps while every command the update
// (or an earlier executor) requests is swallowed, since the ones that ran are in the log.
#include "tools/driver/drv.h"
#include "tools/driver/drv_court.h"
#include "tools/driver/drv_gather.h"
#include "tools/driver/drv_harvest.h"
#include "tools/driver/drv_fest.h"
#include "tools/driver/drv_guards.h"
#include "tools/driver/drv_thieves.h"
#include "tools/driver/drv_bands.h"
#include "tools/driver/drv_leben.h"
#include "tools/driver/drv_living.h"
#include "tools/driver/drv_townlife.h"
#include "tools/driver/drv_masters.h"
#include "tools/driver/drv_event.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "actions/he_apevent.h"
#include "actions/he_persons.h"
#include "actions/he_start.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "actions/he_workers.h"
#include "ai/ai.h"
#include "ai/ai_meister.h"
#include "ai/ai_persons.h"
#include "ai/am_plan.h"
#include "ai/ai_tick.h"
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_stock.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/gm_pflanze.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_persondata.h"
#include "gamestate/gm_zustand.h"
#include "gamestate/savegame/ls_savegame.h"
#include "host/system.h"
#include "locations/lc_init.h"
#include "platform/txt.h"
#include "tools/towncheck/town_scene.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/vfs.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "shell/start.h"
#include "tools/driver/drv_he.h"
#include "tools/driver/drv_dump.h"
#include "tools/driver/drv_errands.h"
#include "tools/driver/drv_build.h"
#include "tools/driver/drv_works.h"
#include "tools/driver/drv_aireport.h"
#include "tools/driver/drv_antworten.h"
#include "tools/driver/drv_net.h"
#include "town/amt.h"
#include "town/ew.h"
#include "town/gs.h"
#include "town/prv.h"
#include "shell/game_run.h"
#include "shell/round.h"
#include "shell/round_ops.h"
#include "town/stadt.h"
#include "town/stadt_abrechnung.h"
#include "town/rd.h"
#include "town/town_services.h"
#include "units/net/net.h"
#include "units/net/netserver.h"
#include "tools/driver/drv_mission.h"
#include "tools/driver/drv_markt.h"

namespace {

bool court_test(const drv_Options* o) { return o->crime_test && !strcmp(o->crime_test, "court"); }
bool guards_test(const drv_Options* o) { return o->crime_test && !strcmp(o->crime_test, "guards"); }
bool thieves_test(const drv_Options* o) { return o->crime_test && !strcmp(o->crime_test, "thieves"); }
bool bands_test(const drv_Options* o) { return o->crime_test && !strcmp(o->crime_test, "bands"); }

constexpr uint32_t kLogMagic = 0x56524456u; // "VDRV"
constexpr uint32_t kLogVersion = 4;
constexpr uint8_t kTagCommand = 'C', kTagUpdate = 'U', kTagEnd = 'E', kTagChecksum = 'Z';
constexpr uint8_t kTagLocal = 'L'; // the new game's local data, derived with the seed it holds
constexpr uint8_t kTagCutFree = 'K'; // a cutscene this machine freed by itself, by its id
constexpr int kSteps = 4;          // clock steps per round
constexpr int kHoursPerStep = 6;
constexpr int kPumpLimit = 64;
constexpr int kStadt = 0;
constexpr int kWaehrung = 1;       // Gulden
constexpr int kHolz = 468, kStuhl = 341, kTisch = 342;
constexpr int kWerkstatt = 41, kMarkt = 70;
constexpr int kKarren = 308;         // the workshop's cart
constexpr int kGarten = 30, kTanne = 439; // a garden and the fir planted in it
constexpr int kLadung = EVAL_LAGER_KARREN;
constexpr int kLadeMenge = 2;        // chairs the cart waits for before it leaves
constexpr int32_t kErstesHolz = 20;  // the workshop's wood at the start
constexpr int32_t kLehrRunden = 3;   // the apprentice's rounds of training at the start
constexpr int32_t kLehrTalent = 126; // and his talents, at least
constexpr int32_t kStadtKasse = 5000; // the town's money at the start, which its market buys with
constexpr uint8_t kWohnsitzKlasse = 2; // a rival's other building is his workshop
constexpr int kHaendler = 3;
constexpr int32_t kWappen = 1342;     // the heads' coat of arms
constexpr uint8_t kSysSync = 14;     // the system message the server holds until all sent one
constexpr int kLeaveWaitMs = 10000;  // the host keeps the server up this long for the others
constexpr uint32_t kSeedStream = 0x5eed5eedu; // sets the persons' seed stream apart
constexpr const char* kTown = "Vobra";
// Below the game data folder (the data directory's parent), the file system's root here.
constexpr const char* kCityTemplate = "cities\\Vobra.CTY";
constexpr const char* kNetTemplate = "network\\Vobra.NET";
constexpr const char* kStandardPicture = "cities\\standard.scr";

bool find_scenario();

// ---- the log ----

struct Rec {
  uint8_t tag;
  uint8_t cmd[CM_WIRE_MAX];
  uint32_t value;         // 'E': round; 'Z': checksum
  std::vector<uint8_t> payload;
  cm_RequestSlot answer; // 'C': its request slot after the executor (without one: done, none)
  uint32_t local;        // 'C': the local stream before the executor
  uint32_t sent;         // 'C': the digest of its payload as requested, before the executor wrote its seed
};

struct State {
  bool replaying = false;
  // The replay's own requests that a logged command answered, by running number.
  std::map<int32_t, cm_RequestSlot> answers;
  bool logging = false;
  std::vector<Rec> log;
  cm_ExecProc real[CM_TYPES] = {};
  int64_t commands = 0;
  uint32_t local = 1; // the driver's own generator: seeds and the player's choices
  FILE* out = nullptr;
  // The scenario's records, by id.
  int32_t stadt_id = -1;
  int32_t haendler[kHaendler] = {-1, -1, -1};
  int32_t werkstatt_id = -1, markt_id = -1;
  int32_t lager_id = -1, stand_lager_id = -1;
  int32_t shown[kHaendler] = {-1, -1, -1}; // the traders a round line shows, found alike in both modes
  // The cart's trips: the road building, the workshop's worker and cart, the cart's load.
  int32_t strasse_id = -1, worker_id = -1, cart_id = -1, load_id = -1;
  int32_t transport = -1;  // request slot of the cart's transport, -1 none
  bool sold = true;        // the load the cart brought to the market is sold
  bool workshop_actions = true;
  // What the round lines show, counted from the executed commands alike in run and replay:
  // units the production commands put into the first workshop's store, units sold at a
  // price out of a cart's load.
  int64_t made = 0, sold_units = 0;
  int32_t count_before = 0; // the amount before the counted command ran
  // Network game.
  bool net = false;
  bool he_test = false; // the action test's handlers and requests
  int32_t players = 1;
  int32_t machine = 0;  // this machine's number from the server (1: the host)
  int32_t points = 0;   // sync points passed (this machine's own sync message has run)
  bool own_sync_ran = false; // from our sync's execution until its sync point
  int32_t past_sync = 0;     // commands run in between: the sync point then moved
  int32_t rounds = 0;   // rounds of the game
  uint32_t checksum = 0; // at the last round's sync point
  // The last rounds' checksums (round 0: none) and, with a dump folder, their states: the
  // other machines' checksums of a round come in their sync messages of the round after.
  struct Kept {
    int32_t round = 0;
    uint32_t checksum = 0;
    bool told = false;
    std::vector<uint8_t> dump;
  };
  Kept kept[4];
  const char* dump_dir = nullptr;
  int32_t differing = 0;
  gm_Date tick = {};    // the date of the host's next clock tick
  int32_t npc_steps = 0; // method steps the computer persons carried out this round
  // The masters' cart trips requested, in all and in this round, and the rounds with any.
  int64_t trips = 0;
  int32_t round_trips = 0, trip_rounds = 0, rounds_run = 0;
  int64_t stray_trips = 0; // requested in a tick while this machine decided for no master
  int32_t master_rounds = 0; // rounds with a tick in which this machine decided for a master
  bool master_tick = false;  // such a tick in this round
  int32_t laws[TOWN_GESETZE] = {}; // the laws' values at the last accounts line
  stadt_Abrechnung accounts = {};  // the last round's accounting pass
  char why[sizeof(drv_Result::why)] = {}; // the first failure met
  // --staff: the day whose routine was requested, and this hour's moves.
  bool staff = false, staff_replay = false;
  int32_t staff_day = -1;
  int32_t to_work = 0, placed = 0, home = 0, tavern = 0;
  // --disaster: the disasters' actions seen at the last hour (serial and type).
  bool disasters = false;
  bool ai_report = false; // --ai-report: the commands go to the method report
  struct Seen {
    int32_t serial;
    uint8_t type;
    int32_t phase;
  };
  std::vector<Seen> seen;
  // Each slot's person and profession at the last round line, for the examinations passed.
  int32_t beruf_id[GM_MAX_CHARACTERS] = {};
  uint8_t beruf[GM_MAX_CHARACTERS] = {};
  // The citizens' line: the living persons' ids at the last one and the next id then, alike
  // in run and replay (-1: none printed yet).
  std::vector<int32_t> living_ids;
  int32_t next_id = -1;
};
State g;

// Tells the first failure of the run and returns its code.
int failed(int rc, const char* format, ...) __attribute__((format(printf, 2, 3)));
int failed(int rc, const char* format, ...) {
  if (!g.why[0]) {
    va_list args;
    va_start(args, format);
    vsnprintf(g.why, sizeof g.why, format, args);
    va_end(args);
  }
  return rc;
}

int net_failed() { return failed(DRV_ERR_NET, "%s", drv_NetFailure()); }

int32_t local_next() {
  g.local = g.local * 1103515245u + 12345u;
  return int32_t((g.local >> 16) & 0x7fff);
}

// The first building of the prototype in slot order.
gm_GebaeudeInst* first_of(int prototype) {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == prototype) return &lpGebaeudeINST[i];
  return nullptr;
}

// The amount of a good in the store or load the command takes from or adds to, when the
// command is one the round lines count: production into the first workshop's store, a sale
// at a price out of a cart's load.
gm_ObjektInst* counted_store(const cm_Command* cmd, int16_t* prototype) {
  if (cmd->type == 18) {
    gm_ObjektInst* store = gm_FindObjekt(cm_ResolveId(cm_Get32(cmd, 16)));
    gm_GebaeudeInst* w = first_of(kWerkstatt); // the player's, as find_scenario takes it
    if (!store || !w || store->holder_id != w->id || store->prototype != GM_GOODS_STORE) return nullptr;
    *prototype = int16_t(cm_Get16(cmd, 20));
    return store;
  }
  if (cmd->type == 17 && cm_Get32(cmd, 35) > 0) {
    gm_ObjektInst* load = gm_FindObjekt(cm_ResolveId(cm_Get32(cmd, 20)));
    if (!load || load->prototype != kLadung) return nullptr;
    *prototype = int16_t(cm_Get16(cmd, 24));
    return load;
  }
  return nullptr;
}

int32_t amount_in(gm_ObjektInst* store, int16_t prototype) {
  gm_ObjektInst* o = store ? gm_FindInListe(gm_Children(store), prototype) : nullptr;
  return o ? o->amount : 0;
}

void before_command(const cm_Command* cmd) {
  int16_t prototype = 0;
  gm_ObjektInst* store = counted_store(cmd, &prototype);
  g.count_before = amount_in(store, prototype);
  drv_LivingBefore(cmd);
}

// ---- the staff's day (--staff) ----

std::string staff_text(const cm_Command* cmd, int at, int size) {
  const char* p = reinterpret_cast<const char*>(cmd->payload + (at - CM_PAYLOAD));
  return std::string(p, strnlen(p, size_t(size)));
}

bool hired(const gm_Character& c) { return c.slot != GM_SLOT_NONE && (c.beruf || c.job) && gm_GetArbeitsplatz(&c); }

// What the staff's day asked of a person: a walk by its label, a placing by the hour.
void count_staff(const cm_Command* cmd) {
  const gm_Character* p = gm_FindCharacter(cm_Get32(cmd, CM_PAYLOAD));
  if (!p || !hired(*p)) return;
  if (cmd->type == 53) {
    const std::string label = staff_text(cmd, 61, 31);
    if (label == "Go to work") ++g.to_work;
    else if (label == "Go home") ++g.home;
    else if (label == "Go to wirtshaus") ++g.tavern;
  } else if (cmd->type == 48) {
    const gm_GebaeudeInst* to = gm_FindGebaeude(cm_Get32(cmd, CM_PAYLOAD + 4));
    if (gm_CurrentDate.hour < 12) ++g.placed;
    else if (to && gm_GebKlasse(to) == HE_KLASSE_TAVERNE) ++g.tavern;
    else ++g.home;
  }
}

// Once a new day has begun: the round begin's clearing of the day's marks, at one place of the
// stream everywhere, in the run and in its replay alike; false within the day.
bool new_staff_day() {
  if (gm_CurrentDate.round == g.staff_day) return false;
  g.staff_day = gm_CurrentDate.round;
  for (gm_Character& c : gm_Characters) c.flags &= ~(GM_FLAG_SENT_HOME | GM_FLAG_SENT_TO_WORK);
  return true;
}

// A replay's day start: the day's requests come from the log, but the watchman the run freed
// by itself before requesting the new one goes here, at the same place of the stream.
void replay_staff_hour() {
  if (!new_staff_day() || !gm_StadtCharacter || gm_StadtCharacter->slot == GM_SLOT_NONE) return;
  while (HE* old = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_NACHTWAECHTER))) he_Free(old);
}

// Each game hour's line, the workers' places at 07:00 and 23:00, and the day's requests once
// a new day has begun: the staff's day on the machine that decides, the watchman on every one.
void staff_hour() {
  if (g.out) {
    fprintf(g.out, "day %d %02u:00 work %d placed %d home %d tavern %d\n", int(gm_CurrentDate.round),
            unsigned(gm_CurrentDate.hour), int(g.to_work), int(g.placed), int(g.home), int(g.tavern));
    if (gm_CurrentDate.hour == 7 || gm_CurrentDate.hour == 23)
      for (const gm_Character& c : gm_Characters) {
        if (!hired(c)) continue;
        int32_t scene = -1, building = -1, room = -1;
        ch_Character* f = gm_GetCharFigur(&c);
        if (f) d3_Hook.ch_GetLocation(f, &scene, &building, &room);
        fprintf(g.out, "day %d %02u:00 worker %d works %d %s %d room %d\n", int(gm_CurrentDate.round),
                unsigned(gm_CurrentDate.hour), int(c.id), int(gm_GetArbeitsplatz(&c)->id),
                f ? "at" : "no figure, at", int(building), int(room));
      }
  }
  g.to_work = g.placed = g.home = g.tavern = 0;
  if (!new_staff_day()) return;
  // A game without a player of its own (the single game here) holds the day by the town's person.
  gm_Character* player = gm_CurrentPlayer;
  if (!player) gm_CurrentPlayer = gm_StadtCharacter;
  if (!g.net || g.machine == 1) he_StartSimPersonal();
  gm_CurrentPlayer = player;
  he_StartNachtwaechter();
}

bool decides_for_a_master() {
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && ai_IsLocalMaster(&c)) return true;
  return false;
}

// The town set-up names the town's person once it exists; the driver does it right after
// the command that created it, in the run and in the replay alike.
void after_command(const cm_Command* cmd) {
  int16_t prototype = 0;
  gm_ObjektInst* store = counted_store(cmd, &prototype);
  int32_t change = amount_in(store, prototype) - g.count_before;
  if (cmd->type == 18 && change > 0) g.made += change;
  if (cmd->type == 17 && change < 0) g.sold_units -= change;
  if (cmd->type == 24) ++g.npc_steps; // a carried-out step reports its desire changes
  if (cmd->type == 30) { // the tick's own requests
    g.round_trips += ai_AiTransportRequests;
    const bool deciding = decides_for_a_master();
    if (ai_AiTransportRequests > 0 && !deciding) g.stray_trips += ai_AiTransportRequests;
    g.master_tick = g.master_tick || deciding;
  }
  if (g.staff && (cmd->type == 48 || cmd->type == 53)) count_staff(cmd);
  if (g.staff && cmd->type == 30) staff_hour();
  if (g.staff_replay && cmd->type == 30) replay_staff_hour();
  drv_LebenCommand(cmd, g.out);
  drv_LivingAfter(cmd);
  drv_CourtCommand(cmd, g.out);
  drv_GuardsCommand(cmd, g.out);
  drv_ThievesCommand(cmd, g.out);
  drv_BandsCommand(cmd, g.out);
  drv_ErrandsCommand(cmd);
  if (g.ai_report) drv_AiReportCommand(cmd);
  drv_MarktCommand(cmd);
  drv_GatherCommand(cmd, g.out);
  drv_TownLifeCommand(cmd, !g.net || g.machine == 1);
  drv_MastersCommand(cmd);
  drv_HarvestCommand(cmd); // the gardens' harvests
  if (cmd->type != 11 || gm_StadtCharacter) return;
  gm_Character* c = gm_FindCharacter(cm_LastCharacterId);
  if (c && c->kind == 10) gm_StadtCharacter = c;
}

// FNV-1a over a command's payload.
uint32_t payload_digest(const uint8_t* payload) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < CM_PAYLOAD_SIZE; ++i) h = (h ^ payload[i]) * 16777619u;
  return h;
}

int32_t logging_exec(cm_Command* cmd, cm_RequestSlot* slot) {
  uint8_t type = cmd->type;
  size_t at = g.log.size();
  Rec r{};
  r.tag = kTagCommand;
  r.answer = {CM_STATE_DONE, CM_RESULT_NONE, -1, 0};
  if (cm_LongPayloadLength > 0 && cm_LongPayloadLength <= uint32_t(CM_LONG_PAYLOAD_MAX))
    r.payload.assign(cm_LongPayload, cm_LongPayload + cm_LongPayloadLength);
  memcpy(r.cmd, cmd, CM_WIRE_MAX);
  g.log.push_back(std::move(r)); // an executor that pumps logs its inner commands behind it
  ++g.commands;
  before_command(cmd);
  g.log[at].local = rnd_LocalState();
  g.log[at].sent = payload_digest(cmd->payload);
  int32_t result = g.real[type] ? g.real[type](cmd, slot) : 0;
  memcpy(g.log[at].cmd, cmd, CM_WIRE_MAX);
  if (slot) g.log[at].answer = *slot;
  after_command(cmd);
  return result;
}

// A replay's own request keeps the answer a logged command gave it; any other is done with
// nothing.
int32_t swallow_exec(cm_Command* cmd, cm_RequestSlot* slot) {
  const auto given = g.replaying && slot ? g.answers.find(cmd->Count) : g.answers.end();
  if (given != g.answers.end()) {
    *slot = given->second;
    return 0;
  }
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

void install(cm_ExecProc proc) {
  for (int t = 0; t < CM_TYPES; ++t) cm_RegisterExecutor(t, proc ? proc : g.real[t]);
}

void mark(uint8_t tag, uint32_t value) {
  if (!g.logging) return;
  Rec r{};
  r.tag = tag;
  r.value = value;
  g.log.push_back(std::move(r));
}

uint32_t get32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

bool write_log(const char* path, const drv_Options* o) {
  std::vector<uint8_t> b;
  put32(b, kLogMagic);
  put32(b, kLogVersion);
  put32(b, o->seed);
  put32(b, uint32_t(o->rounds));
  for (const Rec& r : g.log) {
    b.push_back(r.tag);
    if (r.tag == kTagCommand) {
      b.insert(b.end(), r.cmd, r.cmd + CM_WIRE_MAX);
      put32(b, r.local);
      b.push_back(r.answer.state);
      b.push_back(r.answer.kind);
      put32(b, r.answer.result);
      b.push_back(uint8_t(r.payload.size()));
      b.push_back(uint8_t(r.payload.size() >> 8));
      b.insert(b.end(), r.payload.begin(), r.payload.end());
      put32(b, r.sent);
    } else {
      put32(b, r.value);
    }
  }
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

// ---- pumping ----

void pump() {
  for (int i = 0; i < kPumpLimit; ++i) {
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
    if (cm_SendListCount() == 0 && cm_ReceivedCount() == 0) break;
  }
}

bool request_ended(void* request) {
  int32_t state = cm_GetRequestState(*static_cast<int32_t*>(request));
  return state == CM_STATE_DONE || state == CM_STATE_FAILED;
}

bool done(int32_t request) {
  if (g.net) {
    if (request >= 0) drv_NetPumpUntil(request_ended, &request, DRV_NET_WAIT_MS, "a request to come back");
  } else {
    pump();
  }
  return request >= 0 && cm_GetRequestState(request) == CM_STATE_DONE;
}

// Requests made while replaying go through the layer to an executor that drops them.
void drain() {
  install(swallow_exec);
  pump();
  install(nullptr);
}

void round_update() {
  // As the round begin does: the hires' reservations of the round end (this machine's own).
  for (gm_Character& c : gm_Characters) c.flags &= ~GM_FLAG_HIRE_RESERVED;
  stadt_CalcBezirkWerte();
  gm_UpdateAllMaerkte();
  init_GrowAllPflanzen();
  // The examinations of the persons whose training is complete, asked for by the master
  // machine before the round actions run, so that each passes at the next round's.
  if (!g.net || g.machine == 1) main_JahresCheck();
  he_RunRoundHEs(); // until the round begin exists: at the round mark, on every machine
  he_AgeRoundEntries();
  he_AgeBuildingEvents();
  // The round steps of the machine that decides for everyone; they act through commands.
  if (!g.net) {
    stadt_UpdateVermoegensTrend();
    stadt_RundenAbrechnung(STADT_ZAHLEN | STADT_BUCHEN);
    stadt_Wohnabgabe();
    stadt_ZahleGehaelter();
    amt_UpdateZunftAemter();
    g.accounts = stadt_LetzteAbrechnung;
    he_RoundSupervisors();
    gs_UpdateAlleTitel();
    stadt_ShiftStatistik();
    stadt_SendZensus();
    stadt_KatastrophenStep(int32_t(main_Difficulty));
    he_RoundTownBalance();
  }
}

// The round begin's steps of the machine that decides for everyone, until the round loop has
// them: the crimes' ageing, the computer persons' round permits and the citizens' step, by
// commands.
void round_permits() {
  if (g.net && g.machine != 1) return;
  gs_SendStraftatenAlterung();
  am_DrawRoundPermits();
  ai_TagRenovieren(); // the day's renovations, as the player's day start does them
  // The citizens' step awaits its creations, running the stream: it comes last, so that the
  // steps before it see the state a replay, which runs the logged commands after them, sees.
  // Its local draws follow what its awaited commands made, which a replay's step does not
  // see: the local stream goes on from where it stood before the step in both.
  const uint32_t local = rnd_LocalState();
  ew_RundeBuerger();
  rnd_LocalSeed(local);
}

// The corporation chairs as slot:type:holder.
void print_chairs(int32_t round) {
  if (!g.out) return;
  fprintf(g.out, "round %d chairs", round);
  for (int s = AMT_TOWN_SLOTS; s < AMT_SLOTS; ++s) {
    amt_Slot x{};
    amt_GetSlot(s, &x);
    fprintf(g.out, " %d:%d:%d", s, int(x.typ), int(x.inhaber));
  }
  fprintf(g.out, "\n");
}

// The cutscenes as the game plays them: the frame driver's scheduler (here once an hour) or
// the round begin's queue, run silently where no player takes part. The copies this machine
// frees by itself are logged, so that a replay frees them at the same place of the stream.
void play_cutscenes(int32_t (*play)()) {
  int32_t before[CUT_INSTANZEN];
  for (int i = 0; i < CUT_INSTANZEN; ++i) before[i] = cut_Cutscenes[i].id;
  play();
  pump();
  for (int32_t id : before)
    if (id != -1 && !cut_FindCutscene(id)) mark(kTagCutFree, uint32_t(id));
}
int32_t schedule() { return cut_Schedule(); }

// A network game's office business on the first machine: its machines have players, whose
// council sessions would wait for their frames, so everything goes by computed votes.
void network_council() {
  if (amt_ProcessSitzungen()) amt_RatssitzungOhneSzene();
  amt_UpdateAemterStatus();
}
int32_t round_begin_queue() { return main_RoundOp.cut_RunQueuedHuman(); }

// The pending applications, then every town slot as slot:type:holder:state:applicants.
void print_offices(int32_t round, const char* when) {
  if (!g.out) return;
  fprintf(g.out, "round %d %s applicants", round, when);
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.amt_extra[1] != 0)
      fprintf(g.out, " %d:%d(kind %d)", int(c.amt_extra[1]), int(c.id), int(c.kind));
  fprintf(g.out, "\nround %d %s offices", round, when);
  for (int s = 0; s < AMT_TOWN_SLOTS; ++s) {
    amt_Slot x{};
    amt_GetSlot(s, &x);
    fprintf(g.out, " %d:%d:%d:%d:%d", s, int(x.typ), int(x.inhaber), int(x.status), int(x.bewerber));
  }
  fprintf(g.out, "\n");
}

// The master's opening of the office slot, and the candidates' action that fills it.
void vacate(const drv_Options* o) {
  if (o->vacate < 0) return;
  done(amt_RequestAmtChange(o->vacate, nullptr, nullptr, AMT_OFFEN, AMT_UNCHECKED));
  if (!g.net) done(he_StartType134());
}

// ---- set-up ----

// No 3D object outlives a run or a replay: the figures of persons and carts go while their
// objects still live, then every object.
void drop_scene() {
  gm_ClearCharacters();
  d3_Hook.ch_DeleteAll();
  d3_StartCore();
}

void reset_model() {
  nt_Reset();
  cm_Start();
  cm_ResetRequests();
  // The persons' seeds follow the run's seed, on a stream apart from the player's choices. A
  // replay never draws them: its commands run without a request slot and take the logged seeds.
  cm_SeedLocalStream(g.local ^ kSeedStream);
  cm_ResetSys();
  main_QuitGame = 0;
  main_GameMode = 0;
  sv_CurrentStadt = kStadt;
  gm_Reset();
  drop_scene();
  gm_ResetMarkt();
  gm_ResetPersonData();
  he_Init(); // its shuffle draws from the shared generator, which is seeded after it
  if (g.he_test) drv_HeTestInstall();
  init_ResetGameState(); // a replay in the same process starts where its run started
  gs_ResetStraftaten();
  amt_InitAemter(); // as a new game's start does: the council runs every round
  rnd_Seed(0);
}

// The town record, written directly before the first command, as the town set-up does.
void write_town() {
  gm_Stadt& s = gm_Staedte[kStadt];
  memset(&s, 0, sizeof s);
  strncpy(s.name, kTown, sizeof s.name - 1);
  strncpy(s.anzeige_name, kTown, sizeof s.anzeige_name - 1);
  s.waehrung = kWaehrung;
  for (int i = 0; i < GM_CURVE_POINTS; ++i) {
    s.kurve_a[i] = {1400 + 10 * i, 2000 + 250 * i};
    s.kurve_b[i] = {1400 + 10 * i, 100 + 10 * i};
  }
  gm_InitMaerkte();
  gm_InitMarktPreise(kStadt);
}

gm_ObjektInst* find_below(int32_t building_id, int room, int prototype) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(building_id);
  if (!geb) return nullptr;
  gm_ObjektInst* first = gm_FirstObjekt(geb);
  if (room) {
    gm_ObjektInst* r = gm_FindInListe(first, room);
    return r ? gm_FindInListe(gm_Children(r), prototype) : nullptr;
  }
  return gm_FindInTree(first, prototype);
}

// A set-up command that did not end done: in a network game the wait may be why.
int setup_failed() {
  if (g.net && drv_NetFailure()[0]) return net_failed();
  return failed(DRV_ERR_SETUP, "a set-up command failed");
}

// The workshop's first worker of its first profession.
// Each examination passed since the last round line: the person who rose one grade of his
// profession and his new profession. Read from the state, so that a replay prints it too.
void print_examinations() {
  for (const gm_Character& c : gm_Characters) {
    const uint16_t slot = c.slot;
    if (slot == GM_SLOT_NONE || slot >= GM_MAX_CHARACTERS) continue;
    const uint8_t before = g.beruf[slot];
    if (g.beruf_id[slot] == c.id && before > 1 && c.beruf == before - 1 &&
        gm_GetBerufGruppe(before) == gm_GetBerufGruppe(c.beruf) && gm_GetBerufGrad(c.beruf) > gm_GetBerufGrad(before))
      fprintf(g.out, "examination passed: person %d profession %d\n", int(c.id), int(c.beruf));
  }
  for (int32_t i = 0; i < GM_MAX_CHARACTERS; ++i) {
    g.beruf_id[i] = gm_Characters[i].slot == GM_SLOT_NONE ? -1 : gm_Characters[i].id;
    g.beruf[i] = gm_Characters[i].beruf;
  }
}

gm_Character* find_worker(gm_GebaeudeInst* werkstatt) {
  const gm_GebaeudeProt* p = werkstatt ? gm_GebProt(werkstatt->prototype) : nullptr;
  if (!p) return nullptr;
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.job == p->arbeiter[0] && gm_GetArbeitsplatz(&c) == werkstatt) return &c;
  return nullptr;
}

// The road building, the worker, the cart in the workshop and its load, found in the state.
bool find_transport() {
  gm_GebaeudeInst* strasse = first_of(HE_PROT_STRASSE);
  gm_GebaeudeInst* werkstatt = gm_FindGebaeude(g.werkstatt_id);
  gm_Character* worker = find_worker(werkstatt);
  gm_ObjektInst* cart = werkstatt ? gm_FindInListe(gm_FirstObjekt(werkstatt), kKarren) : nullptr;
  gm_ObjektInst* load = cart ? gm_FindInListe(gm_Children(cart), kLadung) : nullptr;
  if (!strasse || !first_of(HE_PROT_SCHEUNE) || !worker || !load) return false;
  g.strasse_id = strasse->id;
  g.worker_id = worker->id;
  g.cart_id = cart->id;
  g.load_id = load->id;
  return true;
}

// The cart's trips need the road building and the second town store, a worker in the
// workshop, and a cart with its load there: what the town does not have yet is made by
// commands.
int transport_setup() {
  for (int prototype : {HE_PROT_STRASSE, HE_PROT_SCHEUNE})
    if (!first_of(prototype) && !done(cm_RequestAllocGeb(uint8_t(prototype), g.stadt_id, 0, nullptr)))
      return setup_failed();
  gm_GebaeudeInst* werkstatt = gm_FindGebaeude(g.werkstatt_id);
  const gm_GebaeudeProt* p = werkstatt ? gm_GebProt(werkstatt->prototype) : nullptr;
  if (!p) return setup_failed();
  if (!find_worker(werkstatt) && !done(cm_RequestHireArbeiter(werkstatt->id, 1, p->arbeiter[0], 0)))
    return setup_failed();
  // The town's apprentice: the first townsman in slot order below the top grade of his
  // profession is gifted and his training nearly done, so that the town sees an examination
  // in its first rounds.
  for (gm_Character& c : gm_Characters) {
    const uint8_t grade = gm_GetBerufGrad(c.beruf);
    if (c.slot == GM_SLOT_NONE || c.kind != 3 || grade < 1 || grade > 5) continue;
    if (!cm_BeginDeltaPacket(&c, c.id) || cm_AddValue(4, 1, int(offsetof(gm_Character, ausbildung)), kLehrRunden) != 0)
      return setup_failed();
    for (int t = 0; t < GM_TALENTE; ++t)
      if (c.talente[t] < kLehrTalent && cm_AddValue(1, 1, int(offsetof(gm_Character, talente) + t), kLehrTalent) != 0)
        return setup_failed();
    if (!done(cm_SendValuePacket())) return setup_failed();
    break;
  }
  gm_ObjektInst* cart = gm_FindInListe(gm_FirstObjekt(werkstatt), kKarren);
  if (!cart) {
    if (!done(cm_RequestSellObjekt(werkstatt->id, -1, kKarren, 1, kStadt, 0))) return setup_failed();
    cart = gm_FindInListe(gm_FirstObjekt(werkstatt), kKarren);
  }
  if (!cart) return setup_failed();
  if (!gm_FindInListe(gm_Children(cart), kLadung) && !done(cm_RequestSellObjekt(cart->id, -1, kLadung, 1, kStadt, 0)))
    return setup_failed();
  // The market's stalls buy with the town's money.
  gm_Character* stadt = gm_FindCharacter(g.stadt_id);
  int32_t purse = stadt ? gm_GetGeld(gm_CharListe(stadt), kStadt) : 0;
  if (purse < kStadtKasse && !done(cm_RequestTransferGeld(g.stadt_id, -1, kStadt, kStadtKasse - purse)))
    return setup_failed();
  return DRV_OK;
}

int setup_commands() {
  if (!done(cm_RequestCreateChr(10, -1, -1, 40, -1, 0, 0, 0))) return setup_failed();
  g.stadt_id = cm_LastCharacterId;
  if (gm_Character* stadt = gm_FindCharacter(g.stadt_id)) { // the town's own person, as the fix-ups look for it
    memset(stadt->vorname, 0, sizeof stadt->vorname);
    memcpy(stadt->vorname, "STADT", 5);
    gm_StadtCharacter = stadt;
  }
  for (int i = 0; i < kHaendler; ++i) {
    if (!done(cm_RequestCreateChr(3, -1, -1, uint16_t(25 + 5 * i), -1, 0, 0, GM_SEX_RANDOM))) return setup_failed();
    g.haendler[i] = cm_LastCharacterId;
    if (!done(cm_RequestTransferGeld(g.haendler[i], -1, kStadt, 2000 + 500 * i))) return setup_failed();
  }
  if (!done(cm_RequestAllocGeb(kWerkstatt, g.haendler[0], 0, nullptr))) return setup_failed();
  g.werkstatt_id = cm_LastGebaeudeId;
  if (!done(cm_RequestAllocGeb(kMarkt, g.stadt_id, 0, nullptr))) return setup_failed();
  g.markt_id = cm_LastGebaeudeId;
  // A garden with a fir that grows each round on every machine.
  if (!done(cm_RequestAllocGeb(kGarten, g.haendler[1], 0, nullptr))) return setup_failed();
  if (!done(cm_RequestSetPflanze(cm_LastGebaeudeId, 10, 10, kTanne, 0, -1))) return setup_failed();
  gm_ObjektInst* lager = find_below(g.werkstatt_id, 0, GM_GOODS_STORE);
  gm_ObjektInst* stand = find_below(g.markt_id, GM_STAND_FIRST, GM_GENERAL_STORE);
  if (!lager || !stand) return setup_failed();
  g.lager_id = lager->id;
  g.stand_lager_id = stand->id;
  // Goods out of nowhere: the market's wood and the workshop's first wood.
  if (!done(cm_RequestSellObjekt(g.stand_lager_id, -1, kHolz, 40, kStadt, 0))) return setup_failed();
  if (!done(cm_RequestSellObjekt(g.lager_id, -1, kHolz, kErstesHolz, kStadt, 0))) return setup_failed();
  return transport_setup();
}

// ---- a new game set up in place ----

// The local data every machine derives: the names draw from the shared generator, seeded
// alike in the run and the replay.
void local_data(uint32_t seed) {
  rnd_Seed(seed);
  init_LocalData();
}

// The town's template as the template set-up makes it, the clock at round 0, 06:00. Runs in
// the run and the replay alike, before anything is logged.
int new_game_template(const char* town, const std::string& data_dir) {
  std::string game = data_dir.substr(0, data_dir.size() - 1); // .../gamedata/data
  size_t slash = game.find_last_of('/');
  game = slash == std::string::npos ? "." : game.substr(0, slash); // .../gamedata
  slash = game.find_last_of('/');
  std::string root = slash == std::string::npos ? "./" : game.substr(0, slash + 1);
  init_SetGfxPath(root.c_str());
  // The town files of the folder itself, whatever its name (a copy of gamedata elsewhere).
  init_SetStadtDir((game + "/cities/").c_str());
  txt_CloseAll();
  txt_SetLanguage("english"); // the demo data's texts
  txt_LoadTextFiles((game + "/vobra_loc_text.def").c_str()); // the building names; none without
  init_SetStadtSceneLoader(tc_LoadTownScene);
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  int rc = init_SetupStadt(town);
  init_SetStadtSceneLoader(nullptr);
  if (rc != 0) return failed(DRV_ERR_DATA, "the town scene of %s did not load", town);
  gm_CurrentDate = {};
  gm_SetTimeOfDay(&gm_CurrentDate, 6, 0, 0);
  return DRV_OK;
}

std::vector<int32_t> g_decided; // a network game: the masters this machine decides for
std::vector<int32_t> g_rivals;  // the rivals that ran a workshop at the start
struct RivalSeen {
  int32_t round = 0, money = 0; // at the last round end he was alive
  int32_t first = 0;            // at the first
};
std::vector<std::pair<int32_t, RivalSeen>> g_rivals_seen;

// The rival while he is one (his end line follows him until he is removed).
const gm_Character* living_rival(int32_t id) {
  const gm_Character* c = gm_FindCharacter(id);
  return c && c->kind == 5 ? c : nullptr;
}
int32_t money_of(const gm_Character* c) { return gm_GetGeld(gm_CharListe(const_cast<gm_Character*>(c)), kStadt); }

// Each rival's money at the end of a round he is alive at.
void note_rivals_money(int32_t round) {
  for (int32_t id : g_rivals) {
    const gm_Character* c = living_rival(id);
    if (!c || !c->active) continue;
    auto at = std::find_if(g_rivals_seen.begin(), g_rivals_seen.end(), [&](const auto& e) { return e.first == id; });
    if (at == g_rivals_seen.end()) at = g_rivals_seen.insert(g_rivals_seen.end(), {id, RivalSeen{0, 0, money_of(c)}});
    at->second.round = round;
    at->second.money = money_of(c);
  }
}

bool rival_ran_workshop(int32_t id) {
  for (int32_t r : g_rivals)
    if (r == id) return true;
  return false;
}

// The computer masters of the rival dynasties and their workshops; at the end of the run their
// money only.
void print_rivals(bool at_end) {
  // A replay runs the logged commands: the trips its masters request again are not the run's.
  if (at_end && !g.replaying)
    fprintf(g.out, "masters' cart trips %lld on %d of %d days, %lld while deciding for no master, %d days deciding for one\n",
            static_cast<long long>(g.trips), int(g.trip_rounds), int(g.rounds_run),
            static_cast<long long>(g.stray_trips), int(g.master_rounds));
  // A network game: the masters this machine decided for (each on exactly one machine).
  for (int32_t id : g_decided)
    if (at_end) fprintf(g.out, "master %d decided here\n", int(id));
  // Each rival's money at the first round's end; for one who died, at the last round end he
  // lived to.
  for (const auto& [id, seen] : g_rivals_seen) {
    if (!at_end) continue;
    fprintf(g.out, "rival %d round 1 money %d\n", int(id), int(seen.first));
    if (!living_rival(id))
      fprintf(g.out, "rival %d died after round %d money %d\n", int(id), int(seen.round), int(seen.money));
  }
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.kind != 5) continue;
    // At the end every rival's money, also of one whose workshop a fire pulled down.
    if (at_end && rival_ran_workshop(c.id)) {
      fprintf(g.out, "rival %d money %d\n", int(c.id), int(gm_GetGeld(gm_CharListe(const_cast<gm_Character*>(&c)), kStadt)));
      continue;
    }
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
      const gm_GebaeudeInst& b = lpGebaeudeINST[i];
      if (!b.prototype || b.betreiber != c.slot || gm_GebKlasse(&b) == kWohnsitzKlasse) continue;
      if (at_end) {
        fprintf(g.out, "rival %d money %d\n", int(c.id), int(gm_GetGeld(gm_CharListe(const_cast<gm_Character*>(&c)), kStadt)));
        break;
      }
      const gm_GebaeudeProt* gp = gm_GebProt(b.prototype);
      g_rivals.push_back(int32_t(c.id));
      fprintf(g.out, "rival %d (profession %u) runs workshop %d \"%.32s\" (%.32s), money %d\n", int(c.id),
              unsigned(c.beruf), int(b.id), b.name, gp ? gp->name : "",
              int(gm_GetGeld(gm_CharListe(const_cast<gm_Character*>(&c)), kStadt)));
    }
  }
}

// The units on the market's stalls (each stall's stores hold its goods); `goods` counts the
// goods records.
int32_t market_units(int32_t* goods) {
  int32_t stock = 0, n = 0;
  gm_GebaeudeInst* markt = gm_GetMarktGebaeude();
  for (gm_ObjektInst* st = markt ? gm_FirstObjekt(markt) : nullptr; st; st = gm_Next(st))
    for (gm_ObjektInst* store = gm_Children(st); store; store = gm_Next(store))
      for (gm_ObjektInst* w = gm_Children(store); w; w = gm_Next(w)) {
        ++n;
        stock += w->amount;
      }
  if (goods) *goods = n;
  return stock;
}

void print_kinds() {
  int kinds[20] = {};
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind < 20) ++kinds[c.kind];
  fprintf(g.out, "persons by kind:");
  for (int k = 0; k < 20; ++k)
    if (kinds[k]) fprintf(g.out, " %d:%d", k, kinds[k]);
}

void print_summary() {
  if (!g.out) return;
  print_kinds();
  fprintf(g.out, "\n");
  drv_PrintBuildingsByOperator(g.out);
  fprintf(g.out, "\n");
  print_rivals(false);
  int32_t goods = 0;
  const int32_t stock = market_units(&goods);
  fprintf(g.out, "market stock: %d goods, %d units\n", int(goods), int(stock));
}

// The new game on the template: population and businesses, local data, the market.
int new_game(const drv_Options* o) {
  uint32_t seed = o->seed ? o->seed : 1;
  init_SetSetupSeed(seed);
  init_SetupNewGame(0);
  mark(kTagLocal, seed);
  local_data(seed);
  init_SetupMarkt(0);
  init_StockStartItems(0);
  pump();
  if (g.out) fprintf(g.out, "road cells %d\n", int(rd_CountWegCells(d3_TownFloor)));
  ew_PlaceFamilienFiguren(); // the dynasties' families stand at their homes from the first day
  pump();
  // The cart's trips need a few records the town may lack; the scenario's records are found
  // again by the run.
  find_scenario();
  if (g.werkstatt_id < 0 || !gm_StadtCharacter) return failed(DRV_ERR_SETUP, "the town has no workshop");
  int rc = transport_setup();
  if (rc != DRV_OK) return rc;
  // The workshop's first wood, as the template's.
  gm_ObjektInst* lager = find_below(g.werkstatt_id, 0, GM_GOODS_STORE);
  if (lager && !gm_FindInListe(gm_Children(lager), kHolz) &&
      !done(cm_RequestSellObjekt(lager->id, -1, kHolz, kErstesHolz, kStadt, 0)))
    return setup_failed();
  g.werkstatt_id = g.markt_id = -1;
  print_summary();
  if (o->mission && !drv_MissionStart(o->mission, g.out, pump, g.why, sizeof g.why)) return DRV_ERR_SETUP;
  return DRV_OK;
}

// ---- the scripted player ----

int32_t price_of(int prototype) {
  float p = gm_GetMarktPreisByProt(kStadt, prototype);
  int32_t v = p > 1.0f && p < 1.0e6f ? int32_t(p) : 1;
  return v;
}

void act() {
  uint32_t r = local_next();
  int32_t a = g.haendler[r % kHaendler], b = g.haendler[(r / 7 + 1) % kHaendler];
  switch (r % 10) {
  case 0: case 1: case 2: case 4: // buy wood at the market
    cm_RequestSellObjekt(g.lager_id, g.stand_lager_id, kHolz, int32_t(1 + r % 3), kStadt, price_of(kHolz));
    break;
  case 3: // sell a chair or a table to the market
    cm_RequestSellObjekt(g.stand_lager_id, g.lager_id, int16_t(r & 16 ? kTisch : kStuhl), 1, kStadt,
                         price_of(r & 16 ? kTisch : kStuhl));
    break;
  case 5:
    cm_RequestTransferGeld(b, a, kStadt, int32_t(10 + r % 50));
    break;
  case 6: // two transfers as one group, validated against the balance before it
    cm_RequestGroupBegin("pay");
    cm_RequestTransferGeld(b, a, kStadt, int32_t(20 + r % 40));
    cm_RequestTransferGeld(a, b, kStadt, int32_t(5 + r % 30));
    cm_RequestGroupEnd("pay");
    break;
  case 7:
    switch ((r >> 4) % 5) {
    case 0: cm_RequestChangeGunst(a, b, int32_t(r % 11) - 5, 1); break;
    case 1: cm_RequestChangeAP(a, int32_t(r % 7) - 3); break;
    case 2: cm_RequestChangeTalent(a, int32_t(r % 5), int32_t(r % 3) - 1); break;
    case 3: cm_RequestAddFloat(a, int32_t(offsetof(gm_Character, wert_f)), 0.25f); break;
    default:
      if (gm_Character* c = gm_FindCharacter(a)) {
        cm_BeginDesirePacket(c);
        cm_AddDesireChange(uint8_t(r % 14), 12.5f);
        cm_SendDesirePacket();
      }
      break;
    }
    break;
  case 8:
    if (gm_GebaeudeInst* w = gm_FindGebaeude(g.werkstatt_id)) eval_ChangeGebZustand(w, int8_t(r & 64 ? 5 : -2));
    if (gm_ObjektInst* h = find_below(g.werkstatt_id, 0, kHolz)) gm_ChangeObjektZustand(h->id, -3);
    break;
  default:
    if (gm_Character* c = gm_FindCharacter(a)) {
      int32_t neu = c->wert_vor_rivale + int32_t(r % 9);
      if (cm_BeginDeltaPacket(c, c->id) && cm_AddDelta(4, 1, int(offsetof(gm_Character, wert_vor_rivale)), &neu) == 0)
        cm_SendDeltaPacket();
    }
    cm_RequestSetBits(a, int32_t(offsetof(gm_Character, arbeit_flags)), 1, int32_t(r & 1), 1);
    break;
  }
}

// Town life once a round of a network game: each machine's player reports a crime (with a
// location on even rounds, without on odd ones). The single-player game leaves them out while
// the save game does not carry crimes.
void town_life(int32_t round, int32_t machine) {
  gs_Straftat s{};
  s.date = gm_CurrentDate;
  s.opfer = g.haendler[(round + machine) % kHaendler];
  s.taeter = g.haendler[(round + machine + 1) % kHaendler];
  s.lifetime = 4;
  s.law = uint8_t(round % TOWN_GESETZE);
  s.value = 1;
  s.place = round % 2 == 0 ? g.werkstatt_id : -1;
  cm_RequestAddStraftat(&s);
}

int32_t live_cutscenes() {
  int32_t n = 0;
  for (const cut_Cutscene& c : cut_Cutscenes) n += c.id != -1;
  return n;
}

int32_t open_crimes() {
  int32_t n = 0;
  for (const gs_Straftat& s : Straftat) n += s.status == 1;
  return n;
}

int32_t evidence_pairs() {
  int32_t n = 0;
  for (const gs_Beweis& b : Beweis) n += b.owner != -1 && b.st_id != -1;
  return n;
}

// The scripted player's workshop: its worker produces chairs by the production action, and
// its cart takes them to the market by a transport, where the player sells the load to the
// stalls, and comes back empty by another transport.
HE_request action_request(uint8_t type, uint8_t flags, int32_t person_id) {
  HE_request r;
  memset(&r, 0, sizeof r);
  r.type = type;
  r.person_id = person_id;
  r.owner = -1;
  r.flags = flags;
  r.start_date = gm_CurrentDate;
  for (int32_t& p : r.participant) p = -1;
  return r;
}

bool transport_live() {
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_TRANSPORT)); a; a = he_fn_Handlung())
    if (he_GetData32(a, he_trans::CART) == g.cart_id) return true;
  return false;
}

void send_cart(const gm_GebaeudeInst* start, const gm_GebaeudeInst* goal, int32_t person_id) {
  HE_request r = action_request(HE_TRANSPORT, HE_FLAG_DECIDING, person_id);
  int32_t words[3] = {g.cart_id, start->id, goal->id};
  memcpy(r.data + he_trans::CART, words, sizeof words);
  g.transport = cm_RequestAllocHE(&r);
}

// The load sold to the stall of each good, at the market price.
void sell_load(gm_ObjektInst* load) {
  for (gm_ObjektInst* w = gm_Children(load); w; w = gm_Next(w)) {
    gm_ObjektInst* stall = gm_FindMarktstandLager(w->prototype);
    if (stall && w->amount > 0)
      cm_RequestSellObjekt(stall->id, load->id, w->prototype, w->amount, kStadt, price_of(w->prototype));
  }
}

void tend_workshop() {
  gm_GebaeudeInst* werkstatt = gm_FindGebaeude(g.werkstatt_id);
  gm_GebaeudeInst* markt = gm_FindGebaeude(g.markt_id);
  gm_Character* worker = gm_FindCharacter(g.worker_id);
  gm_Character* owner = werkstatt ? gm_CharacterAt(werkstatt->betreiber) : nullptr;
  if (!g.workshop_actions || !werkstatt || !markt || !owner) return;
  // The worker at work: a production action when he has none, and he on it at once (it
  // ends when it finds no worker).
  if (worker && !he_FromRef(worker->handlung)) {
    HE_request r = action_request(HE_PRODUKTION, HE_FLAG_RESTRICTED, owner->id);
    int16_t product = kStuhl;
    memcpy(r.data + he_prod::PRODUCT, &product, sizeof product);
    int32_t ids[2] = {werkstatt->id, g.lager_id};
    memcpy(r.data + he_prod::WORKSHOP, ids, sizeof ids);
    int32_t request = cm_RequestAllocHE(&r);
    HE* a = done(request) ? he_FromRef(cm_GetRequestResult(request)) : nullptr;
    worker = gm_FindCharacter(g.worker_id);
    if (a && worker) he_RequestChangePlayerHE(werkstatt, nullptr, worker->slot, a);
  }
  // The cart: nothing while it travels or its request is out.
  gm_ObjektInst* cart = gm_FindObjekt(g.cart_id);
  gm_ObjektInst* load = cart ? gm_FindInListe(gm_Children(cart), kLadung) : nullptr;
  if (!load || cart->prototype != kKarren) return;
  if (g.transport >= 0 && cm_GetRequestState(g.transport) == CM_STATE_PENDING) return;
  if (transport_live() || (cart->flag & 0x40)) return;
  if (cart->parent_id == werkstatt->id) {
    // Loaded by one step, sent off by the next once it holds enough.
    if (amount_in(load, kStuhl) >= kLadeMenge) {
      send_cart(werkstatt, markt, owner->id);
      g.sold = false;
      return;
    }
    gm_ObjektInst* lager = gm_FindObjekt(g.lager_id);
    gm_ObjektInst* chairs = lager ? gm_FindInListe(gm_Children(lager), kStuhl) : nullptr;
    int32_t n = chairs ? eval_GetLagerBestand(lager, chairs) : 0;
    if (n > 0) n = eval_GetLagerFrei(load, kStuhl, n);
    if (n > 0) cm_RequestSellObjekt(load->id, g.lager_id, kStuhl, n, kStadt, 0);
  } else if (cart->parent_id == g.strasse_id) { // at the market
    if (!g.sold) {
      sell_load(load);
      g.sold = true;
    } else { // what found no buyer goes back with it
      send_cart(markt, werkstatt, owner->id);
    }
  }
}

void find_scenario_persons();

// The round's accounts: the taxes booked, salaries and removals, the laws whose values
// changed since the last line, and each dynasty head's money and title.
void print_accounts(int32_t round) {
  fprintf(g.out, "accounts %d  taxes %d  salaries %d  removed %d  laws", round, int(g.accounts.steuern),
          int(g.accounts.gehaelter), int(g.accounts.entfernt));
  int changed = 0;
  for (int n = 0; n < TOWN_GESETZE; ++n) {
    int32_t v = gs_GesetzWert(n);
    if (v != g.laws[n]) fprintf(g.out, " %d=%d", n, int(v)), ++changed;
    g.laws[n] = v;
  }
  if (!changed) fprintf(g.out, " unchanged");
  stadt_Zensus z;
  const float index = stadt_GetZensus(&z);
  stadt_Trigger t;
  stadt_GetKatastrophenTrigger(&t);
  fprintf(g.out, "  census persons %d homes %d possible %.1f inhabitants %.1f index %.3f  trigger %d pressure %.2f"
                 " disasters %d running %d",
          int(z.personen), int(z.wohnplaetze), double(z.moeglicheEinwohner), double(z.einwohner), double(index),
          int(t.status), double(t.stand), int(t.anzahl), int(t.ereignis));
  fprintf(g.out, "  heads");
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.active && c.kind >= 5 && c.kind <= 7)
      fprintf(g.out, " %d:%d/%u", int(c.id), int(gm_GetGeld(gm_CharListe(const_cast<gm_Character*>(&c)), kStadt)),
              unsigned(c.titel));
  fprintf(g.out, "\n");
}

void print_held(gm_Character& c) {
  fprintf(g.out, "  %d:", int(c.id));
  for (int n = 0; n < PRV_COUNT; ++n) {
    PrvEvent e{};
    e.event = PRV_BESCHREIBEN;
    const uint8_t r = prv_Dispatch(n, &c, &e);
    if (r != PRV_NICHT) fprintf(g.out, " %d=%02X", n, unsigned(r));
  }
}

// The privileges that are not plainly refused, as number=result: of each living dynasty head,
// then of each other office holder.
void print_privileges(int32_t round) {
  fprintf(g.out, "privileges %d", round);
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || !c.active || c.kind < 5 || c.kind > 7) continue;
    print_held(c);
  }
  fprintf(g.out, "  offices");
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || !c.active || (c.kind >= 5 && c.kind <= 7)) continue;
    if (c.amt != 0 || c.amt_extra[2] != 0) print_held(c);
  }
  fprintf(g.out, "\n");
}

// The citizens' round, from the records alike in run and replay: the living persons; the round
// begin's births (new persons with a parent), deaths and newcomers (new persons of kinds 3 and
// 16 without parents), counted from the persons noted before it; the persons with a figure.
void print_citizens(int32_t round, bool print = true) {
  std::vector<int32_t> living;
  int32_t figures = 0, births = 0, deaths = 0, newcomers = 0, next = 0;
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    if (c.id >= next) next = c.id + 1;
    if (!c.active) continue;
    living.push_back(int32_t(c.id));
    figures += gm_GetCharFigur(&c) != nullptr;
    if (g.next_id < 0 || c.id < g.next_id) continue;
    if (c.verwandte[1] != -1 || c.verwandte[2] != -1) ++births;
    else if (c.kind == 3 || c.kind == 16) ++newcomers;
  }
  std::sort(living.begin(), living.end());
  for (int32_t id : g.living_ids) deaths += !std::binary_search(living.begin(), living.end(), id);
  if (print)
    fprintf(g.out, "round %d citizens living %d births %d deaths %d newcomers %d figures %d\n", round,
            int(living.size()), int(births), int(deaths), int(newcomers), int(figures));
  g.living_ids = std::move(living);
  g.next_id = next;
}

// The rivals that run a workshop, as the run's summary notes them before its first round.
void note_rivals() {
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.kind != 5) continue;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
      const gm_GebaeudeInst& b = lpGebaeudeINST[i];
      if (!b.prototype || b.betreiber != c.slot || gm_GebKlasse(&b) == kWohnsitzKlasse) continue;
      g_rivals.push_back(int32_t(c.id));
      break;
    }
  }
}

void print_round(int32_t round) {
  if (!g.out) return;
  // A replay has no summary: it notes them at its first round, so that a rival who loses his
  // workshop later (a saboteur, a fire) ends with his money in both.
  if (g.replaying && g_rivals.empty()) note_rivals();
  note_rivals_money(round);
  print_chairs(round);
  find_scenario_persons();
  gm_DisplayDate d;
  gm_Date2Display(&gm_CurrentDate, &d);
  fprintf(g.out, "round %d  %02u.%02u.%04d", round, unsigned(d.day), unsigned(d.month), int(d.year));
  fprintf(g.out, "  money");
  for (int32_t id : g.shown) {
    gm_Character* c = gm_FindCharacter(id);
    fprintf(g.out, " %d", c ? gm_GetGeld(gm_CharListe(c), kStadt) : 0);
  }
  fprintf(g.out, "  prices wood %.2f chair %.2f table %.2f", double(gm_GetMarktPreisByProt(kStadt, kHolz)),
          double(gm_GetMarktPreisByProt(kStadt, kStuhl)), double(gm_GetMarktPreisByProt(kStadt, kTisch)));
  fprintf(g.out, "  workshop made %lld  cart sold %lld", static_cast<long long>(g.made),
          static_cast<long long>(g.sold_units));
  fprintf(g.out, "  market %d units  npc steps %d\n", int(market_units(nullptr)), int(g.npc_steps));
  g.npc_steps = 0;
  print_examinations();
  print_accounts(round);
  print_privileges(round);
  print_citizens(round);
  drv_ErrandsPrint(g.out, round);
  drv_TownLifePrint(g.out, round);
  drv_MastersPrint(g.out, round);
  drv_HarvestPrint(g.out, round);
  drv_FestPrint(g.out, round);
}

// The round's cart trips into the run's count.
void count_trips() {
  g.trips += g.round_trips;
  if (g.round_trips > 0) ++g.trip_rounds;
  if (g.master_tick) ++g.master_rounds;
  g.master_tick = false;
  g.round_trips = 0;
  ++g.rounds_run;
}

// One clock tick per game hour, as the frame driver's ticks reach every hour: the masters
// re-plan at 08:00 and 13:00 and sell at odd hours.
// The disasters' actions of this hour: a line for each new one and each house fire, and the
// end of each one gone since the last hour.
void print_disasters() {
  if (!g.disasters || !g.out) return;
  std::vector<State::Seen> now;
  for (int32_t i = 0; i < he_OrderCount(); ++i) {
    HE* a = he_OrderAt(i);
    if (!a || (a->type != 78 && a->type != 79 && a->type != 80 && a->type != 89)) continue;
    now.push_back({a->serial, a->type, a->phase});
    bool same = false;
    for (const State::Seen& s : g.seen) same = same || (s.serial == a->serial && s.phase == a->phase);
    const gm_GebaeudeInst* geb = a->type == 79 ? gm_FindGebaeude(he_GetData32(a, 0)) : nullptr;
    if (same && !geb) continue;
    fprintf(g.out, "%02d:00 disaster %d serial %d phase %d", int(gm_CurrentDate.hour), int(a->type), int(a->serial),
            int(a->phase));
    if (geb) fprintf(g.out, " building %d condition %d intensity %d", int(geb->id), int(geb->zustand), int(he_GetData32(a, 4)));
    if (a->type == 89) fprintf(g.out, " severity %d target %d", int(he_GetData32(a, 0)), int(he_GetData32(a, 32)));
    fprintf(g.out, "\n");
  }
  for (const State::Seen& s : g.seen) {
    bool live = false;
    for (const State::Seen& n : now) live = live || n.serial == s.serial;
    if (!live) fprintf(g.out, "%02d:00 disaster %d serial %d ends\n", int(gm_CurrentDate.hour), int(s.type), int(s.serial));
  }
  g.seen = std::move(now);
}

// --disaster: the town person's request, as the trigger makes it.
void request_disaster(const char* kind) {
  if (!kind || !gm_StadtCharacter) return;
  const bool fire = !strcmp(kind, "fire"), plague = !strcmp(kind, "plague");
  const uint8_t type = fire ? 78 : plague ? 89 : 80;
  HE_request r = he_NewRequest(type, gm_StadtCharacter->id, fire ? 1 : 2);
  const int32_t first = plague ? 3 : -1, radius = 1000;
  std::memcpy(r.data, &first, 4);
  if (!plague) std::memcpy(r.data + 68, &radius, 4);
  if (plague && r.start_date.hour < 11) gm_SetTimeOfDay(&r.start_date, 11, 0, 0);
  fprintf(g.out ? g.out : stdout, "disaster %s requested\n", kind);
  cm_RequestAllocHE(&r);
  pump();
}

void tick_hours() {
  for (int h = 0; h < kHoursPerStep; ++h) {
    gm_Date next = gm_CurrentDate;
    gm_AddTime(&next, 1, 0, drv_MarktTickSeconds());
    cm_RequestClockTick(&next);
    pump();
    play_cutscenes(schedule);
    print_disasters();
    drv_EventHour(g.out);
  }
}

int run_scenario(const drv_Options* o, drv_Result* res) {
  if (!find_scenario()) return failed(DRV_ERR_SETUP, "the scenario's records are not in the town template");
  g.disasters = o->disaster != nullptr;
  g.ai_report = o->ai_report;
  if (g.ai_report) drv_AiReportStart();
  for (int32_t round = 1; round <= o->rounds; ++round) {
    if (round == 1) vacate(o);
    if (round == 1) request_disaster(o->disaster);
    if (round == 1 && o->event) drv_EventRequest(o->event, g.out);
    drv_MarktRequest(true);
    for (int step = 0; step < kSteps; ++step) {
      tend_workshop();
      for (int i = 0; i < o->actions; ++i) act();
      if (o->works && round == 1 && step == 0) drv_WorksRequest(g.werkstatt_id, g.out);
      if (court_test(o)) drv_CourtRequest((round - 1) * kSteps + step, g.out);
      if (guards_test(o)) drv_GuardsRequest((round - 1) * kSteps + step, g.out);
      if (thieves_test(o)) drv_ThievesRequest((round - 1) * kSteps + step, g.out);
      if (bands_test(o)) drv_BandsRequest((round - 1) * kSteps + step, g.out);
      drv_GatherRequest((round - 1) * kSteps + step, g.out);
      drv_FestRequest((round - 1) * kSteps + step, g.out); // --feast
      if (o->build && round == 1 && step == 0) drv_BuildRequest(o->build, g.out);
      pump();
      if (o->works) drv_WorksResolve();
      drv_BuildResolve();
      he_RunEventBar(); // until the frame driver exists: once per driver loop
      tick_hours();
    }
    // The night's office business, as the round loop does it, and the round begin's cutscenes.
    if (o->vacate >= 0) print_offices(round, "before council");
    main_Council();
    if (o->vacate >= 0) print_offices(round, "after council");
    play_cutscenes(round_begin_queue);
    mark(kTagUpdate, uint32_t(round));
    print_citizens(round, false); // the persons before the round begin
    round_update();
    round_permits();
    pump();
    mark(kTagEnd, uint32_t(round));
    print_round(round);
    drv_LivingPrint(g.out, round);
    drv_LivingHerePrint(g.out, round); // a replay plays none itself
    drv_MissionPrint(g.out, round);
    if (o->works) drv_WorksPrint(g.out, round);
    if (o->ai_answers) drv_AntwortenPrint(g.out, round, pump);
    if (o->ai_report) drv_AiReportPrint(g.out, round);
    drv_BuildPrint(g.out, round);
    count_trips();
    res->rounds = round;
  }
  return DRV_OK;
}

// The persons a round line shows, found in slot order (the replay does not know their ids
// before the log's set-up ran): the first three heads, of kinds 3, 5, 6 and 7 (the
// inhabitants keep no money).
void find_scenario_persons() {
  int n = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && (c.kind == 3 || c.kind == 5 || c.kind == 6 || c.kind == 7) && n < kHaendler)
      g.shown[n++] = c.id;
}

// ---- the network game ----
// The stream every machine runs is the same: the server returns every record to every
// machine in one order. A round ends at a sync point: each machine sends a sync message, the
// server holds them until all have sent theirs and releases them back to back; each machine
// waits for its own, its execution pass ending right behind it, and then runs the round
// update. Only the no-effect syncs of the others lie between the places where the machines
// run it, so it runs at one place of the stream everywhere.

void sync_point() {
  ++g.points;
  g.own_sync_ran = false;
  int32_t round = g.points - 1; // point 1 ends the set-up; the last one the game
  if (round < 1 || round > g.rounds) return;
  round_update(); // in a network game its direct steps only: it requests nothing
  g.checksum = gm_StateCrc();
  State::Kept& k = g.kept[round % 4];
  k.round = round;
  k.checksum = g.checksum;
  k.told = false;
  k.dump.clear();
  if (g.dump_dir) k.dump = drv_DumpBytes(drv_DumpState(round, g.machine));
  if (g.out) {
    fprintf(g.out, "round %d checksum %08X\n", round, unsigned(g.checksum));
    fprintf(g.out, "round %d workshop made %lld cart sold %lld\n", round, static_cast<long long>(g.made),
            static_cast<long long>(g.sold_units));
    fprintf(g.out, "round %d crimes %d next %d cutscenes %d next %d evidence %d\n", round, int(open_crimes()),
            int(st_id), int(live_cutscenes()), int(cut_NextId), int(evidence_pairs()));
    if (cm_DroppedChains) fprintf(g.out, "round %d dropped chains %d\n", round, int(cm_DroppedChains));
    if (g.past_sync) fprintf(g.out, "round %d commands run past the sync %d\n", round, int(g.past_sync));
    int32_t shared = 0;
    for (int32_t i = 0; i < HE_MAX; ++i) shared += he_Table[i].type && !(he_Table[i].flags & HE_FLAG_RESTRICTED);
    fprintf(g.out, "round %d actions live %d shared, %d refused for room\n", round, int(shared), int(he_SharedRoomRefusals));
    drv_TownLifePrint(g.out, round);
    drv_MastersPrint(g.out, round);
    drv_HarvestPrint(g.out, round);
    drv_FestPrint(g.out, round);
    drv_LivingPrint(g.out, round);
    if (g.he_test) {
      drv_HeCounts n = drv_HeTestCount(g.machine);
      fprintf(g.out, "round %d actions shared %d restricted %d foreign %d\n", round, int(n.shared),
              int(n.restricted), int(n.foreign));
    }
    fflush(g.out);
  }
}

// The driver's checksum message, a system message that changes nothing (a sync carries no
// data): the sender's checksum of the round before, sent right before its sync.
constexpr uint8_t kSysChecksum = 20;
constexpr int kSyncRound = CM_PAYLOAD + 1, kSyncChecksum = CM_PAYLOAD + 5, kSyncMarker = CM_PAYLOAD + 9;
constexpr int32_t kChecksumMarker = int32_t(cm_FourCC("csum"));

// Another machine's checksum against ours: the first time a round differs it is told, and
// with a dump folder our state of that round is written.
void compare_checksum(const cm_Command* cmd) {
  if (cm_Get32(cmd, kSyncMarker) != kChecksumMarker) return;
  const int32_t round = cm_Get32(cmd, kSyncRound);
  const uint32_t theirs = uint32_t(cm_Get32(cmd, kSyncChecksum));
  State::Kept& k = g.kept[(round % 4 + 4) % 4];
  if (round < 1 || k.round != round || k.checksum == theirs) return;
  ++g.differing;
  if (g.out) {
    fprintf(g.out, "round %d differs: machine %d %08X\n", int(round), int(cmd->sender), unsigned(theirs));
    fflush(g.out);
  }
  if (k.told || !g.dump_dir) return;
  k.told = true;
  char path[1024];
  snprintf(path, sizeof path, "%s/round-%d-machine-%d.dump", g.dump_dir, int(round), int(g.machine));
  if (!drv_DumpWrite(path, k.dump) && g.out) fprintf(g.out, "round %d: the dump %s could not be written\n", int(round), path);
}

int32_t net_exec(cm_Command* cmd, cm_RequestSlot* slot) {
  uint8_t type = cmd->type;
  ++g.commands;
  if (g.own_sync_ran) ++g.past_sync;
  before_command(cmd);
  int32_t result = g.real[type] ? g.real[type](cmd, slot) : 0;
  after_command(cmd);
  // Our own sync comes back with its request slot and the number the server gave us.
  if (type == 32 && cm_Get8(cmd, CM_PAYLOAD) == kSysSync && slot) {
    g.machine = cmd->sender;
    g.own_sync_ran = true;
  }
  if (type == 32 && cm_Get8(cmd, CM_PAYLOAD) == kSysChecksum && !slot) compare_checksum(cmd);
  return result;
}

bool pass_sync_point() {
  // The checksum of the round before goes out ahead of the sync (none before the first round).
  const State::Kept& k = g.kept[(g.points - 1 + 4) % 4];
  if (g.points >= 2 && k.round == g.points - 1) {
    uint8_t data[CM_SYSMSG_DATA] = {};
    const int32_t words[3] = {k.round, int32_t(k.checksum), kChecksumMarker};
    memcpy(data, words, sizeof words);
    cm_RequestSysMessage(kSysChecksum, data); // a refusal shows at the sync right behind
  }
  if (!drv_NetSync(DRV_NET_WAIT_MS)) return false;
  sync_point();
  return true;
}

bool connection_lost(void*) { return nt_ConnLost != 0; }
bool tick_reached(void*) { return gm_CompareDate(&gm_CurrentDate, &g.tick) >= 0; }

// Every machine finds the scenario's records in the state after the set-up point, alike:
// the traders in slot order, the workshop and the market by their prototypes.
bool find_scenario() {
  if (!gm_StadtCharacter) return false;
  g.stadt_id = gm_StadtCharacter->id;
  int n = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 3 && n < kHaendler) g.haendler[n++] = c.id;
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst& b = lpGebaeudeINST[i];
    if (b.prototype == kWerkstatt && g.werkstatt_id < 0) g.werkstatt_id = b.id;
    if (b.prototype == kMarkt && g.markt_id < 0) g.markt_id = b.id;
  }
  gm_ObjektInst* lager = find_below(g.werkstatt_id, 0, GM_GOODS_STORE);
  gm_ObjektInst* stand = find_below(g.markt_id, GM_STAND_FIRST, GM_GENERAL_STORE);
  if (n < kHaendler || !lager || !stand) return false;
  g.lager_id = lager->id;
  g.stand_lager_id = stand->id;
  return find_transport();
}

int net_game(const drv_Options* o, drv_Result* res) {
  if (!drv_NetJoin(o->players)) return net_failed();
  // Every machine, the host's included, starts from the host's template passed through the
  // stream by the game's network start, whatever it loaded itself; a new game every machine
  // has set up alike from the seed.
  if (!o->new_game) {
    const int32_t start = init_ReceiveNetworkTemplate(kNetTemplate);
    if (start == 1) return failed(DRV_ERR_NET, "the town template could not be sent");
    if (start != 0) return failed(DRV_ERR_NET, "the town template did not arrive");
    if (g.out) {
      fprintf(g.out, "template received\n");
      fflush(g.out);
    }
  }
  // Each machine's head of its dynasty: kind 6 here and 7 on the others, which the checksum
  // counts alike. It is in the state of every machine once the set-up point is passed.
  if (cm_RequestCreatePlayer(-1, -1, 20, 0, kWappen, 0, 0, "Spieler", "Vobra") < 0) return setup_failed();
  if (!pass_sync_point()) return net_failed();
  if (!find_scenario()) return failed(DRV_ERR_SETUP, "the scenario's records are not in the state after the set-up");
  // Each machine decides for its share of the computer persons.
  sv_HumanPlayers = uint8_t(o->players);
  main_GameMode |= MAIN_MODE_NETWORK;
  ai_LocalPlayerIndex = g.machine - 1;
  // Each machine's player: the seed given, moved on by the machine's number.
  g.local = o->seed + uint32_t(g.machine - 1) * 1000003u;
  if (!g.local) g.local = 1;
  g.tick = gm_CurrentDate;
  // The office business waits for its commands through the network (the hook back after).
  struct Poll {
    void (*kept)() = gm_Hook.sv_PollCommands;
    ~Poll() { gm_Hook.sv_PollCommands = kept; }
  } poll;
  gm_Hook.sv_PollCommands = [] {
    if (!drv_NetPumpOnce()) drv_NetIdleWait();
  };
  for (int32_t round = 1; round <= o->rounds; ++round) {
    if (round == 1 && g.machine == 1) vacate(o);
    drv_MarktRequest(g.machine == 1);
    for (int step = 0; step < kSteps; ++step) {
      if (g.machine == 1) tend_workshop();
      for (int i = 0; i < o->actions; ++i) act();
      if (g.he_test) drv_HeTestRequest(g.machine, (round - 1) * kSteps + step);
      if (o->works && round == 1 && step == 0) drv_WorksRequest(g.werkstatt_id, g.out);
      if (court_test(o) && g.machine == 1) drv_CourtRequest((round - 1) * kSteps + step, g.out);
      if (guards_test(o) && g.machine == 1) drv_GuardsRequest((round - 1) * kSteps + step, g.out);
      if (thieves_test(o) && g.machine == 1) drv_ThievesRequest((round - 1) * kSteps + step, g.out);
      if (bands_test(o) && g.machine == 1) drv_BandsRequest((round - 1) * kSteps + step, g.out);
      if (g.machine == 1) drv_GatherRequest((round - 1) * kSteps + step, g.out);
      if (g.machine == 1) drv_FestRequest((round - 1) * kSteps + step, g.out); // --feast
      if (o->build && round == 1 && step == 0 && g.machine == 1) drv_BuildRequest(o->build, g.out);
      pump();
      if (o->works) drv_WorksResolve();
      drv_BuildResolve();
      he_RunEventBar(); // until the frame driver exists: once per driver loop
      // The host keeps the clock; its dates follow from the set-up date alone, so every
      // machine knows each hour's date and plays the hour's cutscenes once that tick has run
      // here, as the frame driver's scheduler does after the tick on every machine.
      for (int h = 0; h < kHoursPerStep; ++h) {
        gm_AddTime(&g.tick, 1, 0, drv_MarktTickSeconds());
        if (o->host) cm_RequestClockTick(&g.tick);
        if (!drv_NetPumpUntil(tick_reached, nullptr, DRV_NET_WAIT_MS, "the hour's clock tick")) return net_failed();
        play_cutscenes(schedule);
      }
    }
    town_life(round, g.machine);
    if (!pass_sync_point()) return net_failed();
    if (o->works) drv_WorksPrint(g.out, round);
    drv_BuildPrint(g.out, round);
    if (o->vacate >= 0 && g.machine == 1) network_council();
    round_permits();
    count_trips();
    res->rounds = round;
  }
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && ai_IsLocalMaster(&c)) g_decided.push_back(int32_t{c.id});
  struct Differing { // the end point's syncs bring the last round's checksums
    drv_Result* res;
    ~Differing() { res->differing = g.differing; }
  } differing{res};
  // The end point: each machine sends its sync only after its last round, so once any machine
  // is past it every machine has run every round and it may leave. Whoever leaves ends the
  // game for all: a machine that loses the connection while it waits here is done as well.
  if (!pass_sync_point() && !nt_ConnLost) return net_failed();
  if (o->host && !nt_ConnLost) drv_NetPumpUntil(connection_lost, nullptr, kLeaveWaitMs, "the others to leave");
  return DRV_OK;
}

int run_net(const drv_Options* o, drv_Result* res) {
  if (o->players < SRV_MIN_PLAYERS || o->players > SRV_MAX_PLAYERS || (!o->host && (!o->join || !o->port)))
    return failed(DRV_ERR_NET, "a network game needs 2 to 8 players and the server's address");
  g.players = o->players;
  g.rounds = o->rounds;
  uint16_t port = o->port;
  if (o->host) {
    port = drv_NetStartServer(o->server_dir, o->players, o->port);
    if (!port) return net_failed();
  }
  int rc = drv_NetConnect(o->host ? "127.0.0.1" : o->join, port) ? DRV_OK : net_failed();
  if (rc == DRV_OK && o->host && g.out) { // connected: the others may come now
    fprintf(g.out, "port %u\n", unsigned(port));
    fflush(g.out);
  }
  if (rc == DRV_OK) rc = net_game(o, res);
  cm_Close();
  nt_Reset();
  if (o->host) drv_NetStopServer();
  return rc;
}

// ---- replay ----

// A log read as a stream, record by record: no size bounds it, and a record is whole or the
// log is damaged.
class LogReader {
 public:
  explicit LogReader(const char* path) : f_(path ? fopen(path, "rb") : nullptr) {}
  ~LogReader() {
    if (f_) fclose(f_);
  }
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;
  bool ok() const { return f_ != nullptr; }
  size_t pos() const { return pos_; }
  // The next n bytes; false when the log ends first (what was there is consumed).
  bool read(void* out, size_t n) {
    size_t got = fread(out, 1, n, f_);
    pos_ += got;
    return got == n;
  }
  bool at_end() {
    int c = fgetc(f_);
    if (c == EOF) return true;
    ungetc(c, f_);
    return false;
  }

 private:
  FILE* f_;
  size_t pos_ = 0;
};

struct LogHeader {
  uint32_t magic = 0, version = 0, seed = 0, rounds = 0;
};

bool read_header(LogReader& in, LogHeader* h) {
  uint8_t b[16];
  if (!in.read(b, sizeof b)) return false;
  *h = {get32(b), get32(b + 4), get32(b + 8), get32(b + 12)};
  return true;
}

struct LogRecord {
  uint8_t tag = 0;
  uint8_t cmd[CM_WIRE_MAX] = {};
  uint32_t local = 0;         // the local stream before the run's executor
  cm_RequestSlot answer = {}; // what the run's executor answered
  uint32_t sent = 0;          // the digest of the payload as requested
  uint32_t length = 0;
  uint8_t payload[CM_LONG_PAYLOAD_MAX] = {};
  uint32_t value = 0;
};

int damaged(const char* what, size_t at) {
  return failed(DRV_ERR_REPLAY, "the replay log is damaged: %s at byte %zu", what, at);
}

// The next record whole and known; *end at the log's end.
int read_record(LogReader& in, LogRecord* r, bool* end) {
  *end = in.at_end();
  if (*end) return DRV_OK;
  const size_t at = in.pos();
  in.read(&r->tag, 1);
  if (r->tag == kTagCommand) {
    // Behind the record: the local stream, then the answer's state, kind and result.
    constexpr size_t kAnswer = CM_WIRE_MAX + 4, kLength = kAnswer + 6;
    uint8_t fixed[kLength + 2];
    if (!in.read(fixed, sizeof fixed)) return damaged("a command record is cut", at);
    if (fixed[0] >= CM_TYPES) return damaged("a command of an unknown type", at);
    memcpy(r->cmd, fixed, CM_WIRE_MAX);
    r->local = get32(fixed + CM_WIRE_MAX);
    if (fixed[kAnswer] > CM_STATE_FAILED) return damaged("an answer of an unknown state", at);
    r->answer = {fixed[kAnswer], fixed[kAnswer + 1], -1, get32(fixed + kAnswer + 2)};
    r->length = uint32_t(fixed[kLength]) | uint32_t(fixed[kLength + 1]) << 8;
    if (r->length > uint32_t(CM_LONG_PAYLOAD_MAX)) return damaged("a long payload past 1022 bytes", at);
    if (!in.read(r->payload, r->length)) return damaged("a long payload is cut", at);
    uint8_t sent[4];
    if (!in.read(sent, sizeof sent)) return damaged("a command record is cut", at);
    r->sent = get32(sent);
    return DRV_OK;
  }
  if (r->tag == kTagUpdate || r->tag == kTagEnd || r->tag == kTagChecksum || r->tag == kTagLocal ||
      r->tag == kTagCutFree) {
    uint8_t v[4];
    if (!in.read(v, sizeof v)) return damaged("a record is cut", at);
    r->value = get32(v);
    return DRV_OK;
  }
  return damaged("a record of an unknown kind", at);
}

// The log's header, checked.
int open_log(LogReader& in, const char* path) {
  if (!in.ok()) return failed(DRV_ERR_REPLAY, "the replay log %s cannot be read", path);
  LogHeader h;
  if (!read_header(in, &h)) return damaged("the header is cut", in.pos());
  if (h.magic != kLogMagic) return failed(DRV_ERR_REPLAY, "the file is not a replay log of this driver");
  if (h.version != kLogVersion)
    return failed(DRV_ERR_REPLAY, "the replay log has version %u, this driver reads %u", unsigned(h.version),
                  unsigned(kLogVersion));
  return DRV_OK;
}

// The whole log is checked before anything of it runs: every record whole and known, and the
// run's checksum as the last record. A log cut anywhere, even between two records, is damaged.
int check_log(const char* path) {
  LogReader in(path);
  int rc = open_log(in, path);
  static LogRecord r;
  for (bool end = false; rc == DRV_OK;) {
    rc = read_record(in, &r, &end);
    if (rc != DRV_OK) return rc;
    if (end) return damaged("the final checksum record is missing", in.pos());
    if (r.tag == kTagChecksum) return in.at_end() ? DRV_OK : damaged("bytes follow the final checksum record", in.pos());
  }
  return rc;
}

// Whether the replay's request n is this logged command: its type alike, its record's data as
// the run requested it (the run's executor writes the seed it draws into the logged record, the
// replay's own request has none), and its long payload unless `loose`. (A record's own draws,
// such as a cutscene's seed, follow the local stream, which may have gone another way within
// the command that requested it. An action's type data may hold its own requests' numbers,
// which differ in the replay: a loose match takes the record's fields alone.)
bool same_request(int32_t n, const cm_Command& logged, const LogRecord& r, bool loose) {
  const cm_Command& own = cm_SendRing[uint32_t(n) & CM_SLOT_MASK];
  if (own.Count != n || own.type != logged.type || payload_digest(own.payload) != r.sent) return false;
  if (!r.length) return own.next_part == 0;
  if (loose) return own.next_part != 0;
  // The parts carry the payload's two length bytes and then its data.
  uint8_t staged[CM_PART_BYTES * CM_LONG_PARTS_MAX];
  size_t got = 0;
  for (int32_t p = own.next_part; p != 0; p = cm_SendRing[uint32_t(p) & CM_SLOT_MASK].next_part) {
    const cm_Command& part = cm_SendRing[uint32_t(p) & CM_SLOT_MASK];
    if (part.Count != p || got + CM_PART_BYTES > sizeof staged) return false;
    memcpy(staged + got, part.payload, CM_PART_BYTES);
    got += CM_PART_BYTES;
  }
  const uint32_t length = got >= 2 ? uint32_t(staged[0]) | uint32_t(staged[1]) << 8 : 0;
  return length == r.length && (!length || (length + 2 <= got && memcmp(staged + 2, r.payload, length) == 0));
}

// A logged command that carries out a request the replay made again and still holds gives it
// the run's answer, where the command ran in the run: the oldest such request waiting, alike
// whole, else alike in its record's fields.
void answer(const cm_Command& logged, const LogRecord& r) {
  constexpr int32_t kWindow = 4096; // the replay's requests looked back on
  for (bool loose : {false, true}) {
    if (loose && !r.length) return;
    for (int32_t n = std::max(1, cm_RequestCount - kWindow); n <= cm_RequestCount; ++n) {
      cm_RequestSlot& slot = cm_RequestSlots[uint32_t(n) & CM_SLOT_MASK];
      if (slot.state != CM_STATE_PENDING || g.answers.count(n) || !same_request(n, logged, r, loose)) continue;
      g.answers[n] = slot = {r.answer.state, r.answer.kind, slot.number, r.answer.result};
      return;
    }
  }
}

int run_replay(const char* path, drv_Result* res) {
  int rc = check_log(path);
  if (rc != DRV_OK) return rc;
  g.answers.clear();
  LogReader in(path);
  rc = open_log(in, path);
  static LogRecord r;
  for (bool end = false; rc == DRV_OK;) {
    rc = read_record(in, &r, &end);
    if (rc != DRV_OK || end) break;
    if (r.tag == kTagCommand) {
      cm_Command c;
      cm_ClearCommand(&c, 0);
      memcpy(&c, r.cmd, CM_WIRE_MAX);
      memcpy(cm_LongPayload, r.payload, r.length);
      cm_LongPayloadLength = r.length;
      c.prev = c.next = CM_LINK_NONE;
      ++g.commands;
      // Another machine's view of the command: no request slot here, so the executor takes
      // the logged seeds instead of drawing. It resolves special ids again; they must come
      // out as logged.
      uint8_t logged[CM_WIRE_MAX];
      memcpy(logged, &c, CM_WIRE_MAX);
      before_command(&c);
      // What this machine draws for itself while the command runs, its restricted actions'
      // choices, it draws as the run's did.
      rnd_LocalSeed(r.local);
      if (g.real[c.type]) g.real[c.type](&c, nullptr);
      if (c.type == 28) drv_BuildReplayFollow();
      answer(*reinterpret_cast<const cm_Command*>(r.cmd), r);
      if (memcmp(logged, &c, CM_WIRE_MAX) != 0) ++res->diverged;
      after_command(&c);
      continue;
    }
    if (r.tag == kTagCutFree) {
      cut_FreeCutscene(int32_t(r.value));
      continue;
    }
    if (r.tag == kTagLocal) {
      install(swallow_exec);
      local_data(r.value);
      pump();
      install(nullptr);
    } else if (r.tag == kTagUpdate) {
      print_citizens(int32_t(r.value), false);
      install(swallow_exec);
      round_update();
      round_permits();
      pump();
      install(nullptr);
    } else if (r.tag == kTagEnd) {
      drain();
      res->rounds = int32_t(r.value);
      print_round(int32_t(r.value));
      drv_LivingPrint(g.out, int32_t(r.value));
    } else {
      res->logged_checksum = r.value;
      break;
    }
  }
  return rc;
}

// The model opened on the data set, and the file system on the game data folder above it
// (the data directory's parent; a whole game folder would be scanned in vain).
bool open_data(const char* data_dir, std::string* dir) {
  reset_model();
  *dir = data_dir;
  if (!dir->empty() && dir->back() != '/') *dir += '/';
  if (gm_Open(dir->c_str()) != 0) return false;
  gm_LoadPersonData((*dir + "persons.dat").c_str()); // names only; without it persons are nameless
  eval_FillPreise();
  std::string game = dir->substr(0, dir->size() - 1);
  size_t slash = game.find_last_of('/');
  game = slash == std::string::npos ? "." : game.substr(0, slash);
  return vfs_init(game.c_str(), VFS_MODE_UPPER) == 1;
}

// The 160 x 120 picture the automatic and network saves take: sky, roofs and a street.
bool write_standard_picture() {
  std::vector<uint8_t> rgb(LS_THUMB_BYTES);
  for (int y = 0; y < LS_THUMB_H; ++y)
    for (int x = 0; x < LS_THUMB_W; ++x) {
      uint8_t* p = &rgb[size_t(3 * (y * LS_THUMB_W + x))];
      int roof = 50 + ((x / 20) % 3) * 8 - (x % 20 < 10 ? x % 20 : 20 - x % 20);
      if (y < roof) {
        p[0] = uint8_t(90 + y), p[1] = uint8_t(140 + y / 2), p[2] = 220;
      } else if (y < roof + 6) {
        p[0] = 150, p[1] = 50, p[2] = 40;
      } else if (y < 96) {
        p[0] = 200, p[1] = 180, p[2] = 140;
      } else {
        p[0] = 110, p[1] = 100, p[2] = 90;
      }
    }
  tp_vfs_file* f = vfs_Tfopen(kStandardPicture, "wbn", vfs_Root);
  if (!f) return false;
  bool ok = vfs_fwrite(rgb.data(), 1, uint32_t(rgb.size()), f) == int32_t(rgb.size());
  return vfs_fclose(f) == 0 && ok;
}

// One run from a fresh state.
int run(const drv_Options* o, drv_Result* res) {
  if (!o || !o->data_dir) return failed(DRV_ERR_DATA, "no data folder");
  g.log.clear();
  g.replaying = o->replay_path != nullptr;
  g.logging = !g.replaying && o->log_path;
  g.commands = 0;
  g.local = o->seed ? o->seed : 1;
  g.out = o->out;
  g.net = o->host || o->join;
  g.he_test = g.net && o->he_test;
  g.staff = o->staff && !o->replay_path;
  g.staff_replay = o->staff && o->replay_path;
  g.staff_day = -1;
  drv_MarktStart(o->market, o->out);
  drv_WorksStart();
  drv_BuildStart();
  drv_LebenStart(o->new_game && !o->replay_path);
  drv_LivingStart();
  drv_CourtStart(court_test(o), court_test(o) && !o->replay_path);
  drv_GuardsStart(guards_test(o), guards_test(o) && !o->replay_path);
  drv_ThievesStart(thieves_test(o), thieves_test(o) && !o->replay_path);
  drv_BandsStart(bands_test(o), bands_test(o) && !o->replay_path);
  drv_GatherStart(o->gatherings, o->gatherings && !o->replay_path);
  drv_ErrandsStart();
  drv_MastersStart();
  drv_HarvestStart();
  drv_FestStart(o->feast, o->feast && !o->replay_path);
  drv_MissionForget();
  // The town's daily life comes with the staff's day, which puts the workers at work and the
  // guests in the taverns; a replay with --staff prints its lines again.
  drv_TownLifeStart(o->new_game && o->staff, o->new_game && o->staff && !o->replay_path,
                    o->broadcast && !o->replay_path, o->broadcast && o->host, o->out);
  g.to_work = g.placed = g.home = g.tavern = 0;
  g.players = 1;
  g.machine = 0;
  for (State::Kept& k : g.kept) k = State::Kept{};
  g.dump_dir = o->dump_dir;
  g.differing = 0;
  g.points = g.rounds = 0;
  g.checksum = 0;
  g.stadt_id = g.werkstatt_id = g.markt_id = g.lager_id = g.stand_lager_id = -1;
  g.strasse_id = g.worker_id = g.cart_id = g.load_id = g.transport = -1;
  g.sold = true;
  g.workshop_actions = o->workshop_actions;
  g.made = g.sold_units = 0;
  for (int32_t& h : g.haendler) h = -1;
  for (int32_t& h : g.shown) h = -1;

  g.npc_steps = 0;
  g.trips = 0;
  g.round_trips = g.trip_rounds = g.rounds_run = 0;
  g.stray_trips = 0;
  g.master_rounds = 0;
  g.master_tick = false;
  g.accounts = {};
  stadt_InitStadt(); // as the game's start does: the town model and the trigger not yet set up
  g_decided.clear();
  g_rivals.clear();
  g_rivals_seen.clear();
  sv_HumanPlayers = 1;
  main_GameMode &= uint16_t(~MAIN_MODE_NETWORK);
  ai_LocalPlayerIndex = ai_DayPlayerIndex = 0;

  // A new game's template set-up runs again in its replay, under the seed of the logged run.
  if (g.replaying && o->new_game) {
    LogReader in(o->replay_path);
    LogHeader h;
    if (in.ok() && read_header(in, &h) && h.magic == kLogMagic && h.seed) g.local = h.seed;
  }
  // The game begins from the demo town's template, as a new game of the shell does.
  std::string dir;
  if (!open_data(o->data_dir, &dir)) return failed(DRV_ERR_DATA, "the data set in %s could not be opened", o->data_dir);
  // The start-up's step until the shell has it: the method table (the template's slice block
  // replaces the slice state it sets). The masters' decisions draw from the local stream that
  // reset_model seeded from the run's seed.
  ai_Init();
  if (o->new_game) {
    int rc = new_game_template(o->new_game, dir);
    if (rc != DRV_OK) return rc;
  } else {
    const char* tmpl = g.net ? kNetTemplate : kCityTemplate;
    if (ls_LoadGame(tmpl, 5) != 1) return failed(DRV_ERR_DATA, "the town template %s could not be loaded", tmpl);
  }

  for (int n = 0; n < TOWN_GESETZE; ++n) g.laws[n] = gs_GesetzWert(n); // the laws the game starts with
  for (int t = 0; t < CM_TYPES; ++t) g.real[t] = cm_ExecTable[t];
  if (g.net) {
    if (g.replaying || o->log_path) // a network game is neither logged nor replayed
      return failed(DRV_ERR_NET, "a network game is neither logged nor replayed");
    // A network new game: every machine sets it up alike from the seed before it joins (the
    // host's first line stays its port).
    if (o->new_game) {
      FILE* out = g.out;
      g.out = nullptr;
      int rc = new_game(o);
      g.out = out;
      if (rc != DRV_OK) return rc;
    }
    install(net_exec);
    int rc = run_net(o, res);
    res->commands = g.commands;
    res->checksum = g.checksum;
    install(nullptr);
    if (g.out && rc == DRV_OK && o->new_game) {
      fprintf(g.out, "road cells %d\n", int(rd_CountWegCells(d3_TownFloor)));
      print_kinds();
      fprintf(g.out, "\n");
      print_rivals(true);
    }
    return rc;
  }
  install(g.replaying ? nullptr : logging_exec);

  int rc = DRV_OK;
  if (o->new_game && !g.replaying) rc = new_game(o);
  if (rc == DRV_OK) rc = g.replaying ? run_replay(o->replay_path, res) : run_scenario(o, res);
  res->commands = g.commands;
  res->checksum = gm_StateCrc();
  if (rc == DRV_OK && g.logging) {
    mark(kTagChecksum, res->checksum);
    if (!write_log(o->log_path, o)) rc = failed(DRV_ERR_LOG, "the log %s could not be written", o->log_path);
  }
  if (g.out && rc == DRV_OK && o->new_game) {
    print_kinds();
    fprintf(g.out, "\n");
    print_rivals(true);
  }
  if (g.out && rc == DRV_OK) fprintf(g.out, "checksum %08X\n", unsigned(res->checksum));
  install(nullptr);
  return rc;
}

} // namespace

void drv_StartServices() {
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  m_init(8192);
  rnd_SelectVariant(RND_DDRAW);
  shell_InstallHooks();
}

void drv_StopServices() {
  vfs_exit(0);
  he_FreeAll();
  cm_Close();
  nt_Reset();
  gm_Reset();
  drop_scene();
  // The models and animations loaded go too: the next start's memory table drops their blocks.
  d3_FreeAnimStock();
  d3_FreeStockList();
  gm_ResetPersonData();
}

int drv_Run(const drv_Options* o, drv_Result* res) {
  if (!res) return DRV_ERR_DATA;
  *res = {};
  g.why[0] = 0;
  drv_NetClearFailure();
  int rc = run(o, res);
  drv_TownLifeStop();
  if (rc != DRV_OK && !g.why[0]) failed(rc, "failed (%d)", rc);
  if (rc != DRV_OK) snprintf(res->why, sizeof res->why, "%s", g.why);
  return rc;
}

int drv_WriteTemplates(const char* data_dir) {
  if (!data_dir) return DRV_ERR_DATA;
  g = State{};
  std::string dir;
  if (!open_data(data_dir, &dir)) return DRV_ERR_DATA;
  for (int t = 0; t < CM_TYPES; ++t) g.real[t] = cm_ExecTable[t];
  write_town();
  int rc = setup_commands();
  if (rc != DRV_OK) return rc;
  gm_CurrentDate = {};
  gm_SetTimeOfDay(&gm_CurrentDate, 6, 0, 0); // round 0, 06:00
  std::memset(ls_Thumbnail, 0, sizeof ls_Thumbnail);
  if (ls_SaveGame(kCityTemplate, "city", LS_FLAG_TEMPLATE) != 1 ||
      ls_SaveGame(kNetTemplate, "city", LS_FLAG_TEMPLATE) != 1 || !write_standard_picture())
    return DRV_ERR_LOG;
  return DRV_OK;
}

int drv_WriteTownTemplate(const char* data_dir, const char* town) {
  if (!data_dir || !init_IsPlainName(town)) return DRV_ERR_DATA;
  g = State{};
  std::string dir;
  if (!open_data(data_dir, &dir)) return DRV_ERR_DATA;
  for (int t = 0; t < CM_TYPES; ++t) g.real[t] = cm_ExecTable[t];
  int rc = new_game_template(town, dir);
  if (rc != DRV_OK) return rc;
  // A floor whose pictures were not found keeps no texture name and draws black in every game.
  bool textured = false;
  for (int k = 0; d3_CurrentFloor && k < D3_FL_SLOTS; ++k) textured |= d3_CurrentFloor->textureNames[k][0] != 0;
  if (d3_CurrentFloor && !textured) return failed(DRV_ERR_DATA, "the floor of %s names no texture", town);
  std::memset(ls_Thumbnail, 0, sizeof ls_Thumbnail);
  // The same template twice: the city choice's and the network city choice's.
  char name[96], net[96];
  snprintf(name, sizeof name, "cities\\%s.CTY", town);
  snprintf(net, sizeof net, "network\\%s.NET", town);
  return ls_SaveGame(name, "city", LS_FLAG_TEMPLATE) == 1 && ls_SaveGame(net, "city", LS_FLAG_TEMPLATE) == 1
             ? DRV_OK
             : DRV_ERR_LOG;
}

void drv_PrintBuildingsByOperator(FILE* out) {
  int town = 0, free = 0, by_kind[20] = {};
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst& b = lpGebaeudeINST[i];
    if (!b.prototype) continue;
    const gm_Character* op = gm_CharacterAt(b.betreiber);
    if (!op) ++free;
    else if (op == gm_StadtCharacter) ++town;
    else if (op->kind < 20) ++by_kind[op->kind];
  }
  fprintf(out, "buildings by operator: town %d, none %d", town, free);
  for (int k = 0; k < 20; ++k)
    if (by_kind[k]) fprintf(out, ", kind %d: %d", k, by_kind[k]);
}
