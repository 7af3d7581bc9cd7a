// sfxc: writes the demo data set's sample bank of the game's own sounds: the arrival of a
// message and the parchment scroll's roll, each a short tone.
//   vobra_sfxc <out.sbf>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"

namespace {

constexpr int kRate = 22050;

struct Sample {
  const char* name;
  int frames;
  int amplitude;
};
constexpr Sample kSamples[] = {
    {"NeueMessage_s_01", kRate / 4, 9000},
    {"RollenKurz_s_01", kRate * 2 / 5, 5000},
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <out.sbf>\n", argv[0]);
    return 2;
  }
  std::vector<fx_SbfEntry> entries;
  for (const Sample& s : kSamples) entries.push_back({s.name, 1, 1, fx_WavPcm(1, 16, kRate, s.frames, s.amplitude), {}});
  if (!ftree_WriteFile(argv[1], fx_SbfBuild("system", entries))) {
    fprintf(stderr, "%s: cannot write\n", argv[1]);
    return 1;
  }
  return 0;
}
