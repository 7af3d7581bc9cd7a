// Compiled text files (.res): the load, then every text's parts and the label lookup.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_util.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "tests/fixtures/res_writer.h"

// Writes each input into the textbin_german folder, loads it by its bare name and queries it, then
// reloads and closes it. The text tables are reset on both sides of the load, and vfs_init is
// paired with vfs_exit.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace std::string_view_literals;
  // The sv literals carry their length, so the NULs between the parts survive; a plain C string
  // would end after "one".
  const resw_Text texts[] = {{"FIRST", 3, "one\0two\0three"sv}, {"", 255, "plain"sv}, {"LAST", 1, ""sv}};
  fz_SeedCorpus(*argc, *argv, {resw_Build(0, texts), resw_Build(4000, texts)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  static bool made = false;
  if (!made) made = system(("mkdir -p " + fz_Dir() + "textbin_german").c_str()) == 0;
  if (fz_WriteFile("textbin_german/in.res", data, size).empty() || !vfs_init(fz_Dir().c_str(), VFS_MODE_UPPER))
    return 0;
  txt_Reset();
  if (txt_LoadTextFile("in")) {
    for (int32_t id = 0; id < TXT_MAX_TEXTS; ++id)
      if (txt_Texts[id])
        for (int32_t n = 0; n <= TXT_MAX_PARTS; ++n) txt_GetPart(txt_Texts[id], n, TXT_PART_PLURAL);
    txt_GetLabelIndex("LAST");
    txt_ReloadTextFile("in");
    txt_CloseTextFile("in");
  }
  txt_Reset();
  vfs_exit(0);
  return 0;
}
