/*
 * Takes a deed against a person or building from the player's pick to the requests that carry it
 * out. The hooks set at the end lead either to an opener directly or to a person chooser that gets
 * an opener as callback. An opener checks its target, limits, evidence and means, asks through a
 * replaceable dialog pointer, and only after consent sends requests. Sums are kept in base money
 * and converted only for display. The cost and favour formulas are plain functions of wealth,
 * separate from the game state.
 */
#include "panels/ob_intrige.h"

#include <cmath>
#include <cstdlib>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "actions/handlers/he_justiz.h"
#include "actions/handlers/he_wache.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "panels/ob_frame.h"
#include "panels/ob_stats.h"
#include "platform/rnd.h"
#include "shell/ingame/sv_boxes.h"
#include "town/gs.h"
#include "town/stadt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// The openers call through these two pointers, so a replacement must keep the return values:
// exactly 1 means consent in the first, and a negative number means no bribe in the second.
ob_IntrigeDialogFn ob_IntrigeDialog = ob_RunIntrigeDialog;
ob_BestechDialogFn ob_BestechDialog = ob_RunBestechDialog;

namespace {

constexpr int32_t kGebText = 1078; // + 14 x building prototype: the building type's name
constexpr int32_t kBeatenLaw = 20;
constexpr int32_t kSliderGfx = 1090;

// A missing person is passed as -1, so a text can be built without a null check at the caller.
io_Arg person_arg(const gm_Character* p) { return io_Int(p ? p->slot : -1); }

void box(io_TextRef text, std::initializer_list<io_Arg> args = {}, int32_t flags = 0) {
  gm_Hook.sv_MessageBox(text, flags, args.begin(), int32_t(args.size()));
}

// The span points into the caller's argument list, which lives only until the end of the calling
// expression. The dialog must therefore finish with the arguments before it returns. Law and
// talent come from ob_IntrigeStrip, so the caller names just the act.
bool ask(const char* form, int32_t window, io_TextRef text, std::initializer_list<io_Arg> args, ob_Intrige act) {
  const ob_GesetzTalentArt s = ob_IntrigeStrip(act);
  const ob_IntrigeFrage f{form, window, text, std::span<const io_Arg>(args.begin(), args.size()), s.gesetz, s.talent};
  return ob_IntrigeDialog(f) == 1;
}

// Same question without the strip: -1 for both law and talent makes ob_RunIntrigeDialog skip the
// drawing.
bool ask_plain(io_TextRef text, std::initializer_list<io_Arg> args) {
  const ob_IntrigeFrage f{OB_FORM_PERGAMENT, 1, text, std::span<const io_Arg>(args.begin(), args.size()), -1, -1};
  return ob_IntrigeDialog(f) == 1;
}

// The player's live actions of a type, with the test on each.
template <typename Test>
int count_mine(const gm_Character* me, uint8_t type, Test test) {
  // Ranks may yield no action, so each is tested for null first. A negative phase does not count
  // as live, and the owner is matched by slot, not by id.
  int n = 0;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* a = he_OrderAt(rank);
    if (a && a->type == type && a->phase >= 0 && a->character_slot == me->slot && test(a)) ++n;
  }
  return n;
}

// Same conditions as count_mine, but stops at the first match in rank order. The pointer is to the
// live record, so callers must not write to it; ob_EndActionNow copies it for that reason.
template <typename Test>
HE* find_mine(const gm_Character* me, uint8_t type, Test test) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    HE* a = he_OrderAt(rank);
    if (a && a->type == type && a->phase >= 0 && a->character_slot == me->slot && test(a)) return a;
  }
  return nullptr;
}

// Gives -1 for a missing person as well as for one without a residence, and the requests pass that
// value on.
int32_t home_id(const gm_Character* p) {
  const gm_GebaeudeInst* h = p ? gm_GetWohnsitz(p) : nullptr;
  return h ? h->id : -1;
}

