// Builds A_Geb.dat and A_Obj.dat from the readable prototype tables under data/proto.
// A building's slot may name the objects it needs first: 344<341,342>.
// Usage: vobra_protoc <gebaeude.txt> <objekte.txt> <output directory>
#include "tests/fixtures/proto_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Parses two tables with '|' between the columns into one fx_ProtoSet and has fx_WriteProtos turn
// that into files. read_table drives both: it skips blank and comment lines, splits and pads each
// row, and hands it to the lambda of read_gebaeude or read_objekte together with a Reader, which
// carries the line number and a sticky ok. A bad value is printed with its place and reading goes
// on with the next row, so one run can report several mistakes. main clears the set first, reads
// both tables, and writes nothing unless both came through without an error.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Empty parts between separators are kept, so columns hold their positions. getline yields nothing
// after a final separator, so that last empty part is added by hand: "a|" gives "a" and "". An
// empty string gives no parts.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep)) out.push_back(trim(part));
  if (!s.empty() && s.back() == sep) out.push_back("");
  return out;
}

struct Reader {
  const char* file;
  int line = 0;
  bool ok = true;

  // On failure this returns lo, so the caller carries on with a value in range: a bad index
  // becomes 1 and still addresses a real entry, while ok keeps the set from being written. Empty
  // text needs its own test because strtol leaves *end at the terminator there too.
  long number(const std::string& text, long lo, long hi) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || v < lo || v > hi) {
      std::fprintf(stderr, "%s:%d: '%s' is not a number from %ld to %ld\n", file, line, text.c_str(), lo, hi);
      ok = false;
      return lo;
    }
    return v;
  }
  bool name(const std::string& text, char* out) {
    // The text must be shorter than the field, so that at least one zero byte ends it.
    if (text.empty() || text.size() >= size_t(GM_NAME_LEN)) {
      std::fprintf(stderr, "%s:%d: a name of 1 to 31 characters is needed\n", file, line);
      return ok = false;
    }
    for (size_t i = 0; i < size_t(GM_NAME_LEN); ++i) out[i] = i < text.size() ? text[i] : 0;
    return true;
  }
  void fail(const char* what) {
    std::fprintf(stderr, "%s:%d: %s\n", file, line, what);
    ok = false;
  }
};

// Calls row(fields) for every line that is not blank or a comment.
template <typename Row>
bool read_table(const char* path, size_t columns, Row row, size_t least = 0) {
  std::ifstream in(path);
  Reader r{path};
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", path);
    return false;
  }
  std::string text;
  while (std::getline(in, text)) {
    ++r.line;
    std::string t = trim(text);
    if (t.empty() || t[0] == '#') continue;
    std::vector<std::string> f = split(t, '|');
    // With least at 0 just the last column may be missing, so buildings take 12 or 13 fields.
    // Objects pass 7 and take 7 to 9.
    if (f.size() < (least ? least : columns - 1) || f.size() > columns) {
      r.fail("wrong number of columns");
      continue;
    }
    // Left-out columns become empty strings, so a row function can index every column.
    f.resize(columns);
    row(r, f);
  }
  return r.ok;
}

// Objects: the inputs and the action points (byte 64, 0 paid with money) may be left out.
bool read_objekte(const char* path, fx_ProtoSet* set) {
  return read_table(path, 9, [&](Reader& r, const std::vector<std::string>& f) {
    int index = int(r.number(f[0], 1, GM_MAX_OBJ_PROT - 1));
    gm_ObjektProt& o = set->obj[index];
    o.klasse = uint8_t(r.number(f[1], 0, 255));
    r.name(f[2], o.name);
    o.produzent = uint8_t(r.number(f[3], 0, GM_PRODUCER_GROUPS - 1));
    o.zeit = uint32_t(r.number(f[4], 0, 1000000));
    o.ausstoss = int16_t(r.number(f[5], 0, 10000));
    o.preis = int32_t(r.number(f[6], 0, 1000000));
    int n = 0;
    // "341x2, 342x1" stores inputs 341 and 342 with mengen 2 and 1. An empty column gives no parts
    // and leaves the inputs as they were.
    for (const std::string& input : split(f[7], ',')) {
      if (input.empty()) continue;
      std::vector<std::string> pa = split(input, 'x');
      // The count is tested before the write, so a fifth input never reaches the arrays.
      if (pa.size() != 2 || n >= 4) {
        r.fail("an input is written 'prototype x amount', at most four");
        return;
      }
      o.inputs[n] = int16_t(r.number(pa[0], 1, GM_MAX_OBJ_PROT - 1));
      o.mengen[n] = uint16_t(r.number(pa[1], 1, 65535));
      ++n;
    }
    if (!f[8].empty()) o.extra = uint8_t(r.number(f[8], 0, 255));
  }, 7);
}

