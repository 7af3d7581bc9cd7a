/*
 * Lets the current player plan a feast at home or pay for a banquet in a building, and sends the
 * outcome as requests. Planning works on a local ob_FestPlan: questions settle kind and size, a
 * loop adds and removes guests, and sending turns the plan into an action, invitations and guest
 * fields of the feast object. The kind and size bytes reach that object as soon as they are
 * chosen, while the guests wait for the send button. A later visit finds the running action and
 * rebuilds the plan from the object, so writer and reader must agree on the byte offsets.
 */
#include "panels/ob_fest.h"

#include <algorithm>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "ai/ai_antworten.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_contacts.h"
#include "panels/ob_frame.h"
#include "platform/inp.h"
#include "shell/ingame/sv_aids.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr uint8_t kFlagsFest = 2, kFlagsEinladung = 1, kFlagsEinladungKopf = 9, kFlagsGelage = 1;
constexpr int32_t kFieldW = 120, kFieldH = 22, kMargin = 14;

// Gives -1 while the form is not open, so callers can test the window number instead of the form.
int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }

// The plan stores ids but the person texts take a slot, so the id is translated here; an id that
// finds nobody becomes -1.
io_Arg person_arg(int32_t id) {
  const gm_Character* c = gm_FindCharacter(id);
  return io_Int(c ? c->slot : -1);
}

// 1..n click areas of a choice question; the index picked, -1 a right click (no choice).
int32_t ask_choice(const ob_Panel& tmpl, int32_t question, int32_t first, int count) {
  // Works on a copy, so the caller's template stays unopened and can serve the next question or
  // the main form.
  ob_Panel p = tmpl;
  ob_OpenForm(&p, OB_FORM_FEST2);
  ob_Text(&p, 1, question);
  int32_t areas[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  for (int i = 0; i < count && i < 8; ++i) {
    const bool last = i == count - 1;
    // The area's position equals the option's offset from the first text id. With first 4998, a
    // click on the third option gives 2, which is stored directly as the kind.
    areas[i] = ob_Button(&p, 1, ob_Text(&p, 1, last ? "$L%in[%s]" : "$L%ia[%s]$A", {io_Id(first + i)}), 0);
  }
  int32_t picked = -1;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, areas, count, -1, &which);
    if (a == OB_BUTTON) {
      picked = which;
      ob_Close();
    } else if (a == OB_CLOSE) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
  return picked;
}

// Shows a feast that is already fixed, and serves both a running feast and one just sent. The date
// comes as its own argument because a plan read back from the object carries none.
void summary(const ob_Panel& tmpl, const ob_FestPlan& plan, const gm_Date& when, bool saal) {
  ob_Panel p = tmpl;
  ob_OpenForm(&p, OB_FORM_FEST2);
  ob_Text(&p, 1, OB_TXT_FEST_GEPLANT, {io_Dat(&when)});
  for (int32_t id : plan.gaeste)
    if (id != -1 && gm_FindCharacter(id)) ob_Text(&p, 1, OB_TXT_FEST_GEPLANT_GAST, {person_arg(id)});
  ob_Text(&p, 1, OB_TXT_FEST_GEPLANT_ART, {io_Id(OB_TXT_FEST_ART + plan.art)});
  if (saal) ob_Text(&p, 1, OB_TXT_FEST_GEPLANT_GROESSE, {io_Id(OB_TXT_FEST_GROESSE + plan.groesse)});
  // The cost is calculated afresh for the current player as host, not read from the object or the
  // action.
  ob_Text(&p, 1, OB_TXT_FEST_GEPLANT_KOSTEN, {io_Int(ob_ShowGeld(ob_FestKosten(plan, gm_CurrentPlayer)))});
  while (ob_Frame(&p))
    if (inp_RightUp) ob_Close();
  ob_CloseForm(&p, false);
}

} // namespace

