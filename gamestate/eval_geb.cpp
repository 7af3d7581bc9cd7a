// Ownership evaluation: stand-in bodies until the evaluation comes; nobody operates, no master.
#include "gamestate/eval_geb.h"

uint16_t eval_GetObjektBetreiber(const gm_ObjektInst*) { return 0xffff; }
gm_Character* eval_GetGebMeister(const gm_GebaeudeInst*) { return nullptr; }
