/*
 * Works out what three panels can offer the current player, draws them and turns a button press
 * into command requests. The panels share one course: read the player's state, open a form, fill
 * its numbered windows, then loop on ob_Frame and ob_Step until ob_Close is called, and close the
 * form. ob_TalentStand and ob_BardeStand decide text, cost and price before drawing, and the
 * button later acts on those same values. Action records needed across frames are kept by serial
 * and looked up again, since they can vanish while a panel is open. ob_InstallTalentHooks must run
 * before the hook table can reach the panels.
 */
#include "panels/ob_talent.h"

#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_zustand.h"
#include "locations/lc_contacts.h"
#include "panels/ob_frame.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "platform/txt.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_buch.h"
#include "town/prv.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/msx/msx.h"

namespace {

constexpr int32_t kSliderGfx = 1090;
constexpr int kStufen = 6; // pictures per talent
constexpr uint8_t kFlagsTraining = 1;

// Gives -1 while no form is open, so callers test the window before drawing into it directly.
int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }
int32_t width_of(int32_t win) {
  const d2_Win* w = win >= 0 ? d2_GetWin(win) : nullptr;
  return w ? w->width : 0;
}

// A character without a slot counts as gone, the same as an id that is not found.
gm_Character* person(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->slot != GM_SLOT_NONE ? p : nullptr;
}

// The texts' second language puts the name before the cost.
bool name_first() { return std::strcmp(txt_Language, "english") == 0; }

// A negative privilege means none exists and answers false, which is how talent 0 keeps its full
// cost.
bool holds(int32_t privileg, gm_Character* p) {
  if (privileg < 0 || !p) return false;
  PrvEvent e{};
  e.event = PRV_BESCHREIBEN;
  return ob_HasPrivileg(privileg, p, &e);
}

// The pictures lie in runs of six per talent: talent 2 at level 3 gives 589 + 12 + 3 = 604.
int32_t picture(int talent, int stufe) { return OB_GFX_TALENT + kStufen * talent + stufe; }

// The form opened, and the log told which, for scripted visits.
void open(ob_Panel* p, const char* form) {
  ob_OpenForm(p, form);
  if (p->form < 0) return;
  char line[128];
  std::snprintf(line, sizeof line, "panel opened: %s", form);
  err_Log("ob_talent", __LINE__, line, ERR_CH_ERROR);
}
// The form's name is read for the log before ob_CloseForm, while p->form still indexes d2_Forms.
void close(ob_Panel* p, bool location_dialog) {
  if (p->form >= 0) {
    char line[128];
    std::snprintf(line, sizeof line, "panel closed: %s", d2_Forms[p->form].name);
    err_Log("ob_talent", __LINE__, line, ERR_CH_ERROR);
  }
  ob_CloseForm(p, location_dialog);
}

} // namespace

// ---- the talent window ----

int ob_TalentStufe(int32_t value) {
  // The factor is slightly below 1/42, so 42 alone would give 0.999999 and drop to level 0; the
  // added 1e-4 lifts exact multiples over the edge, while 41 stays at 0. A full 252 would give 6
  // and is cut to 5, the last picture.
  const int s = value > 0 ? int(float(value) * 0.0238095f + 1e-4f) : 0;
  return s > 5 ? 5 : s;
}

// The cost bands are 42 wide, like the picture levels. The privilege can bring the cost to 0: at
// 41 it is 1 - 1, at 42 it is 2 - 1 = 1.
int32_t ob_TalentKosten(int32_t v, bool privileg) {
  const int32_t k = v <= 41 ? 1 : v <= 83 ? 2 : v <= 125 ? 4 : v <= 167 ? 6 : v <= 209 ? 9 : 12;
  return privileg ? k - 1 : k;
}

int32_t ob_TalentPrivileg(int talent) {
  static constexpr int32_t kPrivileg[OB_TALENTE] = {-1, 26, 23, 24, 25};
  return talent >= 0 && talent < OB_TALENTE ? kPrivileg[talent] : -1;
}