// The day is advanced before the clock is set, so the hour of planning does not matter: 01:00 and
// 23:30 on day 5 both give day 6 at 20:00.
gm_Date ob_FestDatum(const gm_Date& now) {
  gm_Date d = now;
  gm_AddTime(&d, 24, 0, 0);
  gm_SetTimeOfDay(&d, 20, 0, 0);
  return d;
}

HE* ob_FindFest(const gm_GebaeudeInst* home) {
  if (!home) return nullptr;
  // The search is keyed on action type and home id, and he_fn_Handlung continues it. Actions with
  // a negative phase are passed over, so one of those does not block a new feast.
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(OB_HE_FEST), HE_KEY_OWNER, home->id); a; a = he_fn_Handlung())
    if (a->phase >= 0) return a;
  return nullptr;
}

bool ob_HatFestsaal(const gm_GebaeudeInst* home) {
  return home && gm_FindInTree(gm_FirstObjekt(home), OB_PROT_FESTSAAL) != nullptr;
}

// Reads the record by byte offset. Guests that are found move up to the front: stored ids 7, 0, 9,
// -1 give 7, 9, -1, -1 if 7 and 9 exist. The date keeps its default, and a null object gives the
// default plan.
ob_FestPlan ob_ReadFest(const gm_ObjektInst* obj) {
  ob_FestPlan plan;
  if (!obj) return plan;
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(obj);
  int n = 0;
  for (int i = 0; i < OB_FEST_GAESTE; ++i) {
    int32_t id = 0;
    std::memcpy(&id, rec + OB_FEST_GAST + 4 * i, 4);
    if (id != -1 && id != 0 && gm_FindCharacter(id)) plan.gaeste[n++] = id;
  }
  plan.art = rec[OB_FEST_ART];
  plan.groesse = rec[OB_FEST_GROESSE];
  return plan;
}

int32_t ob_FestGaeste(const ob_FestPlan& plan) {
  int32_t n = 0;
  for (int32_t id : plan.gaeste) n += id != -1;
  return n;
}

// Translates the plan into the computer players' feast record, so both use one cost calculation.
// The result is in base money and callers convert it for display. A nonzero return of ai_CalcFest
// or a negative cost counts as 0.
int32_t ob_FestKosten(const ob_FestPlan& plan, const gm_Character* host) {
  if (!host) return 0;
  ai_Fest f{};
  f.gastgeber = host->id;
  f.essen = plan.art;
  f.trinken = plan.groesse;
  for (int32_t id : plan.gaeste)
    if (id != -1 && f.anzahl < AI_FEST_GAESTE) f.gaeste[f.anzahl++] = id;
  if (f.anzahl == 0) return 0;
  return ai_CalcFest(&f, 0) == 0 ? std::max(f.kosten, 0) : 0;
}

// The plan holds ids but the filter excludes by slot, hence the lookup. The exclusion list is
// consulted only because the option is set and character_bits is not zero; ob_MatchCharacterFilter
// accepts earlier when those bits are 0.
ob_TargetFilter ob_FestFilter(const ob_FestPlan& plan) {
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  f.class_mask = 134085558u;
  f.owner_mode = 6;
  f.options = OB_FO_EXCLUDE_PERSONS;
  for (int i = 0; i < OB_FEST_GAESTE; ++i) {
    const gm_Character* c = plan.gaeste[i] != -1 ? gm_FindCharacter(plan.gaeste[i]) : nullptr;
    f.excluded[i] = c ? c->slot : 0xFFFF;
  }
  return f;
}

bool ob_FestEinladen(ob_FestPlan* plan, const gm_Character* guest) {
  if (!plan || !guest) return false;
  // The whole list is searched for the guest before a free place is filled; otherwise a gap ahead
  // of his entry would let him in twice.
  for (int32_t id : plan->gaeste)
    if (id == guest->id) return false;
  for (int32_t& id : plan->gaeste)
    if (id == -1) {
      id = guest->id;
      return true;
    }
  return false;
}

