// Offices: the slot table with its constant type table, the queries, the office commands'
// requests and bodies, the clean-up of a leaving person and the save section. Every record
// from the command stream is checked field by field before the table is touched: a peer may
// send any bytes.
#include "town/amt.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/he_news.h"
#include "actions/he_zustand.h"
#include "ai/ai_persons.h"
#include "ai/aip_council.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_field.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/town_services.h"

namespace {

// type: group, level, salary units, two-slot flag, favour weight.
constexpr amt_AmtTyp row(uint8_t id, uint8_t g, uint8_t l, uint8_t s, uint8_t two, float w) {
  return amt_AmtTyp{id, g, l, s, two, {0, 0, 0}, w};
}
// typ() uses the type id as the index, so the row with id n must stand at position n. Row 0 stands
// for "no office": group 0 and level 0, which lets level comparisons work for people without one.
constexpr amt_AmtTyp kTypen[AMT_TYPES] = {
    row(0, 0, 0, 0, 0, 5.0f),    row(1, 1, 1, 5, 1, 5.0f),    row(2, 1, 2, 7, 0, 5.0f),
    row(3, 1, 3, 10, 0, 5.0f),   row(4, 2, 1, 5, 1, 5.0f),    row(5, 2, 2, 7, 0, 5.0f),
    row(6, 2, 3, 10, 0, 5.0f),   row(7, 3, 1, 5, 1, 5.0f),    row(8, 3, 2, 7, 0, 5.0f),
    row(9, 3, 3, 10, 0, 5.0f),   row(10, 4, 4, 20, 0, 5.0f),  row(11, 4, 4, 20, 0, 5.0f),
    row(12, 4, 4, 20, 0, 5.0f),  row(13, 4, 5, 25, 0, 5.0f),  row(14, 4, 5, 25, 0, 5.0f),
    row(15, 4, 6, 30, 0, 5.0f),  row(16, 5, 4, 20, 0, 6.0f),  row(17, 5, 4, 20, 0, 6.0f),
    row(18, 5, 4, 20, 0, 6.0f),  row(19, 5, 5, 25, 0, 6.0f),  row(20, 5, 5, 25, 0, 8.0f),
    row(21, 5, 6, 30, 0, 8.0f),  row(22, 6, 7, 50, 0, 7.0f),  row(23, 6, 7, 50, 0, 7.0f),
    row(24, 6, 7, 50, 0, 10.0f), row(25, 6, 8, 70, 0, 7.0f),  row(26, 6, 8, 70, 0, 12.0f),
    row(27, 6, 9, 100, 0, 7.0f), row(28, 7, 4, 30, 0, 5.0f),  row(29, 7, 4, 30, 0, 5.0f),
    row(30, 7, 4, 30, 0, 5.0f),  row(31, 7, 4, 30, 0, 5.0f),  row(32, 7, 4, 30, 0, 5.0f),
    row(33, 7, 4, 30, 0, 5.0f),  row(34, 7, 4, 30, 0, 8.0f),
};

// Town slots come first, the group 7 slots from AMT_TOWN_SLOTS on. A slot's index and type are
// fixed; holder, accuser, applicant count and status change. The holder is recorded twice, here
// and in the person's amt or amt_extra[2], so both sides must be changed together.
amt_Slot g_slots[AMT_SLOTS];

// The sex of the next candidate: -1 until the first is drawn.
int32_t g_next_sex = -1;

// The table holds its fixed map from the start, before any game set it up.
const int g_map_set = (amt_InitAemter(), 0);

// Indexed by the value of the salary law: 0 pays 110 percent, 2 the plain rate, 4 pays 90 percent.
constexpr float kGehaltFaktor[5] = {1.1f, 1.05f, 1.0f, 0.95f, 0.9f};
constexpr int32_t kGehaltEinheit = 100 * 32;
constexpr int kGesetzGehalt = 14;

// Byte offsets for field-change packets. In amt_extra, entry 0 is the highest office, entry 1 the
// type applied for and entry 2 the office held in a slot beyond the town slots.
constexpr size_t kAmt = offsetof(gm_Character, amt);
constexpr size_t kHoechstes = offsetof(gm_Character, amt_extra) + 0;
constexpr size_t kBewerbung = offsetof(gm_Character, amt_extra) + 1;
constexpr size_t kKind = offsetof(gm_Character, kind);
constexpr size_t kTitel = offsetof(gm_Character, titel);

// Types 1, 4 and 7 fill two slots each, which shifts everything after them: slots 0 and 1 give
// type 1, slots 4 and 5 type 4, slots 8 and 9 type 7, and slot 10 gives type 8. Loading a save
// checks against this same map.
uint8_t slot_typ(int s) { return uint8_t(s < 2 ? 1 : s < 4 ? s : s < 6 ? 4 : s < 8 ? s - 1 : s < 10 ? 7 : s - 2); }
bool town_slot(int32_t s) { return s >= 0 && s < AMT_TOWN_SLOTS; }
bool any_slot(int32_t s) { return s >= 0 && s < AMT_SLOTS; }
bool town_typ(int t) { return t >= 1 && t <= AMT_TOWN_TYPES; }
// An id out of range falls back to row 0, so callers can read group and level without a check of
// their own.
const amt_AmtTyp& typ(int t) { return t >= 0 && t < AMT_TYPES ? kTypen[t] : kTypen[0]; }

bool alive(const gm_Character* p) { return p && p->active != 0; }
bool free_of_prison(const gm_Character* p) { return p && ai_Kerker(p) == 0; }
bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
// The id -1 means nobody and is answered without a lookup.
gm_Character* person(int32_t id) { return id == -1 ? nullptr : gm_FindCharacter(id); }

// Changes the slot alone; the caller must see to the former holder's amt field.
void vacate(amt_Slot& s, uint8_t state) {
  s.inhaber = -1;
  s.klaeger = -1;
  s.bewerber = 0;
  s.status = state;
}

// Every slot of the applied type loses the application.
bool withdraw(gm_Character* p) {
  bool changed = false;
  uint8_t t = ai_Bewerbung(p);
  if (t != 0)
    for (amt_Slot& s : g_slots)
      if (s.typ == t && s.bewerber > 0) {
        // A two-slot application is counted in both slots, so both are lowered; the test above
        // keeps a count from going below zero.
        --s.bewerber;
        changed = true;
      }
  p->amt_extra[1] = 0;
  return changed;
}

// Takes a person out of the table. With offices set, held seats are vacated and the office fields
// cleared; without it the seats stay, and just the accusations brought and the application go. The
// result reports a vacated seat or a lowered applicant count; a dropped accusation alone does not
// set it.
bool leave(gm_Character* p, bool offices) {
  if (!p || p->slot == GM_SLOT_NONE) return false;
  bool changed = false;
  // Up to and including hour 11 a vacated office is open for applications, from hour 12 on it is
  // closed.
  const uint8_t state = gm_CurrentDate.hour <= 11 ? AMT_OFFEN : AMT_GESCHLOSSEN;
  for (amt_Slot& s : g_slots) {
    if (offices && s.inhaber == p->id) {
      vacate(s, state);
      changed = true;
    } else if (s.klaeger == p->id) {
      // With its accuser gone the motion lapses, and the accused keeps the seat as an ordinary
      // holder.
      s.klaeger = -1;
      s.status = AMT_BESETZT;
    }
  }
  // withdraw() stands first in the expression because it must run even when changed is already
  // true.
  changed = withdraw(p) || changed;
  if (offices) {
    p->amt = 0;
    p->amt_extra[2] = 0;
  }
  return changed;
}

// Waits for a request, running the command stream meanwhile; the state it ended in.
int32_t await(int32_t slot) {
  // The request functions answer -1 when nothing was sent; that counts as failed at once.
  if (slot < 0) return CM_STATE_FAILED;
  int32_t state = cm_GetRequestState(slot);
  while (state == CM_STATE_PENDING && !main_QuitGame) {
    // Polling can execute other commands too, so g_slots may differ after any await. Callers that
    // loop over slots therefore work on copies.
    gm_Hook.sv_PollCommands();
    state = cm_GetRequestState(slot);
  }
  return state;
}

// Record fields sit at odd offsets such as 1 and 7, hence memcpy instead of a pointer cast.
int32_t get32(const uint8_t* r, int at) {
  int32_t v;
  std::memcpy(&v, r + at, 4);
  return v;
}

void put32(uint8_t* r, int at, int32_t v) { std::memcpy(r + at, &v, 4); }

// Draws uniform in [lo, hi] from the local stream (the deciding machine's own).
int32_t between(int32_t lo, int32_t hi) {
  // An empty or reversed range gives lo and uses up no random number.
  if (hi <= lo) return lo;
  const uint32_t span = uint32_t(hi - lo) + 1u;
  // Spans up to 32768 go through rnd_LocalGet. Wider ones, such as 32000 to 192000 with 160001
  // values, take a whole random word modulo the span.
  return lo + int32_t(span <= 0x8000u ? uint32_t(rnd_LocalGet(span)) : rnd_LocalWord() % span);
}

// The two-slot type's slots that take an application: the first and the second (255 none).
bool application_slots(int t, uint8_t* first, uint8_t* second) {
  *first = *second = AMT_NO_SLOT;
  for (int s = 0; s < AMT_TOWN_SLOTS; ++s) {
    const amt_Slot& x = g_slots[s];
    if (x.typ != t || x.inhaber != -1 || x.status != AMT_OFFEN || x.bewerber >= AMT_MAX_BEWERBER) continue;
    // The first suitable slot in table order wins. For type 1 with slot 0 full, slot 1 becomes the
    // first and the second stays AMT_NO_SLOT.
    if (*first == AMT_NO_SLOT) *first = uint8_t(s);
    else if (typ(t).zwei_slots && *second == AMT_NO_SLOT) *second = uint8_t(s);
  }
  return *first != AMT_NO_SLOT;
}

// The index can come straight from a command byte, so the range test must precede the table
// access.
bool open_for(int32_t s, int t) {
  if (!town_slot(s)) return false;
  const amt_Slot& x = g_slots[s];
  return x.typ == t && x.inhaber == -1 && x.status == AMT_OFFEN && x.bewerber >= 0 && x.bewerber < AMT_MAX_BEWERBER;
}

// The checks of command 68, shared by its validator and its executor.
gm_Character* check_bewerbung(const uint8_t* r) {
  // Record layout: bytes 0 to 3 person id, 4 first slot, 5 second slot or AMT_NO_SLOT, 6 type.
  if (!r) return nullptr;
  gm_Character* p = person(get32(r, 0));
  const uint8_t a = r[4], b = r[5], t = r[6];
  // One application at a time: a person with a pending one is refused, which also stops a repeated
  // record from counting twice.
  if (!p || ai_Bewerbung(p) != 0 || !town_typ(t) || !open_for(a, t)) return nullptr;
  // A second slot equal to the first would count one person twice in the same slot; it is also
  // refused for types with a single seat.
  if (b != AMT_NO_SLOT && (b == a || !typ(t).zwei_slots || !open_for(b, t))) return nullptr;
  return p;
}

// A one-byte field of the person set by a field-change packet; the request slot.
int32_t send_byte(gm_Character* p, size_t offset, int32_t value) {
  // A null person, a packet that cannot be begun or a refused value all give -1, which await()
  // reads as failed.
  if (p && cm_BeginDeltaPacket(p, p->id) && cm_AddValue(1, 1, int(offset), value) == 0) return cm_SendValuePacket();
  return -1;
}

} // namespace

