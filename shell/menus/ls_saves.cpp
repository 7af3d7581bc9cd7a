// The save slots and the menus over them: the slot list, the load menus, the save menus, the
// name input, the yes/no box and the file selector. Every name, description and header a
// list shows comes from a file on disk and is checked or printed as literal text.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_field.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/path.h"
#include "platform/txt.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_status.h"
#include "shell/master.h"
#include "shell/menus/ls_menus.h"
#include "shell/menus/menu_aids.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int32_t kSpinX = 532, kSpinY = 360;
constexpr int32_t kSelectorSpinX = 320, kSelectorSpinY = 256, kSelectorStep = 24;
// The selector's arrays have this many places; files beyond them are not listed.
constexpr int32_t kSelectorFiles = 64;
constexpr int32_t kEmptyHeight = 120;
constexpr int32_t kEmptyGfxX = 60, kEmptyGfxY = 32;
constexpr int32_t kSummaryTop = 28;
constexpr int32_t kInputWidth = 280, kInputHeight = 22;
// Bits 3 to 5. ls_AskYesNo takes them out of the current master flags unless the caller asks for
// the box word.
constexpr uint32_t kNoFrameBits = 0x38;
constexpr int32_t kYesNoWord = SV_WORD_BOX;
constexpr int32_t kAskFlags = 257; // the plain box, and bit 0 as the callers give it
constexpr char kFont = 'B';
constexpr int32_t kPathSize = 160;

// One array serves all the load and save menus. open_slot_menu refills it, so its contents belong
// to the slot menu opened last.
ls_Slot g_slots[LS_SLOTS];
// Keeps a second yes/no box from opening inside the first, whose loop still runs frames.
bool g_asking = false;

void log_line(const char* text) { err_Log("ls_saves", 0, text, ERR_CH_ERROR); }

bool ext_is(const char* name, const char* ext, const char** dot) {
  *dot = strrchr(name, '.');
  // The extension includes its dot, and case does not matter. The last dot counts, so "A.B.SAV"
  // has the base "A.B". Callers use the returned pointer to measure the base name.
  return *dot && path_CompareNoCase(*dot, ext) == 0;
}

void set_font(int32_t handle, char font) {
  // The fonts have consecutive handles from 'A' on, so 'B' is d2_GfxFont + 1. A missing object or
  // missing fonts leave everything as it was.
  if (handle >= 0 && d2_GfxFont >= 0) d2_SetObjFont(handle, d2_GfxFont + (font - 'A'));
}

bool file_exists(const char* path) { return vfs_Root && vfs_FindPath(path, vfs_Root, nullptr) != nullptr; }

// Window n of the form, null when it has none.
const d2_Win* form_win(int32_t form, int32_t n) { return form > 0 ? d2_GetWin(d2_GetFormWin(form, n)) : nullptr; }

// Each slot's number equals its index, and -1 marks a window or text that was not created. The old
// thumbnail pixels stay in place; thumb at 0 says they do not count.
void clear_slots(ls_Slot* slots) {
  for (int32_t i = 0; i < LS_SLOTS; ++i) {
    ls_Slot& s = slots[i];
    s.number = uint8_t(i);
    s.text = s.window = -1;
    s.has_file = s.thumb = 0;
    s.name[0] = s.path[0] = s.description[0] = 0;
    s.header = ls_Header{};
  }
}

// A thumbnail with its one-pixel black frame.
void framed(const uint16_t* in, uint16_t* out) {
  // The frame is drawn on a copy, so the slot keeps its picture without the black edge.
  memcpy(out, in, sizeof(uint16_t) * LS_THUMB_W * LS_THUMB_H);
  for (int32_t x = 0; x < LS_THUMB_W; ++x) out[x] = out[(LS_THUMB_H - 1) * LS_THUMB_W + x] = 0;
  for (int32_t y = 0; y < LS_THUMB_H; ++y) out[y * LS_THUMB_W] = out[y * LS_THUMB_W + LS_THUMB_W - 1] = 0;
}

// One buffer serves each used slot in turn and is overwritten by the next one that has a picture.
uint16_t g_framed[LS_THUMB_W * LS_THUMB_H];
const uint16_t g_black[LS_THUMB_W * LS_THUMB_H] = {};

