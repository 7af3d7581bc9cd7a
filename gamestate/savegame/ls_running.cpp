// The running game's sections (see the header).
#include "gamestate/savegame/ls_running.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_apevent.h"
#include "actions/he_types.h"
#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/savegame/ls_field.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "platform/mem.h"
#include "scripts/cut.h"
#include "scripts/evt_commands.h"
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
    // A live action's serial is in range and its own: two of one serial leave one never run.
    const HE& a = he_Table[i];
    if (!a.type) continue;
    if (a.serial < 0 || a.serial > HE_LAST_SERIAL) return false;
    for (uint32_t j = 0; j < i; ++j)
      if (he_Table[j].type && he_Table[j].serial == a.serial) return false;
    serial = std::max<int64_t>(serial, a.serial);
  }
  // The counter comes back above every serial and inside the range.
  if (he_NextSerial < 0) he_NextSerial = 0;
  if (serial >= he_NextSerial) he_NextSerial = int32_t(serial + 1);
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

constexpr uint32_t FIGURE_SLOTS = CH_MAX_CHARACTERS;
constexpr uint32_t QUEUE_MAX = CH_POOL_SIZE;
constexpr uint32_t QUEUE_OLD = 768;
constexpr int32_t QUEUE_SINCE = 65604;
constexpr uint32_t QUEUE_ENTRY = 242;
constexpr int32_t ROOM_HALL = 253; // a room of this prototype stands in the building's own interior
constexpr uint32_t PICK_PERSON = 0x3000000;
constexpr uint16_t FLAGS_CLEARED = CH_F_PAUSED | 0x2000; // paused, and the idle noise playing
constexpr int32_t CART_FIRST = 308, CART_LAST = 310;
constexpr int32_t COLOUR_BASE = 61; // low byte of the first colour shape id
constexpr int32_t WALK_LIST_WORD = 4, WALK_PAUSE_WORD = 100; // offsets in a walk's block

uint32_t queue_entries(int32_t version) { return version >= QUEUE_SINCE ? QUEUE_MAX : QUEUE_OLD; }

bool is_cart(const gm_ObjektInst* o) { return o->prototype != 0 && gm_ObjKlasse(o->prototype) == GM_OBJ_CART_KLASSE; }

// A figure record as the file holds it; its texts are read within their fields.
struct FigureRec {
  int32_t slot;
  char name[32];
  int32_t building_id;
  int32_t room_id;
  uint16_t flags;
  char model[48];
  char variant[64];
  float position[4]; // the position and the value behind it
  float angles[3];
  uint8_t object_flags;
  int32_t shown_id; // the person or cart object
  char hand[64];
};

constexpr ls_Field kFigure[] = {
    ls_Int(LS_M(FigureRec, slot)),         ls_Text(LS_M(FigureRec, name)),
    ls_Int(LS_M(FigureRec, building_id)),  ls_Int(LS_M(FigureRec, room_id)),
    ls_Int(LS_M(FigureRec, flags)),        ls_Text(LS_M(FigureRec, model)),
    ls_Text(LS_M(FigureRec, variant)),     ls_Int(LS_M(FigureRec, position), 4),
    ls_Int(LS_M(FigureRec, angles), 4),    ls_Int(LS_M(FigureRec, object_flags)),
    ls_Int(LS_M(FigureRec, shown_id)),     ls_Text(LS_M(FigureRec, hand)),
};
static_assert(ls_FitsRecord(kFigure, sizeof(FigureRec)));

struct QueueRec {
  uint8_t code; // 0: an empty entry
  int32_t phase;
  int32_t slot; // the figure's
  int32_t args[CH_SAVED_WORDS];
  uint8_t block[CH_AREA_SIZE];
  uint8_t byte;
  int32_t prev, next; // pool indices, -1 none
};

constexpr ls_Field kQueueEntry[] = {
    ls_Int(LS_M(QueueRec, code)),     ls_Int(LS_M(QueueRec, phase)),   ls_Int(LS_M(QueueRec, slot)),
    ls_Int(LS_M(QueueRec, args), 4),  ls_Bytes(LS_M(QueueRec, block)), ls_Int(LS_M(QueueRec, byte)),
    ls_Int(LS_M(QueueRec, prev)),     ls_Int(LS_M(QueueRec, next)),
};
static_assert(ls_FitsRecord(kQueueEntry, sizeof(QueueRec)));

// The figure in the table's slot it names, or null for a pointer the table does not hold.
ch_Character* live_figure(ch_Character* c) {
  for (ch_Character* f : ch_Characters)
    if (f && f == c) return c->slot >= 0 && c->slot < CH_MAX_CHARACTERS && ch_Characters[c->slot] == c ? c : nullptr;
  return nullptr;
}

