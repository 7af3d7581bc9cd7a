// vobra_citytpl DATA_DIR: writes the demo town's city template and network template (and the
// standard thumbnail picture) into DATA_DIR's parent, as the shell's template writer does.
#include <cstdio>

#include "tools/driver/drv.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: vobra_citytpl DATA_DIR\n");
    return 64;
  }
  drv_StartServices();
  int rc = drv_WriteTemplates(argv[1]);
  drv_StopServices();
  if (rc != DRV_OK) fprintf(stderr, "vobra_citytpl: failed (%d)\n", rc);
  return rc;
}
