// textc: compiles a text source into a .res file.
//   vobra_textc <source.txt> <out.res>
// The source form is described in tests/fixtures/res_writer.h.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fixtures/res_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <source.txt> <out.res>\n", argv[0]);
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 1;
  }
  std::string source;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) source.append(buf, n);
  bool read_ok = !ferror(f);
  fclose(f);
  if (!read_ok) {
    fprintf(stderr, "%s: read error\n", argv[1]);
    return 1;
  }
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
