// Symbol file writer: reads the listing of `nm -C -S --defined-only <program>` on stdin and
// writes the scrambled symbol file named by its argument. Keeps the functions with a size;
// of several at one address the first listed stays, and a function that runs into the one
// before it is left out, so the ranges never overlap.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/symfile.h"

namespace {

struct Symbol {
  uint64_t start;
  uint64_t size;
  std::string name;
  size_t order;
};

bool is_function(char type) { return type == 'T' || type == 't' || type == 'W' || type == 'w'; }

// "<start> <size> <type> <name>"; symbols without a size have no second field.
bool parse_line(const std::string& line, Symbol* out) {
  unsigned long long start = 0, size = 0;
  char type = 0;
  int name_at = -1;
  if (sscanf(line.c_str(), "%llx %llx %c %n", &start, &size, &type, &name_at) < 3 || name_at < 0) return false;
  if (!is_function(type) || size == 0 || size > UINT32_MAX) return false;
  out->start = start;
  out->size = size;
  out->name = line.substr(size_t(name_at));
  while (!out->name.empty() && (out->name.back() == '\n' || out->name.back() == '\r')) out->name.pop_back();
  return !out->name.empty();
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: nm -C -S --defined-only <program> | vobra_symfile <program>.dbg\n");
    return 2;
  }
  std::vector<Symbol> symbols;
  std::string line;
  char chunk[4096];
  while (fgets(chunk, sizeof chunk, stdin)) {
    line += chunk;
    if (line.back() != '\n' && !feof(stdin)) continue;
    Symbol s;
    if (parse_line(line, &s)) {
      s.order = symbols.size();
      symbols.push_back(std::move(s));
    }
    line.clear();
  }
  std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) {
    return a.start != b.start ? a.start < b.start : a.order < b.order;
  });

  std::vector<sym_Entry> entries;
  std::string names;
  std::map<std::string, uint32_t> offsets;
  auto intern = [&](const std::string& text) {
    auto it = offsets.find(text);
    if (it != offsets.end()) return it->second;
    uint32_t at = uint32_t(names.size());
    names += text;
    names += '\0';
    offsets.emplace(text, at);
    return at;
  };
  uint64_t end = 0;
  for (const Symbol& s : symbols) {
    if (s.start < end) continue;
    size_t split = sym_SplitName(s.name.c_str());
    sym_Entry e;
    e.start = s.start;
    e.size = uint32_t(s.size);
    e.name = intern(s.name.substr(0, split));
    e.name2 = split < s.name.size() ? intern(s.name.substr(split)) : SYM_NO_NAME;
    entries.push_back(e);
    end = s.start + s.size;
  }
  if (names.empty()) names += '\0';
  if (entries.size() > SYM_MAX_ENTRIES || names.size() > SYM_MAX_NAMES) {
    fprintf(stderr, "vobra_symfile: too many symbols\n");
    return 1;
  }
  uint32_t count = uint32_t(entries.size());
  std::vector<uint8_t> file(sym_FileSize(count, uint32_t(names.size())));
  sym_PutHeader(file.data(), count, uint32_t(names.size()));
  for (uint32_t i = 0; i < count; ++i) sym_PutEntry(file.data(), i, entries[i]);
  memcpy(sym_NamesArea(file.data(), count), names.data(), names.size());
  sym_Scramble(file.data(), file.size());

  FILE* out = fopen(argv[1], "wb");
  if (!out) {
    fprintf(stderr, "vobra_symfile: cannot write %s\n", argv[1]);
    return 1;
  }
  bool ok = fwrite(file.data(), 1, file.size(), out) == file.size();
  ok = fclose(out) == 0 && ok;
  return ok ? 0 : 1;
}
