// The privileges window. Holding and using a privilege is the dispatcher's and the dialogs'
// business; the window keeps only its mode, the victim, the statuses it last saw and the
// buttons of its lines.
#include "panels/ob_privilegien.h"

#include "actions/he.h"
#include "actions/handlers/he_justiz.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_frame.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "platform/txt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

ob_PrvFenster ob_Privilegien;
// Questions and uses go through this pointer, which can be set to another function with the same
// signature.
uint8_t (*ob_PrvDispatch)(int number, gm_Character* person, PrvEvent* event) = prv_Dispatch;

namespace {

constexpr int32_t kGfxPfeile = 1747;
constexpr char kZeile[] = "%ia[%s]";
constexpr char kTrenner[] = "$A";
constexpr int32_t kFtBeginn = 0, kFtEnde = 1;

uint8_t describe_event(const ob_PrvFenster* w) {
  return w->mode == PRV_DURCH_OPFER ? PRV_BESCHREIBEN_OPFER : PRV_BESCHREIBEN;
}

// The event is emptied before the call, so no description from the previous privilege remains;
// kind and victim are carried over. Callers therefore set w->event.event once and may ask
// repeatedly.
uint8_t ask(ob_PrvFenster* w, gm_Character* player, int n) {
  const uint8_t event = w->event.event;
  gm_Character* victim = w->victim;
  w->event = PrvEvent{};
  w->event.event = event;
  w->event.victim = victim;
  return ob_PrvDispatch(n, player, &w->event);
}

void draw(ob_PrvFenster* w, const ob_Panel* p, gm_Character* player) {
  w->redraw = false;
  // The windows are about to be cleared, so the old button handles must not match a click any
  // more.
  w->switch_button = -1;
  for (int32_t& b : w->buttons) b = -1;
  int numbers[PRV_COUNT] = {};
  bool greyed[PRV_COUNT] = {};
  // This has to run before the mode is read below: it returns to the player's own list when the
  // victim is gone, and the other branch uses w->victim without a check.
  const int n = ob_PrvZeilen(w, player, numbers, greyed);
  if (p->form < 0) return;
  for (int32_t win : {1, 2, 3}) d2_ClearWin(d2_GetFormWin(p->form, win), 0);
  ob_Text(p, 2, "$C");
  if (w->mode == PRV_GEHALTEN) {
    ob_Text(p, 1, OB_TXT_PRV_EIGENE);
    if (w->victim) w->switch_button = ob_Button(p, 3, ob_Text(p, 3, OB_TXT_PRV_OPFER, {io_Int(w->victim->slot)}), 0);
  } else {
    ob_Text(p, 1, OB_TXT_PRV_DURCH_OPFER);
    w->switch_button = ob_Button(p, 3, ob_Text(p, 3, OB_TXT_PRV_OPFER_ZEIGEN, {io_Int(w->victim->slot)}), 0);
  }
  for (int i = 0; i < n; ++i) {
    const int k = numbers[i];
    w->event.event = describe_event(w);
    // Asked again for this line's description; the status was already judged by ob_PrvZeilen.
    ask(w, player, k);
    if (i > 0) ob_Text(p, 2, kTrenner);
    const int32_t button = ob_Button(p, 2, ob_Text(p, 2, kZeile, {io_Str(w->event.description)}), 0);
    // A greyed line gets no entry in w->buttons, so the click loop cannot use it.
    if (greyed[i]) {
      if (d2_Obj* o = d2_GetObj(button)) o->grey = 1;
      if (button >= 0) d2_EnableObj(button, 0);
    } else {
      w->buttons[k] = button;
    }
  }
  w->event.event = describe_event(w);
  const int32_t arrows = d2_GetFormWin(p->form, 4);
  d2_ClearWin(arrows, 0);
  if (w->scrolls) d2_AddScrollArrows(-1, -1, arrows, d2_GetFormWin(p->form, 2), kGfxPfeile);
}

} // namespace

// Returns the victim of the first running blackmail by the player whose person still exists; a
// vanished victim does not end the search.
gm_Character* ob_PrvFindOpfer(const gm_Character* player) {
  if (!player) return nullptr;
  for (int32_t r = 0, n = he_OrderCount(); r < n; ++r) {
    const HE* a = he_OrderAt(r);
    if (!a || a->type != HE_ERPRESSUNG || a->phase < 0 || he_GetData32(a, he_druck::BLACKMAILER69) != player->id)
      continue;
    gm_Character* v = gm_FindCharacter(he_GetData32(a, he_druck::VICTIM69));
    if (v && v->slot != GM_SLOT_NONE) return v;
  }
  return nullptr;
}

void ob_PrvReset(ob_PrvFenster* w) {
  *w = ob_PrvFenster{};
  w->event.event = PRV_BESCHREIBEN;
  for (uint8_t& s : w->status) s = PRV_NICHT;
  for (int32_t& b : w->buttons) b = -1;
}

