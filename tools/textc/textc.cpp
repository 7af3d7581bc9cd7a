// textc: compiles a text source into a .res file, or checks a set of sources together.
//   vobra_textc <source.txt> <out.res>
//   vobra_textc --check <stamp> <source.txt>...
// The source form is described in tests/fixtures/res_writer.h. The check stops the build where
// the loader would lose a text: each file covers its whole id range and a later file (in name
// order, the order of the list) blanks the ids of an earlier one inside its range; and the
// list holds at most TXT_MAX_FILES files.
#include <cstdio>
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

static int check(const char* stamp, int count, char** paths) {
  std::vector<std::string> texts(static_cast<size_t>(count));
  std::vector<resw_Source> sources;
  for (int i = 0; i < count; ++i) {
    if (!read_file(paths[i], &texts[size_t(i)])) return 1;
    sources.push_back({paths[i], texts[size_t(i)]});
  }
  std::vector<std::string> faults;
  if (!resw_CheckSet(sources, TXT_MAX_FILES, &faults)) {
    for (const std::string& f : faults) fprintf(stderr, "textc: %s\n", f.c_str());
    return 1;
  }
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
