// Reads every member of a 50 MB archive through the file system and with minizip directly,
// and prints the ratio of the two, so the layer's own cost stays visible. The archive is
// written into a fresh temporary directory and removed afterwards.
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// 400 members of 160 KB are 62.5 MB unpacked: 31.25 MB stored, and as much again deflated from
// bytes that carry 5 bits of 8, or roughly 19.5 MB.
constexpr int MEMBERS = 400;
constexpr size_t MEMBER_SIZE = 160 * 1024;
// The same buffer size for both readers; a member takes at least three reads (64, 64 and 32 KB)
// and one more that returns 0 and ends the loop.
constexpr uint32_t CHUNK = 64 * 1024;

std::string archive_path;
std::vector<std::string> member_names;

void no_exit() {}

// Half the members stored, half deflated from low-entropy bytes: about 50 MB on disk.
bool make_archive(const std::string& dir) {
  std::vector<std::string> data(MEMBERS);
  std::vector<zipw_Member> members(MEMBERS);
  member_names.reserve(MEMBERS); // the members point into these names
  uint32_t x = 2531011u;
  for (int i = 0; i < MEMBERS; ++i) {
    data[i].resize(MEMBER_SIZE);
    // The shift keeps the top 5 bits, so each byte is one of 32 values from 'A' on. The state runs
    // on from member to member, which makes their contents differ, and the fixed seed makes each
    // run write the same data.
    for (char& c : data[i]) c = char('A' + ((x = x * 214013u + 2531011u) >> 27));
    char name[32];
    snprintf(name, sizeof name, "m%03d.dat", i);
    member_names.push_back(std::string("DATA/") + name);
    // Skips the five characters of "DATA/": the archive holds plain "m000.dat", while the file
    // system is asked for "DATA/m000.dat", with the archive's base name as directory.
    members[i].name = member_names.back().c_str() + 5;
    members[i].data = data[i];
    members[i].deflate = (i % 2) == 1;
    members[i].level = 1;
  }
  archive_path = dir + "/DATA.BIN";
  return zipw_Write(archive_path.c_str(), members);
}

// Times the lookup by name, the opening, reading and closing of the members; vfs_init has already
// run in main and is not part of it.
void BM_ThroughVfs(benchmark::State& state) {
  std::vector<char> buf(CHUNK);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& name : member_names) {
      tp_vfs_file* f = vfs_Tfopen(name.c_str(), "rb", vfs_Root);
      if (!f) {
        state.SkipWithError("member not found");
        return;
      }
      int32_t n;
      while ((n = vfs_fread(buf.data(), 1, CHUNK, f)) > 0) bytes += n;
      vfs_fclose(f);
    }
  }
  // bytes has been summed over all iterations, so it is not multiplied by their number.
  state.SetBytesProcessed(bytes);
}

// Opens the archive anew in each iteration, so reading its directory is part of the time; the
// members are then walked in archive order without a search by name.
void BM_MinizipDirect(benchmark::State& state) {
  std::vector<char> buf(CHUNK);
  int64_t bytes = 0;
  for (auto _ : state) {
    unzFile zip = unzOpen(archive_path.c_str());
    if (!zip) {
      state.SkipWithError("archive not opened");
      return;
    }
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
      if (unzOpenCurrentFile(zip) != UNZ_OK) continue;
      int n;
      while ((n = unzReadCurrentFile(zip, buf.data(), CHUNK)) > 0) bytes += n;
      unzCloseCurrentFile(zip);
    }
    unzClose(zip);
  }
  state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_ThroughVfs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinizipDirect)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  m_init(1 << 16);
  host_SetHeadless(true);
  err_Start(no_exit, nullptr, nullptr, ERR_FLAG_MSGBOX);
  std::string dir = ftree_MakeTemp("bench_vfs.");
  // The order matters: the archive has to be in the directory before vfs_init is given that
  // directory.
  if (dir.empty() || !make_archive(dir) || vfs_init(dir.c_str(), VFS_MODE_UPPER) != 1) {
    fprintf(stderr, "bench_vfs: could not build the archive in %s\n", dir.c_str());
    ftree_Remove(dir);
    return 1;
  }
  FILE* a = fopen(archive_path.c_str(), "rb");
  long size = 0;
  // Stays 0 if the file cannot be opened or sought; the size is only printed.
  if (a && fseek(a, 0, SEEK_END) == 0) size = ftell(a);
  if (a) fclose(a);
  printf("archive: %d members, %.1f MB\n", MEMBERS, double(size) / (1024.0 * 1024.0));

  benchmark::Initialize(&argc, argv);
  // Numerator first: a ratio above 1 means the file system is slower than minizip alone.
  bench_RatioReporter reporter("BM_ThroughVfs", "BM_MinizipDirect");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.Ratio() > 0) bench_GoalLine("vfs / minizip", reporter.CpuRatio(), reporter.Ratio(), 1.1, true);
  benchmark::Shutdown();

  // The file system is shut down before the directory it reads from is removed.
  vfs_exit(1);
  err_Stop();
  ftree_Remove(dir);
  m_shutdown();
  return 0;
}
