// Shared set-up of the fuzz targets.
#include "fuzz/fuzz_util.h"

#include <cstdio>
#include <cstdlib>

#include "host/system.h"
#include "host/timer.h"
#include "platform/err.h"
#include "platform/mem.h"

// Gives the fuzz targets their services, a temporary folder, input files and starting seeds. The
// services and the folder are set up on first use and kept in function statics, so every input of
// a process shares them.
void fz_StartServices() {
  static bool up = false;
  if (up) return;
  up = true;
  setenv("VOBRA_TEST", "1", 1);
  host_SetHeadless(true);
  host_TimerSetManual(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  m_init(32678);
}

const std::string& fz_Dir() {
  static std::string dir;
  if (dir.empty()) {
    // mkdtemp fills in the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/vobra-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    dir = made ? std::string(made) + "/" : "/tmp/";
  }
  return dir;
}

std::string fz_WriteFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = fz_Dir() + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return "";
  bool ok = fwrite(data, 1, size, f) == size;
  // Buffered bytes may fail to reach the file until fclose, so its result counts too.
  ok = fclose(f) == 0 && ok;
  return ok ? path : "";
}

void fz_SeedCorpus(int argc, char** argv, const std::vector<std::vector<uint8_t>>& seeds) {
  std::string corpus;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') {
      corpus = argv[i];
      break;
    }
  if (corpus.empty()) return;
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = corpus + "/seed-" + std::to_string(i);
    // A seed that already exists is left as it is.
    if (FILE* old = fopen(path.c_str(), "rb")) {
      fclose(old);
      continue;
    }
    if (FILE* f = fopen(path.c_str(), "wb")) {
      fwrite(seeds[i].data(), 1, seeds[i].size(), f);
      fclose(f);
    }
  }
}
