// Thumbnails, the quick save, the network save every machine makes at one point of the
// command stream, and the pause. The thumbnails and the pause are this machine's alone.
#include <cstdio>
#include <cstring>

#include "actions/he_event.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_field.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "platform/path.h"
#include "platform/tb.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "scripts/evt_commands.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_status.h"
#include "shell/ingame/sv_sync.h"
#include "shell/master.h"
#include "shell/menus/ls_menus.h"
#include "shell/menus/menu_aids.h"
#include "shell/start.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_pixel.h"
#include "units/net/net.h"

namespace {

// ls_Pause compares this value with inp_LastKey; it is the one key that ends the pause.
constexpr int32_t kScanSpace = 57;
constexpr char kPauseText[] = "Pause";
constexpr int32_t kPauseBits = SV_MF_NO_INPUT; // bit 20
constexpr int32_t kOneFrameWord = SV_WORD_PANEL;
constexpr int32_t kPathSize = 160;

// True from just before the first frame of the pause until just after its last one. ls_PauseActive
// hands it to the rest of the shell.
bool g_paused = false;

// Either sign is enough: the mode bit or an open socket. The local paths below therefore run only
// when both are absent.
bool network_game() { return (main_GameMode & MAIN_MODE_NETWORK) != 0 || nt_Socket >= 0; }

// A dynasty head here is a character in a taken slot that is active and of kind 6 or 7. The
// cutscene test, the answer count and the player limit all rest on this one test.
bool head(const gm_Character& c) { return c.slot != GM_SLOT_NONE && c.active && (c.kind == 6 || c.kind == 7); }

int32_t count_heads() {
  int32_t n = 0;
  for (const gm_Character& c : gm_Characters) n += head(c) ? 1 : 0;
  return n;
}

// The descriptor borrows the pixels and copies nothing, so the buffer must outlive it. The pitch
// is in bytes, two for each pixel, and the colour masks are those of dd_Format, so the buffer has
// to hold pixels in that layout.
host_DDSurfaceDesc desc_of(uint16_t* pixels, int32_t w, int32_t h) {
  host_DDSurfaceDesc d{};
  d.width = w;
  d.height = h;
  d.pitch = w * 2;
  d.surface = pixels;
  d.format.flags = HOST_DDPF_RGB;
  d.format.bit_count = 16;
  d.format.r_mask = dd_Format.r_mask;
  d.format.g_mask = dd_Format.g_mask;
  d.format.b_mask = dd_Format.b_mask;
  return d;
}

void log_line(const char* text, int32_t channel) { err_Log("ls_quick", 0, text, channel); }

} // namespace

// ---- thumbnails ----

void ls_SampleScreen(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint16_t* grab) {
  if (!pixels || !grab || width <= 0 || height <= 0) return;
  // One step, derived from the width, serves both axes, so the picture keeps its proportions. On a
  // screen too low for that step the clamp on y repeats the last row instead of reading past the
  // surface.
  const float s = float(width) * LS_GRAB_FACTOR;
  for (int32_t r = 0; r < LS_GRAB_H; ++r) {
    int32_t y = int32_t(float(r) * s);
    if (y >= height) y = height - 1;
    // The pitch counts bytes, so the offset is added before the cast to 16-bit pixels. The 64-bit
    // product cannot overflow on a large surface.
    const uint16_t* row = reinterpret_cast<const uint16_t*>(pixels + int64_t(y) * pitch);
    for (int32_t c = 0; c < LS_GRAB_W; ++c) {
      int32_t x = int32_t(float(c) * s);
      if (x >= width) x = width - 1;
      grab[r * LS_GRAB_W + c] = row[x];
    }
  }
}

