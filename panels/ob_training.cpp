/*
 * Turns clicks in two building dialogs into requests: one sends highlighted persons to training or
 * healing, the other moves weapons between a storage and the thieves present. Training figures are
 * not stored; they are recounted from the running actions the building owns. The equipment dialog
 * keeps its rows in the shared ob_AusruestListe, which is reset before the first frame and then
 * brought up to date every frame from the collected room characters. Picked amounts live in the
 * icons themselves, so the click handlers read them from there. Weapon transfers are sent as a
 * marked group, waited for, and only then followed by cmb_AttachWaffe.
 */
#include "panels/ob_training.h"

#include <algorithm>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_workers.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_handel.h"
#include "panels/lc_diebe.h"
#include "panels/ob_frame.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "scripts/cmb.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_view.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

// A row's index also fixes its height on screen (120 per row), so persons keep their place until
// their row is freed.
ob_AusruestZeile ob_AusruestListe[OB_AUSRUEST_ZEILEN];

namespace {

// kGfxRow and kGfxWare are bases to add to: training row 2 shows 1744, and an object of prototype
// 370 shows 206 + 370 = 576.
constexpr int32_t kGfxFrame = 1720, kGfxRow = 1742, kGfxIcon = 1219, kGfxBar = 1180, kGfxWare = 206;
constexpr int32_t kRowStep = 120;
constexpr int32_t kPortraitW = 48, kPortraitH = 110;
// Talent indexes as gm_GetTalentInt takes them, one below the number in the name.
constexpr int kTalent3 = 2, kTalent4 = 3;
constexpr int kGeldKlasse = 9;
constexpr int kLagerA = 42, kLagerB = 278;
constexpr int kRaumHeilen = 253;

// Ties a weapon to the one class that may carry it. ob_WaffeErlaubt stops at the first entry with
// the prototype, so a second entry for the same weapon would have no effect.
struct Regel {
  int16_t prototype;
  int8_t klasse;
};
// The weapons a workplace class restricts; every other object is free to all.
constexpr Regel kRegeln[] = {{370, 4}, {372, 4}, {344, 19}, {352, 19}, {366, 16}, {374, 16}};

// Gives -1 both for a null person and for one without a workplace; ob_WaffeErlaubt turns that into
// a refusal.
int32_t workplace_class(const gm_Character* p) {
  const gm_GebaeudeInst* g = p ? gm_GetArbeitsplatz(p) : nullptr;
  return g ? int32_t(gm_GebKlasse(g)) : -1;
}

bool has_object(gm_GebaeudeInst* geb, int prototype) { return gm_FindInTree(gm_FirstObjekt(geb), prototype) != nullptr; }

bool thief_class(int32_t k) { return k == 4 || k == 16; }

// The hook receives a bare pointer into the argument list, whose storage ends with the caller's
// full expression, so it may be used only during the call.
void box(int32_t text, std::initializer_list<io_Arg> args = {}, int32_t flags = 0) {
  gm_Hook.sv_MessageBox(io_TextRef(text), flags, args.begin(), int32_t(args.size()));
}

// A negative phase marks an action that no longer counts, even while a search still finds it.
bool running(const HE* a) { return a && a->phase >= 0; }

// The newest live action of the type owned by the building whose type data hold the person.
HE* action_of(uint8_t type, const gm_GebaeudeInst* geb, int offset, int32_t person_id) {
  // The highest serial wins: with serials 7 and 9 for the same person, 9 is returned. This matters
  // right after a request, when an older action of the type may still be running beside the new
  // one.
  HE* best = nullptr;
  // he_fn_Handlung takes no argument, so the search position is kept outside this loop; do not
  // start another search in its body.
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (running(a) && he_GetData32(a, offset) == person_id && (!best || a->serial > best->serial)) best = a;
  return best;
}

// The type data are plain bytes, so the value is copied in rather than written through a cast
// pointer. The offset plus 4 must stay inside the data.
void put32(HE_request* r, int offset, int32_t v) { std::memcpy(r->data + offset, &v, 4); }

// Font letters count up from d2_GfxFont as 'A', so 'C' is that base plus 2. A negative base leaves
// the window's font alone.
void font_c(int32_t window) {
  if (d2_Win* w = d2_GetWin(window); w && d2_GfxFont >= 0) w->font = int16_t(d2_GfxFont + ('C' - 'A'));
}

// The text into a sub-window, its earlier content gone.
void write(int32_t window, io_TextRef text, std::initializer_list<io_Arg> args) {
  if (window < 0) return;
  d2_ClearWin(window, 0);
  // io_Text prints into d2_CurrentWin, so the window is swapped in for the print and the former
  // one put back; otherwise later output would land in this sub-window.
  const int32_t current = d2_CurrentWin;
  d2_CurrentWin = window;
  io_Text(text, std::span<const io_Arg>(args.begin(), args.size()));
  d2_CurrentWin = current;
}

int32_t selected_room() { return sv_PickState.selected_objekt ? sv_PickState.selected_objekt->id : -1; }

// The wait has to come first: the action can be looked up only once the request has been carried
// out. A negative slot skips the wait, but an action already running for the person is still
// switched to.
void switch_to(gm_GebaeudeInst* geb, gm_Character* p, uint8_t type, int offset, int32_t slot) {
  if (slot >= 0) ob_WaitRequest(slot);
  if (HE* a = action_of(type, geb, offset, p->id)) he_RequestChangePlayerHE(geb, nullptr, p->slot, a);
}

// Adds to the highlights without clearing earlier ones. The person's offset differs between the
// two types (4 for training, 0 for healing), so type and offset have to be chosen together.
void select_running(gm_GebaeudeInst* geb, int32_t row) {
  const uint8_t type = row == 2 ? OB_HE_HEILEN : OB_HE_TRAINING;
  const int offset = row == 2 ? OB_HEILEN_PERSON : OB_TRAINING_PERSON;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung()) {
    // Row 0 stands for level 2 and row 1 for level 3, the same shift ob_SendTraining writes.
    if (!running(a) || (row < 2 && a->data[OB_TRAINING_STUFE] != row + 2)) continue;
    // The slot is checked against the size of sv_Highlight before it is used as an index.
    if (const gm_Character* p = gm_FindCharacter(he_GetData32(a, offset)); p && p->slot < SV_PERSON_SLOTS)
      sv_Highlight[p->slot] = 1;
  }
}

} // namespace