// The refusals are tested in order: a running training of whichever talent hides the rest, then a
// full value, then too few points. With bad arguments the default comes back, whose text is the
// offer but whose trainierbar is false, so callers must go by trainierbar.
ob_TalentAngebot ob_TalentStand(gm_Character* me, int talent) {
  ob_TalentAngebot a;
  if (!me || talent < 0 || talent >= OB_TALENTE) return a;
  a.training = he_FindFirst(2, HE_KEY_TYPE, int32_t(OB_HE_TALENT_SPIELER), HE_KEY_PERSON, int32_t(me->slot));
  const int32_t v = me->talente[talent];
  const bool privileg = holds(ob_TalentPrivileg(talent), me);
  a.kosten = ob_TalentKosten(v, privileg);
  a.privileg = privileg;
  if (a.training)
    a.text = OB_TXT_TALENT_LAEUFT;
  else if (v > 251)
    a.text = OB_TXT_TALENT_MAX;
  else if (me->aktion[GM_AKTION_PUNKTE] < a.kosten)
    a.text = OB_TXT_TALENT_PUNKTE;
  else {
    a.text = privileg ? OB_TXT_TALENT_PRIVILEG : OB_TXT_TALENT_ANGEBOT;
    a.trainierbar = true;
  }
  return a;
}

// Points, value and a running training are not checked here; the caller must have had trainierbar
// from ob_TalentStand and pass its kosten. Neither request is waited for.
int32_t ob_TalentTrainieren(gm_Character* me, int talent, int32_t kosten) {
  if (!me || talent < 0 || talent >= OB_TALENTE) return -1;
  cm_RequestChangeAP(me->id, -kosten);
  HE_request r = he_NewRequest(OB_HE_TALENT_SPIELER, me->id, kFlagsTraining);
  r.owner = me->id;
  // The talent travels in the first data byte, where ob_ShowTalent reads it back to name the
  // running training.
  r.data[0] = uint8_t(talent);
  const int32_t slot = cm_RequestAllocHE(&r);
  gm_Hook.FTReportEvent(OB_FT_TALENT, me, 0, talent);
  return slot;
}