// Returns -1 without sending when there is no object or the packet cannot be begun.
int32_t ob_FestFeld(gm_ObjektInst* obj, int offset, uint8_t value) {
  if (!obj || !cm_BeginDeltaPacket(obj, obj->id)) return -1;
  cm_AddValue(1, 1, offset, value);
  return cm_SendValuePacket();
}

// The result is the slot of the feast request alone; failures of the guest packets or invitations
// do not show in it. Without a guest in the plan nothing is sent.
int32_t ob_FestSenden(gm_GebaeudeInst* home, gm_ObjektInst* obj, const ob_FestPlan& plan) {
  const gm_Character* me = gm_CurrentPlayer;
  if (!home || !obj || !me || ob_FestGaeste(plan) == 0) return -1;
  HE_request r = he_NewRequest(OB_HE_FEST, me->id, kFlagsFest);
  r.owner = home->id;
  const int32_t slot = cm_RequestAllocHE(&r);
  // Counts the guests actually found, not the position in the plan, so a guest who no longer
  // exists leaves no gap in the object.
  int place = 0;
  for (int32_t id : plan.gaeste) {
    const gm_Character* guest = id != -1 ? gm_FindCharacter(id) : nullptr;
    if (!guest) continue;
    if (cm_BeginDeltaPacket(obj, obj->id)) {
      cm_AddValue(4, 1, OB_FEST_GAST + 4 * place, guest->id);
      cm_SendValuePacket();
    }
    ++place;
    // Persons of kind 6 or 7 get their invitation with different request flags from the other
    // guests.
    const bool head = guest->kind == 6 || guest->kind == 7;
    HE_request m = he_NewRequest(OB_HE_FEST_MSG, guest->id, head ? kFlagsEinladungKopf : kFlagsEinladung);
    m.owner = home->id;
    // The invitation carries the date itself, at the start of its data, so it can be read without
    // the feast action.
    std::memcpy(m.data, &plan.datum, sizeof plan.datum);
    cm_RequestAllocHE(&m);
  }
  // Overwrites guest ids left from an earlier feast. With two guests, ids go to offsets 28 and 32,
  // then two values of -1 start at 36; with four there is nothing left to fill.
  if (place < OB_FEST_GAESTE && cm_BeginDeltaPacket(obj, obj->id)) {
    cm_AddValue(4, OB_FEST_GAESTE - place, OB_FEST_GAST + 4 * place, -1);
    cm_SendValuePacket();
  }
  return slot;
}