// Trace: prototype 370 gives 1 for class 4 and 0 for class 16, while 371, absent from the table,
// gives 1 for any class from 0 up. Whether the object is a weapon at all is not asked here;
// ob_GebeWaffe tests that first.
int32_t ob_WaffeErlaubt(int32_t workplace_class, int32_t prototype) {
  if (workplace_class < 0) return 0;
  for (const Regel& r : kRegeln)
    if (r.prototype == prototype) return r.klasse == workplace_class ? 1 : 0;
  return 1;
}

int32_t ob_MayUseWaffe(const gm_Character* person, int32_t prototype) {
  return ob_WaffeErlaubt(workplace_class(person), prototype);
}

// ob_SendTraining passes level 0 because its limit spans both levels, while the dialog asks for 2
// and 3 separately to label its rows.
int32_t ob_CountTraining(const gm_GebaeudeInst* geb, int32_t level) {
  if (!geb) return 0;
  int32_t n = 0;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(OB_HE_TRAINING), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (running(a) && (level == 0 || a->data[OB_TRAINING_STUFE] == level)) ++n;
  return n;
}

int32_t ob_CountHeilung(const gm_GebaeudeInst* geb) {
  if (!geb) return 0;
  int32_t n = 0;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(OB_HE_HEILEN), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (running(a)) ++n;
  return n;
}

// Each training needs its own object in the building: 53 for row 0, 52 for row 1. Healing is open
// without one except in classes 4 and 16, which need object 93 and 94 respectively.
bool ob_TrainingRowEnabled(gm_GebaeudeInst* geb, int32_t row) {
  if (!geb) return false;
  const int32_t k = gm_GebKlasse(geb);
  switch (row) {
  case 0: return has_object(geb, 53);
  case 1: return has_object(geb, 52);
  case 2: return !thief_class(k) || has_object(geb, k == 4 ? 93 : 94);
  default: return false;
  }
}

