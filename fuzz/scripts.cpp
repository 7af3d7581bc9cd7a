// Event scripts: the preparation of the text, the pre-pass, steps of the interpreter with the
// time going on, and the stop of every script (its exit runs), with the whole command table
// registered. An input is a script's text; the bytes behind its first NUL are the text of the
// script "lib" it may include.
#include <cstdint>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "fuzz/fuzz_util.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"

namespace {

std::vector<uint8_t> with_lib(const std::string& main_text, const std::string& lib) {
  std::vector<uint8_t> b = fz_Bytes(main_text);
  b.push_back(0);
  b.insert(b.end(), lib.begin(), lib.end());
  return b;
}

std::string long_sum() {
  std::string s = "int a; void main() { a = 1";
  while (s.size() < EVT_MAX_SOURCE - 40) s += "+1";
  return s + "; Print(\"x\"); }\n";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fz_SeedCorpus(*argc, *argv,
                {fz_Bytes("int a[3]; string s; void f(int x) { a[x] = x; }\n"
                          "void main(int n) { while (n < 3) { f(n); n++; } if (a[2] == 2 && 1) s = \"ok\"; else Sleep(14); }\n"
                          "void exit() { Print(s); }\n"),
                 fz_Bytes("#include \"x\"\nvoid main() { iffy; x.y(1); 4 - -3; }\n"),
                 // A step that never ends, in main and in exit.
                 fz_Bytes("int i; void main() { #multistep\n while (1) { i = i + 1; } }\n"),
                 fz_Bytes("int i; void main() { Sleep(-1); } void exit() { while (1) { i = i + 1; } }\n"),
                 // An include stopped while its code runs, and one whose includer stops.
                 with_lib("#include \"lib\"\nvoid main() { lib.f(); PrintInt(3); }\n",
                          "int v = 7; void f() { StopScript(FindScript(\"lib\")); PrintInt(v); PrintInt(2); }\n"),
                 with_lib("#include \"lib\"\nvoid main() { Sleep(28); lib.f(1); } void exit() { lib.f(2); }\n",
                          "void f(int n) { Sleep(n); RunScript(\"lib\"); }\nvoid main() { Sleep(-1); }\n"),
                 fz_Bytes(long_sum())});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  static bool opened = false;
  if (!opened) {
    mkdir((fz_Dir() + "scripts").c_str(), 0700);
    fz_WriteFile("scripts/lib", nullptr, 0);
    vfs_init(fz_Dir().c_str(), VFS_MODE_UPPER);
    // 128 scripts that never end their steps stay within the time of one input.
    evt_StepWork = 2000;
    evt_Init();
    ecmd_RegisterAll();
    opened = true;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find('\0');
  const std::string lib = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  fz_WriteFile("scripts/lib", reinterpret_cast<const uint8_t*>(lib.data()), lib.size());
  std::vector<char> out(text.size() + 1);
  int32_t lines[EVT_MAX_LINES];
  int32_t count = 0;
  evt_PrepareSource(text.c_str(), int32_t(text.size()), out.data(), lines, &count);
  if (evt_Script* sc = evt_LoadScriptText("scripts\\fuzz.esc", text.c_str(), int32_t(text.size()))) {
    if (evt_RunScript(sc)) {
      for (int i = 0; i < 12; ++i) {
        for (int t = 0; t < 2; ++t) tb_TimerProc();
        evt_RunScripts();
      }
      for (int i = 0; i < EVT_SLOTS; ++i)
        if (evt_Scripts[i].name[0]) evt_StopScript(&evt_Scripts[i]);
      evt_RunScripts();
    }
  }
  evt_KillAllScripts();
  return 0;
}
