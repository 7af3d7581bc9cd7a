// The running game's sections: stand-in bodies until their layouts come (see the header).
#include "gamestate/savegame/ls_running.h"

#include "gamestate/commands/cm_command.h"

int ls_SaveHandlungen(tp_vfs_file*) { return 1; }
int ls_LoadHandlungen(tp_vfs_file*) { return 1; }
int ls_SaveCutscenes(tp_vfs_file*) { return 1; }
int ls_LoadCutscenes(tp_vfs_file*) { return 1; }
int ls_SaveHistorie(tp_vfs_file*) { return 1; }
int ls_LoadHistorie(tp_vfs_file*) { return 1; }
int ls_SaveCommands(tp_vfs_file*) { return 1; }

int ls_LoadCommands(tp_vfs_file*) {
  cm_ResetRequestSlots();
  cm_LastCharacterId = cm_LastGebaeudeId = cm_LastObjektId = -1;
  return 1;
}

int ls_SaveWetter(tp_vfs_file*) { return 1; }
int ls_LoadWetter(tp_vfs_file*) { return 1; }
int ls_SaveCharacter(tp_vfs_file*) { return 1; }
int ls_LoadCharacter(tp_vfs_file*) { return 1; }
