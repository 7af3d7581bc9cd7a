// Scheduled actions: the event bar. Entries are kept packed from slot 0; the icons are
// toggles on the bar form, and the input step follows their values. Without the window
// system (the headless driver, tests) entries are kept all the same, only without objects.
#include "actions/he_event.h"

#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_zustand.h"
#include "display/d2_archive.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/net/net.h"

// Ties bar entries and actions together in both directions: a slot points at its action, and the
// action's event_slot names the slot. The bar must be opened before actions are entered, because
// opening clears the slots without touching the actions in them. From then on the input step
// compares the icons' toggle states with the selected entry and opens or closes message forms to
// match, while handlers poll for the clicks on their own form. Removing an entry closes the gap,
// so slot pointers and indexes must not be kept across a removal.
he_EventBarSlot he_EventBar[HE_BAR_SLOTS];
int32_t he_EventBarForm = -1;
int32_t he_EventBarShown = -1;
int32_t he_EventBarLast = -1;
he_EventBarSlot* he_EventBarSelected = nullptr;
uint8_t he_GamePaused = 0;
uint8_t he_CloseSelectedRequest = 0;

namespace {

constexpr uint8_t kPausingType = 135;
constexpr int32_t kFormScaling = 3;

void clear_slot(he_EventBarSlot& s) { s = {nullptr, -1, -1}; }

bool pauses(const he_EventBarSlot* s) {
  // The action may no longer be live, so this is tested before its type and data are read.
  if (!s || he_SlotOf(s->action) < 0) return false;
  const HE* a = s->action;
  return (a->type == HE_MESSAGEBOX && (a->data[HE_MSG_FLAGS] & HE_BOX_HELP)) || a->type == kPausingType;
}

// The selection changes; the pause flag follows a help message outside network games.
void set_selected(he_EventBarSlot* s) {
  if (!he_NetworkGame()) {
    // The old entry's pause is lifted before the new one's is set, so going from one help message
    // straight to another ends with the flag at 1.
    if (pauses(he_EventBarSelected) && he_EventBarSelected != s) he_GamePaused = 0;
    if (pauses(s)) he_GamePaused = 1;
  }
  he_EventBarSelected = s;
}

int32_t icon_value(const he_EventBarSlot& s) {
  const d2_Obj* o = d2_GetObj(s.icon);
  return o ? o->state : 0;
}

void set_icon_value(const he_EventBarSlot& s, int32_t v) {
  if (d2_Obj* o = d2_GetObj(s.icon)) o->state = v, o->highlighted = v;
}

void show_form(int32_t form, bool shown) {
  if (d2_GetForm(form)) d2_ShowForm(form, shown ? 1 : 0);
}

void to_front(int32_t form) {
  if (d2_Form* f = d2_GetForm(form)) d2_FormToFront(f);
}

void recount() {
  he_EventBarLast = -1;
  for (int32_t i = 0; i < HE_BAR_SLOTS; ++i)
    if (he_EventBar[i].action) he_EventBarLast = i;
}

// Gives -1 when no bar form is loaded, and he_AddToEventBar then makes no icon.
int32_t bar_window() { return d2_GetForm(he_EventBarForm) ? d2_GetFormWin(he_EventBarForm, 0) : -1; }

} // namespace

bool he_NetworkGame() { return nt_Socket >= 0 || (main_GameMode & MAIN_MODE_NETWORK); }

void he_OpenEventBar() {
  he_EventBarForm = d2_LoadForm(d2_ScreenWidth - HE_BAR_RIGHT, d2_ScreenHeight - HE_BAR_BOTTOM, HE_BAR_FORM);
  if (!d2_GetForm(he_EventBarForm)) he_EventBarForm = -1;
  else d2_SetForm(he_EventBarForm, 0);
  for (he_EventBarSlot& s : he_EventBar) clear_slot(s);
  he_EventBarSelected = nullptr;
  he_EventBarLast = -1;
  he_EventBarShown = -1;
  he_CloseSelectedRequest = 0;
  show_form(he_EventBarForm, false);
}

void he_CloseEventBar() {
  // Goes from the highest slot down, so that no removal has later entries to shift. The icons are
  // deleted here, before the bar form that holds them is closed.
  for (int32_t i = HE_BAR_SLOTS - 1; i >= 0; --i)
    if (he_EventBar[i].action) he_RemoveFromEventBar(he_EventBar[i].action);
  for (he_EventBarSlot& s : he_EventBar) clear_slot(s);
  if (d2_GetForm(he_EventBarForm)) d2_CloseForm(he_EventBarForm);
  he_EventBarForm = -1;
  he_EventBarShown = -1;
  he_EventBarLast = -1;
  he_EventBarSelected = nullptr;
}