// Leads through kind, size, guest list and summary. Once the arguments are accepted, every way out
// has to call lc_DialogClosed, including a right click on a question.
void ob_OpenFest(gm_GebaeudeInst* home, gm_ObjektInst* obj) {
  gm_Character* me = gm_CurrentPlayer;
  if (!home || !obj || !me) return;
  ob_Panel tmpl;
  tmpl.self = sv_ScreenIdOf(ob_OpenFest);
  tmpl.word = OB_WORD_PANEL;
  const bool saal = ob_HatFestsaal(home);
  // While a feast is running it can only be looked at; the date shown is when its action runs
  // next.
  if (const HE* running = ob_FindFest(home)) {
    summary(tmpl, ob_ReadFest(obj), running->next_run, saal);
    lc_DialogClosed();
    return;
  }
  // Planning starts from defaults and not from the object, so guests of an earlier feast are not
  // carried over.
  ob_FestPlan plan;
  plan.datum = ob_FestDatum(gm_CurrentDate);
  const int32_t art = ask_choice(tmpl, OB_TXT_FEST_ART_FRAGE, OB_TXT_FEST_ART, 6);
  if (art < 0) {
    lc_DialogClosed();
    return;
  }
  plan.art = uint8_t(art);
  // Sent before the size question, so breaking off later leaves the new kind in the object, but no
  // feast action exists yet.
  ob_FestFeld(obj, OB_FEST_ART, plan.art);
  if (saal) {
    const int32_t groesse = ask_choice(tmpl, OB_TXT_FEST_GROESSE_FRAGE, OB_TXT_FEST_GROESSE, 6);
    if (groesse < 0) {
      lc_DialogClosed();
      return;
    }
    plan.groesse = uint8_t(groesse);
  } else {
    // Without a hall the fixed size is still written below, which replaces a size stored earlier.
    plan.groesse = OB_FEST_GROESSE_OHNE;
  }
  ob_FestFeld(obj, OB_FEST_GROESSE, plan.groesse);

  ob_Panel p = tmpl;
  ob_OpenForm(&p, OB_FORM_FEST);
  bool sent = false, rebuild = true;
  int32_t guest_areas[OB_FEST_GAESTE] = {-1, -1, -1, -1};
  int32_t buttons[2 + OB_FEST_GAESTE] = {-1, -1, -1, -1, -1, -1}; // invite, send, guests
  int32_t row[2] = {-1, -1};
  while (ob_Frame(&p)) {
    // The windows are rebuilt only after the plan has changed. Object numbers from the previous
    // build are then void, so the click arrays are filled again in the same pass.
    if (rebuild && p.form >= 0) {
      rebuild = false;
      for (int w = 1; w <= 2; ++w) d2_ClearWin(window_of(p, w), 0);
      // The button row sits in window 3, which the loop above does not clear, so its objects are
      // deleted one by one.
      for (int32_t h : row)
        if (h >= 0) d2_DeleteObj(h);
      ob_Text(&p, 1, OB_TXT_FEST_DATUM, {io_Dat(&plan.datum)});
      for (int i = 0; i < OB_FEST_GAESTE; ++i) {
        // A free place keeps -1, so entry 2 + i in the button array always belongs to guest place
        // i.
        guest_areas[i] = -1;
        if (plan.gaeste[i] == -1) continue;
        guest_areas[i] = ob_Button(&p, 1, ob_Text(&p, 1, OB_TXT_FEST_GAST, {person_arg(plan.gaeste[i])}), 0);
      }
      const int32_t cost = ob_ShowGeld(ob_FestKosten(plan, me));
      const int32_t ibase = ob_Text(&p, 2, OB_TXT_FEST_EINLADEN, {io_Int(cost)});
      const int32_t invite = ob_Button(&p, 2, ibase, 0);
      // Greys the invite button once four guests are listed; the click handling below tests the
      // count again.
      if (invite >= 0 && ob_FestGaeste(plan) >= OB_FEST_GAESTE) d2_EnableObj(invite, 0);
      char send[SV_ROW_LABEL + 1] = {}, cancel[SV_ROW_LABEL + 1] = {};
      io_TextBuffer(send, sizeof send, OB_TXT_FEST_SENDEN, {});
      io_TextBuffer(cancel, sizeof cancel, OB_TXT_FEST_ABBRECHEN, {});
      row[0] = row[1] = -1;
      if (window_of(p, 3) >= 0) sv_AddButtonRow(window_of(p, 3), 0, row, 2, send, cancel);
      if (row[0] >= 0 && ob_FestGaeste(plan) == 0) d2_EnableObj(row[0], 0);
      buttons[0] = invite;
      buttons[1] = row[0];
      for (int i = 0; i < OB_FEST_GAESTE; ++i) buttons[2 + i] = guest_areas[i];
    }
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2 + OB_FEST_GAESTE, row[1], &which);
    if (a == OB_CANCEL || a == OB_CLOSE || (row[1] >= 0 && d2_ClickId >= 0 && d2_MouseObj == row[1])) {
      ob_Close();
      continue;
    }
    // The button row's buttons report their own clicks.
    if (a == OB_NOTHING && d2_ClickId >= 0 && row[0] >= 0 && d2_MouseObj == row[0]) which = 1;
    else if (a != OB_BUTTON) continue;
    if (which == 0 && ob_FestGaeste(plan) < OB_FEST_GAESTE) {
      const ob_TargetFilter f = ob_FestFilter(plan);
      // The chooser may return null when nobody was picked; the plan then stays as it was and is
      // merely redrawn.
      if (gm_Character* guest = gm_Hook.ob_ChoosePerson(&f, 0, nullptr)) ob_FestEinladen(&plan, guest);
      rebuild = true;
    } else if (which == 1 && ob_FestGaeste(plan) > 0) {
      ob_FestSenden(home, obj, plan);
      sent = true;
      ob_Close();
    } else if (which >= 2) {
      // Entry 3 is place 1: removing it from 7, 9, 11, -1 gives 7, -1, 11, -1 and, after closing
      // up, 7, 11, -1, -1.
      plan.gaeste[which - 2] = -1;
      // the places close up so that sending keeps the order
      std::stable_partition(plan.gaeste, plan.gaeste + OB_FEST_GAESTE, [](int32_t id) { return id != -1; });
      rebuild = true;
    }
  }
  ob_CloseForm(&p, false);
  // Drawn from the local plan, so it does not depend on the requests having reached the object.
  if (sent) summary(tmpl, plan, plan.datum, saal);
  lc_DialogClosed();
}