// The slot's number sets its place in the list: slot 3 stands at three slot heights even when the
// slots before it show nothing.
void show_used(ls_Slot& s, int32_t list, int32_t width) {
  s.window = d2_AddSubWin(0, LS_SLOT_HEIGHT * s.number, width, LS_SLOT_HEIGHT, D2_WF_TEXT, list);
  d2_Win* w = d2_GetWin(s.window);
  if (!w) return;
  if (s.thumb) {
    framed(s.thumbnail, g_framed);
    d2_AddRawImage(0, 0, LS_THUMB_W, LS_THUMB_H, g_framed, s.window);
  }
  // A text object draws its bytes as they stand: a '$' of the description is no code. The
  // town and the player go into the summary as string arguments, which stay literal too.
  s.text = d2_AddText(LS_SLOT_TEXT_X, -2, s.description, s.window);
  set_font(s.text, kFont);
  // The margins put the summary to the right of the thumbnail and below the description.
  w->margins[0] = int16_t(LS_SLOT_TEXT_X);
  w->margins[2] = int16_t(kSummaryTop);
  // One byte longer than the header field, so a completely filled field still fits with its
  // terminator.
  char town[sizeof s.header.stadt + 1];
  menu_CopyName(town, int32_t(sizeof town), s.header.stadt);
  gm_DisplayDate date{};
  gm_Date2Display(&s.header.datum, &date);
  // The io_Text calls below write into the current window. ls_SlotList puts the former one back
  // after the last slot.
  d2_CurrentWin = s.window;
  char year[12];
  snprintf(year, sizeof year, "%d", int(date.year)); // 1400 and the rounds, without a separator
  io_Text(LS_TXT_SUMMARY_TOWN, {io_Str(town), io_Str(year)});
  char player[sizeof s.header.spieler + 1];
  menu_CopyName(player, int32_t(sizeof player), s.header.spieler);
  io_Text(LS_TXT_SUMMARY_PLAYER, {io_Str(player), ls_ProfessionName(s.header), ls_TitleName(s.header),
                                  io_Int(s.header.vermoegen)});
}

void show_empty(ls_Slot& s, int32_t list, int32_t width) {
  // The generated name stays in the slot, where run_save takes it as the first suggestion for the
  // description.
  io_TextBuffer(s.name, LS_SLOT_NAME, LS_TXT_EMPTY_NAME, {io_Int(s.number)});
  s.window = d2_AddSubWin(0, LS_SLOT_HEIGHT * s.number, width, kEmptyHeight, D2_WF_TEXT, list);
  d2_Win* w = d2_GetWin(s.window);
  if (!w) return;
  d2_AddRawImage(0, 0, LS_THUMB_W, LS_THUMB_H, g_black, s.window);
  s.text = d2_AddText(LS_SLOT_TEXT_X, 0, s.name, s.window);
  set_font(s.text, kFont);
  d2_AddObj(kEmptyGfxX, kEmptyGfxY, LS_EMPTY_GFX, s.window);
  w->margins[0] = int16_t(LS_SLOT_TEXT_X);
  w->margins[2] = int16_t(kSummaryTop);
  d2_CurrentWin = s.window;
  io_Text(LS_TXT_EMPTY);
}

// The slot the frame's left click took, -1 none.
int32_t clicked_slot(const ls_Slot* slots) {
  if (!inp_Frame.left_pressed) return -1;
  return ls_SlotAt(slots, d2_HoverWin);
}

// True while a scroll request is pending or the position has not been applied yet. run_save
// ignores clicks during that time, because the input field is placed inside a slot's window.
bool list_scrolls(int32_t form) {
  const d2_Win* w = form_win(form, 1);
  return w && (w->scroll_req_y != 0 || w->scroll_y != w->applied_scroll_y);
}

// A form of 0 means the menu did not open, and the callers then return at once. The folder and the
// network mark stay together, so that the list and the paths refer to the same place.
struct SlotMenu {
  int32_t form = 0;
  bool network = false;
  const char* dir = nullptr;
};

// The form must provide window 0 as the frame, window 1 for the list and window 2 for the title.
// The slots are read before the scroll control is added, and that control moves the list by one
// slot height.
SlotMenu open_slot_menu(int32_t title, bool network, const char* screen) {
  SlotMenu m;
  m.network = network;
  m.dir = ls_SaveDir(network);
  m.form = menu_LoadForm(LS_LOAD_FORM, screen);
  if (!m.form) return m;
  d2_ScaleFormPos(m.form, 3);
  if (menu_SetWin(m.form, 2)) io_Text(title);
  ls_SlotList(m.form, 1, g_slots, m.dir);
  if (const d2_Win* w0 = form_win(m.form, 0); w0 && form_win(m.form, 1))
    sv_AddSpinControl(kSpinX, kSpinY, w0->index, d2_GetFormWin(m.form, 1), LS_SLOT_HEIGHT, nullptr, nullptr, nullptr);
  return m;
}

