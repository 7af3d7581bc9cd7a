// Builds the computer characters' method file: runs the method table's loader in its
// development mode, with the program directory at the INI's folder and the file system's
// root at the output folder, so the file is written in the game's own format.
//   vobra_aidata <folder of q7_ai_method.ini> <output root>   (writes ai/ai_data.dfn there)
#include <cstdio>

#include "ai/am_methods.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vobra_aidata <ini folder> <output root>\n");
    return 2;
  }
  host_SetHeadless(true);
  m_init(1024);
  host_SetProgramDir(argv[1]);
  if (vfs_init(argv[2], VFS_MODE_KEEPCASE) != 1) {
    std::fprintf(stderr, "vobra_aidata: no folder %s\n", argv[2]);
    return 1;
  }
  am_DevelopmentMode = true;
  int ok = am_LoadMethods();
  vfs_exit(0);
  if (!ok) {
    std::fprintf(stderr, "vobra_aidata: the method file could not be built\n");
    return 1;
  }
  return 0;
}
