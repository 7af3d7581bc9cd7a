// vobra_citytpl DATA_DIR [TOWN...]: writes the demo town's city template and network template
// (and the standard thumbnail picture) into DATA_DIR's parent, as the shell's template writer
// does, and the city and network templates of each named town, set up from its definition and
// scene.
#include <cstdio>

#include "tools/driver/drv.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: vobra_citytpl DATA_DIR [TOWN...]\n");
    return 64;
  }
  drv_StartServices();
  int rc = drv_WriteTemplates(argv[1]);
  for (int i = 2; i < argc && rc == DRV_OK; ++i) rc = drv_WriteTownTemplate(argv[1], argv[i]);
  drv_StopServices();
  if (rc != DRV_OK) fprintf(stderr, "vobra_citytpl: failed (%d)\n", rc);
  return rc;
}