bool halves(gm_Character* me) { return ob_HasPrivileg(OB_PRV_HALB, me, nullptr); }

// Rejects a missing player, a missing target and the player as his own target. The person openers
// call it first, so they can use both pointers afterwards without further checks.
bool may_target(const gm_Character* me, const gm_Character* target) { return me && target && target != me; }

} // namespace

int32_t ob_EndActionNow(const HE* action) {
  // Without an action no request is sent and the caller gets -1.
  if (!action) return -1;
  HE copy = *action;
  he_SetNextRun(&copy, &gm_CurrentDate);
  return cm_RequestSetHE(uint8_t(action->phase), &copy);
}

ob_GesetzTalentArt ob_IntrigeStrip(ob_Intrige act) {
  switch (act) {
    case OB_SABOTAGE: return {23, 2};
    case OB_PRUEGEL: return {kBeatenLaw, 3};
    case OB_BESTECHUNG: return {15, 2};
    case OB_DROHBRIEF: return {18, 4};
    case OB_PAMPHLET: return {3, 4};
    // Spying ends up here: it names neither law nor talent, so its dialog shows no strip.
    default: return {-1, -1};
  }
}

// The two shares are added before the fraction is cut, and halving cuts once more. A building
// worth 10010 and a wealth of 50000 give 500.5 + 1000 = 1500.5, so 1500, or 750 when halved.
int32_t ob_KostenSabotage(int32_t building_value, int32_t player_wealth, bool halve) {
  const int32_t c = int32_t(double(building_value) * 0.05 + double(player_wealth) * 0.02);
  return halve ? c / 2 : c;
}

// Both fortunes weigh the same: 100100 and 60000 give 500.5 + 300, cut to 800. There is no halving
// here.
int32_t ob_KostenSpionage(int32_t target_wealth, int32_t player_wealth) {
  return int32_t(double(target_wealth) * 0.005 + double(player_wealth) * 0.005);
}

// Depends on the player's wealth alone, not on the victim's. 101000 gives 858.5, cut to 858, or
// 429 when halved.
int32_t ob_KostenPruegel(int32_t player_wealth, bool halve) {
  const int32_t c = int32_t(double(player_wealth) * 0.0085);
  return halve ? c / 2 : c;
}

// The sum is formed in 64 bits because two large fortunes can exceed 32 bits. Fortunes of 100000
// and 27500 give 127500 / 1275 = 100; a sum below 1275 in size gives 0.
int32_t ob_BestechMinimum(int32_t player_wealth, int32_t target_wealth) {
  return int32_t(std::llabs(int64_t(player_wealth) + target_wealth) / 1275);
}

// The money limit is applied before the lower bound, so the bound wins for a poor player: minimum
// 100 and money 50 go from 320100 to 50 and back up to 100. The range then holds a single value,
// and ob_CheckGeld in ob_Bestechen decides whether it can be paid. A minimum of 0 closes the range
// at 0.
int32_t ob_BestechMaximum(int32_t minimum, int32_t money) {
  if (minimum <= 0) return 0;
  int64_t most = int64_t(minimum) + OB_BESTECH_SPANNE;
  if (most > money) most = money;
  if (most < minimum) most = minimum;
  return int32_t(most);
}

// The test for a sum of 0 prevents a division by zero. With fortunes adding up to 127500, a bribe
// of 250 gives 318750 / 127500 = 2.5, cut to 2. Since 2.55 x 500 is 1275, the divisor of
// ob_BestechMinimum, a bribe near the minimum is worth about one point.
int32_t ob_BestechGunst(int32_t amount, int32_t player_wealth, int32_t target_wealth) {
  const int64_t sum = std::llabs(int64_t(player_wealth) + target_wealth);
  if (sum == 0) return 0;
  return int32_t(double(amount) * 2.55 * 500.0 / double(sum));
}

