// The running game's sections: stand-in bodies until their layouts come (see the header).
#include "gamestate/savegame/ls_running.h"

#include "gamestate/commands/cm_queue.h"
#include "gamestate/savegame/ls_field.h"

int ls_SaveHandlungen(tp_vfs_file*) { return 1; }
int ls_LoadHandlungen(tp_vfs_file*) { return 1; }
int ls_SaveCutscenes(tp_vfs_file*) { return 1; }
int ls_LoadCutscenes(tp_vfs_file*) { return 1; }
int ls_SaveHistorie(tp_vfs_file*) { return 1; }
int ls_LoadHistorie(tp_vfs_file*) { return 1; }
int ls_SaveCommands(tp_vfs_file* file) { return cm_SaveCommands(file); }
int ls_LoadCommands(tp_vfs_file* file) { return cm_LoadCommands(file, ls_Version); }

int ls_SaveWetter(tp_vfs_file*) { return 1; }
int ls_LoadWetter(tp_vfs_file*) { return 1; }
int ls_SaveCharacter(tp_vfs_file*) { return 1; }
int ls_LoadCharacter(tp_vfs_file*) { return 1; }