void close_slot_menu(SlotMenu& m) {
  // The focus is dropped while the input objects still exist; closing the form comes after that.
  d2_DropInputFocus();
  if (m.form) d2_CloseForm(m.form);
  m.form = 0;
}

// "<folder>\<name>.SAV" of a slot; false when the name cannot make one.
bool slot_file(const SlotMenu& m, const ls_Slot& s, char* out, int32_t size) {
  return ls_SavePath(m.network, s.name, LS_SAVE_EXT, out, size);
}

// Marks a slot that cannot be chosen by hand. An empty slot 0 or 1 has no text object, which the
// test allows for.
void dim(const ls_Slot& s) {
  if (s.text >= 0) d2_EnableObj(s.text, 0);
}

// The load menus: the chosen slot, -1 none.
int32_t run_load(sv_ScreenId self, int32_t word) {
  int32_t chosen = -1;
  // The test of chosen comes first, so a choice leaves the loop without another frame. After a
  // cancel the loop runs MASTER again, which is what ends it.
  while (chosen < 0 && MASTER(self, word)) {
    if (menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE) {
      sv_CloseTopScreens(1);
      continue;
    }
    int32_t n = clicked_slot(g_slots);
    if (n < 0 || !g_slots[n].has_file) continue;
    // Loading from a running game would discard it, so the player is asked first. A "no" returns
    // to the open list.
    if (main_InGame && !ls_AskYesNo(LS_TXT_ASK_LOAD, kAskFlags)) continue;
    chosen = n;
    sv_CloseTopScreens(1);
  }
  if (chosen >= 0) MASTER(self, word); // the closing frame
  return chosen;
}

// The save menus: the slot written or requested, -1 none.
int32_t run_save(SlotMenu& m, sv_ScreenId self, int32_t word, const uint16_t* thumbnail) {
  // The local menu keeps slots 0 and 1 for the autosave and the quick save; the network menu keeps
  // only slot 0.
  for (int32_t i = 0; i < (m.network ? 1 : 2); ++i) dim(g_slots[i]);
  int32_t done = -1;
  while (done < 0 && MASTER(self, word)) {
    if (menu_RightClick()) {
      sv_CloseTopScreens(1);
      continue;
    }
    int32_t n = clicked_slot(g_slots);
    // The lower bound also rejects -1, the value for no click. Slot 1 thus passes in the network
    // menu and fails in the local one.
    if (n < (m.network ? 1 : 2) || list_scrolls(m.form)) continue;
    ls_Slot& s = g_slots[n];
    char description[LS_DESC_SIZE];
    menu_CopyName(description, int32_t(sizeof description), s.has_file ? s.description : s.name);
    // The input field opens at the place of the description, so the text is hidden meanwhile. Both
    // ways back to the list show it again.
    if (s.text >= 0) d2_ShowObj(s.text, 0);
    const int32_t typed = ls_NameInput(LS_SLOT_TEXT_X, -2, description, LS_INPUT_CHARS + 1, s.window);
    if (!typed) {
      if (s.text >= 0) d2_ShowObj(s.text, 1);
      continue;
    }
    char path[kPathSize];
    const bool exists = slot_file(m, s, path, int32_t(sizeof path)) && file_exists(path);
    if (exists && !ls_AskYesNo(LS_TXT_ASK_OVERWRITE, kAskFlags)) {
      if (s.text >= 0) d2_ShowObj(s.text, 1);
      continue;
    }
    // Reading the slot list left a listed file's picture in ls_Thumbnail. The caller's picture has
    // to be put back before the save, or the wrong one would be stored.
    if (thumbnail) memcpy(ls_Thumbnail, thumbnail, sizeof ls_Thumbnail);
    ls_SaveKind = uint8_t(n);
    if (m.network) {
      // This branch only requests the save and writes no file. When a cutscene forbids it the
      // player gets a status text, and the menu closes in both cases.
      if (ls_MayNetworkSave()) {
        uint8_t data[CM_SYSMSG_DATA] = {};
        const int32_t slot = n;
        memcpy(data, &slot, sizeof slot);
        // Bytes 0 to 3 hold the slot and the description starts at byte 4. The limit leaves out
        // those four bytes and one more, so the zeroed array still ends the text.
        memcpy(data + 4, description, strnlen(description, LS_SAVE_NET_REC - 5));
        cm_RequestSysMessage(15, data);
      } else {
        sv_SetStatusLine(txt_Texts[LS_TXT_NO_NET_SAVE]);
      }
    } else {
      char file[LS_SLOT_NAME], out[kPathSize];
      // The file name is built from the slot number. What the player typed goes into the save as
      // its description and has no influence on the path.
      snprintf(file, sizeof file, LS_SLOT_FILE, int(n));
      const int32_t box = sv_OpenWaitBox(LS_TXT_SAVING);
      const bool ok = ls_SavePath(false, file, LS_SAVE_EXT, out, int32_t(sizeof out)) && ls_MakeSaveDir(false) &&
                      ls_SaveGame(out, description, LS_FLAG_SAVE) == 1;
      if (box > 0) d2_CloseForm(box);
      char line[kPathSize + 48];
      snprintf(line, sizeof line, ok ? "saved %s: slot %d" : "the save %s (slot %d) could not be written", out, int(n));
      err_Log("ls_saves", 0, line, ok ? ERR_CH_DBG : ERR_CH_ERROR);
    }
    done = n;
    sv_CloseTopScreens(1);
  }
  // After a save the loop has ended on its first test, so the frame that closes the screen is
  // still due. After a cancel it has already run.
  if (done >= 0) MASTER(self, word);
  return done;
}

} // namespace

