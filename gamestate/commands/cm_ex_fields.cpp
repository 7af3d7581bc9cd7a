// Executors of record field changes and favour. Packets are walked only inside the wire
// bytes, the way the layer measures them, so every machine applies the same entries; a
// packet with one entry that may not be written is refused whole.
#include "gamestate/commands/cm_ex_fields.h"

#include <cmath>
#include <cstring>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_finite.h"
#include "gamestate/gm_character.h"
#include "town/ew_fields.h"

namespace {

// Both packet layouts keep their entry count in byte 20 and start the entries at byte 21, so
// multi-byte values inside them are usually unaligned.
constexpr int kPacketCount = 20;
constexpr int kPacketFirst = 21;
// One wish index byte followed by a four-byte float, so entry 2 starts at 21 + 2 * 5 = 31.
constexpr int kDesireEntry = 5;

// Covers the bytes from offset up to, but not including, offset + size.
struct Range {
  size_t offset;
  size_t size;
};

// The bytes of each record that no field command may write: the id, every handle and the
// prototype that tells a used slot from a free one (a prototype of 0 would free the slot
// behind the object counter's back and leave its subtree allocated).
constexpr Range kCharProtected[] = {
    {offsetof(gm_Character, slot), 2},         {offsetof(gm_Character, id), 4},
    {offsetof(gm_Character, arbeitsplatz), 4}, {offsetof(gm_Character, wohnsitz), 4},
    {offsetof(gm_Character, objekte), 4},      {offsetof(gm_Character, figur), 4},
};
constexpr Range kGebProtected[] = {
    {offsetof(gm_GebaeudeInst, prototype), 1},
    {offsetof(gm_GebaeudeInst, id), 4},
    {offsetof(gm_GebaeudeInst, objekte), 4},
    {offsetof(gm_GebaeudeInst, objekt3d), 4},
};
constexpr Range kObjProtected[] = {
    {offsetof(gm_ObjektInst, prototype), 2},
    {offsetof(gm_ObjektInst, id), 4},  {offsetof(gm_ObjektInst, children), 4},
    {offsetof(gm_ObjektInst, ref), 4}, {offsetof(gm_ObjektInst, figure), 4},
    {offsetof(gm_ObjektInst, next), 4},
};

// Overlap test on half-open spans. With a range at offset 8 of size 4, a write of bytes 4 to 8
// passes because it ends where the range begins, while 4 to 9 touches it.
template <size_t N>
bool touches(const Range (&ranges)[N], int64_t begin, int64_t end) {
  for (const Range& r : ranges)
    if (begin < int64_t(r.offset + r.size) && int64_t(r.offset) < end) return true;
  return false;
}

// Builds the value byte by byte, lowest byte first, so neither alignment nor the host's byte order
// matters. Narrow values are zero-extended. The width must not exceed 4.
uint32_t read_width(const uint8_t* p, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

// Stores only the low bytes, so a sum wraps within its field: 250 + 10 in a one-byte field leaves
// 4.
void write_width(uint8_t* p, int width, uint32_t v) {
  for (int i = 0; i < width; ++i) p[i] = uint8_t(v >> (8 * i));
}

const uint8_t* raw(const cm_Command* cmd) { return reinterpret_cast<const uint8_t*>(cmd); }

// One entry of a type-22/23 packet.
struct Entry {
  // The offset is a 16-bit little-endian number counted from the start of the target record. The
  // values pointer leads into the command itself and lives no longer than it does.
  int width, count, offset;
  const uint8_t* values;
};

// Walks the entries the wire carries; calls f for each and stops when f returns false.
// False when the walk was stopped.
template <typename F>
bool walk_packet(const cm_Command* cmd, F f) {
  const uint8_t* rec = raw(cmd);
  int entries = rec[kPacketCount];
  int pos = kPacketFirst;
  for (int i = 0; i < entries; ++i) {
    // The four header bytes must fit before they are read. An entry cut off by the end of the
    // packet is dropped together with those behind it, and the walk still counts as complete.
    if (pos + 4 > CM_PACKET_END) break;
    Entry e{rec[pos], rec[pos + 1], rec[pos + 2] | (rec[pos + 3] << 8), rec + pos + 4};
    // An entry of width 2 and count 3 takes 4 + 6 = 10 bytes. The width is not judged here; the
    // callback has to do that.
    int size = 4 + e.width * e.count;
    if (pos + size > CM_PACKET_END) break;
    if (!f(e)) return false;
    pos += size;
  }
  return true;
}

// A person's kind may change, but not to or from the removed kind: a slot of that kind is
// taken again by the next new person once its objects are gone.
bool kind_change_ok(const cm_FieldRecord& rec, int64_t offset, int width, uint32_t value) {
  if (!rec.chr || width != 1 || offset != int64_t(CM_CHARACTER_KIND)) return true;
  return rec.chr->kind != CM_KIND_REMOVED && uint8_t(value) != CM_KIND_REMOVED;
}

// A value packet may set a person's workplace to none (a dismissal or a notice): that only
// detaches him, it points at nothing.
bool clears_workplace(const cm_FieldRecord& rec, const Entry& e, bool delta) {
  // The match is deliberately narrow: one four-byte zero exactly at the field. A longer run
  // starting there would also reach the bytes behind it, and a zero in a delta packet means no
  // change, not none.
  return rec.chr && !delta && e.width == 4 && e.count == 1 && e.offset == int(offsetof(gm_Character, arbeitsplatz)) &&
         read_width(e.values, 4) == 0;
}

// Walks the whole packet without writing, so that a refusal comes before the first byte has
// changed.
bool packet_writable(const cm_Command* cmd, const cm_FieldRecord& rec, bool delta) {
  return walk_packet(cmd, [&](const Entry& e) {
    // Must come before the general test, which refuses the workplace as a protected handle.
    if (clears_workplace(rec, e, delta)) return true;
    if (!cm_FieldWritable(&rec, e.offset, e.width, e.count)) return false;
    for (int k = 0; k < e.count; ++k) {
      int64_t at = e.offset + int64_t(k) * e.width;
      uint32_t v = read_width(e.values + k * e.width, e.width);
      // The kind rule judges the resulting value, so a delta is first added to the current field.
      // Reading it is in bounds because cm_FieldWritable has just passed this entry.
      if (delta) v += read_width(rec.bytes + at, e.width);
      if (!kind_change_ok(rec, at, e.width, v)) return false;
    }
    return true;
  });
}

// Type 25 on a field that lies inside the record: the new value passes the kind rule.
bool bits_ok(const cm_Command* cmd, const cm_FieldRecord& rec) {
  // Reads the record at the carried offset, so callers must have passed cm_FieldWritable for the
  // same offset and width first.
  int32_t offset = cm_Get32(cmd, 20), width = cm_Get32(cmd, 24);
  uint32_t bits = uint32_t(cm_Get32(cmd, 28)), mask = uint32_t(cm_Get32(cmd, 32));
  return kind_change_ok(rec, offset, width, (read_width(rec.bytes + offset, width) & ~mask) | bits);
}

// Takes 64-bit input so that the sum of two 32-bit numbers can be limited without overflowing
// first.
int32_t clamp(int64_t v, int64_t lo, int64_t hi) { return int32_t(v < lo ? lo : v > hi ? hi : v); }

int8_t clamp_gunst(int64_t v) { return int8_t(clamp(v, -CM_GUNST_MAX, CM_GUNST_MAX)); }

// The slot of a person in use with that id, or -1.
int slot_of(int32_t id) {
  // The result indexes the rows and columns of the favour tables as well as gm_Characters. A
  // person of kind 15 counts as absent even while his slot is still occupied.
  gm_Character* c = gm_FindCharacter(id);
  return c && c->slot != GM_SLOT_NONE && c->kind != 15 ? int(c - gm_Characters) : -1;
}

int32_t get32(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Types 22 and 23 share everything but the operation.
int32_t apply_packet(cm_Command* cmd, cm_RequestSlot* slot, bool delta) {
  cm_FieldRecord rec;
  // The first walk only checks and the second only writes. Both use walk_packet and so stop at the
  // same cut-off entry.
  if (!cm_FindFieldRecord(cm_ResolveIdField(cmd, 16), &rec) || !packet_writable(cmd, rec, delta)) return 0;
  walk_packet(cmd, [&](const Entry& e) {
    for (int k = 0; k < e.count; ++k) {
      uint8_t* field = rec.bytes + e.offset + k * e.width;
      uint32_t v = read_width(e.values + k * e.width, e.width);
      write_width(field, e.width, delta ? read_width(field, e.width) + v : v);
    }
    return true;
  });
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

gm_Character* person_at(cm_Command* cmd) { return gm_FindCharacter(cm_ResolveIdField(cmd, 16)); }

} // namespace

// Looks among buildings, then objects, then persons; the first match wins. On success exactly one
// of the three typed pointers is set, and cm_FieldWritable picks its protected ranges by it. On
// failure the cleared record has no bytes.
int cm_FindFieldRecord(int32_t id, cm_FieldRecord* out) {
  if (!out) return 0;
  *out = {};
  if (id == CM_ID_NONE) return 0;
  if (gm_GebaeudeInst* g = gm_FindGebaeude(id)) {
    *out = {reinterpret_cast<uint8_t*>(g), int(sizeof *g), g, nullptr, nullptr};
    return 1;
  }
  if (gm_ObjektInst* o = gm_FindObjekt(id)) {
    *out = {reinterpret_cast<uint8_t*>(o), int(sizeof *o), nullptr, o, nullptr};
    return 1;
  }
  if (gm_Character* c = gm_FindCharacter(id)) {
    *out = {reinterpret_cast<uint8_t*>(c), int(sizeof *c), nullptr, nullptr, c};
    return 1;
  }
  return 0;
}

int cm_FieldWritable(const cm_FieldRecord* rec, int32_t offset, int32_t width, int32_t count) {
  if (!rec || !rec->bytes || (width != 1 && width != 2 && width != 4) || offset < 0 || count < 0) return 0;
  // Computed in 64 bits, since offset and width can come straight from a command and a 32-bit sum
  // could overflow past the size test.
  int64_t end = int64_t(offset) + int64_t(width) * count;
  if (end > rec->size) return 0;
  // An empty run writes nothing, so it passes even on a protected field, provided its offset is
  // not beyond the record.
  if (count == 0) return 1;
  if (rec->chr) return touches(kCharProtected, offset, end) ? 0 : 1;
  if (rec->geb) return touches(kGebProtected, offset, end) ? 0 : 1;
  return touches(kObjProtected, offset, end) ? 0 : 1;
}

// ---- types 22 and 23 ----

int32_t cm_ValidateDeltaPacket(cm_Command* cmd) {
  cm_FieldRecord rec;
  // A result of 1 refuses the command, 0 lets it through.
  if (!cm_FindFieldRecord(cm_ResolveIdField(cmd, 16), &rec) || !packet_writable(cmd, rec, true)) return 1;
  if (!rec.chr) return 0;
  const int64_t partner = CM_CHARACTER_PARTNER;
  bool ok = walk_packet(cmd, [&](const Entry& e) {
    int64_t end = e.offset + int64_t(e.width) * e.count;
    // Entries that lie wholly before or behind the partner field are of no concern here; what
    // remains overlaps it.
    if (e.offset >= partner + 4 || end <= partner) return true;
    // Only a whole 32-bit partner id may change, and only to a free partner.
    if (e.offset != partner || e.width != 4) return false;
    int32_t now;
    memcpy(&now, rec.bytes + partner, 4);
    // The entry carries a difference, not an id: with partner 120 now, a delta of 30 asks for
    // person 150. The unsigned sum wraps instead of overflowing.
    int32_t neu = int32_t(uint32_t(now) + uint32_t(get32(e.values)));
    gm_Character* other = gm_FindCharacter(neu);
    if (!other) return false;
    // The new partner must have none (-1) or already name this person, so that nobody bound to a
    // third person is taken.
    return other->verwandte[0] == -1 || other->verwandte[0] == rec.chr->id;
  });
  return ok ? 0 : 1;
}

int32_t cm_ExDeltaPacket(cm_Command* cmd, cm_RequestSlot* slot) { return apply_packet(cmd, slot, true); }

int32_t cm_ExValuePacket(cm_Command* cmd, cm_RequestSlot* slot) { return apply_packet(cmd, slot, false); }

// ---- type 24 ----

int32_t cm_ExDesirePacket(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_Character* p = person_at(cmd);
  if (!p) return 0;
  const uint8_t* rec = raw(cmd);
  int n = rec[kPacketCount];
  // A count larger than the packet can hold is cut to the whole entries that fit.
  int fit = (CM_PACKET_END - kPacketFirst) / kDesireEntry;
  if (n > fit) n = fit;
  // All indices are checked before the first wish changes; one bad index refuses the whole packet.
  for (int i = 0; i < n; ++i)
    if (rec[kPacketFirst + kDesireEntry * i] >= CM_WUENSCHE) return 0;
  // Entries apply in order and each result is limited at once, so order matters for a repeated
  // wish: from 0, -5 then +3 gives 3, but +3 then -5 gives 0.
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = rec + kPacketFirst + kDesireEntry * i;
    float change, value;
    memcpy(&change, e + 1, 4);
    memcpy(&value, p->wuensche[e[0]], 4);
    value += change;
    if (value < 0.0f) value = 0.0f;
    if (value >= CM_WUNSCH_MAX) value = CM_WUNSCH_MAX;
    memcpy(p->wuensche[e[0]], &value, 4);
  }
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// ---- types 25 and 26 ----

int32_t cm_ValidateSetBits(cm_Command* cmd) {
  cm_FieldRecord rec;
  if (!cm_FindFieldRecord(cm_ResolveIdField(cmd, 16), &rec)) return 1;
  int32_t offset = cm_Get32(cmd, 20), width = cm_Get32(cmd, 24);
  // The order matters: bits_ok reads the field, which is only known to lie inside the record once
  // cm_FieldWritable has passed.
  if (!cm_FieldWritable(&rec, offset, width, 1) || !bits_ok(cmd, rec)) return 1;
  if (rec.chr && size_t(offset) == CM_CHARACTER_FLAGS && width == 4) {
    uint32_t bits = uint32_t(cm_Get32(cmd, 28));
    uint32_t now;
    memcpy(&now, rec.bytes + CM_CHARACTER_FLAGS, 4);
    // Setting this flag on a person who already has it is refused, so of two such requests only
    // the first gets through; clearing it is not affected.
    if ((bits & CM_FLAG_GELIEBTE) && (now & CM_FLAG_GELIEBTE)) return 1;
  }
  return 0;
}

int32_t cm_ExSetBits(cm_Command* cmd, cm_RequestSlot* slot) {
  cm_FieldRecord rec;
  if (!cm_FindFieldRecord(cm_ResolveIdField(cmd, 16), &rec)) return 0;
  int32_t offset = cm_Get32(cmd, 20), width = cm_Get32(cmd, 24);
  if (!cm_FieldWritable(&rec, offset, width, 1) || !bits_ok(cmd, rec)) return 0;
  uint32_t bits = uint32_t(cm_Get32(cmd, 28)), mask = uint32_t(cm_Get32(cmd, 32));
  uint8_t* field = rec.bytes + offset;
  // Clears the mask, then sets the bits, which need not lie inside the mask: 12 with mask 4 and
  // bits 1 becomes 9.
  write_width(field, width, (read_width(field, width) & ~mask) | bits);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExAddFloat(cm_Command* cmd, cm_RequestSlot* slot) {
  cm_FieldRecord rec;
  if (!cm_FindFieldRecord(cm_ResolveIdField(cmd, 16), &rec)) return 0;
  int32_t offset = cm_Get32(cmd, 20);
  if (!cm_FieldWritable(&rec, offset, 4, 1) || !cm_FloatsFinite(cmd, 24, 1)) return 0;
  float v;
  memcpy(&v, rec.bytes + offset, 4);
  v += cm_GetFloat(cmd, 24);
  if (!std::isfinite(v)) return 0; // the sum overflows: the field keeps its value
  memcpy(rec.bytes + offset, &v, 4);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// ---- type 27: favour ----

int32_t cm_ExChangeGunst(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t a_id = cm_ResolveIdField(cmd, 16);
  int32_t b_id = cm_ResolveIdField(cmd, 20);
  int32_t change = cm_Get32(cmd, 24);
  int32_t mode = cm_Get32(cmd, 28);
  // Handled before any person is looked up, because this mode works on the whole table and ignores
  // both ids.
  if (mode == 4) {
    struct Band {
      int upper, lower, down, up;
    };
    // Values above upper fall by down, values below lower rise by up, and those between stay. At
    // level 2, 90 becomes 78, -100 becomes -93 and 50 is unchanged. Higher levels pull good favour
    // down harder and lift bad favour less.
    static constexpr Band kBands[5] = {{100, -75, 4, 11}, {85, -85, 8, 9}, {70, -95, 12, 7},
                                       {55, -105, 16, 5}, {40, -115, 20, 3}};
    int32_t level = cm_Get32(cmd, 36);
    // Levels outside the table use its nearest row, so 7 reads row 4.
    const Band& b = kBands[level < 0 ? 0 : level > 4 ? 4 : level];
    for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
      if (gm_Characters[i].slot == GM_SLOT_NONE) continue;
      for (int j = 0; j < GM_MAX_CHARACTERS; ++j) {
        if (j == i || gm_Characters[j].slot == GM_SLOT_NONE) continue;
        int v = gm_GunstMatrix[i][j];
        if (v > b.upper)
          v -= b.down;
        else if (v < b.lower)
          v += b.up;
        gm_GunstMatrix[i][j] = clamp_gunst(v);
      }
    }
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
    return 0;
  }
  int b = slot_of(b_id);
  if (b < 0) return 0;
  if (mode == 3) {
    if (!cm_FloatsFinite(cmd, 32, 1)) return 0;
    float factor = cm_GetFloat(cmd, 32);
    // Without a rival in use this is -1, which matches no row, so nobody is left out of the
    // scaling.
    int rival = slot_of(gm_Characters[b].rivale);
    for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
      if (i == rival) continue;
      float v = float(gm_GunstGedaechtnis[i][b]) * factor;
      if (v != v) continue; // a factor that is not a number changes nothing
      // The product is limited before the conversion, since turning a float too large for the
      // integer type is undefined. Fractions are cut toward zero: 25 * 0.5 is stored as 12.
      gm_GunstGedaechtnis[i][b] = clamp_gunst(v > 1000.0f ? 1000 : v < -1000.0f ? -1000 : int64_t(v));
    }
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
    return 0;
  }
  if (mode >= 0 && mode <= 2) {
    int a = slot_of(a_id);
    if (a < 0) return 0;
    // Changes only what row a holds for column b; the opposite direction keeps its value. The
    // limited result, not the raw sum, feeds the memory below.
    int8_t f = clamp_gunst(int64_t(gm_GunstMatrix[a][b]) + change);
    gm_GunstMatrix[a][b] = f;
    if (mode == 2) gm_GunstGedaechtnis[a][b] = 0;
    // The memory moves by the new favour rather than by the change, and by half of it when the
    // change is not negative: favour 20 with +10 gives 30 and adds 15, while 20 with -30 gives -10
    // and takes off 10.
    if (mode == 1) gm_GunstGedaechtnis[a][b] = clamp_gunst(int64_t(gm_GunstGedaechtnis[a][b]) + (change >= 0 ? f / 2 : f));
  }
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// ---- types 90, 91, 93 ----

int32_t cm_ExChangeAP(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_Character* p = person_at(cmd);
  if (!p) return 0;
  int32_t ap = p->aktion[1];
  p->aktion[1] = clamp(int64_t(ap) + cm_Get32(cmd, 20), 0, CM_AP_MAX);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExChangeKerker(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_Character* p = person_at(cmd);
  if (!p) return 0;
  // The byte stops at its ends instead of wrapping: 250 + 10 stays at 255, and 3 - 5 at 0.
  p->handlung_byte = uint8_t(clamp(int64_t(p->handlung_byte) + cm_Get32(cmd, 20), 0, 255));
  amt_ExAmtVerlust(p, cm_Get32(cmd, 24));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExChangeTalent(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_Character* p = person_at(cmd);
  int32_t index = cm_Get32(cmd, 20);
  // The index comes from the command, so it must be checked before it selects a byte in the
  // person's record.
  if (!p || index < 0 || index >= CM_TALENTE) return 0;
  p->talente[index] = uint8_t(clamp(int64_t(p->talente[index]) + cm_Get32(cmd, 24), 0, CM_TALENT_MAX));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}
