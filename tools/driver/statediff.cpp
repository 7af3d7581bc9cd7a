// vobra_statediff: compares two state dumps of one round (written by driver machines whose
// checksums differ) and prints the first differing records, one line each:
//   PART KEY FIELD: VALUE-A | VALUE-B
//   vobra_statediff A.dump B.dump [--max N]
// Exit code 0 when the dumps hold the same records, 1 when they differ, 2 for a file that
// cannot be read or is no dump.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/driver/drv_dump.h"

int main(int argc, char** argv) {
  const char* paths[2] = {nullptr, nullptr};
  long max = 20;
  int n = 0;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--max") && i + 1 < argc) {
      char* end = nullptr;
      max = strtol(argv[++i], &end, 10);
      if (!end || *end || max < 1 || max > 100000) n = 3;
    } else if (n < 2) {
      paths[n++] = argv[i];
    } else {
      n = 3;
    }
  }
  if (n != 2) {
    fprintf(stderr, "usage: vobra_statediff A.dump B.dump [--max N]\n");
    return 2;
  }
  drv_Dump dumps[2];
  for (int i = 0; i < 2; ++i) {
    if (!drv_DumpRead(paths[i], &dumps[i])) {
      fprintf(stderr, "vobra_statediff: %s is no state dump (cut, oversized or unreadable)\n", paths[i]);
      return 2;
    }
  }
  printf("round %d machine %d checksum %08X | round %d machine %d checksum %08X\n", int(dumps[0].round),
         int(dumps[0].machine), unsigned(dumps[0].checksum), int(dumps[1].round), int(dumps[1].machine),
         unsigned(dumps[1].checksum));
  std::vector<drv_DumpDiff> diffs = drv_DumpCompare(dumps[0], dumps[1], size_t(max));
  for (const drv_DumpDiff& d : diffs) printf("%s\n", drv_DumpDiffText(d).c_str());
  if (diffs.empty()) printf("the dumps hold the same records\n");
  return diffs.empty() ? 0 : 1;
}