void he_ShowEventBar(int32_t value) {
  for (he_EventBarSlot& s : he_EventBar) {
    show_form(s.form, false);
    // An icon left at 1 would make the next input step open its message again.
    set_icon_value(s, 0);
  }
  if (he_EventBarSelected) set_selected(nullptr);
  show_form(he_EventBarForm, false);
  if (value == HE_BAR_HIDE) {
    he_EventBarLast = -1;
    he_EventBarShown = -1;
    return;
  }
  he_EventBarShown = he_EventBarForm;
  show_form(he_EventBarForm, true);
  // Hiding sets the last index to -1 although the entries stay in their slots, so it is counted
  // afresh here.
  recount();
}

void he_SetEventBarVisible(int32_t visible) {
  if (he_EventBarShown != -1) show_form(he_EventBarForm, visible != 0);
}

int32_t he_AddToEventBar(HE* action, int16_t x, int16_t y, const char* form_name, int32_t icon) {
  if (he_SlotOf(action) < 0) return 2;
  if (!(action->flags & HE_FLAG_EVENTBAR)) {
    action->event_slot = -1;
    return 1;
  }
  int32_t slot = 0;
  while (slot < HE_BAR_SLOTS && he_EventBar[slot].action) ++slot;
  if (slot == HE_BAR_SLOTS) slot = he_EventBarDropOldest();
  // Catches the -1 of a full bar in which no entry starts before the clock; the new action then
  // stays out.
  if (slot < 0 || slot >= HE_BAR_SLOTS || he_EventBar[slot].action) {
    action->event_slot = -1;
    return 2;
  }
  he_EventBarSlot& s = he_EventBar[slot];
  clear_slot(s);
  if (slot > he_EventBarLast) he_EventBarLast = slot;
  // The picture comes from a request of any machine: drawn only when the archive has it.
  int32_t window = bar_window();
  if (window >= 0 && icon >= 0 && icon < d2_FileObjCount) {
    s.icon = d2_AddObj(HE_BAR_STEP * slot, 0, icon, window);
    if (d2_Obj* o = d2_GetObj(s.icon)) o->toggle = 1, o->button = 0;
    else s.icon = -1;
  }
  // The entry is made even when no icon could be drawn, since a slot counts as used by its action
  // alone.
  s.action = action;
  action->event_slot = slot;
  // One log line per entry: its type, picture and the start of its text.
  char line[128];
  std::snprintf(line, sizeof line, "event bar: type %d icon %d text \"%.60s\"", int(action->type), int(icon),
                action->text ? action->text : "");
  err_Log("he_AddToEventBar", __LINE__, line, ERR_CH_ERROR);
  int32_t form = form_name ? d2_LoadForm(x, y, form_name) : -1;
  if (d2_GetForm(form)) {
    d2_ScaleFormPos(form, kFormScaling);
    d2_ShowForm(form, 0);
    s.form = form;
  }
  return 0;
}

he_EventBarSlot* he_EventBarSlotOf(const HE* action) {
  if (he_SlotOf(action) < 0 || action->event_slot < 0 || action->event_slot >= HE_BAR_SLOTS) return nullptr;
  he_EventBarSlot* s = &he_EventBar[action->event_slot];
  // An index in range is not enough: the slot must point back at the same action, so a stale
  // event_slot gives null.
  return s->action == action ? s : nullptr;
}

