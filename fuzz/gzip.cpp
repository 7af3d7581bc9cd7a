// Gzip streams: a memory buffer (as the save-game transfer reads them) and a loose file.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "platform/vfs.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// Each input takes two routes through one reader: from memory, then from a file opened through the
// file system. read_all owns the handle it gets and closes it; it accepts null because an open may
// refuse the input.
void read_all(tp_vfs_file* f) {
  if (!f) return;
  char buffer[4096];
  vfs_BytesLeft(f);
  // 256 reads of 4096 bytes stop at 1 MiB, so a small input that inflates hugely cannot stall the
  // run.
  for (int n = 0; n < 256 && vfs_fread(buffer, 1, sizeof buffer, f) > 0; ++n) {
  }
  vfs_fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::vector<uint8_t> two = zipw_Gzip("first member ");
  std::vector<uint8_t> second = zipw_Gzip("second member");
  two.insert(two.end(), second.begin(), second.end());
  fz_SeedCorpus(*argc, *argv, {zipw_Gzip("a gzip stream of the project"), two});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  std::vector<uint8_t> copy(data, data + size);
  read_all(vfs_MemOpen(copy.data(), uint32_t(copy.size()), "rb"));
  if (fz_WriteFile("in.dat", data, size).empty() || !vfs_init(fz_Dir().c_str(), VFS_MODE_UPPER)) return 0;
  read_all(vfs_Tfopen("in.dat", "rb", nullptr));
  vfs_exit(0);
  return 0;
}
