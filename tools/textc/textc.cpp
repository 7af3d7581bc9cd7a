// textc: compiles a text source into a .res file, or checks a set of sources together.
//   vobra_textc <source.txt> <out.res>
//   vobra_textc --check <stamp> <source.txt>...
// The source form is described in tests/fixtures/res_writer.h. The check stops the build where
// the loader would lose a text: each file covers its whole id range and a later file (in name
// order, the order of the list) blanks the ids of an earlier one inside its range; and the
// list holds at most TXT_MAX_FILES files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/txt.h"
#include "tests/fixtures/res_writer.h"

static bool read_file(const char* path, std::string* out) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "%s: cannot open\n", path);
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = !ferror(f);
  fclose(f);
  if (!ok) fprintf(stderr, "%s: read error\n", path);
  return ok;
}

struct Source {
  std::string path;
  std::set<int> ids;
};

// The ids a source names: the leading number of every line that is not blank or a comment.
static std::set<int> ids_of(const std::string& text) {
  std::set<int> ids;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t i = at;
    int id = 0, digits = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9' && digits < 6) id = id * 10 + (text[i++] - '0'), ++digits;
    if (digits > 0) ids.insert(id);
    at = end + 1;
  }
  return ids;
}

static int check(const char* stamp, int count, char** paths) {
  std::vector<Source> sources;
  for (int i = 0; i < count; ++i) {
    std::string text;
    if (!read_file(paths[i], &text)) return 1;
    sources.push_back({paths[i], ids_of(text)});
  }
  std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
  int faults = 0;
  if (count > TXT_MAX_FILES) {
    fprintf(stderr, "textc: %d text files, the loader takes at most %d\n", count, TXT_MAX_FILES);
    ++faults;
  }
  for (size_t a = 0; a < sources.size(); ++a) {
    for (size_t b = a + 1; b < sources.size(); ++b) {
      const std::set<int>& later = sources[b].ids;
      if (later.empty()) continue;
      const int lo = *later.begin(), hi = *later.rbegin();
      for (auto it = sources[a].ids.lower_bound(lo); it != sources[a].ids.end() && *it <= hi; ++it) {
        fprintf(stderr, "textc: text %d of %s is %s by %s (ids %d to %d)\n", *it, sources[a].path.c_str(),
                later.count(*it) ? "defined again" : "blanked", sources[b].path.c_str(), lo, hi);
        ++faults;
      }
    }
  }
  if (faults) return 1;
  FILE* f = fopen(stamp, "wb");
  if (!f) {
    fprintf(stderr, "%s: cannot write\n", stamp);
    return 1;
  }
  fclose(f);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--check") return check(argv[2], argc - 3, argv + 3);
  if (argc != 3) {
    fprintf(stderr, "usage: %s <source.txt> <out.res> | --check <stamp> <source.txt>...\n", argv[0]);
    return 2;
  }
  std::string source;
  if (!read_file(argv[1], &source)) return 1;
  std::vector<uint8_t> image;
  std::string error;
  if (!resw_Compile(source, &image, &error)) {
    fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!resw_WriteFile(argv[2], image)) {
    fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
