// The state dump and its comparison. The records come from the checksum's own sink; the
// field tables below only name the bytes of a differing record.
#include "tools/driver/drv_dump.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>

#include "actions/he.h"
#include "gamestate/gm.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_pflanze.h"

namespace {

// ---- naming the bytes ----

enum Kind : uint8_t { SIGNED, UNSIGNED, REAL, TEXT };

struct Layout;
struct Field {
  const char* name;
  uint32_t offset, size, elem;
  Kind kind;
  const Layout* sub = nullptr; // an array of records: the element's layout
};
struct Layout {
  const Field* fields;
  size_t count;
  uint32_t size; // of one record
};

// The char test comes before the signed test because plain char is signed on many platforms and
// would otherwise print as a number. Structs and pointers fall through to UNSIGNED.
template <typename T>
constexpr Kind kind_of() {
  using E = std::remove_cv_t<std::remove_all_extents_t<T>>;
  if constexpr (std::is_floating_point_v<E>) return REAL;
  else if constexpr (std::is_same_v<E, char>) return TEXT;
  else if constexpr (std::is_signed_v<E>) return SIGNED;
  else return UNSIGNED;
}

// Array dimensions are flattened: an int16_t m[2][3] gets size 12 and elem 2, and its last element
// is named m[5].
#define F(Rec, m)                                                                                          \
  Field {                                                                                                  \
    #m, uint32_t(offsetof(Rec, m)), uint32_t(sizeof(Rec::m)),                                            \
        uint32_t(sizeof(std::remove_all_extents_t<decltype(Rec::m)>)), kind_of<decltype(Rec::m)>()      \
  }
#define LAYOUT(table, Rec) Layout{table, sizeof(table) / sizeof(table[0]), uint32_t(sizeof(Rec))}

// A table needs no full cover. name_at takes the first row whose range holds a byte, and a member
// without a row still shows as "byte N", so leaving one out costs the name but not the difference.
const Field kObjekt[] = {F(gm_ObjektInst, prototype), F(gm_ObjektInst, id),         F(gm_ObjektInst, parent_id),
                         F(gm_ObjektInst, holder_id), F(gm_ObjektInst, amount),     F(gm_ObjektInst, condition),
                         F(gm_ObjektInst, flag),      F(gm_ObjektInst, children),   F(gm_ObjektInst, ref),
                         F(gm_ObjektInst, class_data), F(gm_ObjektInst, figure),    F(gm_ObjektInst, next)};

const Field kGebaeude[] = {
    F(gm_GebaeudeInst, prototype), F(gm_GebaeudeInst, id),           F(gm_GebaeudeInst, name),
    F(gm_GebaeudeInst, besitzer),  F(gm_GebaeudeInst, betreiber),    F(gm_GebaeudeInst, eingang),
    F(gm_GebaeudeInst, wert7),     F(gm_GebaeudeInst, wert8),        F(gm_GebaeudeInst, figur),
    F(gm_GebaeudeInst, prod_zeile), F(gm_GebaeudeInst, wert11),      F(gm_GebaeudeInst, budget_wert),
    F(gm_GebaeudeInst, wert13),    F(gm_GebaeudeInst, zustand14),    F(gm_GebaeudeInst, wert15),
    F(gm_GebaeudeInst, faktor),    F(gm_GebaeudeInst, konten),       F(gm_GebaeudeInst, status),
    F(gm_GebaeudeInst, zustand),   F(gm_GebaeudeInst, objekte),      F(gm_GebaeudeInst, objekt3d),
    F(gm_GebaeudeInst, klassen_daten), F(gm_GebaeudeInst, wert23),   F(gm_GebaeudeInst, flags),
    F(gm_GebaeudeInst, script_id)};

const Field kPerson[] = {
    F(gm_Character, slot),          F(gm_Character, kind),          F(gm_Character, id),
    F(gm_Character, active),        F(gm_Character, sex),           F(gm_Character, age),
    F(gm_Character, klasse),        F(gm_Character, titel),         F(gm_Character, vitalitaet),
    F(gm_Character, todes_runde),   F(gm_Character, zustand),       F(gm_Character, vorname),
    F(gm_Character, nachname),      F(gm_Character, dynastie),      F(gm_Character, farbe),
    F(gm_Character, generation),    F(gm_Character, verwandte),     F(gm_Character, wert_f),
    F(gm_Character, talente),       F(gm_Character, wuensche),      F(gm_Character, ki_wunsch),
    F(gm_Character, ki_ziel),       F(gm_Character, ki_schritt),    F(gm_Character, ki_plan),
    F(gm_Character, beruf),         F(gm_Character, job),           F(gm_Character, amt),
    F(gm_Character, amt_extra),     F(gm_Character, arbeitsplatz),  F(gm_Character, wohnsitz),
    F(gm_Character, ausbildung),    F(gm_Character, objekte),       F(gm_Character, handlung),
    F(gm_Character, handlung_byte), F(gm_Character, figur),         F(gm_Character, portrait),
    F(gm_Character, aktion),        F(gm_Character, arbeit_flags),  F(gm_Character, arbeit_byte),
    F(gm_Character, arbeit_block1), F(gm_Character, flags),         F(gm_Character, arbeit_float),
    F(gm_Character, arbeit_busy),   F(gm_Character, arbeit_block2), F(gm_Character, werte4),
    F(gm_Character, avatar_id),     F(gm_Character, modell),        F(gm_Character, wert_vor_rivale),
    F(gm_Character, rivale),        F(gm_Character, fehde)};

const Field kDynastie[] = {F(gm_Dynastie, in_use), F(gm_Dynastie, name),    F(gm_Dynastie, worte),
                           F(gm_Dynastie, beste_berufe), F(gm_Dynastie, wort33), F(gm_Dynastie, block1),
                           F(gm_Dynastie, block2), F(gm_Dynastie, letztes), F(gm_Dynastie, runde),
                           F(gm_Dynastie, wirtshaus), F(gm_Dynastie, wirtshaus_abschlag)};
const Layout kDynastieLayout = LAYOUT(kDynastie, gm_Dynastie);

const Field kWare[] = {F(gm_MarktWare, ware),       F(gm_MarktWare, vorraetig),     F(gm_MarktWare, nachfrage),
                       F(gm_MarktWare, level),      F(gm_MarktWare, produziert),    F(gm_MarktWare, verbraucht),
                       F(gm_MarktWare, gekauft),    F(gm_MarktWare, verkauft),      F(gm_MarktWare, referenz),
                       F(gm_MarktWare, normal),     F(gm_MarktWare, phase),         F(gm_MarktWare, bestand_fremd),
                       F(gm_MarktWare, bestand),    F(gm_MarktWare, preis),         F(gm_MarktWare, stand),
                       F(gm_MarktWare, bedarf),     F(gm_MarktWare, frei)};
const Layout kWareLayout = LAYOUT(kWare, gm_MarktWare);

// F leaves sub empty; setting it lets name_at go down to a member, as in waren[3].preis, instead
// of naming a whole element.
Field waren() {
  Field f = F(gm_Markt, waren);
  f.sub = &kWareLayout;
  return f;
}
const Field kMarkt[] = {F(gm_Markt, einwohner), F(gm_Markt, promille1), F(gm_Markt, kurve_b), F(gm_Markt, promille2),
                        waren()};
const Layout kMarktLayout = LAYOUT(kMarkt, gm_Markt);

const Field kAction[] = {F(he_StateRecord, serial),      F(he_StateRecord, character_id),
                         F(he_StateRecord, param),       F(he_StateRecord, participant),
                         F(he_StateRecord, character_slot), F(he_StateRecord, type),
                         F(he_StateRecord, flags)};

const Field kPflanze[] = {F(init_Pflanze, id),   F(init_Pflanze, kept),  F(init_Pflanze, x),
                          F(init_Pflanze, y),    F(init_Pflanze, kind),  F(init_Pflanze, size),
                          F(init_Pflanze, stage), F(init_Pflanze, link), F(init_Pflanze, object)};

// Serves only for its size and offsets and has to match the byte order of the counters record that
// reaches sink.
struct Counters {
  int32_t werte[8];
  gm_Date datum;
};
// Written by hand because F would name gm_DynastieCount, at byte 12, just werte[3]. The eight
// counters fill bytes 0 to 31 and the date follows at 32.
const Field kCounter[] = {
    {"gm_IdCounter", 0, 4, 4, SIGNED},       {"gm_ObjektCount", 4, 4, 4, SIGNED},
    {"gm_CharacterCount", 8, 4, 4, SIGNED},  {"gm_DynastieCount", 12, 4, 4, SIGNED},
    {"gm_RunningNumber", 16, 4, 4, SIGNED},  {"cm_LastCharacterId", 20, 4, 4, SIGNED},
    {"cm_LastGebaeudeId", 24, 4, 4, SIGNED}, {"cm_LastObjektId", 28, 4, 4, SIGNED},
    {"date.round", uint32_t(offsetof(Counters, datum) + offsetof(gm_Date, round)), 4, 4, SIGNED},
    {"date.hour", uint32_t(offsetof(Counters, datum) + offsetof(gm_Date, hour)), 2, 2, UNSIGNED},
    {"date.minute", uint32_t(offsetof(Counters, datum) + offsetof(gm_Date, minute)), 4, 4, SIGNED},
    {"date.second", uint32_t(offsetof(Counters, datum) + offsetof(gm_Date, second)), 4, 4, SIGNED}};
const Field kPreis[] = {{"preis", 0, 4, 4, REAL}};

// A part's records: one layout, or a whole table of layout-sized records (count 0: bytes only).
struct Part {
  const char* name;
  Layout layout;
};

// Indexed by the part number that gm_StateRecords gives to sink, so the order of the rows must
// follow it. A row left out at the end would still compile and leave a null name, which
// std::string can't take.
const Part kParts[GM_CRC_TEILE] = {
    {"counters", LAYOUT(kCounter, Counters)},
    {"objects", LAYOUT(kObjekt, gm_ObjektInst)},
    {"buildings", LAYOUT(kGebaeude, gm_GebaeudeInst)},
    {"persons", LAYOUT(kPerson, gm_Character)},
    {"dynasties", kDynastieLayout},
    {"markets", kMarktLayout},
    {"towns", {nullptr, 0, 0}},
    {"favour", {nullptr, 0, 0}},
    {"prices", LAYOUT(kPreis, float)},
    {"actions", LAYOUT(kAction, he_StateRecord)},
    {"crimes", {nullptr, 0, 0}},
    {"cutscenes", {nullptr, 0, 0}},
    {"plants", LAYOUT(kPflanze, init_Pflanze)},
};

// A text ends at its first zero byte or at the field's end, so it needs no terminator. Nine
// significant digits are enough to tell any two different finite floats apart.
std::string value_text(const uint8_t* p, uint32_t size, Kind kind) {
  char text[64];
  if (kind == TEXT) {
    std::string s(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size));
    return "\"" + s + "\"";
  }
  if (size == 4 && kind == REAL) {
    float f;
    memcpy(&f, p, 4);
    snprintf(text, sizeof text, "%.9g", double(f));
  } else if (size == 1 || size == 2 || size == 4) {
    // The copy fills the low bytes of u on a little-endian machine, and the cast through the
    // narrow type brings back the sign: byte 0xFF prints as -1 if SIGNED and 255 if UNSIGNED.
    uint32_t u = 0;
    memcpy(&u, p, size);
    int32_t s = size == 1 ? int32_t(int8_t(u)) : size == 2 ? int32_t(int16_t(u)) : int32_t(u);
    if (kind == SIGNED) snprintf(text, sizeof text, "%d", int(s));
    else snprintf(text, sizeof text, "%u", unsigned(u));
  } else {
    std::string hex;
    for (uint32_t i = 0; i < size && i < 16; ++i) {
      snprintf(text, sizeof text, "%02x", p[i]);
      hex += text;
    }
    return hex;
  }
  return text;
}

