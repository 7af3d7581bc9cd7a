// Movie files: the decoder's open, its pictures against a stepped clock and its sound image.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "host/movie/movie.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/movie/movie_writer.h"

// Plays each input as a movie file without waiting on real time: the manual clock is set before
// the open and is moved on by hand between frames. The seeds are two clips that the fixture writes
// one after the other to the same temporary path, so each is read back before the next overwrites
// it and before the directory goes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string dir = ftree_MakeTemp("fuzzmovie");
  std::vector<std::vector<uint8_t>> seeds;
  fxm_Clip silent, tone;
  silent.frames = 4;
  tone.frames = 6, tone.tone_hz = 440, tone.width = 32, tone.height = 32;
  for (const fxm_Clip* c : {&silent, &tone})
    if (fxm_WriteClip(dir + "/seed.mpg", *c)) seeds.push_back(fz_Bytes(ftree_ReadFile(dir + "/seed.mpg")));
  ftree_Remove(dir);
  fz_SeedCorpus(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  host_MovieSetManualClock(1);
  const std::string path = fz_WriteFile("in.mpg", data, size);
  if (path.empty()) return 0;
  host_Movie* m = host_MovieOpen(path.c_str());
  if (!m) return 0;
  host_MovieSoundImage(m, nullptr, nullptr);
  host_MovieRun(m);
  int32_t code = 0;
  // 50 steps of 100 end the run at 5000 clock units, even when the movie never reports an event.
  for (int step = 0; step < 50 && !host_MovieGetEvent(m, &code); ++step) {
    host_MovieTakeFrame(m, nullptr, nullptr);
    host_MovieAdvance(m, 100);
  }
  host_MovieClose(m);
  return 0;
}
