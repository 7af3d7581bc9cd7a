// Stand-in bodies of the engine's calls that the save game makes, until the scene files, the
// floors and the figures come: no scene is written or read, no figure exists.
#include "engine3d/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"

int32_t d3_SaveScene(const char*, tp_vfs_file*) { return 1; }
int32_t d3_LoadScene(const char*, tp_vfs_file*, d3_ProgressProc) { return 1; }
void d3_ChangeFlagByte(d3_Object*, uint8_t, uint8_t) {}

void d3_fl_SetTextureSize(int32_t) {}
int32_t d3_fl_GetKind(const d3_fl_Floor*) { return 0; }
void d3_fl_SetDetail(d3_fl_Floor*, uint8_t) {}

void ch_DeleteAll() {}
int32_t ch_GetSlot(const ch_Character*) { return -1; }