void ls_GrabThumbnail() {
  gfx_Surface* screen = d2_WorkSurface;
  if (!screen || !gfx_LockSurface(screen) || !screen->pixels) return;
  // ls_SampleScreen reads two bytes for each pixel, which holds for 15 and 16 bits alone. At any
  // other depth ls_Thumbnail keeps its earlier picture.
  if (screen->bpp != 16 && screen->bpp != 15) {
    gfx_UnlockSurface(screen);
    return;
  }
  auto* grab = static_cast<uint16_t*>(m_alloc_debug(LS_GRAB_W * LS_GRAB_H * 2, "!q7:ScreenShot"));
  if (!grab) {
    gfx_UnlockSurface(screen);
    return;
  }
  ls_SampleScreen(screen->pixels, screen->width, screen->height, screen->pitch, grab);
  // The samples are now in a private buffer, so the surface is released before the slower
  // resampling starts.
  gfx_UnlockSurface(screen);
  const host_DDSurfaceDesc src = desc_of(grab, LS_GRAB_W, LS_GRAB_H);
  const host_DDSurfaceDesc dst = desc_of(ls_Thumbnail, LS_THUMB_W, LS_THUMB_H);
  dd_ResampleImage(&dst, &src);
  m_free_debug(grab);
}

void ls_LoadStandardThumbnail(const char* path) {
  if (!vfs_Root || !path) return;
  tp_vfs_file* f = vfs_Tfopen(path, "rbn", vfs_Root);
  if (!f) return;
  // The file is read whole into a temporary buffer, three bytes for each pixel. Pixel 2, for
  // example, comes from bytes 6, 7 and 8, which dd_PackRGB turns into one 16-bit value.
  auto* rgb = static_cast<uint8_t*>(m_alloc_debug(LS_THUMB_BYTES, "ls:tmp"));
  // A short file leaves the thumbnail as it was.
  const bool whole = rgb && vfs_fread(rgb, 1, LS_THUMB_BYTES, f) == LS_THUMB_BYTES;
  vfs_fclose(f);
  if (whole)
    for (int32_t i = 0; i < LS_THUMB_W * LS_THUMB_H; ++i)
      ls_Thumbnail[i] = uint16_t(dd_PackRGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
  if (rgb) m_free_debug(rgb);
}

// ---- quick and network saves ----

int32_t ls_MayNetworkSave() {
  // ls_Pause clears main_InGame, so no network save can be requested during a pause. After that, a
  // single dynasty head taking part in a cutscene is enough to refuse.
  if (!main_InGame) return 0;
  for (const gm_Character& c : gm_Characters)
    if (head(c) && cut_GetCharacterCutscene(&c) != -1) return 0;
  return 1;
}

// In a network game nothing is written here: the host requests system message 15 and waits, and a
// client just gets a status text. Otherwise the file is written before the function returns.
void ls_QuickSave() {
  if (network_game()) {
    if ((main_GameMode & MAIN_MODE_HOST) && ls_MayNetworkSave()) {
      uint8_t data[CM_SYSMSG_DATA] = {};
      const int32_t slot = CM_SAVE_QUICK;
      memcpy(data, &slot, sizeof slot);
      // The slot number fills bytes 0 to 3 and the name starts at byte 4. The copy leaves out the
      // terminator, which the zeroed array supplies.
      memcpy(data + 4, LS_QUICKSAVE, sizeof LS_QUICKSAVE - 1);
      const int32_t request = cm_RequestSysMessage(15, data);
      // Polling lets the command stream move on while the request is pending. A refused request
      // (negative), a quit or a closed socket ends the wait, so it cannot hang on a lost
      // connection.
      while (request >= 0 && cm_GetRequestState(request) == CM_STATE_PENDING && !main_QuitGame && nt_Socket >= 0)
        sv_PollCommands();
    } else {
      sv_SetStatusLine(txt_Texts[(main_GameMode & MAIN_MODE_HOST) ? LS_TXT_NO_NET_SAVE : LS_TXT_CLIENT_SAVE]);
    }
    return;
  }
  if (main_GameMode & MAIN_MODE_TUTORIAL) return;
  sv_SetStatusLine(LS_QUICK_DESC);
  // One frame runs between setting the status line and the blocking save, which gives the message
  // a chance to appear.
  MASTER(0, kOneFrameWord);
  ls_GrabThumbnail();
  ls_SaveKind = CM_SAVE_QUICK;
  char path[kPathSize];
  // The order matters: the path must fit, then the folder must exist, and only then is the file
  // written. A failure at one step skips the later ones.
  const bool ok = ls_SavePath(false, LS_QUICK_FILE, LS_SAVE_EXT, path, int32_t(sizeof path)) && ls_MakeSaveDir(false) &&
                  ls_SaveGame(path, LS_QUICK_DESC, LS_FLAG_SAVE) == 1;
  char line[kPathSize + 48];
  snprintf(line, sizeof line, ok ? "saved %s: quick save" : "the quick save %s could not be written", path);
  log_line(line, ok ? ERR_CH_DBG : ERR_CH_ERROR);
  sv_SetStatusLine(nullptr);
}

// The autosave is slot 0, the quick save slot 1, and a numbered name gives its own number from 2
// up to LS_SLOTS - 1. Every other name, null included, gives -1.
int32_t ls_NetworkSaveSlot(const char* file) {
  if (!file) return -1;
  if (strcmp(file, LS_AUTOSAVE) == 0) return 0;
  if (strcmp(file, LS_QUICKSAVE) == 0) return 1;
  const size_t prefix = strlen("VOBRA_SAVEGAME_");
  if (strncmp(file, "VOBRA_SAVEGAME_", prefix) != 0) return -1;
  const char* digits = file + prefix;
  // At most two digits keep n at 99 or less, so the sum below cannot overflow. For "12", n becomes
  // 1 and then 12.
  if (!digits[0] || strlen(digits) > 2) return -1;
  int32_t n = 0;
  for (const char* c = digits; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    n = n * 10 + (*c - '0');
  }
  // The name is rebuilt from the number and must match exactly. "5" and "05" both parse to 5, but
  // only the spelling that LS_SLOT_FILE prints is accepted.
  char again[LS_SLOT_NAME];
  snprintf(again, sizeof again, LS_SLOT_FILE, int(n));
  return n >= 2 && n < LS_SLOTS && strcmp(again, file) == 0 ? n : -1;
}

// Counts distinct ids that belong to dynasty heads. With heads 4 and 9, the entries 4, 4, -1 and 9
// give 2: the repeated 4 and the empty entry add nothing.
int32_t ls_CountNetAnswers() {
  int32_t n = 0;
  for (int32_t i = 0; i < CM_NETSAVE_PAIRS; ++i) {
    const int32_t id = cm_NetSaveChecks[i][0];
    if (id < 0) continue;
    bool seen = false;
    for (int32_t j = 0; j < i && !seen; ++j) seen = cm_NetSaveChecks[j][0] == id;
    if (seen) continue;
    for (const gm_Character& c : gm_Characters)
      if (head(c) && c.id == id) {
        ++n;
        break;
      }
  }
  return n;
}

void ls_NetworkSave(const char* file, const char* description) {
  // Set before any return, so the flag is raised even when no file gets written.
  sv_MasterFlags |= SV_MF_COMMANDS;
  // In a network game the request's executor emptied the answers, which may already hold a
  // faster machine's answer to this save.
  if (!network_game()) {
    // Without a network the function just empties the answer table; -1 is the mark that
    // ls_CountNetAnswers skips.
    for (auto& pair : cm_NetSaveChecks) pair[0] = pair[1] = -1;
    return;
  }
  // The name came from a peer's slot word: it names one of the sixteen slots or nothing.
  const int32_t slot = ls_NetworkSaveSlot(file);
  char line[kPathSize + 64];
  if (slot < 0) {
    snprintf(line, sizeof line, "ls_NetworkSave: no save slot is named %.40s; nothing written", file ? file : "");
    log_line(line, ERR_CH_ERROR);
    return;
  }
  const char* status = txt_Texts[LS_TXT_NET_SAVING];
  sv_SetStatusLine(status);
  // One answer comes from each human player's machine; the computer dynasties' heads, kind 7
  // like the other machines' players, never answer.
  const int32_t heads = count_heads();
  // Zero or less becomes 1, and a larger count is held to the number of heads, since an answer
  // counts only for an existing head. With 5 players and 4 heads the wait is for 4; with 3 players
  // and 8 heads it is for 3.
  const int32_t players = sv_HumanPlayers < 1 ? 1 : sv_HumanPlayers < heads ? sv_HumanPlayers : heads;
  menu_CopyName(ls_Description, LS_DESC_SIZE, description);
  ls_SaveKind = uint8_t(slot);
  // A network save carries the standard picture and not a screen grab, so its thumbnail does not
  // depend on what this machine shows.
  ls_LoadStandardThumbnail(LS_STANDARD_THUMB);
  char header[kPathSize], srv[kPathSize], sav[kPathSize];
  if (!ls_SavePath(true, file, LS_SAVE_EXT, header, kPathSize) || !ls_SavePath(true, file, ".SRV", srv, kPathSize)) return;
  // The finished save goes to the same path as the header file, so it takes that file's place once
  // all answers are in.
  std::memcpy(sav, header, sizeof sav);
  ls_MakeSaveDir(true);
  bool ok = ls_ReportHeaderCheck(header) == 1;
  // Every dynasty head answers once; a lost connection or the game's end stops the wait.
  while (ok && ls_CountNetAnswers() < players) {
    if (main_QuitGame || nt_Socket < 0) {
      ok = false;
      break;
    }
    // The loop does nothing else that could bring in an answer, so without this call the count
    // would stay as it is.
    sv_PollCommands();
  }
  // A save some machine never confirmed is no save: its header file goes too.
  if (!ok) vfs_Remove(header, vfs_Root);
  if (ok) {
    // Commands polled during the wait may have replaced the status text, so it is set again for
    // the writing.
    sv_SetStatusLine(status);
    // The .SRV file comes first and carries LS_FLAG_TEMPLATE, a flag that keeps a file out of the
    // slot list. If it fails, the .SAV is not written.
    ok = ls_SaveGame(srv, description, LS_FLAG_NETWORK | LS_FLAG_TEMPLATE) == 1 &&
         ls_SaveGame(sav, description, LS_FLAG_NETWORK | LS_FLAG_SAVE) == 1;
  }
  sv_SetStatusLine(nullptr);
  snprintf(line, sizeof line, ok ? "saved %s and %s: network save of %d players" : "the network save %s (%s, %d players) was not written",
           sav, srv, int(players));
  log_line(line, ok ? ERR_CH_DBG : ERR_CH_ERROR);
}

// ---- the pause ----

void ls_Pause() {
  // The frame word starts from the current master flags, adds the no-input bit and drops the key
  // bit. The loop reads inp_LastKey itself.
  const int32_t word = (sv_MasterFlags | kPauseBits) & ~SV_MF_KEYS;
  ls_HoldClock(true);
  g_paused = true;
  sv_SetStatusLine(kPauseText);
  // Cleared for the length of the pause and set to 1 afterwards, not to its former value, so
  // ls_Pause expects to be entered from a running game.
  main_InGame = 0;
  // A key pressed before the pause must not end it in its first frame.
  inp_LastKey = 0;
  // A frame of identity 0 never ends by itself: a quit or a closing screen ends the pause too.
  while (MASTER(0, word))
    if (inp_LastKey == kScanSpace || main_QuitGame || main_QuitProgram || sv_MasterCloseCount > 0) break;
  // Uses up the key that ended the pause, so the game does not react to it as well.
  inp_LastKey = 0;
  sv_SetStatusLine(nullptr);
  ls_HoldClock(false);
  g_paused = false;
  main_InGame = 1;
}

bool ls_PauseActive() { return g_paused; }