// ---- names and folders ----

// A header's bytes come from a file: an id past the tables names nothing.
io_Arg ls_ProfessionName(const ls_Header& h) {
  if (h.beruf > GM_BERUF_MAX_ID) return io_Str(IO_PLACEHOLDER);
  // The profession texts follow one another from a base id, one run for each value of geschlecht,
  // and beruf is the offset into the run.
  return io_Id((h.geschlecht ? LS_TXT_PROFESSION_F : LS_TXT_PROFESSION_M) + h.beruf);
}

io_Arg ls_TitleName(const ls_Header& h) {
  // LS_TITLES is a count, so the value itself is already out of range; the profession test above
  // compares with the last valid id instead.
  if (h.titel >= LS_TITLES) return io_Str(IO_PLACEHOLDER);
  return io_Id((h.geschlecht ? LS_TXT_TITLE_F : LS_TXT_TITLE_M) + h.titel);
}

const char* ls_SaveDir(bool network) { return ls_DataDir(network ? LS_NETWORK_DIR : LS_SAVES_DIR); }

// A name must be one plain file name: not empty, shorter than LS_SLOT_NAME, with no leading dot,
// no "..", no control character and no path or wildcard character. "Game 1" passes; "a/b", ".x"
// and "a..b" do not.
bool ls_SaveNameSafe(const char* name) {
  if (!name || !name[0]) return false;
  // The length is checked first, so the string search below works on a text known to end within
  // LS_SLOT_NAME bytes.
  const size_t n = strnlen(name, LS_SLOT_NAME);
  if (n >= size_t(LS_SLOT_NAME)) return false;
  if (name[0] == '.' || strstr(name, "..")) return false;
  for (size_t i = 0; i < n; ++i) {
    // As unsigned values, bytes from 128 up pass; as negative chars they would fail the test for
    // control characters.
    const uint8_t c = uint8_t(name[i]);
    if (c < 32 || c == 127 || strchr("/\\:*?\"<>|", c)) return false;
  }
  return true;
}

// Joins folder, name and extension with backslashes: folder "a/b", name "X" and ".SAV" give
// "a\b\X.SAV". A null extension adds nothing.
bool ls_SavePath(bool network, const char* name, const char* ext, char* out, int32_t size) {
  if (!ls_SaveNameSafe(name) || !out || size <= 0) return false;
  std::string dir = ls_SaveDir(network);
  for (char& c : dir)
    if (c == '/') c = '\\';
  const int n = snprintf(out, size_t(size), "%s\\%s%s", dir.c_str(), name, ext ? ext : "");
  // snprintf returns the length it needed, so a result of size or more means the path was cut. The
  // buffer then holds a partial path that must not be used.
  return n > 0 && n < size;
}

bool ls_MakeSaveDir(bool network) {
  if (!vfs_Root) return false;
  std::string dir = ls_SaveDir(network);
  char path[PATH_MAX_LEN];
  // The folder is created on disk, not in the vfs tree, so the root's name goes in front and the
  // result is resolved first.
  if (path_Resolve((std::string(vfs_Root->name) + dir).c_str(), path, sizeof path) < 0) return false;
  std::error_code ec;
  // The error code form does not throw, and a folder that already exists is no error.
  std::filesystem::create_directories(path, ec);
  return !ec;
}

