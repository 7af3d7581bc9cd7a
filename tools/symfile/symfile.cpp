// Placeholder: copies nm's listing to the symbol file unchanged.
#include <cstdio>
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* out = fopen(argv[1], "wb");
  if (!out) return 1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, stdin)) > 0) fwrite(buf, 1, n, out);
  return fclose(out) == 0 ? 0 : 1;
}