int32_t ob_SendTraining(gm_GebaeudeInst* geb, int32_t row, int32_t room_object_id) {
  gm_Character* me = gm_CurrentPlayer;
  if (!geb || !me || row < 0 || row > 2) return 0;
  // The counter starts with the trainings already running, so the limit covers them too. With two
  // running and two new persons selected, the first makes it 3 and the second hits the limit.
  int32_t a = ob_CountTraining(geb, 0);
  bool anybody = false;
  for (int s = 0; s < SV_PERSON_SLOTS && s < GM_MAX_CHARACTERS; ++s) {
    if (!sv_Highlight[s]) continue;
    gm_Character* p = &gm_Characters[s];
    if (p->slot == GM_SLOT_NONE) continue;
    anybody = true;
    if (row < 2) {
      // Someone already training is taken out of the count before being sent again. With three
      // running and one of them selected, the count goes 3, 2, and back to 3, without reaching the
      // limit.
      const HE* now = he_FromRef(p->handlung);
      if (now && now->type == OB_HE_TRAINING) --a;
      if (a > OB_TRAINING_MAX - 1) {
        // One above the maximum, used as a mark: the limit box below and the caller both recognise
        // 4.
        a = 4;
        break;
      }
      HE_request r = he_NewRequest(OB_HE_TRAINING, me->id, 1);
      r.owner = geb->id;
      r.data[OB_TRAINING_STUFE] = uint8_t(row + 2);
      put32(&r, OB_TRAINING_PERSON, p->id);
      put32(&r, OB_TRAINING_RAUM, room_object_id);
      // switch_to waits for each request before the loop goes on, so persons are sent one after
      // another in slot order.
      switch_to(geb, p, OB_HE_TRAINING, OB_TRAINING_PERSON, cm_RequestAllocHE(&r));
    } else {
      if (a >= OB_TRAINING_MAX) break;
      // A healing is requested in the name of the building's operator instead of the current
      // player, with -1 when there is none.
      const gm_Character* second = gm_CharacterAt(geb->betreiber);
      HE_request r = he_NewRequest(OB_HE_HEILEN, second ? second->id : -1, 1);
      r.owner = geb->id;
      put32(&r, OB_HEILEN_PERSON, p->id);
      const gm_ObjektInst* room = gm_FindObjekt(room_object_id);
      // A missing room object, or one of prototype 253, is sent as -1, meaning no particular room.
      put32(&r, OB_HEILEN_RAUM, room && room->prototype != kRaumHeilen ? room_object_id : -1);
      switch_to(geb, p, OB_HE_HEILEN, OB_HEILEN_PERSON, cm_RequestAllocHE(&r));
    }
    ++a;
  }
  // The running trainings count from the start: only nobody selected tells so.
  if (!anybody) a = 0;
  if (a != 0) {
    // This branch also runs when the limit stopped the very first person, so the selection is
    // dropped even if nobody was sent.
    gm_Hook.snd_PlayWorkerComment();
    lc_ClearSelected();
    if (a == 4) box(OB_TXT_TRAINING_LIMIT, {io_Int(OB_TRAINING_MAX)});
  } else {
    box(OB_TXT_TRAINING_NIEMAND);
  }
  return a;
}