int32_t ob_RunIntrigeDialog(const ob_IntrigeFrage& f) {
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_RunIntrigeDialog);
  p.word = OB_WORD_PANEL;
  ob_OpenForm(&p, f.form);
  const int32_t base = ob_Text(&p, f.window, f.text, f.args);
  const int32_t ok = ob_Button(&p, f.window, base, 0);
  const int32_t cancel = ob_Button(&p, f.window, base, 1);
  // A form that failed to load has no windows to draw in, and the strip is wanted as soon as
  // either value is set.
  if (p.form >= 0 && (f.gesetz >= 0 || f.talent >= 0)) {
    ob_GesetzTalent s;
    s.form = p.form, s.gesetz_win = 2, s.name_win = 3, s.bar_win = 4;
    // The law is cast to an unsigned byte, where -1 would become 255, so a missing law goes in as
    // 0. The talent's signed byte can hold -1.
    s.talent = int8_t(f.talent), s.gesetz = uint8_t(f.gesetz < 0 ? 0 : f.gesetz);
    ob_DrawGesetzTalent(&s);
  }
  // Starts as a refusal: only the OK button changes it, so every other way out of the loop counts
  // as cancel. After ob_Close the loop ends through ob_Frame.
  int32_t result = 0;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, &ok, 1, cancel, &which);
    if (a == OB_CANCEL || a == OB_CLOSE) {
      ob_Close();
    } else if (a == OB_BUTTON) {
      result = 1;
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
  return result;
}