// The two fixed names decide their slots whatever the header says. Other files go by the header,
// and only from slot 2 on: a file of another name whose header claims slot 1 gets -1.
int32_t ls_SlotOf(const char* name, int32_t header_slot) {
  if (path_CompareNoCase(name, LS_AUTOSAVE) == 0) return 0;
  if (path_CompareNoCase(name, LS_QUICKSAVE) == 0) return 1;
  return header_slot >= 2 && header_slot < LS_SLOTS ? header_slot : -1;
}

// ---- the slot list ----

int32_t ls_ReadSlots(const char* dir, ls_Slot* slots) {
  clear_slots(slots);
  tp_vfs_dir* d = vfs_Root && dir ? vfs_FindDir(dir, vfs_Root) : nullptr;
  if (!d) return 0;
  // Reading a header can change ls_Version. The value is kept here and put back after the last
  // file, so browsing old saves does not affect the running game.
  const int32_t saved_version = ls_Version;
  int32_t looked = 0, taken = 0;
  char line[LS_SLOT_PATH + 64];
  for (int32_t i = 0; i < d->file_count && looked < LS_SLOTS; ++i) {
    const char* file = d->files[i].name;
    const char* dot = nullptr;
    if (!file || !ext_is(file, LS_SAVE_EXT, &dot)) continue;
    // Counts each file with the save extension, including those skipped further down, so at most
    // LS_SLOTS of them are examined.
    ++looked;
    char base[LS_SLOT_NAME];
    const size_t n = size_t(dot - file);
    // A base name as long as the buffer is refused too, since the terminator needs the last byte.
    if (n >= sizeof base) continue;
    memcpy(base, file, n);
    base[n] = 0;
    if (!ls_SaveNameSafe(base)) continue;
    char path[LS_SLOT_PATH];
    if (snprintf(path, sizeof path, "%s/%s", dir, file) >= int(sizeof path)) continue;
    ls_Header header{};
    tp_vfs_file* f = vfs_Tfopen(path, "rb", vfs_Root);
    const int read = f ? ls_ReadHeader(f, &header) : 0;
    if (f) vfs_fclose(f);
    if (!read) {
      snprintf(line, sizeof line, "ls_SlotList: the save %s cannot be read; skipped", path);
      log_line(line);
      continue;
    }
    // Template files are the server half of a network save and are not offered as a slot.
    if (header.flags & LS_FLAG_TEMPLATE) continue;
    const int32_t slot = ls_SlotOf(base, header.art);
    // The first file that claims a slot keeps it; a later one with the same slot is skipped.
    if (slot < 0 || slots[slot].has_file) continue;
    ls_Slot& s = slots[slot];
    s.has_file = 1;
    s.header = header;
    memcpy(s.name, base, n + 1);
    memcpy(s.path, path, strlen(path) + 1);
    menu_CopyName(s.description, LS_DESC_SIZE, header.beschreibung);
    // Headers older than LS_THUMB_MIN_VERSION have no picture to show, so such a slot appears
    // without one.
    s.thumb = header.version >= LS_THUMB_MIN_VERSION ? 1 : 0;
    // The picture passes through the shared ls_Thumbnail, so it must be copied before the next
    // header is read.
    if (s.thumb) memcpy(s.thumbnail, ls_Thumbnail, sizeof s.thumbnail);
    ++taken;
  }
  ls_Version = saved_version;
  return taken;
}

// Reads the files first and builds the windows afterwards. Without a list window the slots are
// still filled and the count is returned.
int32_t ls_SlotList(int32_t form, int32_t window, ls_Slot* slots, const char* dir) {
  const int32_t taken = ls_ReadSlots(dir, slots);
  const d2_Win* list = form_win(form, window);
  if (!list) return taken;
  const int32_t width = list->width - 16;
  const int32_t saved = d2_CurrentWin;
  // Empty slots from 2 on are shown so that they can be saved into. An empty autosave or quick
  // save slot gets no window, and its place stays blank.
  for (int32_t i = 0; i < LS_SLOTS; ++i) {
    if (slots[i].has_file)
      show_used(slots[i], list->index, width);
    else if (i >= 2)
      show_empty(slots[i], list->index, width);
  }
  d2_CurrentWin = saved;
  return taken;
}

int32_t ls_SlotAt(const ls_Slot* slots, int32_t window) {
  // Slots without a window hold -1 as well, so without this test a pointer over no window would
  // match one of them.
  if (window < 0) return -1;
  for (int32_t i = 0; i < LS_SLOTS; ++i)
    if (slots[i].window == window) return i;
  return -1;
}

// ---- the menus ----