// The row is the group of the applicant's present office, the column the group of the office
// wanted; 0 means no office. Someone from group 1 who applies in group 4 gets row 1, column 4:
// -2.5. amt_ListBewerbbarEx ranks offices of equal level by this number.
const float amt_GruppenFaktor[7][7] = {
    {1.0f, -2.5f, -2.5f, -2.5f, -5.0f, -5.0f, -10.0f}, {1.0f, 0.0f, -2.5f, -5.0f, -2.5f, -7.0f, -10.0f},
    {1.0f, -2.5f, 0.0f, -2.5f, -5.0f, -5.0f, -10.0f},  {1.0f, -5.0f, -2.5f, 0.0f, -7.5f, -2.5f, -10.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, -5.0f, -10.0f},     {1.0f, 1.0f, 1.0f, 1.0f, -5.0f, 0.0f, -10.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
};

// ---- the table and its queries ----

void amt_InitAemter() {
  // Zeroing alone would leave id 0 as holder and accuser, so both are set to -1 in the loop.
  std::memset(g_slots, 0, sizeof g_slots);
  for (int s = 0; s < AMT_SLOTS; ++s) {
    g_slots[s].index = uint8_t(s);
    g_slots[s].inhaber = -1;
    g_slots[s].klaeger = -1;
    g_slots[s].typ = slot_typ(s);
  }
  g_next_sex = -1;
}

// Looks for a town office and succeeds when the person's amt field and the table both show one.
// The outputs are optional copies, left untouched on 0; changing them does not change the table.
int amt_GetAmtOfCharacter(const gm_Character* p, amt_Slot* slot, amt_AmtTyp* type) {
  if (!p || p->slot == GM_SLOT_NONE || p->amt == 0) return 0;
  for (int s = 0; s < AMT_TOWN_SLOTS; ++s)
    if (g_slots[s].inhaber == p->id) {
      if (slot) *slot = g_slots[s];
      if (type) *type = typ(g_slots[s].typ);
      return 1;
    }
  return 0;
}

// Gives the first match, so for a two-slot type the lower slot: type 4 yields slot 4, not 5.
int amt_FindSlotByTyp(int type, amt_Slot* out) {
  for (const amt_Slot& s : g_slots)
    if (s.typ == type) {
      if (out) *out = s;
      return 1;
    }
  return 0;
}

int amt_GetSlot(int32_t index, amt_Slot* out) {
  for (const amt_Slot& s : g_slots)
    if (s.index == index) {
      if (out) *out = s;
      return 1;
    }
  return 0;
}

// The output is filled even for an unknown type, with row 0; the return value tells the
// difference.
int amt_GetAmtTyp(uint8_t type, amt_AmtTyp* out) {
  if (out) *out = typ(type);
  return type < AMT_TYPES ? 1 : 0;
}

int amt_GetGruppe(int type) { return typ(type).gruppe; }
int amt_GetLevel(int type) { return typ(type).level; }

// Walks from the last town slot down, so higher offices come first: group 1 yields slots 3, 2, 1,
// 0 with levels 3, 2, 1, 1. Groups 1 to 3 have four seats and groups 4 to 6 have six, which is why
// callers use arrays of six.
int amt_ListGruppe(int group, int n, amt_Slot* out) {
  int k = 0;
  for (int s = AMT_TOWN_SLOTS - 1; s >= 0 && k < n; --s)
    if (typ(g_slots[s].typ).gruppe == group) out[k++] = g_slots[s];
  return k;
}

// Vacant seats and ids that no longer resolve are skipped, so the result can be shorter than the
// group.
int amt_ListGruppeBesetzt(int group, int n, gm_Character** out) {
  if (group == 0) return 0;
  int k = 0;
  for (int s = AMT_TOWN_SLOTS - 1; s >= 0 && k < n; --s)
    if (typ(g_slots[s].typ).gruppe == group)
      if (gm_Character* p = person(g_slots[s].inhaber)) out[k++] = p;
  return k;
}

// A nonzero first argument lists vacant seats as well; otherwise just those with a holder.
int amt_ListZunftAemter(int all, int n, amt_Slot* out) {
  int k = 0;
  for (int s = AMT_TOWN_SLOTS; s < AMT_SLOTS && k < n; ++s)
    if (typ(g_slots[s].typ).gruppe == 7 && (all || g_slots[s].inhaber != -1)) out[k++] = g_slots[s];
  return k;
}

gm_Character* amt_GetInhaberByTyp(int type) {
  amt_Slot s;
  return amt_FindSlotByTyp(type, &s) ? person(s.inhaber) : nullptr;
}

int32_t amt_CalcGehaelter() {
  int32_t w[TOWN_GESETZ_WORTE] = {};
  gs_GetGesetz(kGesetzGehalt, w);
  const int32_t v = w[TOWN_GESETZ_WERT];
  // A law value outside 0 to 4 pays the plain rate.
  const float f = v >= 0 && v < 5 ? kGehaltFaktor[v] : 1.0f;
  // Pay is cut to a whole number per holder before adding. At law value 2, a holder of type 1 with
  // 5 salary units adds 5 * 3200 = 16000.
  int32_t sum = 0;
  for (const amt_Slot& s : g_slots)
    if (s.inhaber != -1) sum += int32_t(float(typ(s.typ).gehalt) * float(kGehaltEinheit) * f);
  return sum;
}

// Sends one favour request for each other holder in the group and does not wait for them, so
// favour may still be unchanged on return.
void amt_ChangeBeziehungGruppe(gm_Character* p, int group, int32_t value) {
  if (!p || group < 1 || group > 7) return;
  amt_Slot list[6];
  const int n = amt_ListGruppe(group, 6, list);
  for (int i = 0; i < n; ++i)
    if (list[i].inhaber != -1 && list[i].inhaber != p->id) cm_RequestChangeGunst(p->id, list[i].inhaber, value, 1);
}

// ---- clean-up ----

int amt_RemoveCharacter(gm_Character* p) { return leave(p, true) ? 1 : 0; }

// A zero flag leaves the person in office and clears just accusations and application.
void amt_ExAmtVerlust(gm_Character* p, int32_t flag) { leave(p, flag != 0); }

// ---- save game ----

int amt_fio_SaveAemter(tp_vfs_file* file) {
  if (!file) return 0;
  ls_Writer w;
  ls_WriterOpen(&w, file);
  // The slot count goes first so that the loader can refuse a table of another size. Each slot
  // then takes 15 bytes in a fixed order that amt_fio_LoadAemter must match.
  ls_WriteU32(&w, uint32_t(AMT_SLOTS));
  for (const amt_Slot& s : g_slots) {
    ls_WriteU8(&w, s.index);
    ls_WriteU32(&w, uint32_t(s.inhaber));
    ls_WriteU8(&w, s.typ);
    ls_WriteU32(&w, uint32_t(s.bewerber));
    ls_WriteU8(&w, s.status);
    ls_WriteU32(&w, uint32_t(s.klaeger));
  }
  return ls_Flush(&w) ? 1 : 0;
}

int amt_fio_LoadAemter(tp_vfs_file* file) {
  if (!file) return 0;
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  uint32_t n = 0;
  if (!ls_ReadU32(&r, &n) || n != uint32_t(AMT_SLOTS)) return 0;
  // Everything is read and checked in a local array first; a short or invalid file returns 0 with
  // the live table unchanged.
  amt_Slot read[AMT_SLOTS];
  for (int i = 0; i < AMT_SLOTS; ++i) {
    amt_Slot& s = read[i];
    uint32_t holder, count, accuser;
    if (!ls_ReadU8(&r, &s.index) || !ls_ReadU32(&r, &holder) || !ls_ReadU8(&r, &s.typ) || !ls_ReadU32(&r, &count) ||
        !ls_ReadU8(&r, &s.status) || !ls_ReadU32(&r, &accuser))
      return 0;
    // The casts bring back negative ids: -1 was saved as 0xFFFFFFFF.
    s.inhaber = int32_t(holder);
    s.bewerber = int32_t(count);
    s.klaeger = int32_t(accuser);
    // The map is fixed: a slot must stand at its place with its own type.
    if (s.index != i || s.typ != slot_typ(i) || s.status > AMT_GESCHLOSSEN || s.bewerber < 0 ||
        s.bewerber > AMT_MAX_BEWERBER)
      return 0;
  }
  std::memcpy(g_slots, read, sizeof g_slots);
  return 1;
}

// ---- eligibility and lists ----

int amt_MayApply(const gm_Character* p, int type, float* factor) {
  if (!p || p->slot == GM_SLOT_NONE || !town_typ(type)) return 0;
  const int l = typ(type).level;
  // An office may lie at most one level above the highest one reached, and must lie above the
  // present one. Without any office the limit is level 1; after a level 2 office, level 3 is
  // allowed and level 4 is not.
  if (l > typ(ai_HoechstesAmt(p)).level + 1 || typ(p->amt).level >= l) return 0;
  // The modulo sends group 7 to row 0, so its holders are rated like people without an office. The
  // wanted type is a town type here, so its group fits the columns.
  if (factor) *factor = amt_GruppenFaktor[typ(p->amt).gruppe % 7][typ(type).gruppe];
  return 1;
}

// Builds a list of office types, highest level first and, within a level, the better factor first.
// The optional full flag reports that some eligible open slot had no room for another applicant,
// even when the type's other slot gets listed.
int amt_ListBewerbbarEx(const gm_Character* p, int n, amt_BewerbEintrag* out, int* full) {
  if (full) *full = 0;
  if (n <= 0 || !out) return 0;
  // All n entries are preset, so callers may read past the returned count; -100 lies below every
  // factor in amt_GruppenFaktor.
  for (int i = 0; i < n; ++i) out[i] = {0, -100.0f, 0};
  int k = 0;
  for (int s = 0; s < AMT_TOWN_SLOTS; ++s) {
    const amt_Slot& x = g_slots[s];
    float f = 0.0f;
    if (x.status != AMT_OFFEN || !amt_MayApply(p, x.typ, &f)) continue;
    if (x.bewerber >= AMT_MAX_BEWERBER) {
      if (full) *full = 1;
      continue;
    }
    bool listed = false;
    // Both slots of a two-slot type can qualify, but the type should be listed once.
    for (int i = 0; i < k; ++i) listed = listed || out[i].typ == x.typ;
    if (listed) continue;
    const amt_BewerbEintrag e{x.typ, f, typ(x.typ).level};
    // Before the first entry it ranks equal to or above; pushed beyond n it drops out.
    int at = 0;
    while (at < k && (out[at].level > e.level || (out[at].level == e.level && out[at].faktor > e.faktor))) ++at;
    // The list is full and each entry in it ranks higher.
    if (at >= n) continue;
    // Shifts from the end to make room. With n = 2, two entries and at = 0, entry 0 moves to 1 and
    // the former entry 1 drops out.
    for (int i = (k < n ? k : n - 1); i > at; --i) out[i] = out[i - 1];
    out[at] = e;
    if (k < n) ++k;
  }
  return k;
}

int amt_ListBewerbbar(const gm_Character* p, int n, amt_BewerbEintrag* out) {
  return amt_ListBewerbbarEx(p, n, out, nullptr);
}

int amt_IsWaehler(const gm_Character* p, int type) {
  if (!p || type < 0 || type >= AMT_TYPES || p->amt >= AMT_TYPES) return 0;
  const amt_AmtTyp& own = typ(p->amt);
  if (own.gruppe != typ(type).gruppe) return 0;
  // The levels of a town group run over three steps, such as 4, 5, 6, so modulo 3 gives the rank:
  // 1 lowest, 2 middle, 0 top. The top seat is chosen by the two ranks below, the middle by the
  // top, the lowest by the middle.
  const int l = typ(type).level % 3, v = own.level % 3;
  return (l == 0 && (v == 1 || v == 2)) || (l == 2 && v == 0) || (l == 1 && v == 2) ? 1 : 0;
}

int amt_ListWaehler(int type, int n, gm_Character** out) {
  amt_Slot list[6];
  // The limit n applies to the seats examined, not to the voters found, so a small n can miss
  // voters further down the group.
  const int m = amt_ListGruppe(amt_GetGruppe(type), n < 6 ? n : 6, list);
  int k = 0;
  for (int i = 0; i < m; ++i) {
    gm_Character* p = person(list[i].inhaber);
    if (p && amt_IsWaehler(p, type)) out[k++] = p;
  }
  return k;
}

// Voters in prison do not count, so an office whose electors are all locked up has none.
int amt_HasWaehler(int type) {
  gm_Character* voters[6];
  const int n = amt_ListWaehler(type, 6, voters);
  for (int i = 0; i < n; ++i)
    if (free_of_prison(voters[i])) return 1;
  return 0;
}

int amt_ListOffeneAemterDerGruppe(const gm_Character* p, int n, uint8_t* types) {
  if (!p || p->amt == 0 || !town_typ(p->amt) || !types) return 0;
  const int g = typ(p->amt).gruppe, v = typ(p->amt).level;
  int k = 0;
  for (int s = 0; s < AMT_TOWN_SLOTS && k < n; ++s) {
    const amt_Slot& x = g_slots[s];
    const amt_AmtTyp& t = typ(x.typ);
    if (x.status != AMT_OFFEN || t.gruppe != g) continue;
    // The group's top office is of interest to every member; otherwise just the office one level
    // below the person's own is taken.
    if (t.level % 3 == 0) {
      types[k++] = x.typ;
    } else if (v % 3 != 1 && t.level == v - 1) {
      types[k++] = x.typ;
      // Ends the scan so that the type's second slot does not list it again.
      if (t.zwei_slots) break;
    }
  }
  return k;
}

// ---- requests ----

int32_t amt_RequestBewerbung(gm_Character* p, int type) {
  // These checks run on the present state. The table may change before the command is carried out,
  // so check_bewerbung tests everything again then.
  if (!p || p->slot == GM_SLOT_NONE || ai_Bewerbung(p) != 0 || !town_typ(type)) return -1;
  uint8_t first, second;
  if (!application_slots(type, &first, &second)) return -1;
  uint8_t r[7];
  put32(r, 0, p->id);
  r[4] = first;
  r[5] = second;
  r[6] = uint8_t(type);
  // The group makes the command layer ask amt_ValidateBewerbung first; validators are asked for
  // grouped commands only.
  cm_RequestGroupBegin("Amtsbewerbung");
  const int32_t slot = cm_RequestAmtsbewerbung(r);
  cm_RequestGroupEnd("Amtsbewerbung");
  return slot;
}

int32_t amt_RequestAmtChange(int32_t slot, const gm_Character* holder, const gm_Character* accuser, uint8_t state,
                             uint8_t flag) {
  if (!any_slot(slot)) return -1;
  // Record layout: byte 0 slot, 1 to 4 holder, 5 state, 6 flag, 7 to 10 accuser; the last four
  // bytes stay zero. A missing person is sent as -1.
  uint8_t r[15] = {};
  r[0] = uint8_t(slot);
  put32(r, 1, holder ? holder->id : -1);
  r[5] = state;
  r[6] = flag;
  put32(r, 7, accuser ? accuser->id : -1);
  if (flag == AMT_UNCHECKED) return cm_RequestAmtWechsel(r);
  // The layer asks validators of grouped commands only: a checked change goes in a group.
  cm_RequestGroupBegin("Amtswechsel");
  const int32_t sent = cm_RequestAmtWechsel(r);
  cm_RequestGroupEnd("Amtswechsel");
  return sent;
}

// Seats the person as undisputed holder. The flag decides whether the change is checked, and a
// checked one is refused for a slot that is not occupied.
int32_t amt_RequestSetInhaber(int32_t slot, gm_Character* p, int32_t flag) {
  if (!p) return -1;
  return amt_RequestAmtChange(slot, p, nullptr, AMT_BESETZT, uint8_t(flag));
}

// Opens the type's first slot whoever holds it; the empty holder in the record makes
// amt_ExAmtChange remove the present one.
int32_t amt_OpenAmt(int type) {
  for (int s = 0; s < AMT_TOWN_SLOTS; ++s)
    if (g_slots[s].typ == type) return amt_RequestAmtChange(s, nullptr, nullptr, AMT_OFFEN, AMT_UNCHECKED);
  return -1;
}

int32_t amt_RequestAbsetzung(gm_Character* holder, gm_Character* accuser) {
  amt_Slot s;
  if (!accuser || !amt_GetAmtOfCharacter(holder, &s, nullptr)) return -1;
  // The holder stays in the record, so the accused keeps the seat while the motion is pending.
  return amt_RequestAmtChange(s.index, holder, accuser, AMT_ANKLAGE, 1);
}

int32_t amt_RequestSesselTausch(gm_Character* initiator, gm_Character* a, gm_Character* b) {
  amt_Slot sa, sb;
  amt_AmtTyp ta, tb;
  if (!initiator || !amt_GetAmtOfCharacter(a, &sa, &ta) || !amt_GetAmtOfCharacter(b, &sb, &tb)) return -1;
  // Chairs can be swapped just between seats of equal group and level, so neither side rises or
  // falls in rank.
  if (ta.level != tb.level || ta.gruppe != tb.gruppe) return -1;
  uint8_t r[10];
  // Record layout: bytes 0 to 3 initiator, 4 and 5 the two slots, 6 to 9 the cost in action
  // points.
  put32(r, 0, initiator->id);
  r[4] = sa.index;
  r[5] = sb.index;
  put32(r, 6, AMT_TAUSCH_KOSTEN);
  return cm_RequestAmtAktion(r);
}

// ---- command bodies ----

int32_t amt_ValidateBewerbung(const uint8_t* r) { return check_bewerbung(r) ? 1 : 0; }

int32_t amt_ExBewerbung(const uint8_t* r) {
  // The same check as in the validator runs again, because the slot may have filled or closed
  // since; a refused record changes nothing.
  gm_Character* p = check_bewerbung(r);
  if (!p) return 0;
  p->amt_extra[1] = r[6];
  ++g_slots[r[4]].bewerber;
  // Both seats count the same applicant; amt_ExAmtChange and withdraw() rely on this when they
  // lower the counts.
  if (r[5] != AMT_NO_SLOT) ++g_slots[r[5]].bewerber;
  return 1;
}

int32_t amt_ValidateAmtChange(const uint8_t* r) {
  if (!r) return 0;
  // An unchecked change passes here with any content; amt_ExAmtChange still tests slot, state and
  // ids.
  if (r[6] == AMT_UNCHECKED) return 1;
  if (!any_slot(r[0])) return 0;
  const amt_Slot& s = g_slots[r[0]];
  // A checked change needs an occupied seat without a pending motion, so a second accusation is
  // refused while the first one runs.
  if (s.status != AMT_BESETZT || s.klaeger != -1) return 0;
  const int32_t holder = get32(r, 1), accuser = get32(r, 7);
  return (holder == -1 || person(holder)) && (accuser == -1 || person(accuser)) ? 1 : 0;
}

int32_t amt_ExAmtChange(const uint8_t* r) {
  if (!r) return 0;
  const int32_t holder_id = get32(r, 1), accuser_id = get32(r, 7);
  const uint8_t state = r[5];
  gm_Character* neu = person(holder_id);
  gm_Character* accuser = person(accuser_id);
  // Everything that can refuse the record is tested here, before the first write, so a bad record
  // leaves no half-made change.
  if ((accuser_id != -1 && !accuser) || (holder_id != -1 && !neu) || !any_slot(r[0]) || state > AMT_GESCHLOSSEN)
    return 0;
  amt_Slot& s = g_slots[r[0]];
  const uint8_t t = s.typ;
  // The present holder loses the office.
  gm_Character* old = person(s.inhaber);
  // When the same person stays, as after a rejected motion, the office fields are kept.
  if (old && old != neu) {
    // The type tells which field to clear: a person can hold a town office and one of the other
    // offices at the same time.
    if (old->amt == t) old->amt = 0;
    else if (old->amt_extra[2] == t) old->amt_extra[2] = 0;
  }
  if (neu && !town_slot(r[0])) {
    for (int z = AMT_TOWN_SLOTS; z < AMT_SLOTS; ++z)
      if (g_slots[z].typ == neu->amt_extra[2] && g_slots[z].inhaber == neu->id) g_slots[z].inhaber = -1;
    // One office of this kind per person: the loop above has just emptied the seat held before,
    // leaving its status alone.
    neu->amt_extra[2] = t;
  } else if (neu) {
    // A person has one town office, so earlier seats are vacated and closed. This can hit the
    // target slot itself when its holder is confirmed; the assignments at the end then fill it
    // again.
    if (neu->amt != 0)
      for (int z = 0; z < AMT_TOWN_SLOTS; ++z)
        if (g_slots[z].inhaber == neu->id) vacate(g_slots[z], AMT_GESCHLOSSEN);
    // Must come before amt is overwritten, since it compares with the present office. From level 0
    // to level 1 the highest office is updated; a step from level 2 down to level 1 leaves it
    // alone.
    if (typ(t).level >= typ(neu->amt).level) neu->amt_extra[0] = t;
    neu->amt = t;
    if (neu->amt_extra[1] == t) neu->amt_extra[1] = 0;
    // The winner was also counted in the twin seat and leaves it now. With two applicants the twin
    // drops from 2 to 1 and stays open; with one it drops to 0 and closes.
    if (typ(t).zwei_slots)
      for (int z = 0; z < AMT_TOWN_SLOTS; ++z) {
        amt_Slot& o = g_slots[z];
        if (z == r[0] || o.typ != t || o.status != AMT_OFFEN || o.bewerber <= 0) continue;
        if (--o.bewerber == 0) o.status = AMT_GESCHLOSSEN;
      }
  }
  s.inhaber = neu ? neu->id : -1;
  s.klaeger = accuser ? accuser->id : -1;
  s.status = state;
  // An office that opens starts with no applicants.
  if (state == AMT_OFFEN) s.bewerber = 0;
  // The message appears just on the machine whose current player is the accused.
  if (accuser && neu && neu == gm_CurrentPlayer) main_NachrichtAmtWechsel(accuser, neu);
  return 1;
}

int32_t amt_ExSesselTausch(const uint8_t* r) {
  if (!r) return 0;
  gm_Character* initiator = person(get32(r, 0));
  const uint8_t a = r[4], b = r[5];
  const int32_t cost = get32(r, 6);
  // A negative cost would add action points in the subtraction below, so it is refused along with
  // a cost the initiator cannot pay.
  if (!initiator || cost < 0 || initiator->aktion[GM_AKTION_PUNKTE] < cost || !town_slot(a) || !town_slot(b))
    return 0;
  gm_Character* first = person(g_slots[a].inhaber);
  gm_Character* second = person(g_slots[b].inhaber);
  if (!first || !second) return 0;
  // The message comes before the swap, while both people still hold their old offices.
  main_NachrichtSesselTausch(initiator, first, second);
  // People trade places, and the slots keep their status, accuser and applicants. The amt fields
  // are set from the slot types first, which the holder swap does not touch.
  first->amt = g_slots[b].typ;
  second->amt = g_slots[a].typ;
  const int32_t h = g_slots[a].inhaber;
  g_slots[a].inhaber = g_slots[b].inhaber;
  g_slots[b].inhaber = h;
  initiator->aktion[GM_AKTION_PUNKTE] -= cost;
  return 1;
}

// ---- the round's council business ----

namespace {

// Who applied for the slot's type, in person-slot order, at most max.
int applicants(int t, int max, gm_Character** out) {
  int k = 0;
  for (gm_Character& c : gm_Characters)
    if (k < max && c.slot != GM_SLOT_NONE && ai_Bewerbung(&c) == t) out[k++] = &c;
  return k;
}

// A group's business: 0 none, 1 business, 2 a live session is needed. With clear, invalid
// motions are cleared at once; without, a motion counts only as the live session takes it.
int group_business(int group, bool clear) {
  amt_Slot list[6];
  const int n = amt_ListGruppe(group, 6, list);
  bool business = false, session = false;
  for (int i = 0; i < n; ++i) {
    const amt_Slot& s = list[i];
    if (s.status == AMT_ANKLAGE) {
      gm_Character* accuser = person(s.klaeger);
      gm_Character* holder = person(s.inhaber);
      if (clear) {
        // Here it is enough that both are alive; prison and the accuser's seat in the group are
        // tested by amt_IsValidAbsetzung on the other path.
        if (alive(accuser) && alive(holder)) {
          business = true;
        } else if (!alive(accuser)) {
          // Without a living accuser the motion is dropped and the seat goes back to occupied.
          await(amt_RequestAmtChange(s.index, holder, nullptr, AMT_BESETZT, AMT_UNCHECKED));
        } else {
          // The accused is gone, so the seat is emptied and closed instead of going to a vote.
          await(amt_RequestAmtChange(s.index, nullptr, nullptr, AMT_GESCHLOSSEN, AMT_UNCHECKED));
        }
      } else if (amt_IsValidAbsetzung(group, &s)) {
        business = true;
      }
    } else if (s.status == AMT_OFFEN && s.bewerber > 0) {
      for (gm_Character& c : gm_Characters) {
        if (c.slot == GM_SLOT_NONE || ai_Bewerbung(&c) != s.typ) continue;
        business = true;
        // An applicant of kind 6 or 7 who is not in prison calls for a live session, even without
        // a seat in the group.
        if (head(&c) && free_of_prison(&c)) session = true;
      }
    }
  }
  // Seated members matter just when there is something to decide; a group without business returns
  // 0 whoever sits in it.
  if (business)
    for (int i = 0; i < n; ++i) {
      gm_Character* h = person(list[i].inhaber);
      if (head(h) && free_of_prison(h)) session = true;
    }
  return session ? 2 : business ? 1 : 0;
}

// The change is looked up by each voter's vote: 0 dismiss, 1 keep, 2 neither. The holder is
// skipped, since favour towards oneself has no meaning here.
void favour(gm_Character* const* voters, const int* votes, int n, const gm_Character* holder, const int32_t change[3]) {
  for (int i = 0; i < n; ++i)
    if (voters[i] != holder) await(cm_RequestChangeGunst(voters[i]->id, holder->id, change[votes[i]], 1));
}

} // namespace

int amt_IsValidAbsetzung(int group, const amt_Slot* s) {
  if (!s || s->status != AMT_ANKLAGE) return 0;
  gm_Character* accuser = person(s->klaeger);
  gm_Character* holder = person(s->inhaber);
  // The accuser must be alive and out of prison, and the loop below requires a seat in the same
  // group. The accused just has to be alive.
  if (!alive(accuser) || !free_of_prison(accuser) || !alive(holder)) return 0;
  amt_Slot list[6];
  const int n = amt_ListGruppe(group, 6, list);
  for (int i = 0; i < n; ++i)
    if (list[i].inhaber == accuser->id) return 1;
  return 0;
}

int amt_GroupNeedsSitzung(int group) { return group_business(group, false) == 2 ? 1 : 0; }

int32_t amt_ProcessSitzungen() {
  int32_t result = 0;
  // Groups are handled from 6 down. The first one that needs a live session stops automatic
  // sessions for the rest, but their invalid motions are still cleared. If group 5 needs one,
  // group 6 has already been run and 4 to 1 wait.
  for (int group = 6; group >= 1; --group) {
    const int b = group_business(group, true);
    if (b == 2) {
      result = 1;
    } else if (b == 1 && result == 0) {
      // The list is fetched again, because group_business may have changed slots while clearing
      // motions.
      amt_Slot list[6];
      const int n = amt_ListGruppe(group, 6, list);
      amt_RunRatssitzung(group, n, list);
    }
  }
  return result;
}

// Decides motions first, then elections, both from the copies passed in. An office emptied by a
// motion still reads AMT_ANKLAGE in its copy, so it is not filled in the same session.
void amt_RunRatssitzung(int group, int n, const amt_Slot* copies) {
  if (!copies || n <= 0) return;
  if (n > 6) n = 6;
  (void)group;
  // Favour changes in the order of the votes: dismiss, keep, neither.
  static constexpr int32_t kAbgesetzt[3] = {-10, 10, -4};
  static constexpr int32_t kBehalten[3] = {-20, 20, 4};
  // Motions.
  for (int i = 0; i < n; ++i) {
    const amt_Slot& s = copies[i];
    if (s.status != AMT_ANKLAGE) continue;
    gm_Character* holder = person(s.inhaber);
    gm_Character* accuser = person(s.klaeger);
    if (!holder || !accuser) continue;
    gm_Character* voters[6];
    int votes[6], k = 0, dismiss = 0, keep = 0;
    for (int j = 0; j < n; ++j) {
      gm_Character* v = person(copies[j].inhaber);
      // Voters are the seated members who are out of prison. Accused and accuser are not left out.
      if (!v || v->amt == 0 || !free_of_prison(v)) continue;
      int32_t weight = 0;
      const int vote = aip_CouncilVote(v, holder, accuser, &weight);
      voters[k] = v;
      // A value outside 0 to 2 is stored as 2, since favour() uses it as an index into three
      // entries.
      votes[k++] = vote >= 0 && vote <= 2 ? vote : 2;
      dismiss += vote == 0;
      keep += vote == 1;
    }
    // Dismissal needs a strict majority over the keep votes; at 2 to 2 the holder stays.
    if (dismiss > keep) {
      favour(voters, votes, k, holder, kAbgesetzt);
      await(amt_RequestAmtChange(s.index, nullptr, nullptr, AMT_OFFEN, AMT_UNCHECKED));
    } else {
      favour(voters, votes, k, holder, kBehalten);
      await(amt_RequestAmtChange(s.index, holder, nullptr, AMT_BESETZT, AMT_UNCHECKED));
    }
  }
  // Elections.
  for (int i = 0; i < n; ++i) {
    const amt_Slot& s = copies[i];
    if (s.status != AMT_OFFEN || s.bewerber <= 0) continue;
    gm_Character* cand[AMT_MAX_BEWERBER];
    const int c = applicants(s.typ, s.bewerber < AMT_MAX_BEWERBER ? s.bewerber : AMT_MAX_BEWERBER, cand);
    // The slot's count and the people's own application fields are separate records; with no
    // matching person the seat stays as it is.
    if (c == 0) continue;
    gm_Character* winner = cand[0];
    // A single candidate wins without a vote, so an election works even when no voter is
    // available.
    if (c > 1) {
      // Unused places hold -1, so the chooser sees where the candidates end.
      int32_t ids[AMT_MAX_BEWERBER] = {-1, -1, -1, -1};
      for (int j = 0; j < c; ++j) ids[j] = cand[j]->id;
      int count[AMT_MAX_BEWERBER] = {};
      for (int j = 0; j < n; ++j) {
        gm_Character* v = person(copies[j].inhaber);
        if (!v || !amt_IsWaehler(v, s.typ) || !free_of_prison(v)) continue;
        int32_t out = 0;
        const int32_t choice = aip_ChooseCandidate(s.index, v, ids, &out);
        // A choice that matches no candidate adds no vote.
        for (int m = 0; m < c; ++m)
          if (ids[m] == choice) ++count[m];
      }
      int best = 0;
      for (int m = 0; m < c; ++m)
        if (count[m] > best) best = count[m];
      // Ties are settled by a random starting point. With counts 2, 1, 2 and start 1, candidate 1
      // is passed over and candidate 2 wins. Without any votes the best count is 0, so the
      // candidate at the start wins.
      const int start = rnd_LocalGet(uint32_t(c));
      for (int m = 0; m < c; ++m)
        if (count[(start + m) % c] == best) {
          winner = cand[(start + m) % c];
          break;
        }
    }
    // Unchecked, because the validator accepts occupied seats and this one is open. The command
    // also clears the winner's application.
    await(amt_RequestAmtChange(s.index, winner, nullptr, AMT_BESETZT, AMT_UNCHECKED));
  }
}

void amt_UpdateAemterStatus() {
  for (int z = 0; z < AMT_TOWN_SLOTS; ++z) {
    // A copy, since await() runs commands that can change the slot.
    const amt_Slot s = g_slots[z];
    gm_Character* h = person(s.inhaber);
    if (alive(h)) {
      // A living holder is confirmed and the accuser cleared, so a motion still pending lapses
      // here.
      if (s.status != AMT_BESETZT) await(amt_RequestAmtChange(z, h, nullptr, AMT_BESETZT, AMT_UNCHECKED));
      continue;
    }
    if (s.status != AMT_OFFEN) await(amt_RequestAmtChange(z, nullptr, nullptr, AMT_OFFEN, AMT_UNCHECKED));
    // Clears the office field of a holder who is still found but no longer active.
    if (h && h->amt != 0) await(send_byte(h, kAmt, 0));
  }
  // Runs after the slots: applications still pending at this point are dropped.
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && ai_Bewerbung(&c) != 0) await(send_byte(&c, kBewerbung, 0));
}

