// The running game's sections: stand-in bodies until their layouts come (see the header).
#include "gamestate/savegame/ls_running.h"

#include <algorithm>
#include <cstring>

#include "actions/he.h"
#include "actions/he_apevent.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/savegame/ls_field.h"
#include "platform/mem.h"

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

} // namespace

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

int ls_SaveCutscenes(tp_vfs_file*) { return 1; }
int ls_LoadCutscenes(tp_vfs_file*) { return 1; }
int ls_SaveHistorie(tp_vfs_file*) { return 1; }
int ls_LoadHistorie(tp_vfs_file*) { return 1; }
int ls_SaveCommands(tp_vfs_file* file) { return cm_SaveCommands(file); }
int ls_LoadCommands(tp_vfs_file* file) { return cm_LoadCommands(file, ls_Version); }

int ls_SaveWetter(tp_vfs_file*) { return 1; }
int ls_LoadWetter(tp_vfs_file*) { return 1; }
int ls_SaveCharacter(tp_vfs_file*) { return 1; }
int ls_LoadCharacter(tp_vfs_file*) { return 1; }