// Bounds and result are in base money, while the slider works in displayed money. The value is
// converted on the way in and back again on OK.
int32_t ob_RunBestechDialog(gm_Character* target, int32_t minimum, int32_t maximum) {
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_RunBestechDialog);
  p.word = OB_WORD_PANEL;
  ob_OpenForm(&p, OB_FORM_PERGAMENT);
  const int32_t town = sv_CurrentStadt;
  const int32_t base = ob_Text(&p, 1, OB_TXT_BESTECH_FRAGE, {person_arg(target), io_Int(town)});
  const int32_t field = ob_Button(&p, 1, base, 0);
  const int32_t ok = ob_Button(&p, 1, base, 1);
  // The refusal is a text of its own, so its button hangs on that text's base and not on the base
  // of the question.
  const int32_t nbase = ob_Text(&p, 1, OB_TXT_BESTECH_NEIN);
  const int32_t cancel = ob_Button(&p, 1, nbase, 0);
  if (p.form >= 0) {
    ob_GesetzTalent s;
    s.form = p.form, s.gesetz_win = 2, s.name_win = 3, s.bar_win = 4;
    const ob_GesetzTalentArt a = ob_IntrigeStrip(OB_BESTECHUNG);
    s.talent = int8_t(a.talent), s.gesetz = uint8_t(a.gesetz);
    ob_DrawGesetzTalent(&s);
  }
  int32_t shown = ob_ShowGeld(minimum);
  const int32_t shown_max = ob_ShowGeld(maximum);
  int32_t slider = -1;
  if (p.form >= 0) {
    // The slider takes the place of the question's first button; the fixed position serves only
    // when that object is missing.
    int32_t x = 20, y = 140;
    if (const d2_Obj* o = field >= 0 ? d2_GetObj(field) : nullptr) x = o->x, y = o->y;
    // The upper end is kept from falling below the lower one, which matters when both bounds show
    // as the same amount. The lower end is then written straight into the slider's record, and the
    // 512 check keeps the handle within the range used as an index.
    slider = d2_AddSlider(x, y, 200, shown, shown_max > shown ? shown_max : shown, kSliderGfx,
                          D2_SF_HORIZONTAL, d2_GetFormWin(p.form, 1));
    if (slider >= 0 && slider < 512) d2_Sliders[slider].minimum = shown;
  }
  int32_t result = -1;
  while (ob_Frame(&p)) {
    // The flag is cleared once the value is taken, so an unmoved slider leaves the last amount
    // alone. Until the first move the minimum stands.
    if (slider >= 0 && slider < 512 && d2_Sliders[slider].changed) {
      shown = d2_Sliders[slider].value;
      d2_Sliders[slider].changed = 0;
    }
    int which = -1;
    const ob_Answer a = ob_Step(&p, &ok, 1, cancel, &which);
    if (a == OB_CANCEL || a == OB_CLOSE) {
      ob_Close();
    } else if (a == OB_BUTTON) {
      // Converting to displayed money and back need not return the same figure, so the result is
      // held to the bounds in base money.
      int32_t amount = ob_ReadGeld(shown);
      if (amount < minimum) amount = minimum;
      if (amount > maximum) amount = maximum;
      result = amount;
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
  return result;
}

// The obstacles are tested in a fixed order and the first one met ends the attempt: money, a
// sabotage already running on this building, the two checks between player and owner, then the
// building's protection. A building without an owner is no target.
int32_t ob_OpenSabotage(const ob_KartenWahl& pick, gm_GebaeudeInst* marker) {
  gm_Character* me = gm_CurrentPlayer;
  gm_GebaeudeInst* geb = pick.building;
  if (!me || !geb) return 0;
  gm_Character* owner = gm_CharacterAt(geb->besitzer);
  if (!owner) return 0;
  // Worked out once, before the question, so the sum shown and the sum sent with the request are
  // the same.
  const int32_t cost =
      ob_KostenSabotage(eval_CalcGebWert(geb, 100), eval_GetVermoegen(me), halves(me));
  if (!ob_CheckGeld(me, cost, sv_CurrentStadt)) return 0;
  const int32_t gid = geb->id;
  if (find_mine(me, HE_SABOTAGE, [&](const HE* a) { return he_GetData32(a, he_sabot::TARGET) == gid; })) {
    box(OB_TXT_SABOT_LAEUFT, {person_arg(owner), io_Geb(geb)});
    return 0;
  }
  if (!he_CheckFurcht(me, owner)) {
    box(OB_TXT_SABOT_FURCHT, {person_arg(owner), io_Geb(geb)});
    return 0;
  }
  if (!he_CheckDrohen(owner, me)) {
    box(OB_TXT_SABOT_DROHUNG, {person_arg(owner)});
    return 0;
  }
  if (!he_CheckSchutzgeld(geb)) {
    box(OB_TXT_SABOT_SCHUTZ, {io_Geb(geb)});
    return 0;
  }
  // Text numbers of building types lie 14 apart: prototype 3 gives 1078 + 42 = 1120.
  const io_Arg type_name = io_Id(kGebText + 14 * int32_t(geb->prototype));
  const io_Arg kosten = io_Id(OB_TXT_INTRIGE_KOSTEN);
  if (!ask(OB_FORM_PERGAMENT, 1, OB_TXT_SABOT_FRAGE, {kosten, io_Int(ob_ShowGeld(cost)), person_arg(owner), type_name},
           OB_SABOTAGE))
    return 0;
  // The marker's building is the base if one was passed, otherwise the player's residence, or -1
  // if he has none.
  const int32_t base = marker ? marker->id : home_id(me);
  ob_SendGroup("sabotage", [&] { he_RequestSabotage(me->id, gid, base, cost); });
  box(OB_TXT_SABOT_OK, {person_arg(owner), type_name});
  return 1;
}

int32_t ob_OpenSpionage(gm_Character* target, gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!may_target(me, target)) return 0;
  const int32_t tid = target->id;
  // Picking someone already spied on offers to end that action instead. This comes before the
  // limit check, so a player at the limit can still end one. The return value is 0 even when he
  // agrees.
  if (HE* running = find_mine(me, HE_SPIONAGE, [&](const HE* a) { return he_GetData32(a, he_spion::VICTIM) == tid; })) {
    if (ask_plain(OB_TXT_SPIO_ENDE, {person_arg(target)})) {
      ob_EndActionNow(running);
    }
    return 0;
  }
  // Refuses as soon as five are running, so the fifth is still allowed and a sixth is not.
  if (count_mine(me, HE_SPIONAGE, [](const HE*) { return true; }) > OB_SPIONAGE_MAX - 1) {
    box(OB_TXT_SPIO_ZUVIELE, {io_Int(OB_SPIONAGE_MAX)}, SV_MB_AUTOCLOSE);
    return 0;
  }
  const int32_t cost = ob_KostenSpionage(eval_GetVermoegen(target), eval_GetVermoegen(me));
  if (!ob_CheckGeld(me, cost, sv_CurrentStadt)) return 0;
  const io_Arg kosten = io_Id(OB_TXT_INTRIGE_KOSTEN);
  // This form carries its text in window 2, unlike the parchment, which uses window 1.
  if (!ask(OB_FORM_SPIONAGE, 2, OB_TXT_SPIO_FRAGE, {kosten, io_Int(ob_ShowGeld(cost)), person_arg(target)},
           OB_SPIONAGE))
    return 0;
  ob_SendGroup("spionage", [&] { he_RequestSpionage(me->id, tid, home_id(me), cost); });
  box(OB_TXT_SPIO_OK, {person_arg(target)});
  return 1;
}