// Runs its own frame loop until the panel is closed. There is no return between opening the player
// bar and closing it after the loop; a new early exit would leave the bar open.
int32_t ob_OpenTraining(gm_GebaeudeInst* geb) {
  if (!geb || !gm_CurrentPlayer) return 0;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenTraining);
  ob_OpenForm(&p, OB_FORM_TRAINING);
  // Without a form each window number is -1, and the guards below then skip the drawing instead of
  // using an invalid window.
  auto win = [&](int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; };
  if (win(0) >= 0) sv_AddPanelHeader(win(0), OB_TXT_TRAINING_KOPF, 0);
  ob_Text(&p, 3, OB_TXT_TRAINING);
  gm_Hook.sv_OpenPlayerBar(geb, 0);
  const int32_t k = gm_GebKlasse(geb);
  int32_t buttons[3] = {-1, -1, -1}, texts[3] = {-1, -1, -1};
  for (int r = 0; r < 3 && win(2) >= 0; ++r) {
    d2_AddObj(0, kRowStep * r, kGfxFrame, win(2));
    buttons[r] = d2_AddObj(13, kRowStep * r + 5, kGfxRow + r, win(2));
    if (d2_Obj* o = d2_GetObj(buttons[r])) o->button = 1, o->display_flags |= D2_DF_HIGHLIGHT;
    texts[r] = d2_AddSubWin(64, kRowStep * r, 205, 87, D2_WF_TEXT, win(2));
    font_c(texts[r]);
    // Checked once while the rows are built; an object that arrives while the dialog is open does
    // not enable its row until the next opening.
    if (!ob_TrainingRowEnabled(geb, r)) d2_EnableObj(buttons[r], 0);
  }
  if (win(1) >= 0) d2_SetBackgroundTexture(thief_class(k) ? "Training_DIEB" : "Training_SOLDAT", win(1));
  const uint32_t opened = tb_Ticks.load();
  // No count can be -1, so the first frame writes every text. After that a text is rewritten only
  // when its number changes.
  int32_t shown[3] = {-1, -1, -1};
  while (ob_Frame(&p)) {
    // The backdrop fades in by elapsed ticks and stops at 0.4, reached after 300 ticks (300 /
    // 750).
    if (d2_Win* w = d2_GetWin(win(1))) w->alpha = std::min(float(tb_Ticks.load() - opened) / 750.0f, 0.4f);
    const int32_t counts[3] = {ob_CountTraining(geb, 2), ob_CountTraining(geb, 3), ob_CountHeilung(geb)};
    for (int r = 0; r < 3; ++r) {
      if (texts[r] < 0 || counts[r] == shown[r]) continue;
      shown[r] = counts[r];
      if (r < 2)
        write(texts[r], "$C %i %ii %1s$A %1S", {io_Int(counts[r]), io_Int(kGfxIcon), io_Id(OB_TXT_TRAINING_ZEILE),
                                                 io_Id(OB_TXT_TRAINING_ART + r)});
      else
        write(texts[r], "$C %i %ii %1s", {io_Int(counts[r]), io_Int(kGfxIcon), io_Id(OB_TXT_HEILEN_ZEILE)});
    }
    // The right button works in two stages: with something on the cursor it only drops the
    // selection, and with an empty cursor it closes the panel.
    if (inp_RightUp) {
      if (d2_CountMouseItems() > 0) lc_ClearSelected();
      else ob_Close();
      continue;
    }
    if (!inp_Frame.left_released) continue;
    for (int r = 0; r < 3; ++r) {
      if (buttons[r] < 0 || d2_MouseObj != buttons[r]) continue;
      // With persons on the cursor a row button sends them; with an empty cursor it highlights
      // those already busy in that row.
      if (d2_CountMouseItems() > 0) ob_SendTraining(geb, r, selected_room());
      else select_running(geb, r);
    }
  }
  gm_Hook.sv_ClosePlayerBar();
  lc_ClearSelected();
  ob_CloseForm(&p, true);
  return 0;
}

// ---- equipment ----

void ob_ResetAusruestListe() {
  // Only forgets the handles and deletes nothing on screen. Call it before a window draws its
  // rows; removing live rows is the job of free_row.
  for (ob_AusruestZeile& z : ob_AusruestListe) z = ob_AusruestZeile{};
}