// Money of 5000 gives 1000, 640 gives 640, and 40 gives 40, which is below the least amount.
int32_t ob_GelageMaximum(int32_t shown_money) { return std::min(OB_GELAGE_MAX, shown_money); }

int32_t ob_GelageSenden(gm_GebaeudeInst* geb, int32_t amount) {
  const gm_Character* me = gm_CurrentPlayer;
  if (!geb || !me || amount <= 0) return -1;
  // Payment and action travel as one group, so they are sent together. The action also carries the
  // amount, in the first four bytes of its data.
  return ob_SendGroup("party", [&] {
    cm_RequestTransferGeld(-1, me->id, uint8_t(sv_CurrentStadt), amount);
    HE_request r = he_NewRequest(OB_HE_GELAGE, me->id, kFlagsGelage);
    r.owner = geb->id;
    std::memcpy(r.data, &amount, 4);
    cm_RequestAllocHE(&r);
  });
}

// The return value is 0 in every case, so a caller cannot tell from it whether a banquet was paid
// for.
int32_t ob_OpenGelage(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  if (!geb || !me) return 0;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenGelage);
  ob_OpenForm(&p, OB_FORM_GELAGE);
  if (d2_Win* w = d2_GetWin(window_of(p, 0))) std::fill(w->insets, w->insets + 4, kMargin);
  ob_Text(&p, 1, OB_TXT_GELAGE);
  const int32_t base = ob_Text(&p, 2, OB_TXT_GELAGE_BETRAG, {io_Int(sv_CurrentStadt)});
  // One text supplies two areas: the first only marks where the number field goes, the second is
  // the confirm button.
  const int32_t input_area = ob_Button(&p, 2, base, 0);
  int32_t ok[1] = {ob_Button(&p, 2, base, 1)};
  const int32_t money = ob_ShowGeld(gm_GetGeld(gm_CharListe(me), sv_CurrentStadt));
  const int32_t most = ob_GelageMaximum(money);
  int32_t field = -1;
  if (const d2_Obj* o = input_area >= 0 ? d2_GetObj(input_area) : nullptr)
    field = d2_AddInputIcon(o->x, o->y, kFieldW, kFieldH, D2_IF_NUMBER, window_of(p, 2));
  if (field >= 0) d2_SetObjValue(field, OB_GELAGE_MIN, most, OB_GELAGE_MIN);
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, ok, 1, -1, &which);
    if (a == OB_BUTTON) {
      const int32_t shown = field >= 0 ? int32_t(d2_GetObjValue(field)) : OB_GELAGE_MIN;
      // The field holds town currency, while ob_GelageSenden expects base money, so the amount is
      // converted back first.
      ob_GelageSenden(geb, ob_ReadGeld(shown));
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
  return 0;
}

void ob_InstallFestHooks() {
  gm_Hook.ob_OpenFest = ob_OpenFest;
  gm_Hook.ob_OpenGelage = ob_OpenGelage;
}