void copy_text(char* out, size_t size, const char* text, size_t text_size) {
  std::memset(out, 0, size);
  std::memcpy(out, text, std::min(size - 1, strnlen(text, text_size)));
}

// The position and angles are zeros when the figure's scene is missing or marked unloaded.
void figure_record(const ch_Character* c, int32_t shown_id, FigureRec* rec) {
  *rec = FigureRec{};
  rec->slot = c->slot;
  copy_text(rec->name, sizeof rec->name, c->name, sizeof c->name);
  rec->building_id = c->location_id;
  rec->room_id = c->room_id;
  rec->flags = ch_GetFlagsWord(c);
  copy_text(rec->model, sizeof rec->model, c->prefix, sizeof c->prefix);
  copy_text(rec->variant, sizeof rec->variant, c->model, sizeof c->model);
  if (const d3_Object* o = c->object) {
    const int32_t u = d3_UniverseIndex(c->universe);
    if (u >= 0 && !init_IsDeflated(u)) {
      rec->position[0] = o->pos.x, rec->position[1] = o->pos.y, rec->position[2] = o->pos.z;
      rec->position[3] = o->flicker_b;
      rec->angles[0] = o->angles.x, rec->angles[1] = o->angles.y, rec->angles[2] = o->angles.z;
    }
    rec->object_flags = o->type;
  }
  rec->shown_id = shown_id;
  if (c->right_hand) copy_text(rec->hand, sizeof rec->hand, c->right_hand_name, sizeof c->right_hand_name);
}

// The queue of a written figure, entries with a code in chain order: their images with the
// chain's own links, so that an entry left out (code 0 reads as empty) is stepped over.
void queue_images(const ch_Character* c, QueueRec* pool, uint32_t a) {
  static int32_t chain[CH_POOL_SIZE];
  static bool seen[CH_POOL_SIZE];
  std::memset(seen, 0, sizeof seen);
  int32_t n = 0;
  for (const ch_Action* e = c->queue; e; e = e->next) {
    const int32_t i = ch_ActionIndex(e);
    if (i < 0 || seen[i] || e->figure != c) break;
    seen[i] = true;
    if (e->handler && e->code != 0 && uint32_t(i) < a) chain[n++] = i;
  }
  for (int32_t k = 0; k < n; ++k) {
    ch_SavedAction s;
    ch_MakeSavedAction(chain[k], &s);
    QueueRec& q = pool[chain[k]];
    q.code = s.code;
    q.phase = s.phase;
    q.slot = c->slot;
    std::memcpy(q.args, s.Data, sizeof q.args);
    std::memcpy(q.block, s.area, sizeof q.block);
    q.byte = s.finish;
    q.prev = k > 0 ? chain[k - 1] : -1;
    q.next = k + 1 < n ? chain[k + 1] : -1;
  }
}