int32_t ls_LoadMenu() {
  // Loads nothing itself: it leaves the path in main_LoadGameName, sets the game mode and returns
  // 1.
  const sv_ScreenId self = sv_ScreenIdOf(ls_LoadMenu);
  const int32_t word = sv_MasterFlags;
  SlotMenu m = open_slot_menu(LS_TXT_LOAD_TITLE, false, "ls_LoadMenu");
  if (!m.form) return 0;
  const int32_t n = run_load(self, word);
  int32_t result = 0;
  // The game mode changes only once the path is complete, so a cancel or a path that does not fit
  // leaves the mode as it was.
  if (n >= 0 && ls_SavePath(false, g_slots[n].name, LS_SAVE_EXT, main_LoadGameName, int32_t(sizeof main_LoadGameName))) {
    main_GameMode = MAIN_MODE_LOADED | MAIN_MODE_DECIDES;
    result = 1;
  }
  close_slot_menu(m);
  return result;
}

int32_t ls_NetworkLoadMenu(char* name, int32_t size) {
  const sv_ScreenId self = sv_ScreenIdOf(ls_NetworkLoadMenu);
  const int32_t word = sv_MasterFlags;
  SlotMenu m = open_slot_menu(LS_TXT_LOAD_TITLE, true, "ls_NetworkLoadMenu");
  if (!m.form) return 0;
  const int32_t n = run_load(self, word);
  int32_t result = 0;
  // The caller receives the bare slot name without folder or extension, and only if it fits
  // together with its terminator.
  if (n >= 0 && name && size > int32_t(strlen(g_slots[n].name))) {
    menu_CopyName(name, size, g_slots[n].name);
    result = 1;
  }
  close_slot_menu(m);
  return result;
}

void ls_SaveMenu(const uint16_t* thumbnail) {
  const sv_ScreenId self = sv_ScreenIdOf(ls_SaveMenu);
  // The frame word is taken before the menu opens, and run_save uses it for each of its frames.
  const int32_t word = sv_MasterFlags;
  SlotMenu m = open_slot_menu(LS_TXT_SAVE_TITLE, false, "ls_SaveMenu");
  if (!m.form) return;
  run_save(m, self, word, thumbnail);
  close_slot_menu(m);
}

void ls_NetworkSaveMenu(const uint16_t* thumbnail) {
  const sv_ScreenId self = sv_ScreenIdOf(ls_NetworkSaveMenu);
  const int32_t word = sv_MasterFlags;
  SlotMenu m = open_slot_menu(LS_TXT_SAVE_TITLE, true, "ls_NetworkSaveMenu");
  if (!m.form) return;
  // The picture may be null; run_save then leaves ls_Thumbnail alone. A chosen slot leads to a
  // request in the command stream, not to a file written here.
  run_save(m, self, word, thumbnail);
  close_slot_menu(m);
}

// The buffer supplies the preset and receives the result. Return accepts the text, even an empty
// one, and gives 1; Escape or a right click gives 0 and leaves the buffer unchanged.
int32_t ls_NameInput(int32_t x, int32_t y, char* buffer, int32_t size, int32_t window) {
  if (!buffer || size <= 0) return 0;
  const sv_ScreenId self = sv_ScreenIdOf(ls_NameInput);
  const int32_t word = sv_MasterFlags;
  const int32_t field = d2_AddInputIcon(x, y, kInputWidth, kInputHeight, D2_FF_TEXT, window);
  const d2_Obj* o = d2_GetObj(field);
  d2_InputIcon* f = o && o->kind == D2_OBJ_INPUT ? d2_GetInputIcon(o->kind_value) : nullptr;
  if (!f) return 0;
  set_font(field, kFont);
  // One byte of the buffer belongs to the terminator: a size of 10 allows at most 9 characters, or
  // fewer if LS_INPUT_CHARS is smaller.
  d2_SetInputMax(field, LS_INPUT_CHARS < size - 1 ? LS_INPUT_CHARS : size - 1);
  d2_SetInputPreset(f, buffer);
  d2_SetInputFocus(field);
  inp_LastKey = 0;
  int32_t result = 0;
  bool done = false;
  while (MASTER(self, word)) {
    // Once the screen is told to close, the remaining frames ignore input, so sv_CloseTopScreens
    // is called once and closes no screen below this one.
    if (done) continue;
    if (inp_LastKey == MENU_KEY_RETURN) {
      menu_CopyName(buffer, size, f->text);
      result = 1;
      done = true;
    } else if (inp_LastKey == MENU_KEY_ESCAPE || menu_RightClick()) {
      done = true;
    }
    if (done) sv_CloseTopScreens(1);
  }
  // The menu underneath reads the same key, so an Escape left here would close it too.
  inp_LastKey = 0;
  d2_DropInputFocus();
  d2_DeleteObj(field);
  return result;
}

