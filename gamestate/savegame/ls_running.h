// The save game's sections of the running game around the model: scheduled actions with the
// event bar and timers, cutscenes, history texts, command queues and request slots, the
// weather plan of the day, and the figures with their action queues. The command layer
// writes and reads its own section (cm_SaveCommands in cm_queue.h). Each reader checks its
// counts, sizes and indices before it uses them (0 refuses the load). The figures' section
// writes the figures bound to persons and carts with their queues; its reader makes them
// again through the figure entries of d3_Hook, skipping a figure that cannot be made.
#pragma once

#include "platform/vfs.h"

int ls_SaveHandlungen(tp_vfs_file* file);
int ls_LoadHandlungen(tp_vfs_file* file);
int ls_SaveCutscenes(tp_vfs_file* file);
int ls_LoadCutscenes(tp_vfs_file* file);
int ls_SaveHistorie(tp_vfs_file* file);
int ls_LoadHistorie(tp_vfs_file* file);
int ls_SaveCommands(tp_vfs_file* file);
int ls_LoadCommands(tp_vfs_file* file);
int ls_SaveWetter(tp_vfs_file* file);
int ls_LoadWetter(tp_vfs_file* file);
int ls_SaveCharacter(tp_vfs_file* file);
int ls_LoadCharacter(tp_vfs_file* file);