// A figure in its stored slot, each slot once.
bool read_figure(ls_Reader* r, bool* used, FigureRec* rec) {
  if (!ls_ReadRecord(r, kFigure, rec)) return false;
  if (rec->slot < 0 || uint32_t(rec->slot) >= FIGURE_SLOTS || used[rec->slot]) return false;
  used[rec->slot] = true;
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

// The entry emptied and its neighbours joined; its next becomes the head where it was one.
void drop_entry(QueueRec* q, int32_t i) {
  const int32_t p = q[i].prev, n = q[i].next;
  if (p != -1) q[p].next = n;
  if (n != -1) q[n].prev = p;
  q[i] = QueueRec{};
}

// The scene a figure stands in: the room's interior (a hall stands in the building's), the
// building's interior, the town; -1 when the building or room is given and has no scene.
int32_t scene_of(int32_t building_id, int32_t room_id, bool fallback) {
  gm_GebaeudeInst* geb = building_id == -1 ? nullptr : gm_FindGebaeude(building_id);
  gm_ObjektInst* room = room_id == -1 ? nullptr : gm_FindObjekt(room_id);
  int32_t u = -1;
  if (room && room->prototype != ROOM_HALL) u = init_GetObjektUniverse(room);
  if (u < 0 && geb) u = init_GetGebaeudeUniverse(geb);
  if (u < 0 && (fallback || (building_id == -1 && room_id == -1))) u = 0;
  return u;
}

// The mesh's stock name from the model and variant names.
void mesh_name(const FigureRec& rec, char* out, size_t size) {
  if (std::strstr(rec.model, "hozfaeller"))
    std::snprintf(out, size, "holzfaeller_%s", rec.variant);
  else
    std::snprintf(out, size, "%s_%s", rec.model, rec.variant);
}

// The cart's body behind its figure, in the operator's dynasty colour.
void attach_cart_body(ch_Character* c, gm_ObjektInst* cart) {
  static const char* const kBody[] = {"ob_KARREN_klein", "ob_KARREN_mittel", "ob_KARREN_GROSS"};
  if (cart->prototype < CART_FIRST || cart->prototype > CART_LAST) return;
  d3_Object* body = d3_CreateObjectFromStock(nullptr, &c->object->pos, &c->object->angles,
                                             kBody[cart->prototype - CART_FIRST]);
  if (!body) return;
  const gm_Character* owner = gm_FindCharacter(cart->holder_id);
  if (owner && owner->kind >= 5 && owner->kind <= 7 && owner->farbe != 0 && body->draw) {
    const int32_t set = int32_t(owner->farbe & 0xff) - COLOUR_BASE;
    if (set != 0)
      for (int32_t l = 0; l < body->draw->lod_count; ++l) SelectTextureSet(body, &body->draw->lods[l], set, false);
  }
  d3_Hook.ch_AttachTransport(c, body);
  init_BindSceneObject(body, cart, 1);
}

// A figure made again in its slot and scene and bound to its person or cart; false when it
// cannot be made (the record stays read).
bool make_figure(const FigureRec& rec, gm_Character* person, gm_ObjektInst* cart) {
  ch_Character* c = d3_Hook.ch_CreateAtSlot(rec.slot);
  if (!c) return false;
  d3_Hook.d3_SetUniverse(scene_of(rec.building_id, rec.room_id, true), true);
  char mesh[sizeof rec.model + sizeof rec.variant + 16];
  mesh_name(rec, mesh, sizeof mesh);
  const d3_Vec3 pos{rec.position[0], rec.position[1], rec.position[2]};
  if (!d3_Hook.ch_CreateMesh(c, mesh, &pos)) {
    d3_Hook.ch_Delete(c);
    return false;
  }
  copy_text(c->name, sizeof c->name, rec.name, sizeof rec.name);
  ch_SetLocation(c, rec.building_id, rec.room_id);
  const uint16_t flags = uint16_t(rec.flags & ~FLAGS_CLEARED);
  c->flags = uint8_t(flags);
  c->flags2 = uint8_t(flags >> 8);
  if (rec.object_flags == D3_TYPE_HIDDEN) c->flags |= CH_F_HIDDEN;
  d3_Object* obj = c->object;
  d3_SetObjectPos(obj, &pos);
  obj->flicker_b = rec.position[3];
  const d3_Vec3 angles{rec.angles[0], rec.angles[1], rec.angles[2]};
  d3_SetObjectAngles(obj, &angles);
  if (rec.hand[0]) d3_Hook.ch_AttachItem(c, 2, rec.hand);
  char name[24];
  if (person) {
    std::snprintf(name, sizeof name, "sp_%i", int(person->id));
    d3_SetObjectName(obj, name);
    obj->user = PICK_PERSON + person->slot;
    gm_SetCharFigur(person, c);
    const HE* he = he_FromRef(person->handlung);
    person->arbeit_block1[GM_WORK_HE_TYP] = he ? he_GetType(he) : 0;
    cmb_AttachWaffe(person);
  } else {
    init_BindSceneObject(obj, cart, 1);
    std::snprintf(name, sizeof name, "sp_%i", int(cart->id));
    d3_SetObjectName(obj, name);
    gm_SetObjektFigur(cart, c);
    attach_cart_body(c, cart);
  }
  if (c->flags & CH_F_HIDDEN) d3_Hook.ch_SetVisible(c, 0);
  return true;
}

// The read entries put back into the pool: those of missing figures and of codes without a
// declared action go; a walk plans again and is not paused; a move finds its scene again.
void restore_queue(QueueRec* q, uint32_t a) {
  for (uint32_t i = 0; i < a; ++i) {
    if (!q[i].code) continue;
    const bool figure = ch_GetFigureAt(q[i].slot) != nullptr;
    if (!figure || !d3_Hook.ch_ActionDeclared(q[i].code)) {
      drop_entry(q, int32_t(i));
      continue;
    }
    if (q[i].code == '3') {
      const int32_t u = scene_of(q[i].args[1], q[i].args[2], false);
      if (u < 0) drop_entry(q, int32_t(i));
      else q[i].args[0] = u;
    }
  }
  static ch_SavedAction images[QUEUE_MAX];
  for (uint32_t i = 0; i < a; ++i) {
    ch_SavedAction& s = images[i];
    s = ch_SavedAction{};
    s.slot = s.prev = s.next = -1;
    if (!q[i].code) continue;
    s.used = 1;
    s.code = q[i].code;
    s.phase = 0;
    s.slot = q[i].slot;
    s.prev = q[i].prev;
    s.next = q[i].next;
    std::memcpy(s.Data, q[i].args, sizeof s.Data);
    std::memcpy(s.area, q[i].block, sizeof s.area);
    s.finish = q[i].byte;
    if (s.code == CH_ACTION_WALK) {
      ls_PutLE(s.area + WALK_LIST_WORD, 0, 4);
      ls_PutLE(s.area + WALK_PAUSE_WORD, 0xffffffffu, 4);
    }
  }
  d3_Hook.ch_RestoreQueuePool(images, int32_t(a));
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
  for (int i = 0; i < 2; ++i) rec.relative[i] = hst_LabelOffset(i);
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
  hst_Group groups[HST_GROUPS] = {};
  for (hst_Group& g : groups)
    if (!ls_ReadRecord(&r, kHistGroup, &g)) return 0;
  // An offset outside the town's file turns the history off rather than reading other texts.
  hst_RestoreLabels(rec.relative[0], rec.relative[1]);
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
  static bool written[FIGURE_SLOTS];
  std::memset(written, 0, sizeof written);
  static const ch_Character* order[FIGURE_SLOTS];
  static int32_t shown[FIGURE_SLOTS];
  uint32_t persons = 0, carts = 0;
  // A figure bound to a person or a cart, once.
  auto take = [&](ch_Character* figure, int32_t id) {
    const ch_Character* c = live_figure(figure);
    if (!c || !c->object || written[c->slot]) return false;
    written[c->slot] = true;
    order[persons + carts] = c;
    shown[persons + carts] = id;
    return true;
  };
  for (gm_Character& p : gm_Characters)
    if (p.slot != GM_SLOT_NONE) persons += take(gm_GetCharFigur(&p), p.id);
  for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i)
    if (is_cart(&lpObjekteINST[i])) carts += take(gm_GetObjektFigur(&lpObjekteINST[i]), lpObjekteINST[i].id);
  FigureRec rec;
  ls_WriteU32(&w, persons);
  for (uint32_t k = 0; k < persons + carts; ++k) {
    if (k == persons) ls_WriteU32(&w, carts);
    figure_record(order[k], shown[k], &rec);
    ls_WriteRecord(&w, kFigure, &rec);
  }
  if (carts == 0) ls_WriteU32(&w, 0);
  // The pool: the queues of the figures written, every other entry empty.
  static QueueRec pool[QUEUE_MAX];
  const uint32_t a = queue_entries(ls_Version);
  for (QueueRec& q : pool) q = QueueRec{};
  for (uint32_t k = 0; k < persons + carts; ++k) queue_images(order[k], pool, a);
  for (uint32_t i = 0; i < a; ++i) {
    if (pool[i].code)
      ls_WriteRecord(&w, kQueueEntry, &pool[i]);
    else
      ls_WriteZeros(&w, QUEUE_ENTRY);
  }
  return finish(&w);
}

