// Sample banks (.sbf): the bank load with its checks, then every entry the table names
// played and every variation member taken, on the sound stand-in's fake back end.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_util.h"
#include "host/sound.h"
#include "platform/sb.h"
#include "platform/sfx.h"
#include "platform/tb.h"
#include "tests/fixtures/snd_writer.h"

// Loads each input as a sample bank, plays entries by the names found in the raw input, and lets
// the timer, the fake output and the bank code run four rounds before the bank is killed. The
// layers are reset before the start and again at the end, so inputs do not affect each other.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fx_SbfEntry single{"Click", 1, 1, fx_WavPcm(1, 16, 22050, 40), {}};
  fx_SbfEntry set{"Steps", 2, 0, "", {{1, fx_WavPcm(2, 8, 11025, 20)}, {2, fx_Mp3Silence(2)}}};
  fz_SeedCorpus(*argc, *argv, {fz_Bytes(fx_SbfBuild("System", {single, set}))});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  if (fz_WriteFile("in.sbf", data, size).empty()) return 0;
  tb_Reset();
  sfx_Reset();
  sb_Reset();
  host_SndSelectBackend(HOST_SND_FAKE);
  host_SndFakeReset();
  if (sfx_Startup() == 0 && sb_Init(1 << 20, 8, 2, 16, 44100) == 0) {
    sb_SetPath(fz_Dir().c_str());
    if (tp_sb_bank* bank = sb_LoadSampleBank("in.sbf", 1)) {
      int32_t count = 0;
      // The count comes from the input itself at offset 308; with fewer than 312 bytes it stays 0.
      if (size >= 312) memcpy(&count, data + 308, 4);
      for (int32_t i = 0; i < count && i < 16; ++i) {
        // Entries lie 64 bytes apart: entry 2 starts at 324 + 128 = 452, so its 50 name bytes need
        // a size of at least 502.
        size_t at = 324 + 64 * size_t(i);
        if (at + 50 > size) break;
        // One byte more than is copied, so a name that fills all 50 bytes still ends in NUL.
        char name[51] = {};
        memcpy(name, data + at, 50);
        sb_PlaySample(bank, name, 1, 63, 127, 0, 0);
        for (int32_t m = 0; m < 3; ++m) sb_GetVariationHandle(bank, name, m);
      }
      for (int t = 0; t < 4; ++t) {
        tb_TimerProc();
        host_SndFakeAdvance(13);
        sb_Update();
      }
      sb_KillSampleBank(bank);
    }
  }
  sb_Reset();
  sfx_Reset();
  host_SndFakeReset();
  tb_Reset();
  return 0;
}