float ob_TalentFortschritt(const HE* a) {
  if (!a) return 0.0f;
  const int32_t all = gm_DiffMinutes(&a->start_date, &a->next_run);
  const int32_t done = gm_DiffMinutes(&a->start_date, &gm_CurrentDate);
  // A span of zero or less counts as finished, which also keeps the division below from a zero
  // divisor. With 120 minutes in all and 30 gone the result is 0.25.
  if (all <= 0) return 1.0f;
  const float f = float(done) / float(all);
  return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

void ob_ShowTalent(gm_GebaeudeInst*, gm_ObjektInst*, int32_t talent) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || talent < 0 || talent >= OB_TALENTE) return;
  const ob_TalentAngebot a = ob_TalentStand(me, talent);
  const int32_t v = me->talente[talent];
  const int32_t name = OB_TXT_TALENT_NAME + talent;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ShowTalent);
  open(&p, OB_FORM_TALENTE);
  if (p.form >= 0) sv_RestoreWindowPos(window_of(p, 0), 0);
  ob_Text(&p, 1, OB_TXT_TALENT_KOPF, {io_Id(name), io_Id(OB_TXT_TALENT_TEXT + talent)});
  const int32_t win2 = window_of(p, 2);
  const int32_t half = width_of(win2) / 2;
  int32_t bild = -1;
  if (win2 >= 0) {
    bild = d2_AddObj(half - 24, 4, picture(talent, ob_TalentStufe(v)), win2);
    const int32_t slider = d2_AddSlider(half - 35, 52, 64, v, OB_TALENT_MAX, kSliderGfx, D2_SF_HORIZONTAL, win2);
    // The slider is disabled because it just shows the value; the player must not drag it.
    if (slider >= 0) d2_EnableObj(slider, 0);
    sv_DrawIconBar(half - 35, 70, v, OB_GFX_TALENT_BAR, win2);
  }
  int32_t buttons[1] = {-1};
  int32_t cancel = -1;
  int32_t base = -1;
  switch (a.text) {
  case OB_TXT_TALENT_LAEUFT: {
    // The running training may be for another talent than the one this window shows, so its name
    // comes from the record; an index outside the five falls back to the first name.
    const int t = a.training ? a.training->data[0] : talent;
    ob_Text(&p, 3, a.text, {io_Id(OB_TXT_TALENT_NAME + (t < OB_TALENTE ? t : 0)), io_Id(name)});
    break;
  }
  case OB_TXT_TALENT_MAX: ob_Text(&p, 3, a.text); break;
  case OB_TXT_TALENT_PUNKTE: ob_Text(&p, 3, a.text, {io_Int(a.kosten), io_Id(name)}); break;
  case OB_TXT_TALENT_PRIVILEG: {
    // Office 3 gives text 563 for a woman and 528 for a man.
    const int32_t titel = OB_TXT_AMT_FRAU + me->amt - (me->sex == 0 ? 35 : 0);
    base = name_first() ? ob_Text(&p, 3, a.text, {io_Id(titel), io_Id(name), io_Int(a.kosten)})
                        : ob_Text(&p, 3, a.text, {io_Id(titel), io_Int(a.kosten), io_Id(name)});
    break;
  }
  default: base = ob_Text(&p, 3, a.text, {io_Int(a.kosten), io_Id(name)}); break;
  }
  // base was set by one of the two offer texts, the cases in which trainierbar is true; otherwise
  // the button handles stay -1.
  if (a.trainierbar) {
    buttons[0] = ob_Button(&p, 3, base, 0);
    cancel = ob_Button(&p, 3, base, 1);
  }
  // The serial is kept instead of the pointer, because the record can end while the window is
  // open.
  const int32_t serial = a.training ? a.training->serial : -1;
  while (ob_Frame(&p)) {
    if (serial >= 0 && bild >= 0) {
      const HE* running = he_FindSerial(serial);
      // A record no longer found counts as done and shows the last picture. A share of 0.25 gives
      // int(1.25) = picture 1, and 1.0 gives picture 5.
      const float f = running ? ob_TalentFortschritt(running) : 1.0f;
      const int stufe = int(f * float(kStufen - 1) + 1e-4f);
      d2_SetObjGfx(bild, picture(talent, stufe));
    }
    int which = -1;
    const ob_Answer ans = ob_Step(&p, buttons, a.trainierbar ? 1 : 0, cancel, &which);
    if (ans == OB_BUTTON && a.trainierbar) {
      ob_TalentTrainieren(me, talent, a.kosten);
      // Closing at once keeps a second press from buying the training twice.
      ob_Close();
    } else if (ans == OB_CANCEL || (ans == OB_CLOSE && d2_CountMouseItems() == 0)) {
      // A close is ignored while items hang on the mouse; the cancel button works regardless.
      ob_Close();
    }
  }
  close(&p, true);
}

// ---- the pamphlet board ----

int ob_ListPamphlete(int32_t* serials, int max) {
  // he_fn_Handlung takes no argument and goes on with the search he_FindFirst began, so the loop
  // body must not start another one.
  int n = 0;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(OB_HE_PAMPHLET)); a && n < max; a = he_fn_Handlung())
    if (a->phase >= 0 && person(he_GetData32(a, 16))) serials[n++] = a->serial;
  return n;
}

// The points are checked first but spent last, after the command has reported 1, so a failed or
// refused request costs nothing.
int32_t ob_PamphletAbreissen(gm_Character* me, int32_t serial) {
  HE* a = he_FindSerial(serial);
  if (!me || !a || a->type != OB_HE_PAMPHLET) return 0;
  if (!sv_CheckAP(me, OB_PAMPHLET_PUNKTE)) return 0;
  // The change goes only in the request: the record waits for the command.
  HE copy = *a;
  // Setting the next run to the present makes the pamphlet's action due now; its phase is sent
  // unchanged.
  copy.next_run = gm_CurrentDate;
  const int32_t slot = cm_RequestSetHE(uint8_t(a->phase), &copy);
  if (slot < 0 || ob_WaitRequest(slot) != 1) return 0;
  eval_ChangeAP(me, -OB_PAMPHLET_PUNKTE);
  return 1;
}