int ls_LoadCharacter(tp_vfs_file* file) {
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  uint32_t persons, carts;
  static bool used[FIGURE_SLOTS];
  static FigureRec recs[FIGURE_SLOTS];
  std::memset(used, 0, sizeof used);
  if (!ls_ReadCount(&r, FIGURE_SLOTS, &persons)) return 0;
  for (uint32_t i = 0; i < persons; ++i)
    if (!read_figure(&r, used, &recs[i])) return 0;
  if (!ls_ReadCount(&r, FIGURE_SLOTS - persons, &carts)) return 0;
  for (uint32_t i = persons; i < persons + carts; ++i)
    if (!read_figure(&r, used, &recs[i])) return 0;
  static QueueRec queue[QUEUE_MAX];
  uint32_t a = queue_entries(ls_Version);
  for (uint32_t i = 0; i < a; ++i)
    if (!ls_ReadRecord(&r, kQueueEntry, &queue[i])) return 0;
  if (!queue_valid(queue, int32_t(a))) return 0;
  // Everything read and checked: the figures made in their scenes, then their queues.
  const int32_t before = d3_CurrentUniverse;
  for (uint32_t i = 0; i < persons + carts; ++i) {
    gm_Character* person = i < persons ? gm_FindCharacter(recs[i].shown_id) : nullptr;
    gm_ObjektInst* cart = i < persons ? nullptr : gm_FindObjekt(recs[i].shown_id);
    if (cart && !is_cart(cart)) cart = nullptr;
    if (person || cart) make_figure(recs[i], person, cart);
  }
  if (d3_CurrentUniverse != before) d3_Hook.d3_SetUniverse(before, true);
  restore_queue(queue, a);
  return 1;
}