// Runs every town group without asking whether a live session is needed, so all votes come from
// the aip functions.
void amt_RatssitzungOhneSzene() {
  for (int group = 6; group >= 1; --group) {
    amt_Slot list[6];
    const int n = amt_ListGruppe(group, 6, list);
    amt_RunRatssitzung(group, n, list);
  }
}

// ---- candidates ----

int amt_FindOffenesAmt(int limit) {
  // Searches from the highest allowed type down and takes the first that is open with at most one
  // applicant; 0 means none. For two-slot types just the lower slot is looked at.
  for (int t = limit < AMT_TOWN_TYPES ? limit : AMT_TOWN_TYPES; t >= 1; --t) {
    amt_Slot s;
    if (amt_FindSlotByTyp(t, &s) && s.status == AMT_OFFEN && s.bewerber <= 1) return t;
  }
  return 0;
}

int amt_GetPolitikerProfil(int type, amt_Profil* out) {
  const int g = amt_GetGruppe(type);
  // Ranges for invented candidates grow with the group: ages start at 16, 21 and 24. Groups 0 and
  // 7 have no profile and return 0 with the output untouched.
  amt_Profil p{};
  if (g >= 1 && g <= 3) p = {16, 28, 32000, 192000, 2, 3, 1, 2};
  else if (g == 4 || g == 5) p = {21, 30, 160000, 640000, 2, 4, 2, 4};
  else if (g == 6) p = {24, 30, 640000, 1600000, 3, 5, 3, 5};
  else return 0;
  if (out) *out = p;
  return 1;
}

