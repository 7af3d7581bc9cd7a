/*
 * Binds function keys to buildings and rooms in one table of slots, each holding a scan code, a
 * building id and a room id, with -1 for nothing. Defaults, a loaded game, the panel or Shift with
 * a key fill the table; a plain key press turns a slot's ids into live objects and passes them to
 * the quick-jump hook. Since ids outlive what they name, bindings are looked up again at each use,
 * and stale or forbidden ones are cleared before a jump and when the panel opens. The panel runs
 * its own frame loop and calls the key handler itself. Quick save, screenshot and speed keys are
 * handled separately at the end.
 */
#include "shell/hotkeys.h"

#include <cstdio>
#include <cstring>

#include "display/io_names.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_location.h"
#include "platform/inp.h"
#include "platform/vfs.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_status.h"
#include "shell/ingame/sv_view.h"
#include "shell/master.h"
#include "shell/menus/ls_menus.h"
#include "shell/menus/menu_aids.h"
#include "shell/settings.h"
#include "shell/sv_ops.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

main_Hotkey main_Hotkeys[MAIN_HOTKEYS];

namespace {

constexpr uint16_t kRechtBetreten = 0x01;
constexpr uint8_t kKlasseRathaus = 15, kKlasseWohnsitz = 2, kKlasseKarren = 29;
constexpr int32_t kFirstRun = 3; // the buildings the player runs start at this slot

// Slots 0 to 9 count up from F1, so slot 3 gives MAIN_SCAN_F1 + 3. F11 needs its own case because
// PC scan codes do not run on from F10 to F11.
uint8_t scan_of(int32_t slot) { return slot < 10 ? uint8_t(MAIN_SCAN_F1 + slot) : uint8_t(MAIN_SCAN_F11); }

uint16_t local_slot() { return gm_CurrentPlayer ? gm_CurrentPlayer->slot : GM_SLOT_NONE; }

// The scan code stays, so the emptied slot can still be assigned by its key.
void clear(main_Hotkey& k) { k.geb_id = k.room_id = -1; }

// The work room, else the default room; none for carts.
int32_t room_for(gm_GebaeudeInst* geb) {
  if (gm_GebKlasse(geb) == kKlasseKarren) return -1;
  gm_ObjektInst* room = gm_GetWerkstatt(geb);
  if (!room) room = gm_GetDefaultRaum(geb);
  return room ? room->id : -1;
}

// A null building or a slot outside the table changes nothing, so callers pass lookup results
// unchecked.
void store(int32_t slot, gm_GebaeudeInst* geb) {
  if (slot < 0 || slot >= MAIN_HOTKEYS || !geb) return;
  main_Hotkeys[slot].geb_id = geb->id;
  main_Hotkeys[slot].room_id = room_for(geb);
}

template <typename F> void each_building(F f) {
  for (int32_t i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype) f(&lpGebaeudeINST[i]);
}

// The building and room of a slot when both still exist and the room is one of the building's.
bool resolve(const main_Hotkey& k, gm_GebaeudeInst** geb, gm_ObjektInst** room) {
  *geb = k.geb_id != -1 ? gm_FindGebaeude(k.geb_id) : nullptr;
  *room = nullptr;
  // On false, geb and even room may still be set; a caller that acts on them must test the result.
  if (!*geb) return false;
  // A binding without a room is valid and means the building alone.
  if (k.room_id == -1) return true;
  *room = gm_FindObjekt(k.room_id);
  return *room && eval_GetObjektGebaeude(*room) == *geb;
}

void text_of(char* out, int32_t size, int32_t id) {
  out[0] = 0;
  io_TextBuffer(out, size, io_TextRef(id));
}

int32_t le32(const uint8_t* p) {
  // Widening to unsigned before the shifts keeps the top byte out of the sign bit; four FF bytes
  // give -1, the empty id.
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
void put32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// The panel's list and buttons.
struct Panel {
  int32_t form = -1;
  int32_t list = -1, buttons = -1;
  // -1 until the first key object exists; the group is made anew with each list.
  int32_t group = -1;
  int32_t keys[MAIN_HOTKEYS] = {};
  int32_t del = -1, assign = -1;
  int32_t selected = -1;
};

// Rebuilds the whole list from the table. The old radio group goes before the window's objects it
// refers to, and p.selected carries the selection over to the new group.
void fill_list(Panel& p) {
  if (p.group >= 0) d2_ClearRadioGroup(p.group);
  p.group = -1;
  d2_ClearWin(p.list, 0);
  for (int32_t n = 0; n < MAIN_HOTKEYS; ++n) {
    const int32_t y = MAIN_HOTKEY_ROW * n;
    p.keys[n] = d2_AddObj(16, y + 4, MAIN_GFX_KEY + n, p.list);
    if (p.keys[n] >= 0) {
      // The first key object founds the group and the others join in slot order, because the panel
      // uses the group's selection as a slot number.
      if (p.group < 0)
        p.group = d2_CreateRadioGroup(1, p.keys[n]);
      else
        d2_AddToRadioGroup(p.group, p.keys[n]);
    }
    gm_GebaeudeInst* geb = nullptr;
    gm_ObjektInst* room = nullptr;
    resolve(main_Hotkeys[n], &geb, &room);
    const int32_t current = d2_CurrentWin;
    d2_CurrentWin = p.list;
    if (geb) {
      d2_AddObj(96, y, MAIN_GFX_GEB + gm_GebKlasse(geb), p.list);
      char owner[96] = "", line[192];
      // The short form of the name is a fallback for when io_GetCharName returns 0; without a
      // character the owner stays empty.
      if (const gm_Character* c = gm_CharacterAt(geb->betreiber);
          c && !io_GetCharName(c->slot, 8, 1, owner, int32_t(sizeof owner)))
        std::snprintf(owner, sizeof owner, "%.16s %.16s", c->vorname, c->nachname);
      io_TextBuffer(line, sizeof line, "%s: %G", {io_Str(owner), io_Geb(geb)});
      d2_AddText(156, y + 9, line, p.list);
    } else {
      d2_AddText(96, y + 9, "", p.list);
    }
    if (room) {
      d2_AddObj(296, y, MAIN_GFX_ROOM + room->prototype, p.list);
      char name[128];
      // Object names lie two text ids apart, so prototype 5 reads MAIN_TXT_OBJ_NAME + 10.
      text_of(name, sizeof name, MAIN_TXT_OBJ_NAME + 2 * int32_t(room->prototype));
      d2_AddText(356, y + 18, name, p.list);
    }
    d2_CurrentWin = current;
  }
  if (p.group >= 0 && p.selected >= 0) d2_SetRadioSelection(p.group, p.selected);
}

void enable_buttons(const Panel& p) {
  const bool any = p.selected >= 0 && p.selected < MAIN_HOTKEYS;
  // Deleting needs a slot that holds a building, while assigning needs only a selected one.
  d2_EnableObj(p.del, any && main_Hotkeys[p.selected].geb_id != -1);
  d2_EnableObj(p.assign, any);
}

} // namespace

void main_ResetHotkeys() {
  for (int32_t i = 0; i < MAIN_HOTKEYS; ++i) main_Hotkeys[i] = {scan_of(i), -1, -1};
}

void main_DefaultHotkeys() {
  main_ResetHotkeys();
  store(0, gm_GetMarktGebaeude());
  int32_t next = 1;
  gm_GebaeudeInst* rathaus = nullptr;
  each_building([&](gm_GebaeudeInst* g) {
    if (!rathaus && gm_GebKlasse(g) == kKlasseRathaus) rathaus = g;
  });
  if (rathaus) store(next++, rathaus);
  // Takes slot 2, or slot 1 when no Rathaus was found; slot 2 then stays empty, as the next group
  // starts at kFirstRun regardless.
  if (gm_CurrentPlayer) store(next, gm_GetWohnsitz(gm_CurrentPlayer));
  int32_t slot = kFirstRun;
  const uint16_t me = local_slot();
  each_building([&](gm_GebaeudeInst* g) {
    // Wohnsitz buildings are left out here, since one already has its slot above. Buildings beyond
    // the last slot get no key.
    if (slot < MAIN_HOTKEYS && me != GM_SLOT_NONE && g->betreiber == me && gm_GebKlasse(g) != kKlasseWohnsitz)
      store(slot++, g);
  });
}

void main_ValidateHotkeys() {
  const uint16_t me = local_slot();
  for (main_Hotkey& k : main_Hotkeys) {
    if (k.geb_id == -1) continue;
    gm_GebaeudeInst* geb = nullptr;
    gm_ObjektInst* room = nullptr;
    // resolve must come first: it guarantees a building for the rights query, whose room may still
    // be null.
    if (!resolve(k, &geb, &room) || !(gm_GetGebRechte(me, geb, room, nullptr) & kRechtBetreten)) clear(k);
  }
}

void main_JumpHotkey() {
  const int32_t key = inp_LastKey;
  // With Shift held the key means assigning, which main_FunctionKeys does.
  if (!key || inp_KeyDown[MAIN_SCAN_SHIFT]) return;
  for (const main_Hotkey& k : main_Hotkeys) {
    if (k.scan != key) continue;
    // May empty the very slot k refers to, so geb_id is tested only afterwards.
    main_ValidateHotkeys();
    gm_GebaeudeInst* geb = nullptr;
    gm_ObjektInst* room = nullptr;
    if (k.geb_id != -1 && resolve(k, &geb, &room)) gm_Hook.sv_QuickJump(geb, room ? room->id : -1, "");
    return;
  }
}

void main_AssignHotkey(int32_t slot) {
  if (slot < 0 || slot >= MAIN_HOTKEYS) return;
  main_Hotkey& k = main_Hotkeys[slot];
  char key[32], line[SV_STATUS_LINE_SIZE];
  text_of(key, sizeof key, MAIN_TXT_KEY_NAME + slot);
  // The building being visited comes first, then lc_CurOeffentlich, then the market building,
  // which is bound without a room.
  gm_GebaeudeInst* geb = lc_CurGebaeude ? lc_CurGebaeude : lc_CurOeffentlich;
  gm_ObjektInst* room = geb ? lc_CurRaum : nullptr;
  if (!geb) geb = gm_GetMarktGebaeude();
  if (!geb) return;
  k.geb_id = geb->id;
  // Takes the room the player is in, unlike the defaults, which look one up through room_for.
  k.room_id = room ? room->id : -1;
  if (room) {
    char name[128];
    text_of(name, sizeof name, MAIN_TXT_OBJ_NAME + 2 * int32_t(room->prototype));
    io_TextBuffer(line, sizeof line, "%s = %G, %s", {io_Str(key), io_Geb(geb), io_Str(name)});
  } else {
    io_TextBuffer(line, sizeof line, "%s = %G", {io_Str(key), io_Geb(geb)});
  }
  sv_SetStatusLine(line);
}

void main_HotkeyPanel() {
  main_ValidateHotkeys();
  Panel p;
  p.form = d2_LoadForm(0, 0, MAIN_FORM_HOTKEYS);
  if (p.form <= 0) return;
  d2_CenterForm(p.form);
  const int32_t frame = d2_GetFormWin(p.form, 0);
  sv_RestoreWindowPos(frame, 1);
  d2_SetMouseCursor(0, 0);
  p.list = d2_GetFormWin(p.form, 1);
  p.buttons = d2_GetFormWin(p.form, 3);
  if (const int32_t title = d2_GetFormWin(p.form, 2); title >= 0) {
    const int32_t current = d2_CurrentWin;
    d2_CurrentWin = title;
    io_Text(io_TextRef(MAIN_TXT_HOTKEYS_TITLE));
    d2_CurrentWin = current;
  }
  sv_AddSpinControl(MAIN_HOTKEY_SPIN_X, MAIN_HOTKEY_SPIN_Y, frame, p.list, MAIN_HOTKEY_ROW, nullptr, nullptr, nullptr);
  int32_t row[2] = {-1, -1};
  char del[64], assign[64];
  text_of(del, sizeof del, MAIN_TXT_HOTKEY_DELETE);
  text_of(assign, sizeof assign, MAIN_TXT_HOTKEY_ASSIGN);
  sv_AddButtonRow(p.buttons, 8, row, 2, del, assign);
  p.del = row[0], p.assign = row[1];
  fill_list(p);
  enable_buttons(p);
  const sv_ScreenId self = sv_ScreenIdOf(main_HotkeyPanel);
  bool done = false;
  while (MASTER(self, SV_WORD_PANEL)) {
    // After the close request the loop keeps running frames until MASTER ends it, but takes no
    // more input, so the screen is closed only once.
    if (done) continue;
    // F12 is caught here, before main_FunctionKeys below could open a second panel inside this
    // one.
    if (inp_LastKey == MAIN_SCAN_ESCAPE || inp_LastKey == MAIN_SCAN_F12 || menu_RightClick()) {
      done = true;
      sv_CloseTopScreens(1);
      continue;
    }
    if (p.group >= 0) {
      d2_UpdateRadioGroup(p.group);
      p.selected = d2_RadioGroups[p.group].selected;
    }
    const int32_t clicked = menu_ClickedObj();
    bool changed = false;
    if (clicked >= 0 && clicked == p.del && p.selected >= 0) {
      clear(main_Hotkeys[p.selected]);
      changed = true;
    } else if (clicked >= 0 && clicked == p.assign && p.selected >= 0) {
      main_AssignHotkey(p.selected);
      changed = true;
    }
    // The keys themselves work while the panel is open.
    if (inp_LastKey) {
      // main_FunctionKeys reports nothing back, so a copy of the table shows whether a key changed
      // a binding and the list needs rebuilding.
      main_Hotkey before[MAIN_HOTKEYS];
      std::memcpy(before, main_Hotkeys, sizeof before);
      main_FunctionKeys();
      changed = changed || std::memcmp(before, main_Hotkeys, sizeof before) != 0;
    }
    if (changed) {
      // Drops the click just handled before the list's objects are replaced.
      d2_ClickId = -1;
      fill_list(p);
    }
    enable_buttons(p);
  }
  if (p.group >= 0) d2_ClearRadioGroup(p.group);
  d2_CloseForm(p.form);
}

// Writes a four-byte count, then one record per slot: scan code at 0, building id at 1, room id at
// 5. Slot 2 starts at 4 + 2 x MAIN_HOTKEY_RECORD.
void main_HotkeysToBytes(uint8_t (&out)[MAIN_HOTKEY_SAVE_SIZE]) {
  put32(out, MAIN_HOTKEYS);
  for (int32_t i = 0; i < MAIN_HOTKEYS; ++i) {
    uint8_t* r = out + 4 + MAIN_HOTKEY_RECORD * i;
    r[0] = main_Hotkeys[i].scan;
    put32(r + 1, main_Hotkeys[i].geb_id);
    put32(r + 5, main_Hotkeys[i].room_id);
  }
}

int main_SaveHotkeys(tp_vfs_file* file) {
  uint8_t buf[MAIN_HOTKEY_SAVE_SIZE];
  main_HotkeysToBytes(buf);
  if (!file || vfs_fwrite(buf, 1, 4, file) != 4) return 0;
  for (int32_t i = 0; i < MAIN_HOTKEYS; ++i)
    if (vfs_fwrite(buf + 4 + MAIN_HOTKEY_RECORD * i, 1, MAIN_HOTKEY_RECORD, file) != MAIN_HOTKEY_RECORD) return 0;
  return 1;
}

// Resets first and commits only after every record was read, so a failed load leaves empty
// bindings on the standard keys, never half a table. The ids are not checked here;
// main_ValidateHotkeys does that before use.
int main_LoadHotkeys(tp_vfs_file* file) {
  main_ResetHotkeys();
  uint8_t head[4];
  if (!file || vfs_fread(head, 1, 4, file) != 4) return 0;
  const int32_t count = le32(head);
  // A damaged count never reaches past the table.
  if (count < 0 || count > MAIN_HOTKEYS) return 0;
  main_Hotkey read[MAIN_HOTKEYS];
  // Prefilled so that a shorter file works: with a count of 3, slots 3 and up keep their standard
  // key and no building.
  for (int32_t i = 0; i < MAIN_HOTKEYS; ++i) read[i] = main_Hotkeys[i];
  for (int32_t i = 0; i < count; ++i) {
    uint8_t r[MAIN_HOTKEY_RECORD];
    if (vfs_fread(r, 1, MAIN_HOTKEY_RECORD, file) != MAIN_HOTKEY_RECORD) return 0;
    read[i] = {r[0], le32(r + 1), le32(r + 5)};
  }
  for (int32_t i = 0; i < MAIN_HOTKEYS; ++i) main_Hotkeys[i] = read[i];
  return 1;
}

void main_FunctionKeys() {
  const int32_t key = inp_LastKey;
  // While a quick jump is pending, keys are ignored, so no second jump or assignment starts on top
  // of it.
  if (!key || sv_Op.sv_QuickJumpPending()) return;
  if (key == MAIN_SCAN_F12) {
    main_HotkeyPanel();
    return;
  }
  // Returns by itself when Shift is held, so one key press either jumps or assigns.
  main_JumpHotkey();
  if (!inp_KeyDown[MAIN_SCAN_SHIFT]) return;
  for (int32_t i = 0; i < MAIN_HOTKEYS; ++i)
    if (main_Hotkeys[i].scan == key) {
      main_AssignHotkey(i);
      return;
    }
}

void main_GameKeys() {
  const int32_t key = inp_LastKey;
  if (!key || sv_Op.sv_QuickJumpPending()) return;
  // Q counts only while no object has the focus, so typing the letter into a field does not save.
  if (key == MAIN_SCAN_Q && d2_FocusObj < 0 && !(sv_MasterFlags & SV_MF_CUTSCENE)) {
    ls_QuickSave();
    return;
  }
  if (key == MAIN_SCAN_SCREENSHOT) {
    sv_Op.main_SaveScreenshot();
    return;
  }
  if (key != MAIN_SCAN_PLUS && key != MAIN_SCAN_MINUS) return;
  const bool up = key == MAIN_SCAN_PLUS;
  if (!(main_GameMode & MAIN_MODE_NETWORK)) {
    // Whole steps from 0 to 4; the division rounds down, so a speed between steps 2 and 3 goes up
    // to 3 or down to 1. At either end the setting stays.
    const int32_t step = ls_Settings.speed / MAIN_SPEED_STEP;
    if (up) {
      cm_IncGameSpeed();
      if (step < 4) ls_Settings.speed = (step + 1) * MAIN_SPEED_STEP;
    } else {
      cm_DecGameSpeed();
      if (step > 0) ls_Settings.speed = (step - 1) * MAIN_SPEED_STEP;
    }
    ls_ApplyGameSpeed();
  } else if (main_GameMode & MAIN_MODE_HOST) {
    if (up)
      cm_IncGameSpeed();
    else
      cm_DecGameSpeed();
  } else {
    // A network player who is not the host changes no speed and only gets a status line.
    char line[SV_STATUS_LINE_SIZE];
    text_of(line, sizeof line, MAIN_TXT_SPEED_HOST);
    sv_SetStatusLine(line);
  }
}
