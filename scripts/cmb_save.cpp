// Combat scenarios: the fighter places the save game stores, empty until combat comes.
#include "scripts/cmb.h"

gm_Character* cmb_KaempferRefs[CMB_KAEMPFER_REFS] = {};
