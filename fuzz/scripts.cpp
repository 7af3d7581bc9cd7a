// Event scripts: the preparation of the text, the pre-pass and a few steps of the
// interpreter, with the whole command table registered.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fz_SeedCorpus(*argc, *argv,
                {fz_Bytes("int a[3]; string s; void f(int x) { a[x] = x; }\n"
                          "void main(int n) { while (n < 3) { f(n); n++; } if (a[2] == 2 && 1) s = \"ok\"; else Sleep(14); }\n"
                          "void exit() { Print(s); }\n"),
                 fz_Bytes("#include \"x\"\nvoid main() { iffy; x.y(1); 4 - -3; }\n")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  static bool opened = false;
  if (!opened) {
    evt_Init();
    ecmd_RegisterAll();
    opened = true;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<char> out(text.size() + 1);
  int32_t lines[EVT_MAX_LINES];
  int32_t count = 0;
  evt_PrepareSource(text.c_str(), int32_t(text.size()), out.data(), lines, &count);
  if (evt_Script* sc = evt_LoadScriptText("scripts\\fuzz.esc", text.c_str(), int32_t(text.size()))) {
    if (evt_RunScript(sc)) {
      for (int i = 0; i < 4; ++i) evt_RunScripts();
    }
  }
  evt_KillAllScripts();
  return 0;
}