void ob_OpenPamphletBrett(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenPamphletBrett);
  open(&p, OB_FORM_PAMPHLET_BRETT);
  ob_Text(&p, 0, OB_TXT_BRETT_KOPF);
  int32_t serials[OB_PAMPHLET_ZEILEN] = {};
  int32_t buttons[OB_PAMPHLET_ZEILEN] = {-1, -1, -1, -1};
  int n = 0;
  // Row i owns windows 2i + 1 for the text and 2i + 2 for the button, so row 3 uses 7 and 8. Both
  // are cleared first and the handle set to -1, so rows without a pamphlet stay blank and cannot
  // be pressed.
  auto rebuild = [&] {
    n = ob_ListPamphlete(serials, OB_PAMPHLET_ZEILEN);
    for (int i = 0; i < OB_PAMPHLET_ZEILEN; ++i) {
      buttons[i] = -1;
      for (int w : {2 * i + 1, 2 * i + 2})
        if (window_of(p, w) >= 0) d2_ClearWin(window_of(p, w), 0);
      if (i >= n) continue;
      const HE* a = he_FindSerial(serials[i]);
      const gm_Character* target = a ? person(he_GetData32(a, 16)) : nullptr;
      if (!target) continue;
      ob_Text(&p, 2 * i + 1, OB_TXT_BRETT_ZEILE, {io_Id(OB_TXT_PAMPHLET), io_Int(target->slot)});
      buttons[i] = ob_Button(&p, 2 * i + 2, ob_Text(&p, 2 * i + 2, OB_TXT_BRETT_KNOPF, {io_Int(OB_PAMPHLET_PUNKTE)}), 0);
    }
  };
  rebuild();
  uint32_t next = tb_Ticks.load() + OB_PAMPHLET_TAKT;
  while (ob_Frame(&p)) {
    // The signed difference stays right when the 32-bit tick counter wraps: with next at 16 and
    // the counter still 32 ticks short of it, before the wrap, it is -32 and the board waits.
    if (int32_t(tb_Ticks.load() - next) >= 0) {
      next = tb_Ticks.load() + OB_PAMPHLET_TAKT;
      rebuild();
    }
    int which = -1;
    const ob_Answer ans = ob_Step(&p, buttons, OB_PAMPHLET_ZEILEN, -1, &which);
    if (ans == OB_BUTTON && which >= 0 && which < n) {
      // Rebuilding at once removes the row without waiting for the next beat.
      if (ob_PamphletAbreissen(me, serials[which])) rebuild();
    } else if (ans == OB_CLOSE || ans == OB_CANCEL) {
      ob_Close();
    }
  }
  close(&p, true);
}

// ---- the bard ----

HE* ob_FindBarde() {
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(OB_HE_BARDE)); a; a = he_fn_Handlung())
    if (a->phase == 2) return a;
  return nullptr;
}

// A price other than 0 comes back only with the offer text, and that text only with a book entry,
// so ob_OpenBarde may use entry without a test there.
ob_BardeAngebot ob_BardeStand(const gm_Character* me, const HE* barde) {
  ob_BardeAngebot o;
  if (!me || !barde) return o;
  o.book = uint16_t(he_GetData16(barde, 0));
  o.entry = buch_GetEntry(o.book);
  if (me->flags & BUCH_FLAG_GEKAUFT) {
    o.text = OB_TXT_BARDE_GELESEN;
    return o;
  }
  o.preis = buch_CalcPreis(me);
  o.text = o.preis == 0 || !o.entry ? OB_TXT_BARDE_ARM : OB_TXT_BARDE_ANGEBOT;
  if (!o.entry) o.preis = 0;
  return o;
}

int32_t ob_BardeWartenBeenden(const gm_Character* me, const HE* barde) {
  if (!me || !barde) return -1;
  HE* w = he_FindFirst(3, HE_KEY_TYPE, int32_t(OB_HE_MESSAGEBOX), HE_KEY_PERSON, int32_t(me->slot), HE_KEY_OWNER,
                       barde->serial);
  // A negative phase means the action is already ending and needs no second request.
  if (!w || w->phase < 0) return -1;
  return cm_RequestSetHE(255, w);
}

