// The running game's sections: stand-in bodies until their layouts come (see the header).
#include "gamestate/savegame/ls_running.h"

#include <algorithm>
#include <cstring>

#include "actions/he.h"
#include "actions/he_apevent.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_field.h"
#include "platform/mem.h"
#include "scripts/cut.h"
#include "scripts/hst.h"

namespace {

// ---- scheduled actions ----

constexpr uint32_t TEXT_BUFFER = 1024;
constexpr uint8_t TYPE_SIDE_BLOCK = 12; // the type data's fifth word names a side block
constexpr uint8_t TYPE_SITE = 13;       // the type data's fifth word is this machine's own
constexpr int32_t KEPT_WORD = 16;
constexpr int32_t SITE_PHASE = 6;
constexpr int32_t SITE_BYTE = 36;

constexpr ls_Field kAction[] = {
    ls_Int(LS_M(HE, type)),
    ls_Int(LS_M(HE, serial)),
    ls_Int(LS_M(HE, character_slot)),
    ls_Int(LS_M(HE, character_id)),
    ls_Int(LS_M(HE, owner)),
    ls_Int(LS_M(HE, param), 4),
    ls_DateField(LS_M(HE, start_date)),
    ls_DateField(LS_M(HE, next_run)),
    ls_DateField(LS_M(HE, work_date)),
    ls_Int(LS_M(HE, phase)),
    ls_Int(LS_M(HE, flags)),
    ls_Int(LS_M(HE, participant), 4).from(65583),
};
static_assert(ls_FitsRecord(kAction, sizeof(HE)));

constexpr ls_Field kGebEvent[] = {
    ls_Int(LS_M(he_GebEvent, key)),      ls_Int(LS_M(he_GebEvent, age)),
    ls_Int(LS_M(he_GebEvent, active)),   ls_Int(LS_M(he_GebEvent, building)),
    ls_Int(LS_M(he_GebEvent, value)),    ls_DateField(LS_M(he_GebEvent, date)),
    ls_Bytes(LS_M(he_GebEvent, text)),
};
static_assert(ls_FitsRecord(kGebEvent, sizeof(he_GebEvent)));

constexpr ls_Field kApEvent[] = {
    ls_Int(LS_M(he_ApEvent, age)),          ls_Int(LS_M(he_ApEvent, person)),
    ls_Int(LS_M(he_ApEvent, round_change)), ls_Int(LS_M(he_ApEvent, day_change)),
    ls_Bytes(LS_M(he_ApEvent, text)),
};
static_assert(ls_FitsRecord(kApEvent, sizeof(he_ApEvent)));

int finish(ls_Writer* w) { return ls_Flush(w) ? 1 : 0; }

bool read_action(ls_Reader* r, uint32_t data_size, HE* a) {
  std::memset(a, 0, sizeof *a);
  if (!ls_ReadRecord(r, kAction, a)) return false;
  // The type and the person slot index tables.
  if (a->type == 0 || a->type >= HE_TYPES) return false;
  if (a->character_slot != HE_NO_CHARACTER && a->character_slot >= GM_MAX_CHARACTERS) return false;
  a->event_slot = a->pending_change = a->icon = -1;
  uint32_t k;
  if (!ls_ReadCount(r, TEXT_BUFFER, &k)) return false;
  if (k > 0) {
    a->text = static_cast<char*>(m_alloc_debug(TEXT_BUFFER, "messagebox"));
    if (!a->text || !ls_ReadBytes(r, a->text, k)) return false;
    a->text_length = int32_t(k);
  }
  if (!ls_ReadBytes(r, a->data, data_size)) return false;
  if (a->type == TYPE_SIDE_BLOCK) he_SetData32(a, KEPT_WORD, 0); // a fresh block, none yet
  if (a->type == TYPE_SITE) {
    he_SetData32(a, KEPT_WORD, -1);
    if (a->phase == SITE_PHASE) a->data[SITE_BYTE] = 0;
  }
  return true;
}

bool read_actions(ls_Reader* r) {
  uint32_t n, t;
  if (!ls_ReadCount(r, HE_MAX, &n) || !ls_ReadCount(r, HE_TYPE_DATA_SIZE, &t)) return false;
  int64_t serial = -1;
  for (uint32_t i = 0; i < n; ++i) {
    if (!read_action(r, t, &he_Table[i])) return false;
    serial = std::max<int64_t>(serial, he_Table[i].serial);
  }
  if (serial >= he_NextSerial) he_NextSerial = serial == INT32_MAX ? INT32_MAX : int32_t(serial + 1);
  uint32_t e, rounds;
  if (!ls_ReadCount(r, HE_GEB_EVENTS, &e)) return false;
  for (uint32_t i = 0; i < e; ++i)
    if (!ls_ReadRecord(r, kGebEvent, &he_GebEvents[i])) return false;
  if (!ls_ReadCount(r, HE_AP_EVENTS, &rounds)) return false;
  for (uint32_t i = 0; i < rounds; ++i)
    if (!ls_ReadRecord(r, kApEvent, &he_ApEvents[i])) return false;
  return true;
}

// ---- cutscenes ----

constexpr int32_t CUT_START_SINCE = 65599;
constexpr uint32_t CUT_EMPTY = 960; // carried behind the participants, never read

constexpr ls_Field kCutscene[] = {
    ls_Int(LS_M(cut_Cutscene, id)),
    ls_Int(LS_M(cut_Cutscene, type)),
    ls_Int(LS_M(cut_Cutscene, subject)),
    ls_Int(LS_M(cut_Cutscene, flags)),
    ls_Int(LS_M(cut_Cutscene, count)),
    ls_Int(LS_M(cut_Cutscene, teilnehmer), 4),
    ls_Skip("empty", CUT_EMPTY),
    ls_Int(LS_M(cut_Cutscene, extra)),
    ls_Bytes(LS_M(cut_Cutscene, daten)),
    ls_DateField(LS_M(cut_Cutscene, start)).from(CUT_START_SINCE),
    ls_Int(LS_M(cut_Cutscene, master)).from(65600).def(-1),
};
static_assert(ls_FitsRecord(kCutscene, sizeof(cut_Cutscene)));

bool read_cutscenes(ls_Reader* r) {
  uint32_t c;
  if (!ls_ReadCount(r, CUT_INSTANZEN, &c)) return false;
  int64_t highest = -1;
  for (uint32_t k = 0; k < c; ++k) {
    cut_Cutscene& cut = cut_Cutscenes[k];
    if (!ls_ReadRecord(r, kCutscene, &cut) || cut.count > CUT_TEILNEHMER) return false;
    if (ls_Version < CUT_START_SINCE) { // an hour apart from now, in record order
      cut.start = gm_CurrentDate;
      gm_AddTime(&cut.start, int32_t(k) + 1, 0, 0);
    }
    highest = std::max<int64_t>(highest, cut.id);
  }
  if (highest >= cut_NextId) cut_NextId = highest == INT32_MAX ? INT32_MAX : int32_t(highest + 1);
  return true;
}

// ---- history texts ----

struct HistRec {
  hst_State s;
  int32_t relative[2]; // the label positions from their ranges' starts
};

constexpr ls_Field kHistGroup[] = {
    ls_Int(LS_M(hst_Group, value)),
    ls_Int(LS_E(hst_Group, slot_value, 0, 1)), ls_Int(LS_E(hst_Group, slot_byte, 0, 1)), ls_Skip("pad0", 3),
    ls_Int(LS_E(hst_Group, slot_value, 1, 1)), ls_Int(LS_E(hst_Group, slot_byte, 1, 1)), ls_Skip("pad1", 3),
    ls_Int(LS_E(hst_Group, slot_value, 2, 1)), ls_Int(LS_E(hst_Group, slot_byte, 2, 1)), ls_Skip("pad2", 3),
    ls_Int(LS_E(hst_Group, slot_value, 3, 1)), ls_Int(LS_E(hst_Group, slot_byte, 3, 1)), ls_Skip("pad3", 3),
    ls_Int(LS_E(hst_Group, slot_value, 4, 1)), ls_Int(LS_E(hst_Group, slot_byte, 4, 1)), ls_Skip("pad4", 3),
    ls_Int(LS_E(hst_Group, slot_value, 5, 1)), ls_Int(LS_E(hst_Group, slot_byte, 5, 1)), ls_Skip("pad5", 3),
    ls_Int(LS_E(hst_Group, slot_value, 6, 1)), ls_Int(LS_E(hst_Group, slot_byte, 6, 1)), ls_Skip("pad6", 3),
    ls_Int(LS_E(hst_Group, slot_value, 7, 1)), ls_Int(LS_E(hst_Group, slot_byte, 7, 1)), ls_Skip("pad7", 3),
};
static_assert(ls_FitsRecord(kHistGroup, sizeof(hst_Group)));

constexpr ls_Field kHistLabels[] = {
    ls_Int(LS_M(HistRec, relative), 4),
    ls_Bytes(LS_M(HistRec, s.flags)),
};
static_assert(ls_FitsRecord(kHistLabels, sizeof(HistRec)));

// ---- weather ----

void write_weather(ls_Writer* w) {
  ls_WriteU32(w, uint32_t(sv_DayWeather.value));
  for (int h = 0; h < SV_WEATHER_HOURS; ++h)
    for (int t = 0; t < SV_WEATHER_TABLES; ++t) ls_WriteU32(w, uint32_t(sv_DayWeather.hours[t][h]));
}

bool read_weather(ls_Reader* r, sv_WeatherPlan* plan) {
  uint32_t v;
  if (!ls_ReadU32(r, &v)) return false;
  plan->value = int32_t(v);
  for (int h = 0; h < SV_WEATHER_HOURS; ++h)
    for (int t = 0; t < SV_WEATHER_TABLES; ++t) {
      if (!ls_ReadU32(r, &v)) return false;
      plan->hours[t][h] = int32_t(v);
    }
  return true;
}

// ---- figures and their action queues ----

constexpr uint32_t FIGURE_SLOTS = 512;
constexpr uint32_t QUEUE_MAX = 1280;
constexpr uint32_t QUEUE_OLD = 768;
constexpr int32_t QUEUE_SINCE = 65604;
constexpr uint32_t QUEUE_ENTRY = 242;

uint32_t queue_entries(int32_t version) { return version >= QUEUE_SINCE ? QUEUE_MAX : QUEUE_OLD; }

// A figure record as the file holds it; its texts are read within their fields.
struct FigureRec {
  int32_t slot;
  char name[32];
  int32_t building_id;
  int32_t room_id;
  uint16_t flags;
  char model[48];
  char variant[64];
  uint8_t position[16];
  float angles[3];
  uint8_t object_flags;
  int32_t shown_id; // the person or cart object
  char hand[64];
};

constexpr ls_Field kFigure[] = {
    ls_Int(LS_M(FigureRec, slot)),         ls_Text(LS_M(FigureRec, name)),
    ls_Int(LS_M(FigureRec, building_id)),  ls_Int(LS_M(FigureRec, room_id)),
    ls_Int(LS_M(FigureRec, flags)),        ls_Text(LS_M(FigureRec, model)),
    ls_Text(LS_M(FigureRec, variant)),     ls_Bytes(LS_M(FigureRec, position)),
    ls_Int(LS_M(FigureRec, angles), 4),    ls_Int(LS_M(FigureRec, object_flags)),
    ls_Int(LS_M(FigureRec, shown_id)),     ls_Text(LS_M(FigureRec, hand)),
};
static_assert(ls_FitsRecord(kFigure, sizeof(FigureRec)));

struct QueueRec {
  uint8_t code; // 0: an empty entry
  int32_t phase;
  int32_t slot; // the figure's
  uint8_t args[64];
  uint8_t block[160];
  uint8_t byte;
  int32_t prev, next; // pool indices, -1 none
};

constexpr ls_Field kQueueEntry[] = {
    ls_Int(LS_M(QueueRec, code)),  ls_Int(LS_M(QueueRec, phase)), ls_Int(LS_M(QueueRec, slot)),
    ls_Bytes(LS_M(QueueRec, args)), ls_Bytes(LS_M(QueueRec, block)), ls_Int(LS_M(QueueRec, byte)),
    ls_Int(LS_M(QueueRec, prev)),  ls_Int(LS_M(QueueRec, next)),
};
static_assert(ls_FitsRecord(kQueueEntry, sizeof(QueueRec)));

// A figure in its stored slot, each slot once. The figures are not created yet: the record
// is read and the figure skipped, as one the 3D engine cannot create.
bool read_figure(ls_Reader* r, bool* used) {
  FigureRec rec{};
  if (!ls_ReadRecord(r, kFigure, &rec)) return false;
  if (rec.slot < 0 || uint32_t(rec.slot) >= FIGURE_SLOTS || used[rec.slot]) return false;
  used[rec.slot] = true;
  return true;
}

// Entries with a code: a figure slot, links inside the pool to entries of the same figure
// that link back, and chains from one head per figure that reach every such entry.
bool queue_valid(const QueueRec* q, int32_t a) {
  static uint8_t heads[FIGURE_SLOTS];
  std::memset(heads, 0, sizeof heads);
  int32_t coded = 0, reached = 0;
  auto linked = [&](int32_t i, int32_t to, bool forward) {
    if (to == -1) return true;
    if (to < 0 || to >= a || !q[to].code || q[to].slot != q[i].slot) return false;
    return (forward ? q[to].prev : q[to].next) == i;
  };
  for (int32_t i = 0; i < a; ++i) {
    if (!q[i].code) continue;
    ++coded;
    if (q[i].slot < 0 || uint32_t(q[i].slot) >= FIGURE_SLOTS) return false;
    if (!linked(i, q[i].prev, false) || !linked(i, q[i].next, true)) return false;
    if (q[i].prev == -1 && heads[q[i].slot]++) return false;
  }
  // Consistent links cannot close a chain behind its head; a ring without one stays unreached.
  for (int32_t i = 0; i < a; ++i)
    if (q[i].code && q[i].prev == -1)
      for (int32_t k = i; k != -1 && reached <= coded; k = q[k].next) ++reached;
  return reached == coded;
}

} // namespace