// The name of the field at `at` of a record laid out as `l`, its first byte and its width,
// and the values' kind; bytes that no field names are named by their offset.
struct Named {
  std::string name;
  uint32_t begin, size;
  Kind kind;
};

// A layout smaller than the record means a table, so the element is split off first and the inner
// call, with l.size as its record size, goes straight to the fields. Byte 10 of a 40-byte price
// record gives index 2 and inner byte 2; the field starts at 0 there, and 2 * 4 is added back,
// which makes [2].preis at byte 8, 4 wide. The returned begin never lies past at, on which
// drv_DumpCompare relies.
Named name_at(const Layout& l, uint32_t at, uint32_t record_size) {
  char text[48];
  if (l.size && at / l.size > 0 && l.size < record_size) {
    // A table of records: the element's index, then its field.
    uint32_t index = at / l.size;
    Named n = name_at(l, at % l.size, l.size);
    snprintf(text, sizeof text, "[%u].", unsigned(index));
    n.name = text + n.name;
    n.begin += index * l.size;
    return n;
  }
  if (l.size && l.size < record_size && at < l.size) {
    Named n = name_at(l, at, l.size);
    n.name = "[0]." + n.name;
    return n;
  }
  for (size_t i = 0; i < l.count; ++i) {
    const Field& f = l.fields[i];
    if (at < f.offset || at >= f.offset + f.size) continue;
    // Moves back from the differing byte to the start of its element: in a field of 2-byte
    // elements at offset 20, byte 25 gives index 2 and begin 24.
    uint32_t index = (at - f.offset) / f.elem, begin = f.offset + index * f.elem;
    if (f.sub) {
      Named n = name_at(*f.sub, at - begin, f.sub->size);
      snprintf(text, sizeof text, "%s[%u].", f.name, unsigned(index));
      n.name = text + n.name;
      n.begin += begin;
      return n;
    }
    // Text is returned whole, so two differing names give one line and not one for each letter.
    if (f.kind == TEXT) return {f.name, f.offset, f.size, TEXT};
    std::string name = f.name;
    if (f.size > f.elem) {
      snprintf(text, sizeof text, "[%u]", unsigned(index));
      name += text;
    }
    return {name, begin, f.elem, f.kind};
  }
  snprintf(text, sizeof text, "byte %u", unsigned(at));
  return {text, at, 1, UNSIGNED};
}