// A talent book with value 2 yields argument 4812, a skill book with value 3 yields 449. A talent
// index of 5 or more gets the general text and argument -1.
int32_t ob_BardeErgebnis(const buch_Entry* e, int32_t* arg) {
  *arg = -1;
  if (!e) return OB_TXT_BARDE_SONST;
  if (e->art == BUCH_TALENT && e->wert < OB_TALENTE) {
    *arg = OB_TXT_TALENT_NAME + e->wert;
    return OB_TXT_BARDE_TALENT;
  }
  if (e->art == BUCH_BERUF) {
    *arg = OB_TXT_FERTIGKEIT + e->wert;
    return OB_TXT_BARDE_BERUF;
  }
  return OB_TXT_BARDE_SONST;
}

namespace {

// The poem and, after a right click, what the reading did; a right click closes.
void gedicht(const buch_Entry* e) {
  ob_Panel p;
  p.self = sv_ScreenIdOf(gedicht);
  open(&p, OB_FORM_BARDE2);
  ob_Text(&p, 1, "$Z$[%s$]", {io_Id(e->titel)});
  ob_Text(&p, 2, e->titel + 2);
  if (window_of(p, 3) >= 0) d2_AddScrollArrows(-1, -1, window_of(p, 3), window_of(p, 2), OB_GFX_SCROLL);
  bool ergebnis = false;
  while (ob_Frame(&p)) {
    // The first close answer swaps the poem for the result, the second one ends the loop.
    if (ob_Step(&p, nullptr, 0, -1, nullptr) != OB_CLOSE) continue;
    if (ergebnis) {
      ob_Close();
      continue;
    }
    ergebnis = true;
    for (int w : {1, 2})
      if (window_of(p, w) >= 0) d2_ClearWin(window_of(p, w), 0);
    ob_Text(&p, 1, OB_TXT_BARDE_ENDE);
    int32_t arg = -1;
    const int32_t text = ob_BardeErgebnis(e, &arg);
    if (arg >= 0)
      ob_Text(&p, 2, text, {io_Id(arg)});
    else
      ob_Text(&p, 2, text);
  }
  close(&p, false);
}

} // namespace

void ob_OpenBarde(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  HE* barde = ob_FindBarde();
  // The waiting action is ended on opening the window, whether or not the player then buys.
  if (me && barde) ob_BardeWartenBeenden(me, barde);
  const ob_BardeAngebot o = ob_BardeStand(me, barde);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenBarde);
  open(&p, OB_FORM_BARDE);
  if (p.form >= 0) sv_RestoreWindowPos(window_of(p, 0), 0);
  int32_t buy[1] = {-1};
  int32_t cancel = -1;
  if (o.text == OB_TXT_BARDE_ANGEBOT) {
    msx_SetFadeTime(OB_BARDE_FADE_MS);
    const int32_t base = ob_Text(&p, 1, o.text, {io_Id(o.entry->titel + 1), io_Int(o.preis)});
    buy[0] = ob_Button(&p, 1, base, 0);
    cancel = ob_Button(&p, 1, base, 1);
  } else {
    ob_Text(&p, 1, o.text);
  }
  bool gekauft = false;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer ans = ob_Step(&p, buy, buy[0] >= 0 ? 1 : 0, cancel, &which);
    if (ans == OB_BUTTON && o.text == OB_TXT_BARDE_ANGEBOT && me) {
      buch_Lesen(me, o.preis, o.book);
      gekauft = true;
      ob_Close();
    } else if (ans == OB_CLOSE || ans == OB_CANCEL) {
      ob_Close();
    }
  }
  // After a purchase the poem still follows, so the location is not told of the closing here;
  // lc_DialogClosed does that once the poem is shut.
  close(&p, !gekauft);
  if (gekauft && o.entry) {
    gedicht(o.entry);
    lc_DialogClosed();
  }
}

void ob_InstallTalentHooks() {
  gm_Hook.ob_ShowTalent = ob_ShowTalent;
  gm_Hook.ob_OpenPamphletBrett = ob_OpenPamphletBrett;
  gm_Hook.ob_OpenBarde = ob_OpenBarde;
}
