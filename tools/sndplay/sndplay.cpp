// sndplay: plays one entry of a sample bank, then a music track, on the speakers.
//   vobra_sndplay BANK.sbf ENTRY [MUSIC.mp3]
//   vobra_sndplay --demo DIR   writes DIR/demo.sbf (a 440 Hz tone) and plays its entry "Tone"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "host/sound.h"
#include "host/timer.h"
#include "platform/mem.h"
#include "platform/sb.h"
#include "platform/sfx.h"
#include "platform/tb.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"
#include "units/msx/msx.h"

namespace {

// Only '/' separates. "out/demo.sbf" gives "out" and "demo.sbf"; a bare "demo.sbf" gives the
// directory ".".
void split(const std::string& path, std::string* dir, std::string* name) {
  size_t slash = path.find_last_of('/');
  *dir = slash == std::string::npos ? "." : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

int main(int argc, char** argv) {
  std::string bank_path, entry, music;
  // Tested before the general form, because "--demo DIR" also has three arguments and would
  // otherwise be taken as a bank and an entry.
  if (argc == 3 && strcmp(argv[1], "--demo") == 0) {
    bank_path = std::string(argv[2]) + "/demo.sbf";
    entry = "Tone";
    if (!ftree_WriteFile(bank_path, fx_SbfBuild("Demo", {{"Tone", 1, 1, fx_WavPcm(2, 16, 44100, 44100, 12000), {}}}))) {
      fprintf(stderr, "cannot write %s\n", bank_path.c_str());
      return 1;
    }
  } else if (argc == 3 || argc == 4) {
    bank_path = argv[1];
    entry = argv[2];
    if (argc == 4) music = argv[3];
  } else {
    fprintf(stderr, "usage: %s BANK.sbf ENTRY [MUSIC.mp3] | --demo DIR\n", argv[0]);
    return 2;
  }
  host_TimerSetManual(false);
  m_init(4096);
  // The chain stops at the first failure, so a later part starts only once the earlier ones are
  // up. tb_Open reports success as true, the other two as 0.
  if (!tb_Open(14, 0) || sfx_Startup() != 0 || sb_Init(10000000, 48, 2, 16, 44100) != 0) {
    fprintf(stderr, "no sound device\n");
    return 1;
  }
  std::string dir, name;
  split(bank_path, &dir, &name);
  sb_SetPath(dir.c_str());
  tp_sb_bank* bank = sb_LoadSampleBank(name.c_str(), 0);
  // A bank that did not load leaves the voice null too, so both failures end in the one message
  // below, and the music still gets its turn.
  tp_sb_voice* voice = bank ? sb_PlaySample(bank, entry.c_str(), 1, 63, 127, 0, 0) : nullptr;
  if (!voice) {
    fprintf(stderr, "cannot play %s from %s\n", entry.c_str(), bank_path.c_str());
  } else {
    printf("playing %s\n", entry.c_str());
    // At most 3000 rounds of 20 ms, so a voice that never ends is given up after about a minute.
    for (int i = 0; i < 3000 && sb_IsPlaying(voice); ++i) {
      sb_Update();
      wait_ms(20);
    }
  }
  if (!music.empty() && msx_Init(2, 16, 44100) == 0) {
    split(music, &dir, &name);
    // split drops the slash, so it is put back here; sb_SetPath above gets its directory without
    // one.
    msx_SetPath((dir + "/").c_str());
    tp_msx_track* t = msx_Play(name.c_str(), 0);
    if (!t) {
      fprintf(stderr, "cannot play %s\n", music.c_str());
    } else {
      printf("playing %s (%d ms)\n", music.c_str(), t->length);
      // The limit is 60000 rounds of 20 ms, about 20 minutes.
      for (int i = 0; i < 60000 && t->playing; ++i) wait_ms(20);
    }
    msx_Exit();
  }
  // The bank goes while the sample player is still up; then the parts close in the reverse of
  // their starting order.
  if (bank) sb_KillSampleBank(bank);
  sb_Exit();
  sfx_Shutdown();
  tb_Close();
  return 0;
}