int32_t ls_AskYesNo(int32_t text, int32_t flags) {
  // A question asked while another is open counts as answered with no.
  if (g_asking) return 0;
  // The flags are tested in this order and the first match chooses the form, so autosize wins when
  // several are set.
  const char* name = (flags & LS_ASK_AUTOSIZE)     ? "misc\\Messagebox_Autosize"
                     : (flags & LS_ASK_BIG)        ? "misc\\Messagebox_BIG"
                     : (flags & LS_ASK_VERY_BIG)   ? "misc\\Messagebox_VERY_BIG"
                     : (flags & LS_ASK_NONE_PERGA) ? "misc\\Messagebox_NONE_PERGA"
                                                   : "misc\\Messagebox";
  // The text goes into window 1 only on the NONE_PERGA form, that is, when none of the three flags
  // with higher rank is set. The other forms take it in window 0.
  const int32_t text_window = !(flags & (LS_ASK_AUTOSIZE | LS_ASK_BIG | LS_ASK_VERY_BIG)) && (flags & LS_ASK_NONE_PERGA) ? 1 : 0;
  const int32_t form = menu_LoadForm(name, "ls_AskYesNo");
  if (!form) return 0;
  g_asking = true;
  const sv_ScreenId self = sv_ScreenIdOf(ls_AskYesNo);
  const int32_t word = (flags & LS_ASK_BOX_WORD) ? kYesNoWord : int32_t(uint32_t(sv_MasterFlags) & ~kNoFrameBits);
  if (menu_SetWin(form, text_window)) io_Text(text);
  d2_CenterForm(form);
  int32_t objects[D2_WIN_OBJS];
  int32_t count = 0;
  // The buttons may be spread over the first four windows. They are gathered into one array, each
  // call getting the space that is left, and form a single radio group.
  for (int32_t n = 0; n < 4 && count < D2_WIN_OBJS; ++n)
    if (form_win(form, n)) count += menu_WinObjects(form, n, 0, objects + count, D2_WIN_OBJS - count);
  const int32_t group = menu_MakeGroup(objects, count);
  if (group >= 0) d2_SetRadioSelection(group, 0);
  const uint32_t opened = tb_Ticks.load();
  int32_t result = 0;
  bool done = false;
  while (MASTER(self, word)) {
    if (done) continue;
    if (group >= 0) d2_UpdateRadioGroup(group);
    if (flags & LS_ASK_TO_FRONT) d2_FormToFront(d2_GetForm(form));
    if (d2_ClickId == MENU_ID_OK) {
      result = 1;
      done = true;
    } else if (d2_ClickId == MENU_ID_CANCEL || menu_RightClick()) {
      done = true;
    } else if ((flags & LS_ASK_AUTOCLOSE) && tb_Ticks.load() - opened > SV_MB_CLOSE_TICKS) {
      // Running out of time leaves the result at 0, the same answer as Cancel.
      done = true;
    }
    if (done) sv_CloseTopScreens(1);
  }
  // Forgets the click on OK or Cancel, so the next box does not take it as its own.
  d2_ClickId = -1;
  if (group >= 0) d2_ClearRadioGroup(group);
  d2_CloseForm(form);
  g_asking = false;
  return result;
}