namespace {

// Sets the handle to -1 after deleting, so a second call does nothing and a reused number is never
// deleted by mistake.
void kill(int32_t& handle) {
  if (handle >= 0) d2_DeleteObj(handle);
  handle = -1;
}

void close_win(int32_t& window) {
  if (window >= 0) d2_CloseWin(window);
  window = -1;
}

// Resetting the person to -1 is what makes the row available again; the handles must be released
// before that, or a newcomer would overwrite them.
void free_row(ob_AusruestZeile& z) {
  kill(z.frame), close_win(z.portrait), close_win(z.text);
  for (ob_AusruestSlot& s : z.slots) kill(s.icon), s.prototype = 0;
  z.person = -1;
}

// Depends on sv_CollectRoomCharacters having run this frame, and is bounded by both the count and
// the array size.
bool present(int32_t id) {
  for (int32_t i = 0; i < sv_RoomCharacterCount && i < SV_ROOM_CHARACTERS; ++i)
    if (sv_RoomCharacters[i] && sv_RoomCharacters[i]->id == id) return true;
  return false;
}

bool listed(int32_t id) {
  for (const ob_AusruestZeile& z : ob_AusruestListe)
    if (z.person == id) return true;
  return false;
}

bool thief(const gm_Character* p) {
  const int g = gm_GetBerufGruppe(p->beruf);
  return g >= 10 && g <= 12;
}

gm_ObjektInst* carried(gm_Character* p, int16_t prototype) {
  return gm_FindInListe(gm_CharObjekte(p), prototype);
}

void fill_row(ob_AusruestZeile& z, int row, gm_Character* p, int32_t window) {
  if (z.text >= 0) {
    const float most = p->vitalitaet[2];
    // Health in percent, for example 30 of 40 gives 75. A maximum of 0 shows 0 rather than
    // dividing by it.
    const int32_t health = most > 0.0f ? int32_t(p->vitalitaet[3] / most * 100.0f) : 0;
    write(z.text, "$C%1N2 %i%%", {io_Int(p->slot), io_Int(health)});
    // write has already restored the former window, so it is swapped in again for the two talent
    // labels.
    const int32_t current = d2_CurrentWin;
    d2_CurrentWin = z.text;
    io_Text(OB_TXT_AUSRUEST_TALENT4);
    io_Text(OB_TXT_AUSRUEST_TALENT3);
    d2_CurrentWin = current;
    sv_DrawIconBar(80, 22, gm_GetTalentInt(p, kTalent4), kGfxBar, z.text);
    sv_DrawIconBar(80, 37, gm_GetTalentInt(p, kTalent3), kGfxBar, z.text);
  }
  for (gm_ObjektInst* o = gm_CharObjekte(p); o; o = gm_Next(o)) {
    // Prototype 0 is also the mark of an empty slot, so such an object could never be told apart
    // from one.
    if (o->prototype == 0 || gm_ObjKlasse(o->prototype) == kGeldKlasse) continue;
    bool has = false;
    for (const ob_AusruestSlot& s : z.slots) has = has || s.prototype == o->prototype;
    // A kind that already has a slot is left untouched. This runs every frame, and setting the
    // icon again would wipe the amount the player has just picked.
    if (has) continue;
    // The first empty slot is taken. With six slots, a seventh kind stays unshown until one of the
    // others is gone.
    for (int j = 0; j < OB_AUSRUEST_SLOTS; ++j) {
      ob_AusruestSlot& s = z.slots[j];
      if (s.prototype != 0) continue;
      s.prototype = o->prototype;
      if (window >= 0) {
        // Slots run to the right in steps of 54 and down with the row: slot 1 of row 2 lies at x
        // 134, y 280.
        s.icon = d2_AddInputIconGfx(80 + 54 * j, 40 + kRowStep * row, kGfxWare + o->prototype, D2_IF_NUMBER, window);
        if (s.icon >= 0) d2_SetObjValue(s.icon, 0, o->amount, 0);
      }
      break;
    }
  }
}

} // namespace

// Works in three passes whose order counts: departed persons and lost objects are cleared first,
// so that newcomers and new objects can use the freed places in the same frame; picked amounts are
// read last.
int32_t ob_DrawAusruestListe(int32_t, int32_t window) {
  for (ob_AusruestZeile& z : ob_AusruestListe) {
    if (z.person < 0) continue;
    gm_Character* p = gm_FindCharacter(z.person);
    if (!p || !present(z.person)) {
      free_row(z);
      continue;
    }
    for (ob_AusruestSlot& s : z.slots)
      if (s.prototype != 0 && !carried(p, s.prototype)) kill(s.icon), s.prototype = 0;
  }
  for (int32_t i = 0; i < sv_RoomCharacterCount && i < SV_ROOM_CHARACTERS; ++i) {
    gm_Character* p = sv_RoomCharacters[i];
    if (!p || !thief(p) || listed(p->id)) continue;
    for (int row = 0; row < OB_AUSRUEST_ZEILEN; ++row) {
      ob_AusruestZeile& z = ob_AusruestListe[row];
      if (z.person >= 0) continue;
      // Set even when there is no window, so the list can follow the persons without any drawing.
      z.person = p->id;
      if (window >= 0) {
        z.frame = d2_AddObj(0, kRowStep * row, kGfxFrame, window);
        if (d2_Obj* o = d2_GetObj(z.frame)) o->display_flags |= D2_DF_HIGHLIGHT, o->button = 1;
        // The card goes into a window of its own, which the row closes with it.
        z.portrait = d2_AddSubWin(16, kRowStep * row + 5, kPortraitW, kPortraitH, 0, window);
        if (z.portrait >= 0) gm_Hook.ob_PortraitCard(z.portrait, p->id, 0, 0, 0);
        z.text = d2_AddSubWin(64, kRowStep * row, 180, 80, D2_WF_TEXT, window);
        font_c(z.text);
        write(z.text, OB_TXT_AUSRUEST_NAME, {io_Int(p->slot), io_Int(gm_GetTalentInt(p, kTalent4))});
      }
      break;
    }
  }
  int32_t picked = 0;
  for (int row = 0; row < OB_AUSRUEST_ZEILEN; ++row) {
    ob_AusruestZeile& z = ob_AusruestListe[row];
    gm_Character* p = z.person >= 0 ? gm_FindCharacter(z.person) : nullptr;
    if (!p) continue;
    fill_row(z, row, p, window);
    for (const ob_AusruestSlot& s : z.slots)
      if (s.icon >= 0 && d2_GetObjValue(s.icon) > 0) {
        picked = 1;
        // The cursor is rebuilt from the icons each frame, so dropping a pick means setting the
        // icon's value to 0, not just emptying the cursor.
        d2_SetMouseItem(kGfxWare + s.prototype, int32_t(d2_GetObjValue(s.icon)));
      }
  }
  return picked;
}