bool ob_PrvPoll(ob_PrvFenster* w, gm_Character* player) {
  if (!w || !player) return false;
  // A remembered victim keeps the search going after the player's flag is gone, which is how the
  // victim gets dropped.
  if ((player->flags & PRV_BIT_ERPRESSER) || w->victim) {
    gm_Character* v = ob_PrvFindOpfer(player);
    if (v != w->victim) {
      w->victim = v;
      w->redraw = true;
      // A changed victim also leaves the victim's list, as that list belonged to the former one.
      w->mode = PRV_GEHALTEN;
    }
  }
  w->event.event = describe_event(w);
  for (int n = 0; n < PRV_COUNT; ++n) {
    // The loop does not stop at the first change, so that all stored statuses are up to date
    // afterwards.
    const uint8_t s = ask(w, player, n);
    if (s != w->status[n]) w->redraw = true;
    w->status[n] = s;
  }
  return w->redraw;
}

int ob_PrvZeilen(ob_PrvFenster* w, gm_Character* player, int numbers[PRV_COUNT], bool greyed[PRV_COUNT]) {
  if (w->mode == PRV_DURCH_OPFER && !w->victim) w->mode = PRV_GEHALTEN;
  int lines = 0;
  w->event.event = describe_event(w);
  for (int n = 0; n < PRV_COUNT; ++n) {
    const uint8_t s = ask(w, player, n);
    // Locked privileges appear, greyed, in the player's own list but not in the victim's.
    const bool grey = w->mode == PRV_GEHALTEN && s == PRV_GESPERRT;
    w->greyed[n] = grey;
    // Modes and statuses share values, so the mode itself selects the lines. If 2 and 5 qualify,
    // numbers starts with 2, 5 and lines is 2.
    if (s != w->mode && !grey) continue;
    numbers[lines] = n;
    greyed[lines] = grey;
    ++lines;
  }
  w->lines = lines;
  w->scrolls = lines > OB_PRV_ZEILEN;
  return lines;
}

uint8_t ob_PrvNutzen(ob_PrvFenster* w, gm_Character* player, int number) {
  if (!w || number < 0 || number >= PRV_COUNT) return PRV_FEHLER;
  w->event.event = w->mode == PRV_DURCH_OPFER ? PRV_NUTZEN_OPFER : PRV_NUTZEN;
  const uint8_t r = ask(w, player, number);
  if (r & PRV_NEU_ZEICHNEN) {
    // The new status comes from the answer's two status bits, without waiting for the next poll.
    w->status[number] = uint8_t(r & (PRV_GEHALTEN | PRV_ERPRESSUNG));
    w->redraw = true;
  }
  // The event kind persists between calls, so it is set back to describing; a later question must
  // not use the privilege again.
  w->event.event = describe_event(w);
  return r;
}

void ob_OpenPrivilegien() {
  gm_Character* player = gm_CurrentPlayer;
  if (!player) return;
  if (gm_Hook.sv_ObjectsBusy()) {
    if (const char* busy = txt_Texts[OB_TXT_PRV_BESCHAEFTIGT]) prv_ShowMessage(busy, 0, PRV_PANEL_WORD);
    return;
  }
  if (!ob_CheckWindow(OB_PRV_WINDOW_BIT)) return;
  // This report is paired with the one at the end, so from here on the loop is left through
  // ob_Close and not by return.
  gm_Hook.FTReportEvent(OB_FT_PRIVILEGIEN, nullptr, kFtBeginn, 0);
  ob_PrvFenster& w = ob_Privilegien;
  ob_PrvReset(&w);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenPrivilegien);
  p.word = PRV_PANEL_WORD;
  ob_OpenForm(&p, OB_FORM_PRIVILEGIEN);
  bool first = true;
  while (ob_Frame(&p)) {
    // Read anew each frame, as the current player may change or vanish while the window is open.
    player = gm_CurrentPlayer;
    if (!player) {
      ob_Close();
      continue;
    }
    const uint32_t now = tb_Ticks.load();
    // Polling asks about all privileges, so it waits OB_PRV_POLL_TICKS between rounds; first
    // forces a round at once.
    if (first || now >= w.next_poll) {
      first = false;
      w.next_poll = now + OB_PRV_POLL_TICKS;
      ob_PrvPoll(&w, player);
    }
    if (w.redraw) draw(&w, &p, player);
    if (inp_RightUp) {
      ob_Close();
      continue;
    }
    if (d2_ClickId != OB_CLICK_TEXT_BUTTON || d2_MouseObj < 0) continue;
    if (w.switch_button >= 0 && d2_MouseObj == w.switch_button) {
      w.mode = w.mode == PRV_GEHALTEN ? uint8_t(PRV_DURCH_OPFER) : uint8_t(PRV_GEHALTEN);
      w.redraw = true;
      continue;
    }
    for (int n = 0; n < PRV_COUNT; ++n) {
      if (w.buttons[n] < 0 || w.buttons[n] != d2_MouseObj) continue;
      // The form takes no input while the privilege is being used, and is enabled again whatever
      // the result.
      if (p.form >= 0) d2_EnableForm(p.form, 0);
      ob_PrvNutzen(&w, player, n);
      if (p.form >= 0) d2_EnableForm(p.form, 1);
      break;
    }
  }
  ob_CloseForm(&p, false);
  gm_Hook.FTReportEvent(OB_FT_PRIVILEGIEN, nullptr, kFtEnde, 0);
}
