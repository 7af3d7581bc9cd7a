// Avatars: the fixed cast of 32 characters drawn for new persons of the avatar kind, each
// used at most once per game; which are in use travels in the save game.
#pragma once
#include <cstdint>

#include "platform/vfs.h"

struct gm_Avatar;

gm_Avatar* gm_GetFreeAvatar();
// Every avatar free again: the persons that held them are gone.
void gm_FreeAvatare();
int gm_SaveAvatare(tp_vfs_file* file);
int gm_LoadAvatare(tp_vfs_file* file);
