// Zip archives in the file system's tree: the directory scan, then every member read whole.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// Mounts the fuzz directory with the input in it and walks the resulting tree from its root,
// opening each listed file by its full name and reading it in blocks. A file that does not open is
// passed over, and the walk goes on. The root has depth 0 and the walk stops beyond depth 8, so
// nine levels are visited at most.
void read_tree(const tp_vfs_dir* dir, const std::string& prefix, int depth) {
  if (!dir || depth > 8) return;
  for (int32_t i = 0; i < dir->file_count; ++i) {
    std::string name = prefix + dir->files[i].name;
    tp_vfs_file* f = vfs_Tfopen(name.c_str(), "rb", nullptr);
    if (!f) continue;
    char buffer[4096];
    vfs_BytesLeft(f);
    // At most 256 * 4096 bytes, 1 MiB, are read from one member, which bounds the time spent on
    // data that inflates greatly.
    for (int n = 0; n < 256 && vfs_fread(buffer, 1, sizeof buffer, f) > 0; ++n) {
    }
    vfs_fclose(f);
  }
  for (const tp_vfs_dir* c = dir->child; c; c = c->next) read_tree(c, prefix + c->name, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::string dir = ftree_MakeTemp("vobra-fuzz-seed.");
  std::vector<std::vector<uint8_t>> seeds;
  // The third name ends in a slash, which marks a directory entry in a zip archive.
  const zipw_Member members[] = {{"a.txt", "hello", 0, true, 6},
                                 {"dir/b.dat", "stored bytes", 0, false, 0},
                                 {"dir/", "", 0, false, 0}};
  if (zipw_Write((dir + "/seed.zip").c_str(), members)) seeds.push_back(fz_Bytes(ftree_ReadFile(dir + "/seed.zip")));
  ftree_Remove(dir);
  fz_SeedCorpus(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  if (fz_WriteFile("in.bin", data, size).empty() || !vfs_init(fz_Dir().c_str(), VFS_MODE_UPPER)) return 0;
  read_tree(vfs_Root, "", 0);
  vfs_exit(0);
  return 0;
}