int32_t ob_OpenVerpruegeln(gm_Character* target, gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!may_target(me, target)) return 0;
  const int32_t tid = target->id;
  const int32_t cost = ob_KostenPruegel(eval_GetVermoegen(me), halves(me));
  // Looks for a beating of the same victim only; beatings of other people do not block this one.
  if (find_mine(me, HE_PRUEGEL, [&](const HE* a) { return he_GetData32(a, he_pruegel::VICTIM) == tid; })) {
    box(OB_TXT_PRUEGEL_LAEUFT, {person_arg(target)}, SV_MB_AUTOCLOSE);
    return 0;
  }
  if (!ob_CheckGeld(me, cost, sv_CurrentStadt)) return 0;
  if (!he_CheckFurcht(me, target)) {
    box(OB_TXT_PRUEGEL_FURCHT, {person_arg(target)});
    return 0;
  }
  if (!he_CheckDrohen(target, me)) {
    box(OB_TXT_PRUEGEL_DROHUNG, {person_arg(target)});
    return 0;
  }
  const io_Arg kosten = io_Id(OB_TXT_INTRIGE_KOSTEN);
  if (!ask(OB_FORM_PERGAMENT, 1, OB_TXT_PRUEGEL_FRAGE, {kosten, io_Int(ob_ShowGeld(cost)), person_arg(target)},
           OB_PRUEGEL))
    return 0;
  // The place is drawn only after consent, so a cancelled dialog uses up no draw.
  const int32_t place = stadt_GetRandomGebaeude(target);
  ob_SendGroup("beatup", [&] { he_RequestPruegel(me->id, tid, place, home_id(me), cost); });
  box(OB_TXT_PRUEGEL_OK, {person_arg(target)});
  return 1;
}

int32_t ob_Bestechen(gm_Character* target, gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!may_target(me, target)) return 0;
  // Both fortunes are read once, before any money moves, so the favour is reckoned from the same
  // sum as the bounds.
  const int32_t wp = eval_GetVermoegen(me), wt = eval_GetVermoegen(target);
  const int32_t minimum = ob_BestechMinimum(wp, wt);
  // Debt counts as no money at all. The rest passes through ob_ReadGeld so that it is in the same
  // unit as the minimum.
  const int32_t maximum = ob_BestechMaximum(minimum, eval_GetCharGeld(me) < 0 ? 0 : ob_ReadGeld(eval_GetCharGeld(me)));
  const int32_t amount = ob_BestechDialog(target, minimum, maximum);
  // Only a negative amount is a cancel. An amount of 0 is valid and can come from a minimum of 0.
  if (amount < 0) return 0;
  if (!ob_CheckGeld(me, amount, sv_CurrentStadt)) return 0;
  // The bribe total is this machine's statistic: the checksum leaves it out.
  if (gm_Dynastie* d = gm_GetDynastie(me)) d->worte[GM_DYN_BESTECHUNGEN] += amount;
  cm_RequestTransferGeld(target->id, me->id, uint8_t(sv_CurrentStadt), amount);
  const int32_t gain = ob_BestechGunst(amount, wp, wt);
  // The change of favour goes through ob_WaitRequest before the message and the check for a crime
  // follow.
  ob_WaitRequest(cm_RequestChangeGunst(me->id, target->id, gain, 1));
  if (target->kind == 6 || target->kind == 7)
    he_MessageBox(target->id, -1, io_TextRef(int32_t(OB_TXT_BESTECH_MSG)), 0, OB_BESTECH_BILD, OB_BESTECH_TON,
                  {person_arg(me), io_Int(amount)});
  // Takes the law from the same table as the dialog, so the offence checked is the one the player
  // was shown.
  gs_CheckStraftat(ob_IntrigeStrip(OB_BESTECHUNG).gesetz, 1, me, target->id, -1);
  return 1;
}