// Bit 0 of mode selects loading, where a click on a file is the choice. Without it a click only
// copies the name into the input field, and window 3 confirms. The path goes to out and the
// function returns 1.
int32_t ls_FileSelector(int32_t word, int32_t mode, int32_t title, const char* dir, const char* ext, char* out,
                        int32_t size) {
  if (!out || size <= 0 || !dir || !ext) return 0;
  const sv_ScreenId self = sv_ScreenIdOf(ls_FileSelector);
  const int32_t form = menu_LoadForm(LS_SELECTOR_FORM, "ls_FileSelector");
  if (!form) return 0;
  d2_ScaleFormPos(form, 3);
  const bool load = (mode & 1) != 0;
  if (menu_SetWin(form, 2)) io_Text(title);
  const d2_Win* list = form_win(form, 1);
  const d2_Win* frame = form_win(form, 0);
  int32_t spin_text = -1;
  if (frame && list)
    sv_AddSpinControl(kSelectorSpinX, kSelectorSpinY, frame->index, list->index, kSelectorStep, nullptr, nullptr,
                      &spin_text);
  // The files: names without extension, each a clickable text.
  char names[kSelectorFiles][LS_SLOT_NAME];
  int32_t texts[kSelectorFiles];
  int32_t count = 0;
  tp_vfs_dir* d = vfs_Root ? vfs_FindDir(dir, vfs_Root) : nullptr;
  for (int32_t i = 0; d && list && i < d->file_count && count < kSelectorFiles; ++i) {
    const char* file = d->files[i].name;
    const char* dot = nullptr;
    if (!file || !ext_is(file, ext, &dot) || size_t(dot - file) >= size_t(LS_SLOT_NAME)) continue;
    memcpy(names[count], file, size_t(dot - file));
    names[count][dot - file] = 0;
    // A refused name does not raise the count, so the next file overwrites its entry and the rows
    // stay without gaps.
    if (!ls_SaveNameSafe(names[count])) continue;
    texts[count] = d2_AddText(0, kSelectorStep * count, names[count], list->index);
    if (d2_Obj* o = d2_GetObj(texts[count])) o->button = 1;
    ++count;
  }
  if (spin_text >= 0) {
    char n[16];
    snprintf(n, sizeof n, "%d", int(count));
    d2_SetObjText(spin_text, n);
    set_font(spin_text, 'C');
  }
  int32_t input = -1;
  d2_InputIcon* field = nullptr;
  int32_t fields[1];
  // The input field has to be the first object found in window 0; an object of another kind leaves
  // the selector without a field.
  if (menu_WinObjects(form, 0, 0, fields, 1) == 1) {
    const d2_Obj* o = d2_GetObj(fields[0]);
    if (o && o->kind == D2_OBJ_INPUT) input = fields[0];
  }
  if (load && input >= 0) d2_ShowObj(input, 0);
  if (!load) {
    if (menu_SetWin(form, 3)) io_Text(LS_TXT_ACCEPT);
    // The field is looked up for saving only. When loading it stays null, and the input object is
    // hidden.
    if (const d2_Obj* o = d2_GetObj(input)) field = d2_GetInputIcon(o->kind_value);
    if (field) {
      char preset[LS_SLOT_NAME] = "";
      io_TextBuffer(preset, int32_t(sizeof preset), LS_TXT_FILE_PRESET);
      field->flags |= D2_FF_TEXT; // a name, whatever the form gave it
      d2_SetInputMax(input, LS_INPUT_CHARS);
      d2_SetInputPreset(field, preset);
      d2_SetInputFocus(input);
    }
  }
  const d2_Win* accept = form_win(form, 3);
  int32_t result = 0;
  bool done = false;
  while (MASTER(self, word)) {
    if (done) continue;
    if (menu_RightClick()) {
      done = true;
      sv_CloseTopScreens(1);
      continue;
    }
    // texts and names run in parallel, so the index of the clicked text is also the index of its
    // file name.
    const int32_t hit = menu_IndexOf(menu_ClickedObj(), texts, count);
    if (hit >= 0) {
      // The click is used up here; otherwise the next frame would handle it again.
      d2_ClickId = -1;
      if (load) {
        result = snprintf(out, size_t(size), "%s\\%s%s", dir, names[hit], ext) < size;
        done = true;
        sv_CloseTopScreens(1);
      } else if (field) {
        d2_CopyInputText(field, names[hit]);
      }
      continue;
    }
    const d2_Obj* o = d2_GetObj(menu_ClickedObj());
    // A click on any object of window 3 confirms, not just one on a certain button.
    if (!load && field && accept && o && o->owner && o->owner->index == accept->index) {
      d2_ClickId = -1;
      // The typed name becomes a file name: it stays one file inside the folder.
      if (ls_SaveNameSafe(field->text))
        result = snprintf(out, size_t(size), "%s\\%s%s", dir, field->text, ext) < size;
      // A refused name or a path that is too long keeps the selector open, so the player can
      // change the text.
      done = result != 0;
      if (done) sv_CloseTopScreens(1);
    }
  }
  // After a cancel the caller finds an empty string and no partial path. The early returns at the
  // top leave out untouched.
  if (!result && size > 0) out[0] = 0;
  d2_DropInputFocus();
  d2_CloseForm(form);
  return result;
}

// Gives the shared array itself, so what the pointer shows changes when another slot menu opens.
const ls_Slot* ls_MenuSlots() { return g_slots; }

// Empties the slots and releases the yes/no guard, so that a question can be asked again. Open
// forms are not closed here.
void ls_ResetSaves() {
  clear_slots(g_slots);
  g_asking = false;
}
