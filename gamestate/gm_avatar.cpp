// Avatars: the table is game data (gm_persondata); only the in-use flags change.
#include "gamestate/gm_avatar.h"

#include "gamestate/gm_persondata.h"
#include "platform/bio.h"
#include "platform/rnd.h"

#include <cstring>

gm_Avatar* gm_GetFreeAvatar() {
  if (gm_AvatarCount != GM_AVATARE) return nullptr;
  // Starts at a random entry and goes round the table once, so a free avatar is found wherever it
  // sits; null means all are taken.
  int i = rnd_Get(GM_AVATARE);
  for (int n = 0; n < GM_AVATARE; ++n, i = (i + 1) % GM_AVATARE) {
    gm_Avatar& a = gm_Avatare[i];
    if (a.in_use) continue;
    // Weights are thousandths: a gewicht of 500 starts the wish at 0.5.
    for (gm_Wunsch& w : a.wuensche) w.wert = w.gewicht * 0.001f;
    a.in_use = 1;
    return &a;
  }
  return nullptr;
}

void gm_FreeAvatare() {
  for (gm_Avatar& a : gm_Avatare) a.in_use = 0;
}

int gm_SaveAvatare(tp_vfs_file* file) {
  if (bio_wr_dword(file, uint32_t(GM_AVATARE)) != 4) return 0;
  for (const gm_Avatar& a : gm_Avatare) {
    if (vfs_fwrite(a.id, 1, 4, file) != 4) return 0;
    if (bio_wr_byte(file, a.in_use) != 1) return 0;
  }
  return 1;
}

int gm_LoadAvatare(tp_vfs_file* file) {
  uint32_t count = 0;
  if (bio_rd_dword(file, &count) != 4) return 0;
  // 255 marks avatars the save has not named; the last loop turns those left over into free ones.
  for (gm_Avatar& a : gm_Avatare) a.in_use = 255;
  for (uint32_t n = 0; n < count; ++n) {
    char id[4];
    uint8_t flag = 0;
    if (vfs_fread(id, 1, 4, file) != 4 || bio_rd_byte(file, &flag) != 1) return 0;
    // Matching by id makes the table order irrelevant, and an id not in the table is read and
    // ignored.
    for (gm_Avatar& a : gm_Avatare)
      if (std::memcmp(a.id, id, 4) == 0) {
        a.in_use = flag;
        break;
      }
  }
  for (gm_Avatar& a : gm_Avatare)
    if (a.in_use == 255) a.in_use = 0;
  return 1;
}