int32_t ob_OpenDrohbrief(gm_Character* target, gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!may_target(me, target)) return 0;
  if (!ob_CheckAP(me, OB_DROH_AP)) return 0;
  // A threat needs at least one piece of evidence held by the player against the target. The count
  // also picks the singular or plural text below.
  const int n = gs_CountBeweise(target->id, me);
  if (n < 1) {
    box(OB_TXT_KEINE_BEWEISE, {person_arg(target)});
    return 0;
  }
  if (!ask(OB_FORM_PERGAMENT, 1, OB_TXT_DROH_FRAGE,
           {io_Int(n), io_Id(n == 1 ? OB_TXT_EIN_VERBRECHEN : OB_TXT_VERBRECHEN), person_arg(target),
            person_arg(target)},
           OB_DROHBRIEF))
    return 0;
  // The action points are paid after consent but before the draw, so a failed letter costs them
  // too, and the function returns 1 in both cases.
  cm_RequestChangeAP(me->id, -OB_DROH_AP);
  // The letter's chance is this machine's own draw: only its request reaches the others.
  const float luck = rnd_LocalGetFloat() + gm_CompareTalent(me, target, 4);
  // The draw and the talent comparison must reach 1 together: with a comparison of 0.3, a draw of
  // 0.6 fails and one of 0.8 succeeds.
  if (luck < 1.0f) {
    box(OB_TXT_DROH_FEHL, {person_arg(target), person_arg(target)});
  } else {
    he_RequestDrohen(me->id, target->id);
    box(OB_TXT_DROH_OK, {person_arg(target)});
  }
  return 1;
}

int32_t ob_OpenPamphlet(gm_Character* target, gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!may_target(me, target)) return 0;
  int32_t mine = 0;
  // One call answers two questions: whether this target is open to a pamphlet, and through the
  // last argument the number held against the limit. Four or more are refused.
  if (!he_CheckPamphlet(me, target, &mine)) {
    box(OB_TXT_PAMPH_LAEUFT, {person_arg(target)});
    return 0;
  }
  if (mine > OB_PAMPHLETE_MAX - 1) {
    box(OB_TXT_PAMPH_ZUVIELE);
    return 0;
  }
  if (!ob_CheckAP(me, OB_PAMPH_AP)) return 0;
  if (!ask(OB_FORM_PERGAMENT, 1, OB_TXT_PAMPH_FRAGE,
           {person_arg(target), person_arg(target), io_Int(1), person_arg(target)}, OB_PAMPHLET))
    return 0;
  he_RequestPamphlet(me->id, target->id);
  return 1;
}

ob_TargetFilter ob_IntrigeFilter(uint32_t class_mask) {
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  f.class_mask = class_mask;
  f.owner_mode = 6;
  // The entries hold character slots, and 0 would name the first of them, so unused ones are
  // filled with 0xffff.
  for (uint16_t& e : f.excluded) e = 0xffff;
  return f;
}