// The person does not exist on return, as this just sends the request; amt_InitPolitiker does the
// rest once there is a character.
int32_t amt_CreatePolitiker(int type) {
  amt_Profil p;
  if (!amt_GetPolitikerProfil(type, &p)) return -1;
  const uint16_t age = uint16_t(between(p.alter_min, p.alter_max));
  const uint8_t group = uint8_t(between(1, 12));
  const uint8_t beruf = gm_GetBerufId(group, uint8_t(between(p.grad_min, p.grad_max)));
  // The first sex is drawn at random, later ones alternate: 1, 0, 1. amt_InitAemter resets this.
  if (g_next_sex < 0) g_next_sex = rnd_LocalGet(2);
  const uint8_t sex = uint8_t(g_next_sex);
  g_next_sex = 1 - g_next_sex;
  return cm_RequestCreateChr(19, -1, -1, age, -1, beruf, 0, sex);
}

int amt_InitPolitiker(gm_Character* c, int type) {
  amt_Profil p;
  // Accepts kind 19, the kind amt_CreatePolitiker requests. The packet below changes it to 3, so
  // once that has been applied a second call does nothing.
  if (!c || c->slot == GM_SLOT_NONE || c->kind != 19 || !amt_GetPolitikerProfil(type, &p)) return 0;
  cm_RequestTransferGeldUnchecked(c->id, -1, sv_CurrentStadt, between(p.geld_min, p.geld_max));
  if (cm_BeginDeltaPacket(c, c->id)) {
    cm_AddValue(1, 1, int(kTitel), between(p.titel_min, p.titel_max));
    cm_AddValue(1, 1, int(kKind), 3);
    // The highest office is set to the wanted type itself, so the level limit in amt_MayApply does
    // not stand in the way.
    cm_AddValue(1, 1, int(kHoechstes), type);
    cm_SendValuePacket();
  }
  amt_RequestBewerbung(c, type);
  return 1;
}