int ls_SaveCutscenes(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  uint32_t c = 0;
  for (const cut_Cutscene& cut : cut_Cutscenes) c += cut.id != -1;
  ls_WriteU32(&w, c);
  for (const cut_Cutscene& cut : cut_Cutscenes)
    if (cut.id != -1) ls_WriteRecord(&w, kCutscene, &cut);
  return finish(&w);
}

int ls_LoadCutscenes(tp_vfs_file* file) {
  cut_Init();
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  if (read_cutscenes(&r)) return 1;
  cut_Init();
  return 0;
}

int ls_SaveHistorie(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  HistRec rec{};
  rec.s = hst_Historie;
  for (int i = 0; i < 2; ++i) rec.relative[i] = int32_t(uint32_t(hst_Historie.label[i]) - uint32_t(hst_LabelStart[i]));
  ls_WriteU8(&w, hst_Historie.enabled);
  ls_WriteRecord(&w, kHistLabels, &rec);
  for (const hst_Group& g : hst_Historie.groups) ls_WriteRecord(&w, kHistGroup, &g);
  return finish(&w);
}

int ls_LoadHistorie(tp_vfs_file* file) {
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  uint8_t enabled;
  if (!ls_ReadU8(&r, &enabled)) return 0;
  hst_Historie.enabled = enabled;
  hst_OpenHistorie();
  HistRec rec{};
  if (!ls_ReadRecord(&r, kHistLabels, &rec)) return 0;
  int32_t label[2];
  for (int i = 0; i < 2; ++i) {
    int64_t at = int64_t(rec.relative[i]) + hst_LabelStart[i];
    if (at < 0 || at >= HST_TEXT_TABLE) return 0;
    label[i] = int32_t(at);
  }
  hst_Group groups[HST_GROUPS] = {};
  for (hst_Group& g : groups)
    if (!ls_ReadRecord(&r, kHistGroup, &g)) return 0;
  std::memcpy(hst_Historie.label, label, sizeof label);
  std::memcpy(hst_Historie.flags, rec.s.flags, sizeof rec.s.flags);
  std::memcpy(hst_Historie.groups, groups, sizeof groups);
  return 1;
}