gm_ObjektInst* ob_AusruestLager(gm_GebaeudeInst* geb) {
  if (!geb) return nullptr;
  gm_ObjektInst* first = gm_FirstObjekt(geb);
  if (gm_ObjektInst* a = gm_FindInTree(first, kLagerA)) return a;
  return gm_FindInTree(first, kLagerB);
}

// The order of the tests decides which text is shown: not a weapon, then already armed, then
// forbidden. A return of 0 means the request was sent, not that the weapon has arrived; the caller
// has to wait.
int32_t ob_GebeWaffe(gm_Character* person, gm_ObjektInst* storage, int16_t prototype, bool main_cell) {
  if (!person || !storage) return OB_TXT_KEINE_WAFFE;
  if (prototype == 0 || !cmb_GetWaffe(prototype)) return OB_TXT_KEINE_WAFFE;
  if (main_cell && cmb_GetWaffenObjekt(person)) return OB_TXT_HAT_WAFFE;
  if (!ob_MayUseWaffe(person, prototype)) return OB_TXT_WAFFE_VERBOTEN;
  // Receiver first, then giver; take_back passes the two the other way round. One piece changes
  // hands at price 0.
  cm_RequestSellObjekt(person->id, storage->id, prototype, 1, uint8_t(sv_CurrentStadt), 0);
  return 0;
}

namespace {

// The first picked cell of a table and its picked amount.
lc_WarenSlot* first_picked(lc_WarenSlot* slots, int n) {
  for (int i = 0; i < n; ++i)
    if (slots[i].ware != 0 && slots[i].icon >= 0 && d2_GetObjValue(slots[i].icon) > 0) return &slots[i];
  return nullptr;
}

// A click hands over at most one weapon from the main cells and one from the side cells.
void hand_over(gm_Character* p, gm_ObjektInst* lager) {
  cm_MarkRequestsBegin();
  for (int side = 0; side < 2; ++side) {
    lc_WarenSlot* slots = side ? lc_SideSlots : lc_MainSlots;
    const int n = side ? LC_SIDE_SLOTS : LC_MAIN_SLOTS;
    for (lc_WarenSlot* s = first_picked(slots, n); s;) {
      const int32_t refused = ob_GebeWaffe(p, lager, s->ware, side == 0);
      if (refused == 0) {
        // Lowers the pick by one, so with 3 picked the other 2 stay on offer for the next person
        // clicked.
        d2_SetObjValue(s->icon, int32_t(d2_GetObjValue(s->icon)) - 1);
        break;
      }
      box(refused, {}, refused == OB_TXT_WAFFE_VERBOTEN && side == 1 ? 0 : SV_MB_AUTOCLOSE);
      // Any other refusal ends this table only; the side cells still get their turn.
      if (refused != OB_TXT_HAT_WAFFE) break;
      // a second weapon: the next picked cell is tried
      lc_WarenSlot* next = nullptr;
      for (lc_WarenSlot* t = s + 1; t < slots + n && !next; ++t)
        if (t->ware != 0 && t->icon >= 0 && d2_GetObjValue(t->icon) > 0) next = t;
      s = next;
    }
  }
  cm_MarkRequestsEnd();
  ob_WaitMarked();
  // Comes after the wait because the weapon is with the person only once the marked requests are
  // done.
  cmb_AttachWaffe(p);
}

void take_back(gm_ObjektInst* lager) {
  cm_MarkRequestsBegin();
  for (ob_AusruestZeile& z : ob_AusruestListe) {
    gm_Character* p = z.person >= 0 ? gm_FindCharacter(z.person) : nullptr;
    if (!p) continue;
    for (ob_AusruestSlot& s : z.slots)
      if (s.icon >= 0 && d2_GetObjValue(s.icon) > 0) {
        cm_RequestSellObjekt(lager->id, p->id, s.prototype, 1, uint8_t(sv_CurrentStadt), 0);
        // Cleared at once, or the next frame would count the slot as picked again and a further
        // click would send it twice.
        d2_SetObjValue(s.icon, 0);
      }
  }
  cm_MarkRequestsEnd();
  ob_WaitMarked();
  for (const ob_AusruestZeile& z : ob_AusruestListe)
    if (gm_Character* p = z.person >= 0 ? gm_FindCharacter(z.person) : nullptr) cmb_AttachWaffe(p);
}

} // namespace

