// History texts: the kept state and the opening of the text file.
#include "scripts/hst.h"

#include <cstring>

hst_State hst_Historie = {};
char hst_Texts[HST_TEXT_TABLE];
int32_t hst_LabelStart[2] = {0, 0};

void hst_OpenHistorie() {
  std::memset(hst_Historie.groups, 0, sizeof hst_Historie.groups);
  hst_LabelStart[0] = hst_LabelStart[1] = 0;
}