int ls_SaveWetter(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  write_weather(&w);
  return finish(&w);
}

int ls_LoadWetter(tp_vfs_file* file) {
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  sv_WeatherPlan plan{};
  if (!read_weather(&r, &plan)) return 0;
  sv_DayWeather = plan;
  return 1;
}

int ls_SaveHandlungen(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  uint32_t n = 0;
  for (const HE& a : he_Table) n += a.type != 0;
  ls_WriteU32(&w, n);
  ls_WriteU32(&w, HE_TYPE_DATA_SIZE);
  for (const HE& a : he_Table) {
    if (!a.type) continue;
    ls_WriteRecord(&w, kAction, &a);
    uint32_t k = a.text && a.text_length > 0 ? uint32_t(std::min<int32_t>(a.text_length, TEXT_BUFFER)) : 0;
    ls_WriteU32(&w, k);
    ls_WriteBytes(&w, a.text, k);
    ls_WriteBytes(&w, a.data, HE_TYPE_DATA_SIZE);
  }
  uint32_t e = 0, rounds = 0;
  for (const he_GebEvent& g : he_GebEvents) e += g.key != 0;
  ls_WriteU32(&w, e);
  for (const he_GebEvent& g : he_GebEvents)
    if (g.key != 0) ls_WriteRecord(&w, kGebEvent, &g);
  for (const he_ApEvent& a : he_ApEvents) rounds += !he_ApEventFree(&a);
  ls_WriteU32(&w, rounds);
  for (const he_ApEvent& a : he_ApEvents)
    if (!he_ApEventFree(&a)) ls_WriteRecord(&w, kApEvent, &a);
  return finish(&w);
}