int32_t ob_DiebesvobraEquipment(gm_GebaeudeInst* geb) {
  if (!geb || !gm_CurrentPlayer) return 0;
  if (!ob_CheckMeisterAbwesend(geb)) return 0;
  gm_ObjektInst* lager = ob_AusruestLager(geb);
  if (!lager) {
    box(OB_TXT_KEIN_LAGER);
    return 0;
  }
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_DiebesvobraEquipment);
  p.word = (sv_MasterFlags & 0x10000) ? 0x7D6C6 : OB_WORD_PANEL;
  ob_OpenForm(&p, OB_FORM_AUSRUESTUNG);
  auto win = [&](int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; };
  ob_Text(&p, 3, OB_TXT_AUSRUEST);
  // Both tables may still hold handles from an earlier opening, which would be taken for live
  // objects of the new form.
  ob_ResetAusruestListe();
  lc_ResetHandelSlots();
  if (win(0) >= 0) sv_AddPanelHeader(win(0), OB_TXT_TRAINING_KOPF, 0);
  const int32_t spin = win(2) >= 0 ? d2_AddInputIcon(624, 348, 120, 22, D2_IF_NUMBER, win(2)) : -1;
  const int klasse = gm_ObjKlasse(lager->prototype);
  const bool transport = lager->prototype == kLagerB || klasse == 17;
  while (ob_Frame(&p)) {
    // Has to precede the drawing below, which keeps or frees rows by this collection.
    sv_CollectRoomCharacters(geb);
    if (transport) {
      lc_FillTransportSlots(geb, lager);
      lc_DrawTransportSlots(p.form, 1, 1, geb, lager);
    } else {
      lc_FillHandelSlots(geb, lager);
      lc_DrawHandelSlots(p.form, 1, 1, geb);
    }
    const int32_t picked = ob_DrawAusruestListe(p.form, win(2));
    int32_t rows = 0;
    for (const ob_AusruestZeile& z : ob_AusruestListe) rows += z.person >= 0;
    if (spin >= 0) d2_SetObjValue(spin, 0, rows, rows);
    if (inp_RightUp) {
      if (d2_CountMouseItems() > 0) {
        // All three places that hold a pick are cleared together: cursor, storage cells and row
        // icons. A value left in an icon would put its object back on the cursor in the next
        // frame.
        d2_ClearMouseItems();
        lc_ResetHandelSlots();
        for (ob_AusruestZeile& z : ob_AusruestListe)
          for (ob_AusruestSlot& s : z.slots)
            if (s.icon >= 0) d2_SetObjValue(s.icon, 0);
      } else {
        ob_Close();
      }
      continue;
    }
    if (!inp_Frame.left_released) continue;
    // Objects picked from a person and released over the storage window go back; this is tested
    // before the hand-over.
    if (picked && d2_HoverWin == win(1)) {
      take_back(lager);
      continue;
    }
    // Without a picked storage cell, a click on a person's frame does nothing.
    const bool cells = first_picked(lc_MainSlots, LC_MAIN_SLOTS) || first_picked(lc_SideSlots, LC_SIDE_SLOTS);
    for (const ob_AusruestZeile& z : ob_AusruestListe)
      if (cells && z.frame >= 0 && d2_MouseObj == z.frame)
        if (gm_Character* person = gm_FindCharacter(z.person)) hand_over(person, lager);
  }
  ob_CloseForm(&p, true);
  return 0;
}

void ob_InstallTrainingHooks() {
  gm_Hook.ob_OpenTraining = ob_OpenTraining;
  gm_Hook.ob_DiebesvobraEquipment = ob_DiebesvobraEquipment;
  gm_Hook.ob_ResetAusruestListe = ob_ResetAusruestListe;
  gm_Hook.ob_DrawAusruestListe = ob_DrawAusruestListe;
}