// ---- the file ----

void put32(std::vector<uint8_t>& b, uint32_t v) {
  // Low byte first on every host, so the magic 0x44545356 reads VSTD in the file.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

struct Reader {
  const uint8_t* p;
  size_t left;
  // A failed take moves nothing, and the length is checked before the copy, so no read passes the
  // end.
  bool take(void* out, size_t n) {
    if (n > left) return false;
    memcpy(out, p, n);
    p += n;
    left -= n;
    return true;
  }
  bool u32(uint32_t* v) {
    uint8_t b[4];
    if (!take(b, 4)) return false;
    *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
};

// Copies the bytes, so the dump stays valid while the game goes on changing. arg must be the
// drv_Dump that drv_DumpState passes.
void sink(void* arg, int part, int32_t key, const void* data, uint32_t size) {
  drv_DumpRecord r;
  r.part = uint8_t(part);
  r.key = key;
  r.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  static_cast<drv_Dump*>(arg)->records.push_back(std::move(r));
}

} // namespace

drv_Dump drv_DumpState(int32_t round, int32_t machine) {
  drv_Dump d;
  d.round = round;
  d.machine = machine;
  uint32_t parts[GM_CRC_TEILE];
  // The checksum comes from a second call, so the state must not change between the two, or it
  // would not belong to the records.
  gm_StateRecords(sink, &d, parts);
  d.checksum = gm_StateCrc();
  return d;
}

// Six words of header, 24 bytes, then nine bytes before the data of each record: one record of 10
// bytes makes a file of 43. drv_DumpParse reads the same order, so a change here needs one there
// and a new version.
std::vector<uint8_t> drv_DumpBytes(const drv_Dump& d) {
  std::vector<uint8_t> b;
  put32(b, DRV_DUMP_MAGIC);
  put32(b, DRV_DUMP_VERSION);
  put32(b, uint32_t(d.round));
  put32(b, uint32_t(d.machine));
  put32(b, d.checksum);
  put32(b, uint32_t(d.records.size()));
  for (const drv_DumpRecord& r : d.records) {
    b.push_back(r.part);
    put32(b, uint32_t(r.key));
    put32(b, uint32_t(r.bytes.size()));
    b.insert(b.end(), r.bytes.begin(), r.bytes.end());
  }
  return b;
}

// Builds the dump in a local and moves it out at the end, so *out keeps its old value on failure.
// Null data counts as an empty file and fails at the magic. A count larger than the records
// present fails at the first one missing.
bool drv_DumpParse(const uint8_t* data, size_t size, drv_Dump* out) {
  Reader r{data, data ? size : 0};
  uint32_t magic = 0, version = 0, round = 0, machine = 0, checksum = 0, count = 0;
  if (!r.u32(&magic) || !r.u32(&version) || !r.u32(&round) || !r.u32(&machine) || !r.u32(&checksum) ||
      !r.u32(&count))
    return false;
  if (magic != DRV_DUMP_MAGIC || version != DRV_DUMP_VERSION || count > DRV_DUMP_RECORDS_MAX) return false;
  drv_Dump d;
  d.round = int32_t(round);
  d.machine = int32_t(machine);
  d.checksum = checksum;
  for (uint32_t i = 0; i < count; ++i) {
    drv_DumpRecord rec;
    uint32_t key = 0, length = 0;
    if (!r.take(&rec.part, 1) || !r.u32(&key) || !r.u32(&length)) return false;
    // The length is held against the bytes left before assign allocates and copies. A part past
    // the table would never be visited by drv_DumpCompare, so it is refused here.
    if (rec.part >= GM_CRC_TEILE || length > DRV_DUMP_RECORD_MAX || length > r.left) return false;
    rec.key = int32_t(key);
    rec.bytes.assign(r.p, r.p + length);
    r.p += length;
    r.left -= length;
    d.records.push_back(std::move(rec));
  }
  if (r.left != 0) return false; // bytes behind the last record: not a dump of this layout
  *out = std::move(d);
  return true;
}

bool drv_DumpWrite(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed after a short write too, and its result counts
  // because buffered bytes may fail to reach the disk only then. A failed write leaves the partial
  // file behind.
  return fclose(f) == 0 && ok;
}

bool drv_DumpRead(const char* path, drv_Dump* out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  std::vector<uint8_t> b;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
  // The stream's error flag has to be read before fclose; fread returns 0 for an error as well as
  // for the end.
  bool ok = !ferror(f);
  fclose(f);
  return ok && drv_DumpParse(b.data(), b.size(), out);
}

// Works part by part: records of a are looked up in b by key, then those that only b holds follow.
// Keys count within a part, and if one repeats in b the first record is used. Every push is
// guarded by max, so max 0 gives an empty list.
std::vector<drv_DumpDiff> drv_DumpCompare(const drv_Dump& a, const drv_Dump& b, size_t max) {
  std::vector<drv_DumpDiff> out;
  for (int part = 0; part < GM_CRC_TEILE && out.size() < max; ++part) {
    const Part& info = kParts[part];
    std::map<int32_t, const drv_DumpRecord*> in_b;
    for (const drv_DumpRecord& r : b.records)
      if (r.part == part) in_b.emplace(r.key, &r);
    std::map<int32_t, bool> seen;
    for (const drv_DumpRecord& ra : a.records) {
      if (ra.part != part || out.size() >= max) continue;
      seen[ra.key] = true;
      auto it = in_b.find(ra.key);
      if (it == in_b.end()) {
        out.push_back({info.name, ra.key, "(record)", "present", "(none)"});
        continue;
      }
      const drv_DumpRecord& rb = *it->second;
      uint32_t size = uint32_t(ra.bytes.size() < rb.bytes.size() ? ra.bytes.size() : rb.bytes.size());
      // Records of different length get one line and no field comparison, since their bytes need
      // not line up.
      if (ra.bytes.size() != rb.bytes.size()) {
        char sa[24], sb[24];
        snprintf(sa, sizeof sa, "%zu bytes", ra.bytes.size());
        snprintf(sb, sizeof sb, "%zu bytes", rb.bytes.size());
        out.push_back({info.name, ra.key, "(size)", sa, sb});
        continue;
      }
      // Each turn skips to the end of the field it reported, so a field is listed once however
      // many of its bytes differ: bytes 9 and 10 of a 4-byte field at 8 give one line, and at goes
      // on at 12.
      for (uint32_t at = 0; at < size && out.size() < max;) {
        if (ra.bytes[at] == rb.bytes[at]) {
          ++at;
          continue;
        }
        Named n = info.layout.count ? name_at(info.layout, at, size) : Named{};
        if (!info.layout.count) {
          char text[24];
          snprintf(text, sizeof text, "byte %u", unsigned(at));
          n = {text, at, 1, UNSIGNED};
        }
        // A layout may reach past a shorter record; a 4-byte field at 8 in a record of 10 bytes is
        // cut to 2, which keeps value_text inside both buffers.
        if (n.begin + n.size > size) n.size = size - n.begin;
        out.push_back({info.name, ra.key, n.name, value_text(&ra.bytes[n.begin], n.size, n.kind),
                       value_text(&rb.bytes[n.begin], n.size, n.kind)});
        at = n.begin + n.size > at ? n.begin + n.size : at + 1;
      }
    }
    for (const drv_DumpRecord& rb : b.records)
      if (rb.part == part && !seen.count(rb.key) && out.size() < max)
        out.push_back({info.name, rb.key, "(record)", "(none)", "present"});
  }
  return out;
}

std::string drv_DumpDiffText(const drv_DumpDiff& d) {
  char key[16];
  snprintf(key, sizeof key, "%d", int(d.key));
  return d.part + " " + key + " " + d.field + ": " + d.a + " | " + d.b;
}