void amt_NotifyBewerbbar(gm_Character* p) {
  if (!p || p->slot == GM_SLOT_NONE || p->titel < 2) return;
  amt_BewerbEintrag list[6];
  const int n = amt_ListBewerbbar(p, 6, list);
  if (n == 0) return;
  char text[1024] = {};
  io_TextBuffer(text, int32_t(sizeof text), AMT_TXT_BEWERBBAR);
  for (int i = 0; i < n; ++i) {
    size_t at = strnlen(text, sizeof text);
    io_TextBuffer(text + at, int32_t(sizeof text - at), AMT_TXT_NAME + list[i].typ);
    at = strnlen(text, sizeof text);
    // Three bytes are the two characters and the terminator; the separator is left out when they
    // no longer fit.
    if (at + 3 < sizeof text) std::memcpy(text + at, "$A", 3);
  }
  he_MessageBox(p->id, -1, io_TextRef(text), 1, 1412, nullptr);
  char line[160];
  int at = std::snprintf(line, sizeof line, "offices open to %d (title %d):", int(p->id), int(p->titel));
  // snprintf returns the length it wanted, so at can pass the end of the line; the loop test stops
  // before the remaining size would wrap around.
  for (int i = 0; i < n && at > 0 && at < int(sizeof line); ++i)
    at += std::snprintf(line + at, sizeof line - size_t(at), " %d", int(list[i].typ));
  err_Log("amt_NotifyBewerbbar", __LINE__, line, ERR_CH_ERROR);
}