// A slot: [+]prototype, optionally followed by <A> or <A,B>, the objects it needs first.
bool read_slot(Reader& r, const std::string& text, gm_GebaeudeProt* g) {
  std::string s = text;
  const bool with = !s.empty() && s[0] == '+';
  if (with) s = s.substr(1);
  int16_t need[2] = {0, 0};
  // For "+344<341,342>" the plus is already gone, open is 3 and the length 12, so the 7 characters
  // from position 4, "341,342", are the requirements and "344" remains as the prototype.
  const size_t open = s.find('<');
  if (open != std::string::npos) {
    if (s.back() != '>' || s.find('<', open + 1) != std::string::npos) {
      r.fail("requirements are written <A> or <A,B> right after the prototype");
      return false;
    }
    std::vector<std::string> reqs = split(s.substr(open + 1, s.size() - open - 2), ',');
    // "<>" splits into no parts and is refused here.
    if (reqs.empty() || reqs.size() > 2) {
      r.fail("a slot needs one or two objects first");
      return false;
    }
    for (size_t i = 0; i < reqs.size(); ++i) need[i] = int16_t(r.number(reqs[i], 1, GM_MAX_OBJ_PROT - 1));
    s = s.substr(0, open);
  } else if (s.find('>') != std::string::npos) {
    r.fail("requirements are written <A> or <A,B> right after the prototype");
    return false;
  }
  const int obj = int(r.number(s, 1, GM_MAX_OBJ_PROT - 1));
  // Taken before fx_AddSlot, since the requirements below belong to the slot that call appends.
  const int at = g->slot_count;
  if (!fx_AddSlot(g, obj, with)) {
    r.fail("at most 64 object slots");
    return false;
  }
  // 0 means no requirement; real prototype numbers start at 1.
  g->slot_werte[at][0] = need[0];
  g->slot_werte[at][1] = need[1];
  // ok covers the whole table so far, so after an earlier error this is false even for a good
  // slot, and the caller leaves the rest of the row.
  return r.ok;
}

bool read_gebaeude(const char* path, fx_ProtoSet* set) {
  return read_table(path, 13, [&](Reader& r, const std::vector<std::string>& f) {
    int index = int(r.number(f[0], 1, GM_MAX_GEB_PROT - 1));
    gm_GebaeudeProt& g = set->geb[index];
    g.klasse = uint8_t(r.number(f[1], 0, 255));
    r.name(f[2], g.name);
    g.level = uint8_t(r.number(f[3], 0, 255));
    g.max_level = uint8_t(r.number(f[4], 0, 255));
    g.preis = int32_t(r.number(f[5], 0, 10000000));
    g.basis_wert = int32_t(r.number(f[6], 0, 10000000));
    // Exactly one space separates the sizes; a double space would count as a fourth, empty part.
    std::vector<std::string> stores = split(f[7], ' ');
    if (stores.size() != 3) return r.fail("three store sizes are needed");
    g.lager1 = uint8_t(r.number(stores[0], 0, 255));
    g.lager2 = uint8_t(r.number(stores[1], 0, 255));
    g.lager3 = uint8_t(r.number(stores[2], 0, 255));
    int n = 0;
    for (const std::string& p : split(f[8], ' ')) {
      long id = r.number(p, 0, 75);
      // 0 is a filler and takes no place: "3 0 5" stores 3 and 5 in the first two entries.
      if (id == 0) continue;
      if (n >= 6) return r.fail("at most six professions");
      g.berufe[n++] = int8_t(id);
    }
    // Workers: the worker type, optionally a second worker type, then optionally the two
    // worker-count bytes.
    std::vector<std::string> workers = split(f[9], ' ');
    // "7" is a type alone, "7 2 1" a type with counts 2 and 1, "7 8 2 1" two types with the same
    // counts. Two values are refused because a second type comes only together with both counts.
    if (workers.size() < 1 || workers.size() > 4 || workers.size() == 2)
      return r.fail("a worker type, maybe a second one, and no or two worker counts");
    g.arbeiter[0] = uint8_t(r.number(workers[0], 0, 255));
    // Index of the first count, which moves up by one when a second type stands before it.
    const size_t counts = workers.size() == 4 ? 2 : 1;
    if (workers.size() == 4) g.arbeiter[1] = uint8_t(r.number(workers[1], 0, 255));
    if (workers.size() >= 3) {
      g.arbeiter[2] = uint8_t(r.number(workers[counts], 0, 12));
      g.arbeiter[3] = uint8_t(r.number(workers[counts + 1], 0, 12));
    }
    // Wages in points of a day's pay: the two workplaces (the first and the second worker
    // type), then maybe the six professions in their column's order; empty for none.
    std::vector<std::string> wages;
    for (const std::string& w : split(f[10], ' '))
      if (!w.empty()) wages.push_back(w);
    if (!wages.empty() && wages.size() != 2 && wages.size() != 8)
      return r.fail("two workplace wages, maybe followed by six profession wages");
    // The first two wages go to lohn_slot; with eight given, the wages at 2 to 7 fill lohn_art 0
    // to 5.
    for (size_t i = 0; i < wages.size(); ++i) {
      const uint8_t v = uint8_t(r.number(wages[i], 0, 255));
      if (i < 2) g.lohn_slot[i] = v;
      else g.lohn_art[i - 2] = v;
    }
    // Spaces separate slots, so a slot such as 344<341,342> must be written without any inside.
    for (const std::string& s : split(f[11], ' ')) {
      if (s.empty()) continue;
      if (!read_slot(r, s, &g)) return;
    }
    // Room places beyond the rooms made with the building (the game adds those when it loads).
    if (!trim(f[12]).empty()) g.raeume = uint8_t(r.number(trim(f[12]), 0, 64));
  });
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <gebaeude.txt> <objekte.txt> <output directory>\n", argv[0]);
    return 2;
  }
  auto set = std::make_unique<fx_ProtoSet>();
  fx_ClearProtos(set.get());
  bool ok = read_gebaeude(argv[1], set.get());
  // The call stands before && so that the objects are read, and their mistakes reported, even when
  // the buildings failed.
  ok = read_objekte(argv[2], set.get()) && ok;
  if (!ok) return 1;
  if (!fx_WriteProtos(set.get(), argv[3])) {
    std::fprintf(stderr, "%s: cannot write the prototype files\n", argv[3]);
    return 1;
  }
  return 0;
}