void ob_OpenBestechung(gm_GebaeudeInst*) {
  const ob_TargetFilter f = ob_IntrigeFilter(0);
  // The chooser gets the opener as its callback, so the deed runs from inside this call and the
  // camera is restored after it.
  gm_Hook.ob_ChoosePerson(&f, OB_TXT_BESTECH_WAHL, ob_Bestechen);
  gm_Hook.sv_RestoreCamera();
}

void ob_OpenDrohbriefWahl(gm_GebaeudeInst*) {
  const ob_TargetFilter f = ob_IntrigeFilter(OB_INTRIGE_KLASSEN);
  gm_Hook.ob_ChoosePerson(&f, OB_TXT_DROH_WAHL, ob_OpenDrohbrief);
  gm_Hook.sv_RestoreCamera();
}

void ob_OpenPamphletWahl(gm_GebaeudeInst*) {
  const ob_TargetFilter f = ob_IntrigeFilter(OB_INTRIGE_KLASSEN);
  gm_Hook.ob_ChoosePerson(&f, OB_TXT_PAMPH_WAHL, ob_OpenPamphlet);
  gm_Hook.sv_RestoreCamera();
}

// Needs two people, so the chooser runs twice without a callback and its return value is used
// directly. The camera is restored after each run, before the test for a cancelled choice.
int32_t ob_Anschwaerzen(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !ob_CheckAP(me, OB_ANSCHW_AP_START)) return 0;
  ob_TargetFilter f = ob_IntrigeFilter(OB_INTRIGE_KLASSEN);
  gm_Character* offender = gm_Hook.ob_ChoosePerson(&f, OB_TXT_ANSCHW_TAETER, nullptr);
  gm_Hook.sv_RestoreCamera();
  if (!offender) return 0;
  // The same filter serves for the second choice, with the offender's slot taken out so that
  // nobody is denounced to himself.
  f.options = OB_FO_EXCLUDE_PERSONS;
  f.excluded[0] = offender->slot;
  gm_Character* recipient = gm_Hook.ob_ChoosePerson(&f, OB_TXT_ANSCHW_EMPF, nullptr);
  gm_Hook.sv_RestoreCamera();
  if (!recipient || recipient == offender) return 0;
  const int n = gs_CountBeweise(offender->id, me);
  if (n < 1) {
    box(OB_TXT_KEINE_BEWEISE, {person_arg(offender)});
    return 0;
  }
  // The entry check asks for 2 points, this one for the 3 that are spent below, so a player can
  // get through both choices and still be stopped here.
  if (!ob_CheckAP(me, OB_ANSCHW_AP)) return 0;
  if (!ask_plain(OB_TXT_ANSCHW_FRAGE,
                 {io_Int(n), io_Id(n == 1 ? OB_TXT_EIN_VERBRECHEN : OB_TXT_VERBRECHEN), person_arg(recipient),
                  person_arg(offender)}))
    return 0;
  he_RequestAnschwaerzen(me->id, offender->id, recipient->id, true);
  cm_RequestChangeAP(me->id, -OB_ANSCHW_AP);
  box(OB_TXT_ANSCHW_OK, {person_arg(recipient)});
  return 1;
}

void ob_InstallIntrigeHooks() {
  gm_Hook.ob_OpenSabotage = ob_OpenSabotage;
  gm_Hook.ob_OpenSpionage = ob_OpenSpionage;
  gm_Hook.ob_OpenVerpruegeln = ob_OpenVerpruegeln;
  gm_Hook.ob_OpenBestechung = ob_OpenBestechung;
  gm_Hook.ob_OpenDrohbriefWahl = ob_OpenDrohbriefWahl;
  gm_Hook.ob_OpenPamphletWahl = ob_OpenPamphletWahl;
  // The lambda drops the result, because this hook returns nothing.
  gm_Hook.ob_Anschwaerzen = [](gm_GebaeudeInst* geb) { ob_Anschwaerzen(geb); };
}