void he_RemoveFromEventBar(HE* action) {
  he_EventBarSlot* s = he_EventBarSlotOf(action);
  if (!s) {
    // A live action without an entry loses its stale index; through a pointer that names no live
    // action nothing is written.
    if (he_SlotOf(action) >= 0) action->event_slot = -1;
    return;
  }
  if (s->icon >= 0) d2_DeleteObj(s->icon);
  if (d2_GetForm(s->form)) d2_CloseForm(s->form);
  // Must come before the slot is cleared: set_selected reads the old entry's action to decide
  // whether to lift the pause.
  if (he_EventBarSelected == s) set_selected(nullptr);
  clear_slot(*s);
  action->event_slot = -1;
  // Later entries move one slot down; the selection follows its entry.
  int32_t to = int32_t(s - he_EventBar);
  he_EventBarSlot* selected = he_EventBarSelected;
  for (int32_t from = to + 1; from < HE_BAR_SLOTS; ++from) {
    he_EventBarSlot& f = he_EventBar[from];
    if (!f.action) continue;
    he_EventBarSlot& t = he_EventBar[to];
    t = f;
    t.action->event_slot = to;
    // One step is enough because used slots are contiguous and one was removed. With slot 3 gone,
    // the entry of slot 4 moves to 3 and its icon from x 128 to 96.
    if (d2_Obj* o = d2_GetObj(t.icon)) d2_MoveObj(o->x - HE_BAR_STEP, o->y, t.icon);
    // Set directly, not through set_selected: the same message stays open, so the pause flag has
    // nothing to follow.
    if (selected == &f) he_EventBarSelected = &t;
    clear_slot(f);
    ++to;
  }
  recount();
}

int32_t he_EventBarDropOldest() {
  he_EventBarSlot* oldest = nullptr;
  for (he_EventBarSlot& s : he_EventBar) {
    // Entries starting at or after the clock are kept. On equal start dates the lower slot is
    // chosen, as the comparison below is strict.
    if (!s.action || gm_CompareDate(&s.action->start_date, &gm_CurrentDate) >= 0) continue;
    if (!oldest || gm_CompareDate(&s.action->start_date, &oldest->action->start_date) < 0) oldest = &s;
  }
  if (!oldest) return -1;
  // The action ends through its own handler, so its type's end path runs (a pending offer
  // clears its building's bit, a message stops its speech); a shared one takes its end from
  // command 29 on every copy, this machine's too, whichever copy asks.
  HE* a = oldest->action;
  // The entry leaves the bar while the action is still live; he_End can free it, and the slot
  // would then hold a dead pointer.
  he_RemoveFromEventBar(a);
  if (a->flags & HE_FLAG_RESTRICTED) a->phase = HE_PHASE_ENDED;
  if (a->flags & HE_FLAG_FOLLOWER) he_End(a);
  else he_EndNow(a);
  // Holds for a full bar: the other 15 entries have been packed into slots 0 to 14, which leaves
  // 15 free.
  return HE_BAR_SLOTS - 1;
}

void he_SelectEventBarEntry(he_EventBarSlot* slot) {
  if (he_EventBarSelected) {
    // Icon values change along with the forms here, so that the input step finds them in agreement
    // and does not undo the selection.
    set_icon_value(*he_EventBarSelected, 0);
    show_form(he_EventBarSelected->form, false);
  }
  if (slot && d2_GetForm(slot->form)) {
    set_icon_value(*slot, 1);
    show_form(slot->form, true);
    to_front(slot->form);
  }
  set_selected(slot);
}

void he_UpdateEventBar() {
  if (he_EventBarShown == -1) return;
  // The selected icon was toggled off, so its message closes. This comes before the search for a
  // newly toggled icon, which may then take the selection.
  if (he_EventBarSelected && !icon_value(*he_EventBarSelected)) {
    show_form(he_EventBarSelected->form, false);
    set_selected(nullptr);
  }
  for (he_EventBarSlot& s : he_EventBar) {
    if (!s.action || &s == he_EventBarSelected || !icon_value(s)) continue;
    if (he_EventBarSelected && d2_GetForm(he_EventBarSelected->form)) {
      show_form(he_EventBarSelected->form, false);
      // Resetting the former icon leaves one message open. If slot 5 is open and slot 2 is
      // clicked, slot 5's icon goes to 0 here and the loop later passes it over.
      set_icon_value(*he_EventBarSelected, 0);
    }
    set_selected(&s);
    show_form(s.form, true);
    to_front(s.form);
  }
}

bool he_EventBarMessageOpen() { return he_EventBarSelected != nullptr; }

int32_t he_EventBarAnswer(const he_EventBarSlot* slot) {
  if (!slot) return 0;
  // The request is used up by the selected entry's own query; a query for another entry leaves it
  // standing.
  if (he_CloseSelectedRequest && he_EventBarSelected == slot) {
    he_CloseSelectedRequest = 0;
    return HE_BAR_CLOSE_ASKED;
  }
  if (d2_ClickId != -1 && d2_GetForm(slot->form) && d2_ClickForm == slot->form) return d2_ClickId;
  return 0;
}
