// The registry file: every value read back in each type, then a write that rewrites it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_util.h"
#include "host/registry.h"
#include "platform/reg.h"

// Puts each input where the host registry keeps its file, then reads, writes and closes three keys
// through the reg calls. Both registry layers are reset before the reads, so that the new file
// counts and not the state of the last input, and again at the end.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fz_SeedCorpus(*argc, *argv,
                {fz_Bytes("[dd_vesa]\nmode=dword:00000002\nname=sz:Die Vobra\\x00\n[game]\nspeed=sz:0.5\\x00\n")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  static bool made = false;
  if (!made) {
    setenv("XDG_CONFIG_HOME", fz_Dir().c_str(), 1);
    made = system(("mkdir -p " + fz_Dir() + "vobra").c_str()) == 0;
  }
  char path[1024];
  if (!host_RegFilePath(path, sizeof path)) return 0;
  // fz_WriteFile takes a name relative to the fuzz directory, so the directory is cut off the
  // front of the full path.
  std::string file = std::string(path).substr(fz_Dir().size());
  if (fz_WriteFile(file.c_str(), data, size).empty()) return 0;
  reg_Reset();
  host_RegReset();
  for (const char* key : {"dd_vesa", "game", "sound"}) {
    int32_t k = reg_OpenKey(key, REG_MODE_WRITE);
    if (k < 0) continue;
    // Each name is read as all three types, whatever type the file gives it, so mismatches are run
    // too.
    for (const char* name : {"mode", "name", "speed", ""}) {
      uint32_t dword = 0;
      char text[REG_STRING_LEN];
      float f = 0;
      reg_ReadDword(k, name, &dword);
      reg_ReadString(k, name, text);
      reg_ReadFloat(k, name, &f);
    }
    reg_WriteDword(k, "mode", 7);
    reg_CloseKey(k);
  }
  reg_Reset();
  host_RegReset();
  return 0;
}