int ls_LoadHandlungen(tp_vfs_file* file) {
  he_FreeAll();
  he_ClearApEvents();
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  bool ok = read_actions(&r);
  if (!ok) he_ResetTable(); // a text already taken goes with its slot
  he_RebuildTable();
  return ok ? 1 : 0;
}

int ls_SaveCommands(tp_vfs_file* file) { return cm_SaveCommands(file); }
int ls_LoadCommands(tp_vfs_file* file) { return cm_LoadCommands(file, ls_Version); }

int ls_SaveCharacter(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  ls_WriteU32(&w, 0); // persons with a figure
  ls_WriteU32(&w, 0); // carts with a figure
  ls_WriteZeros(&w, queue_entries(ls_Version) * QUEUE_ENTRY);
  return finish(&w);
}

int ls_LoadCharacter(tp_vfs_file* file) {
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  uint32_t persons, carts;
  static bool used[FIGURE_SLOTS];
  std::memset(used, 0, sizeof used);
  if (!ls_ReadCount(&r, FIGURE_SLOTS, &persons)) return 0;
  for (uint32_t i = 0; i < persons; ++i)
    if (!read_figure(&r, used)) return 0;
  if (!ls_ReadCount(&r, FIGURE_SLOTS - persons, &carts)) return 0;
  for (uint32_t i = 0; i < carts; ++i)
    if (!read_figure(&r, used)) return 0;
  static QueueRec queue[QUEUE_MAX];
  uint32_t a = queue_entries(ls_Version);
  for (uint32_t i = 0; i < a; ++i)
    if (!ls_ReadRecord(&r, kQueueEntry, &queue[i])) return 0;
  return queue_valid(queue, int32_t(a)) ? 1 : 0;
}
