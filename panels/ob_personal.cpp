// The personnel and mercenary books: the slot binding each frame, the slot widgets on the page
// forms, the requests behind hire, fire, promote and the bonus, the wage and five-step
// sliders, the master's slot and the carts' page, and the loop under the panel frame.
#include "panels/ob_personal.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/handlers/he_personal.h"
#include "actions/handlers/he_prod.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "panels/ob_frame.h"
#include "platform/inp.h"
#include "shell/ingame/sv_books.h"
#include "shell/master.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_hooks.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Runs the staff book of a building, where the player hires, fires, promotes and pays workers.
// run_book opens the four pages and builds a Book on its stack, which fill_pages populates once
// and the frame loop then keeps current. Each frame update_slots rebinds persons to slots before
// clicks are handled; a click on a slot frame makes write_actions print its buttons, and a click
// on one of those runs a do_ function. Changes to the game leave as cm_ requests or delta packets,
// so slots show a result only when a later frame finds it in the game state.
const ob_BuchArt OB_PERSONALBUCH = {
    {"Buch\\Personalbuch_1", "Buch\\Personalbuch_2", "Buch\\Personalbuch_3", "Buch\\Personalbuch_4"},
    "Buch\\Personalbuch_1_Diebesvobra", 40, 0, 2, -8, true};
// After the forms come the thieves' form, then slot_dx, frame_dx, portrait_dx, gauge_dx and the
// personnel flag. With a half-page width of 128, a right-column slot here sits at 128 + 16 = 144
// and its portrait at 144 + 26 = 170.
const ob_BuchArt OB_SOELDNERBUCH = {
    {"Buch\\Soeldnerbuch_1", "Buch\\Personalbuch_2", "Buch\\Personalbuch_3", "Buch\\Personalbuch_4"},
    nullptr, 16, 24, 26, 12, false};

namespace {

constexpr int32_t kKeyNext = 205, kKeyPrev = 203;
constexpr int32_t kLohnMin = 50, kLohnMax = 150, kStufen = 5;
constexpr int32_t kTextWidth = 160;
constexpr int32_t kFrameScale = -2, kSmallScale = -2, kCartFrameScale = -3; // halved, a third
// Indexed by the state show_carts derives from the cart's flags and added to OB_GFX_BUCH_PORTRAIT,
// so state 3 draws graphic 1462 + 59 = 1521.
constexpr int32_t kCartStates[4] = {102, 57, 58, 59};
constexpr int kYardPrototype = 68;
constexpr uint8_t kCartClass = 29;

int32_t trunc32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

bool thieves_class(uint8_t k) { return k == 4 || k == 16 || k == 19; }

// The common base of the hire, fire and promote requests: the player as the acting person, the
// building as owner, today's date as start. The record is zeroed first, so callers fill in only
// the data they need and, in a new worker hire, the counters of other slots stay 0. Participants
// are set to -1 afterwards because 0 is not their empty value here.
HE_request staff_request(uint8_t type, const gm_Character* player, const gm_GebaeudeInst* geb) {
  HE_request r;
  std::memset(&r, 0, sizeof r);
  r.type = type;
  r.person_id = player->id;
  r.owner = geb->id;
  r.flags = HE_FLAG_RESTRICTED;
  r.start_date = gm_CurrentDate;
  for (int32_t& p : r.participant) p = -1;
  return r;
}

} // namespace

int32_t ob_BuchSlotCount(const gm_GebaeudeProt* prot) {
  if (!prot) return 0;
  // arbeiter[2] and arbeiter[3] are the workplace counts, while [0] and [1] hold the matching
  // professions. Counts of 8 and 6 give 14 and are cut to 12, the size of the slot arrays.
  return std::min(int32_t(prot->arbeiter[2]) + int32_t(prot->arbeiter[3]), OB_BUCH_SLOTS);
}

bool ob_IstMeister(const gm_Character* p) { return p && p->beruf != 0; }

HE* ob_FindHire(const gm_GebaeudeInst* geb, int32_t type) {
  if (!geb) return nullptr;
  // Owner and type are compared again although they are the search keys, and actions with a
  // negative phase are passed over, so a result is a live action of this very building.
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, type, HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (a->owner == geb->id && a->type == type && a->phase >= 0) return a;
  return nullptr;
}

// The hire action keeps one 32-bit counter per slot from COUNTERS on, slot 3 lying 12 bytes in. An
// index outside the counters, or no running hire, reads as not searching.
bool ob_HireSucht(const HE* hire, int32_t slot) {
  if (!hire || slot < 0 || slot >= he_hire::COUNTER_N) return false;
  return he_GetData32(hire, he_hire::COUNTERS + 4 * slot) > 0;
}

// Keeps persons in the slots they already hold, so a name does not move when someone else leaves.
// It works in three passes whose order matters: empty the stale slots, seat the newcomers in the
// gaps, then derive each slot's state from the result.
int32_t ob_BuchBind(ob_BuchSlot* slots, int32_t count, const gm_GebaeudeInst* geb, bool skip_masters,
                    uint32_t* cleared) {
  if (cleared) *cleared = 0;
  // The cap keeps slot indices inside the caller's array and inside the 32 bits of the cleared
  // mask.
  count = std::clamp(count, 0, OB_BUCH_SLOTS);
  uint16_t list[GM_BEWOHNER_SIZE];
  gm_ListGebBewohner(geb, list);
  // The two roles' lists, up to 12 persons each.
  int32_t ids[2 * OB_BUCH_SLOTS];
  int32_t n = 0;
  // The list is read from index 1 to 24; entry 0 is left out. Entries without a character are
  // skipped, so ids ends up dense with n valid entries.
  for (int32_t i = 1; i <= 2 * OB_BUCH_SLOTS; ++i) {
    const gm_Character* p = gm_CharacterAt(list[i]);
    if (!p || (skip_masters && ob_IstMeister(p))) continue;
    ids[n++] = p->id;
  }
  int32_t changed = 0;
  // A slot whose person is gone, or bound here no more, is cleared.
  for (int32_t s = 0; s < count; ++s) {
    if (slots[s].person_id == 0) continue;
    const gm_Character* p = gm_FindCharacter(slots[s].person_id);
    // A person who still exists but is no longer listed for this building loses the slot just like
    // one who is gone.
    const bool listed = p && std::find(ids, ids + n, slots[s].person_id) != ids + n;
    if (listed) continue;
    slots[s] = ob_BuchSlot{};
    if (cleared) *cleared |= 1u << s;
    ++changed;
  }
  // Each listed person not in a slot takes the first free one.
  for (int32_t k = 0; k < n; ++k) {
    bool placed = false;
    for (int32_t s = 0; s < count && !placed; ++s) placed = slots[s].person_id == ids[k];
    if (placed) continue;
    // With no free slot left the person simply stays out for this frame; the next call tries
    // again.
    for (int32_t s = 0; s < count; ++s)
      if (slots[s].person_id == 0) {
        slots[s] = ob_BuchSlot{};
        slots[s].person_id = ids[k];
        // A newly filled slot sets its bit too, not just an emptied one, so the caller drops old
        // widgets and action buttons in both cases. If slot 2 loses one person and gains another
        // in the same call, its bit is set once but changed grows by 2.
        if (cleared) *cleared |= 1u << s;
        ++changed;
        break;
      }
  }
  const HE* hire = ob_FindHire(geb, HE_ARBEITER_EINSTELLEN);
  // An occupied slot wins over a hire counter that is still set; the counter decides between
  // searching and free only for an empty slot.
  for (int32_t s = 0; s < count; ++s)
    slots[s].state = slots[s].person_id ? OB_SLOT_BESETZT : ob_HireSucht(hire, s) ? OB_SLOT_SUCHE : OB_SLOT_FREI;
  return changed;
}

int32_t ob_BuchGunst(const gm_Character* player, const gm_Character* person) {
  if (!player || !person) return 0;
  // Maps favour -128 to 127 onto 0 to 100: -128 gives 0, 0 gives 12800 / 255 = 50, and 127 gives
  // 100. Multiplying before dividing keeps the precision of the integer arithmetic.
  return (eval_GetGunst(player, person) + 128) * 100 / 255;
}

// A trained worker in one of the building's two professions gets a grade text, and grade receives
// the number to print before it. Everyone else gets a profession name with grade 0, which
// show_person takes as the sign to print no number. Job 5 gives text 498 + 5 = 503 for a woman and
// 471 + 5 = 476 for a man.
int32_t ob_BuchZeile2(const gm_Character* p, const gm_GebaeudeProt* prot, int32_t* grade) {
  if (grade) *grade = 0;
  if (!p || ob_IstMeister(p)) return -1;
  if (p->ausbildung > 0 && prot) {
    if (grade) *grade = p->ausbildung;
    if (p->job == prot->arbeiter[0]) return OB_TXT_BUCH_GRAD1;
    if (p->job == prot->arbeiter[1]) return OB_TXT_BUCH_GRAD2;
  }
  // The grade may have been set above for a trained person whose job matches neither profession,
  // so it is taken back before the plain name is returned.
  if (grade) *grade = 0;
  return (p->sex == 1 ? OB_TXT_HANDWERK_FRAU : OB_TXT_HANDWERK_MANN) + p->job;
}

// A building's worker searches share one action. If one is running, its data is copied and sent
// back with this slot's counter raised, which leaves the other slots' searches as they are. A
// second action would go unseen by ob_FindHire, which returns just the first match.
int32_t ob_RequestHire(gm_Character* player, gm_GebaeudeInst* geb, int32_t slot, const ob_BuchArt& art,
                       int32_t room_id) {
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!player || !prot || slot < 0 || slot >= ob_BuchSlotCount(prot)) return -1;
  if (HE* running = ob_FindHire(geb, HE_ARBEITER_EINSTELLEN)) {
    // The record as it stands now with the slot's bit: the executor writes it on every machine.
    uint8_t data[HE_TYPE_DATA_SIZE];
    std::memcpy(data, running->data, sizeof data);
    gm_SetInt32(data, he_hire::COUNTERS + 4 * slot, 1);
    return cm_RequestSetHE(uint8_t(running->phase), running, data);
  }
  HE_request r = staff_request(HE_ARBEITER_EINSTELLEN, player, geb);
  r.data[he_hire::GROUP] = art.personnel ? prot->arbeiter[0] : uint8_t(OB_SOELDNER_BERUF);
  r.data[1] = art.personnel ? 1 : 0; // the worker flag
  gm_SetInt32(r.data, he_hire::COUNTERS + 4 * slot, 1);
  // Public buildings carry no room, marked by -1; otherwise the caller's room is stored, which is
  // itself -1 when no room is current.
  gm_SetInt32(r.data, he_hire::ROOM, gm_IsOeffentlich(geb) ? -1 : room_id);
  return cm_RequestAllocHE(&r);
}

int32_t ob_RequestHireMaster(gm_Character* player, gm_GebaeudeInst* geb, int32_t room_id) {
  if (!player || !geb) return -1;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_MEISTER_EINSTELLEN), HE_KEY_OWNER, geb->id); a;
       a = he_fn_Handlung())
    if (a->owner == geb->id && a->phase >= 0 && a->data[0] == 0) return -1; // a search is pending
  HE_request r = staff_request(HE_MEISTER_EINSTELLEN, player, geb);
  gm_SetInt32(r.data, he_hire_master::PROFESSION, 0);
  gm_SetInt32(r.data, he_hire_master::COUNT, 1);
  gm_SetInt32(r.data, he_hire_master::ROOM, gm_IsOeffentlich(geb) ? -1 : room_id);
  return cm_RequestAllocHE(&r);
}

int32_t ob_RequestFire(gm_Character* player, gm_GebaeudeInst* geb, const gm_Character* person) {
  if (!player || !geb || !person) return -1;
  HE_request r = staff_request(HE_ENTLASSEN, player, geb);
  gm_SetInt32(r.data, HE_STAFF_PERSON, person->id);
  return cm_RequestAllocHE(&r);
}

int32_t ob_RequestPromote(gm_Character* player, gm_GebaeudeInst* geb, const gm_Character* person) {
  if (!player || !geb || !person) return -1;
  // The grade is checked here and not by hiding the button, so a click on a worker below grade 4
  // explains what is lacking. do_promote relies on this by passing such persons on without its own
  // question.
  if (person->ausbildung < OB_HE_BEFOERDERN_GRAD) {
    ob_Box(OB_TXT_BUCH_GRAD_FEHLT, 0, {io_Int(OB_HE_BEFOERDERN_GRAD)});
    return -1;
  }
  HE_request r = staff_request(HE_BEFOERDERN, player, geb);
  gm_SetInt32(r.data, HE_STAFF_PERSON, person->id);
  return cm_RequestAllocHE(&r);
}

// Checks the money for the whole sum before sending anything, so the bonus does not stop halfway
// for lack of funds. The transfer uses the amount as converted by ob_ReadGeld, while the favour is
// reckoned from the unconverted one: 100 raises it by 33.
int32_t ob_PayBonus(gm_Character* player, const int32_t* person_ids, int32_t count, int32_t amount) {
  if (!player || !person_ids || count <= 0 || amount <= 0) return 0;
  const int32_t each = ob_ReadGeld(amount);
  // The product is formed in 64 bits, because amount times persons could overflow 32; a sum beyond
  // the int32 range pays nobody.
  const int64_t total = int64_t(each) * count;
  if (total > std::numeric_limits<int32_t>::max()) return 0;
  if (!ob_CheckGeld(player, int32_t(total), sv_CurrentStadt)) return 0;
  int32_t sent = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The ids were gathered before the amount box ran, so each person is looked up afresh and
    // skipped if gone. The money check above still counted the skipped ones, which makes it an
    // upper bound.
    const gm_Character* p = gm_FindCharacter(person_ids[i]);
    if (!p || p->slot == GM_SLOT_NONE) continue;
    // The player pays each person: one validated transfer, then the favour; a refused payment
    // drops the favour with it.
    ob_SendGroup("pay_worker", [&] {
      // The receiver comes first and the payer second.
      cm_RequestTransferGeld(p->id, player->id, uint8_t(sv_CurrentStadt), each);
      cm_RequestChangeGunst(player->id, p->id, amount / 3, 0);
    });
    ++sent;
  }
  return sent;
}

// Both values travel together, so a caller changing one must pass the current value of the other.
// They are clamped here, whatever the caller hands in: a wage of 180 goes out as 150 and a step of
// 7 as 4.
int32_t ob_SendLohn(gm_GebaeudeInst* geb, int32_t wage, int32_t steps) {
  if (!geb || !cm_BeginDeltaPacket(geb, geb->id)) return -1;
  wage = std::clamp(wage, kLohnMin, kLohnMax);
  steps = std::clamp(steps, 0, kStufen - 1);
  cm_AddDelta(4, 1, int(offsetof(gm_GebaeudeInst, wert13)), &wage);
  cm_AddDelta(4, 1, int(offsetof(gm_GebaeudeInst, zustand14)), &steps);
  return cm_SendDeltaPacket();
}

int32_t ob_Box(io_TextRef text, int32_t flags, std::initializer_list<io_Arg> args) {
  return gm_Hook.sv_MessageBox(text, flags, args.begin(), int32_t(args.size()));
}

// Runs its own frame loop and returns only once the box is closed; the result stays 0 unless OK
// was pressed. A player without the minimum money never sees the box.
int32_t ob_MessageBoxBuch() {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !ob_CheckGeld(me, OB_BONUS_MIN_GELD, sv_CurrentStadt)) return 0;
  const int32_t money = std::min(eval_GetCharGeld(me), OB_BONUS_MAX_GELD);
  // The top of the slider is a 32nd of the capped money, rounded down to tens and at least 10:
  // 4800 gives 150, 1000 gives 31 and so 30, 320 gives 10.
  const int32_t most = std::max(OB_BONUS_STEP, money / 32 / OB_BONUS_STEP * OB_BONUS_STEP);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_MessageBoxBuch);
  p.takes_esc = true;
  ob_OpenForm(&p, "misc\\Messagebox");
  const int32_t base = ob_Text(&p, 0, OB_TXT_BUCH_BONUS_BOX, {io_Id(2151 + 2 * gm_Staedte[sv_CurrentStadt].waehrung)});
  const int32_t ok = ob_Button(&p, 0, base, 0), cancel = ob_Button(&p, 0, base, 1);
  int32_t slider = -1;
  const int32_t win = p.form >= 0 ? d2_GetFormWin(p.form, 0) : -1;
  if (const d2_Win* w = d2_GetWin(win)) {
    slider = d2_AddSlider(28, w->height - 56, w->width - 64, OB_BONUS_STEP, most, OB_GFX_BUCH_SLIDER,
                          D2_SF_HORIZONTAL, win);
    if (d2_Obj* o = d2_GetObj(slider)) d2_SliderSet(o, OB_BONUS_STEP, most, OB_BONUS_STEP, 0);
  }
  int32_t result = 0;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, &ok, 1, cancel, &which);
    if (a == OB_BUTTON) {
      const d2_Obj* o = d2_GetObj(slider);
      // The slider can stand between steps, so its value is rounded down to tens, 47 becoming 40,
      // and held at 10 or more. If no slider could be made, OK means the smallest bonus.
      result = o ? std::max(OB_BONUS_STEP, d2_SliderValue(o) / OB_BONUS_STEP * OB_BONUS_STEP) : OB_BONUS_STEP;
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
  if (result > 0) ob_Box(OB_TXT_BUCH_BONUS_GEZAHLT, 4, {io_Int(result)});
  return result;
}

namespace {

// The display objects of one slot, with the place they were laid out at so that portrait and gauge
// can be added later. A handle of -1 means the object does not exist, and update_slots uses a
// missing portrait as its sign to draw the person.
struct Widgets {
  int32_t page = -1, x = 0, y = 0;
  int32_t frame = -1, line1 = -1, line2 = -1, portrait = -1, gauge = -1;
};

// The master's index in Book::w, one past the worker slots. Book::slots has no such entry, so code
// that takes a selected slot must branch on this value before indexing slots.
constexpr int32_t kMasterSlot = OB_BUCH_SLOTS;

// Everything one open book holds, living on run_book's stack for as long as the loop runs.
// Characters apart from the player are kept by id and looked up again at each use, because they
// can vanish between frames.
struct Book {
  const ob_BuchArt* art = nullptr;
  gm_GebaeudeInst* geb = nullptr;
  const gm_GebaeudeProt* prot = nullptr;
  gm_Character* me = nullptr;
  sv_Buch* buch = nullptr;
  ob_Panel self;
  ob_Panel page[OB_BUCH_PAGES];
  ob_BuchSlot slots[OB_BUCH_SLOTS];
  int32_t count = 0;
  Widgets w[OB_BUCH_SLOTS + 1];
  int32_t master_id = 0;
  bool master_slot = false;
  int32_t radio = -1;
  int32_t bonus = -1, wage = -1, steps = -1;
  int32_t last_wage = -1, wage_request = -1;
  // The right-hand page's buttons of the slot clicked last.
  int32_t selected = -1;
  int32_t hire = -1, fire = -1, promote = -1;
  int32_t jump[OB_BUCH_CARTS] = {-1, -1, -1};
  gm_GebaeudeInst* jump_to[OB_BUCH_CARTS] = {};

  int32_t win(int32_t pg, int32_t n) const {
    // Gives -1 for a page whose form failed to load, which callers test or pass on as a missing
    // window.
    return page[pg].form >= 0 ? d2_GetFormWin(page[pg].form, n) : -1;
  }
  bool tutorial_game() const { return (main_GameMode & MAIN_MODE_TUTORIAL) != 0; }
  // True while a tutorial game's script holds back the input; hiring in the personnel book and
  // closing it are then ignored.
  bool script_phase() const { return tutorial_game() && gm_Hook.FTIsInputFree() == 0; }
};

int32_t room_id() { return lc_CurrentRaum ? lc_CurrentRaum->id : -1; }

// Resetting the handle matters as much as deleting: a stale number would keep update_slots from
// drawing the next person and could match some other object on a click.
void delete_obj(int32_t& h) {
  if (h >= 0) d2_DeleteObj(h);
  h = -1;
}

int32_t add_line(int32_t x, int32_t y, const char* text, int32_t window) {
  const int32_t h = d2_AddText(x, y, text, window);
  if (h >= 0) d2_SetObjWidth(h, kTextWidth);
  return h;
}

void set_line(int32_t h, io_TextRef text, std::initializer_list<io_Arg> args) {
  char line[256] = {};
  io_TextBuffer(line, sizeof line, text, std::span<const io_Arg>(args.begin(), args.size()));
  d2_SetObjText(h, line);
}

// The slot's frame and lines at its place; the portrait and gauge come with a person.
void new_slot(Book& b, int32_t s, int32_t pg, int32_t x, int32_t y) {
  Widgets& w = b.w[s];
  w.page = pg, w.x = x, w.y = y;
  const int32_t win = b.win(pg, 0);
  if (win < 0) return;
  w.frame = d2_AddObjScaled(x + b.art->frame_dx, y, OB_GFX_BUCH_SLOT, win, kFrameScale);
  if (d2_Obj* o = d2_GetObj(w.frame)) o->button = 1;
  if (w.frame >= 0) {
    // The first frame that exists founds the radio group and the others join it, across all pages,
    // so the whole book shares one selection.
    if (b.radio < 0) b.radio = d2_CreateRadioGroup(1, w.frame);
    else d2_AddToRadioGroup(b.radio, w.frame);
  }
  w.line1 = add_line(x - 54, y - 17, "", win);
  w.line2 = add_line(x - 54, y + 68, "", win);
}

void clear_slot(Book& b, int32_t s) {
  Widgets& w = b.w[s];
  delete_obj(w.portrait);
  delete_obj(w.gauge);
  if (w.line1 >= 0) set_line(w.line1, OB_TXT_BUCH_NIEMAND, {});
  if (w.line2 >= 0) set_line(w.line2, "", {});
}

void show_person(Book& b, int32_t s, const gm_Character* p) {
  Widgets& w = b.w[s];
  const int32_t win = b.win(w.page, 0);
  // Clearing first removes an earlier portrait and gauge, so their handles are not overwritten
  // while the objects still stand in the window.
  clear_slot(b, s);
  if (win < 0 || !p) return;
  w.portrait = d2_AddObj(w.x + b.art->portrait_dx, w.y, OB_GFX_BUCH_PORTRAIT + p->portrait, win);
  w.gauge = d2_AddSlider(w.x + b.art->gauge_dx, w.y + 50, 64, ob_BuchGunst(b.me, p), 100, OB_GFX_BUCH_GUNST, 0, win);
  // The gauge is a slider used for display only, so it must not answer the mouse.
  if (d2_Obj* o = d2_GetObj(w.gauge)) o->disabled = 1;
  set_line(w.line1, "%1N1", {io_Int(p->slot)});
  int32_t grade = 0;
  // The master's second line stays empty; -1 stands for that here, as it does when ob_BuchZeile2
  // meets a master among the workers.
  const int32_t second = s == kMasterSlot ? -1 : ob_BuchZeile2(p, b.prot, &grade);
  if (second < 0) set_line(w.line2, "", {});
  else if (grade > 0) set_line(w.line2, "%i %s", {io_Int(grade), io_Id(second)});
  else set_line(w.line2, "%s", {io_Id(second)});
}

void show_hire_state(Book& b, int32_t s) {
  if (b.w[s].line2 >= 0)
    set_line(b.w[s].line2, b.slots[s].state == OB_SLOT_SUCHE ? OB_TXT_BUCH_SUCHE : OB_TXT_BUCH_FREI, {});
}

// Window 2 of each page holds the actions. All pages are wiped, since the previous selection may
// lie on another one, and the handles are dropped so that a later click cannot match a deleted
// button. The selected slot is left as it was.
void clear_actions(Book& b) {
  for (int32_t pg = 0; pg < OB_BUCH_PAGES; ++pg)
    if (b.win(pg, 2) >= 0) d2_ClearWin(b.win(pg, 2), 0);
  b.hire = b.fire = b.promote = -1;
}

int32_t slot_profession_text(const Book& b) {
  // Both branches follow one numbering: OB_TXT_SOELDNER is 490, which is 471 plus the mercenary
  // profession 19.
  return b.art->personnel ? OB_TXT_HANDWERK_MANN + b.prot->arbeiter[0] : OB_TXT_SOELDNER;
}

gm_Character* master_of(const Book& b) {
  gm_Character* m = b.master_id ? gm_FindCharacter(b.master_id) : nullptr;
  return m && m->slot != GM_SLOT_NONE ? m : nullptr;
}

// The actions of the slot clicked on the right-hand page of its page.
void write_actions(Book& b, int32_t s) {
  clear_actions(b);
  b.selected = s;
  const int32_t pg = b.w[s].page;
  ob_Panel& p = b.page[pg];
  const gm_Character* owner = gm_CharacterAt(b.geb->besitzer);
  if (s == kMasterSlot) {
    const gm_Character* m = master_of(b);
    if (!m) {
      const HE* search = ob_FindHire(b.geb, HE_MEISTER_EINSTELLEN);
      // A search for a master is already pending, so the page stays empty; ob_RequestHireMaster
      // would refuse a second one by the same test.
      if (search && search->data[0] == 0) return;
      const int32_t wage = owner ? trunc32(eval_CalcSlotWert(owner, b.geb->prototype, 0, -1)) : 0;
      const int32_t base = ob_Text(&p, 2, OB_TXT_BUCH_EINSTELLEN,
                                   {io_Int(wage), io_Id(OB_TXT_MEISTERBERUF + b.prot->berufe[0])});
      b.hire = ob_Button(&p, 2, base, 0);
    } else {
      const int32_t base = ob_Text(&p, 2, OB_TXT_BUCH_ENTLASSEN, {io_Int(m->slot)});
      b.fire = ob_Button(&p, 2, base, 0);
    }
    return;
  }
  const gm_Character* person = b.slots[s].person_id ? gm_FindCharacter(b.slots[s].person_id) : nullptr;
  if (!person) {
    const int32_t wage = owner ? trunc32(eval_CalcSlotWert(owner, b.geb->prototype, -1, 1)) : 0;
    const int32_t base = ob_Text(&p, 2, OB_TXT_BUCH_EINSTELLEN, {io_Int(wage), io_Id(slot_profession_text(b))});
    b.hire = ob_Button(&p, 2, base, 0);
    return;
  }
  if (b.slots[s].state != OB_SLOT_BESETZT) return;
  const int32_t base = ob_Text(&p, 2, OB_TXT_BUCH_ENTLASSEN, {io_Int(person->slot)});
  b.fire = ob_Button(&p, 2, base, 0);
  if (person->job == b.prot->arbeiter[0]) {
    // Each ob_Text call returns the base its own buttons count from, so button 0 of this paragraph
    // is a different one from the fire button above.
    const int32_t at = ob_Text(&p, 2, OB_TXT_BUCH_BEFOERDERN, {io_Int(person->slot)});
    b.promote = ob_Button(&p, 2, at, 0);
  }
}

// The actions are wiped after the request, so a second click cannot send it again before the
// slot's state has caught up.
void do_hire(Book& b) {
  if (b.art->personnel && b.script_phase()) return;
  if (b.selected == kMasterSlot) {
    if (b.tutorial_game()) return;
    if (ob_RequestHireMaster(b.me, b.geb, room_id()) >= 0)
      ob_Box(OB_TXT_BUCH_MEISTER_SUCHE, 0, {io_Id(OB_TXT_MEISTERBERUF + b.prot->berufe[0])});
  } else {
    ob_RequestHire(b.me, b.geb, b.selected, *b.art, room_id());
    if (b.art->personnel) gm_Hook.FTReportEvent(OB_EVENT_EINSTELLEN, b.geb, 0, b.selected);
  }
  clear_actions(b);
}

void do_fire(Book& b) {
  if (b.art->personnel && b.tutorial_game()) return;
  // The master index is tested first because it lies outside the slots array.
  const gm_Character* person = b.selected == kMasterSlot ? master_of(b)
                               : b.selected >= 0       ? gm_FindCharacter(b.slots[b.selected].person_id)
                                                       : nullptr;
  if (!person) return;
  if (ob_Box(OB_TXT_BUCH_ENTLASSEN_FRAGE, 1, {io_Int(person->slot)}) != 1) return;
  ob_RequestFire(b.me, b.geb, person);
  clear_actions(b);
}

void do_promote(Book& b) {
  const gm_Character* person = b.selected >= 0 && b.selected < kMasterSlot
                                   ? gm_FindCharacter(b.slots[b.selected].person_id)
                                   : nullptr;
  if (!person) return;
  if (person->ausbildung >= OB_HE_BEFOERDERN_GRAD && b.art->personnel) {
    const gm_Character* owner = gm_CharacterAt(b.geb->besitzer);
    // The wage level is a percentage: at 120 a slot value of 50 is shown as 60. The question
    // compares the wage of the second workplace kind with that of the first.
    const double level = b.geb->wert13 * 0.01;
    const int32_t w1 = owner ? trunc32(gm_GetSlotWert(owner, b.geb->prototype, -1, 1) * level) : 0;
    const int32_t w0 = owner ? trunc32(gm_GetSlotWert(owner, b.geb->prototype, -1, 0) * level) : 0;
    const bool woman = person->sex == 1;
    const int32_t job = (woman ? OB_TXT_HANDWERK_FRAU : OB_TXT_HANDWERK_MANN) + b.prot->arbeiter[1];
    if (ob_Box(woman ? OB_TXT_BUCH_BEFOERDERN_FRAU : OB_TXT_BUCH_BEFOERDERN_MANN, 1,
                      {io_Int(person->slot), io_Id(job), io_Int(w1), io_Int(w0)}) == 0)
      return;
  }
  ob_RequestPromote(b.me, b.geb, person);
  clear_actions(b);
}

// Ids, not pointers, are collected, because the amount box runs further frames before ob_PayBonus
// uses them. With nobody employed the box does not open.
void do_bonus(Book& b) {
  if (b.tutorial_game()) return;
  int32_t ids[OB_BUCH_SLOTS];
  int32_t n = 0;
  for (int32_t s = 0; s < b.count; ++s)
    if (b.slots[s].person_id && gm_FindCharacter(b.slots[s].person_id)) ids[n++] = b.slots[s].person_id;
  if (n == 0) return;
  const int32_t amount = ob_MessageBoxBuch();
  if (amount > 0) ob_PayBonus(b.me, ids, n, amount);
}

// Page 4: the building's carts, where they head or stand, with a jump to a cart away.
void show_carts(Book& b) {
  const int32_t pg = OB_BUCH_PAGES - 1, win = b.win(pg, 3);
  if (win < 0) return;
  gm_ObjektInst* carts[OB_BUCH_CARTS] = {};
  const int32_t n = std::min(eval_CountKarren(b.geb, carts), OB_BUCH_CARTS);
  ob_Text(&b.page[pg], 3, OB_TXT_BUCH_KARREN);
  for (int32_t i = 0; i < n; ++i) {
    gm_ObjektInst* cart = carts[i];
    if (!cart) continue;
    const int32_t y = 20 + 26 * i;
    d2_AddObjScaled(4, y, OB_GFX_BUCH_SLOT, win, kCartFrameScale);
    // Several flag bits can be set at once and the highest wins: flags of 5 give state 3, not 1.
    const int32_t state = cart->flag & 0x4 ? 3 : cart->flag & 0x2 ? 2 : cart->flag & 0x1 ? 1 : 0;
    d2_AddObjScaled(6, y + 2, OB_GFX_BUCH_PORTRAIT + kCartStates[state], win, kSmallScale);
    d2_AddObjScaled(32, y + 2, OB_GFX_BUCH_KARRE + cart->prototype, win, kSmallScale);
    gm_GebaeudeInst* heading = nullptr;
    // A cart does not name its own goal here; it is found by searching the active transports for
    // the one carrying this cart's id. Without such a transport, or if its goal no longer exists,
    // the building the cart stands at is used instead.
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_TRANSPORT)); a; a = he_fn_Handlung())
      if (a->phase >= 0 && he_GetData32(a, he_trans::CART) == cart->id) {
        heading = gm_FindGebaeude(he_GetData32(a, he_trans::GOAL));
        break;
      }
    gm_GebaeudeInst* at = heading ? heading : eval_GetObjektGebaeude(cart);
    // The yard prototype is replaced by the market building, both in the text and as the target of
    // the jump.
    if (at && at->prototype == kYardPrototype) at = gm_GetMarktGebaeude();
    char line[256] = {};
    io_TextBuffer(line, sizeof line, heading ? OB_TXT_BUCH_KARRE_FAEHRT : OB_TXT_BUCH_KARRE_STEHT, {io_Geb(at)});
    add_line(60, y + 4, line, win);
    // No jump is offered to the building whose book is open. jump and jump_to share the index i,
    // by which run_book finds the target of a click.
    if (at && at != b.geb) {
      b.jump[i] = d2_AddObj(226, y, OB_GFX_BUCH_SPRUNG, win);
      if (d2_Obj* o = d2_GetObj(b.jump[i])) o->button = 1;
      b.jump_to[i] = at;
    }
  }
}

// Lays out everything that does not change while the book is open; update_slots then fills in the
// persons. Worker slots are made from page index 1 on, as index 0 holds the bonus, the wage and
// the master.
void fill_pages(Book& b) {
  for (int32_t pg = 0; pg < OB_BUCH_PAGES; ++pg) {
    ob_Text(&b.page[pg], 1, OB_TXT_BUCH_TITEL);
    ob_Text(&b.page[pg], pg == 0 ? 5 : 4, "%s %i", {io_Id(OB_TXT_BUCH_SEITE), io_Int(pg + 1)});
  }
  ob_Text(&b.page[0], 3, "$N$N");
  const int32_t base = ob_Text(&b.page[0], 3, OB_TXT_BUCH_BONUS);
  b.bonus = ob_Button(&b.page[0], 3, base, 0);
  for (int32_t s = 0; s < b.count; ++s) {
    // Four slots a page in two columns and two rows, filled row by row: slot 6 falls on page index
    // 2 with k = 2, the left place of the lower row.
    const int32_t pg = 1 + s / OB_BUCH_SLOTS_PER_PAGE, k = s % OB_BUCH_SLOTS_PER_PAGE;
    const d2_Win* w = d2_GetWin(b.win(pg, 0));
    const int32_t half_w = w ? w->width / 2 : 128, half_h = w ? w->height / 2 : 256;
    new_slot(b, s, pg, (k % 2) * half_w + b.art->slot_dx, (k / 2) * half_h + 17);
    clear_slot(b, s);
  }
  // The mercenary book ends here, leaving wage, steps and jump handles at -1 and master_slot
  // false, which switches off the matching parts of the loop.
  if (!b.art->personnel) return;
  const uint8_t klasse = gm_GebKlasse(b.geb);
  if (b.page[0].form >= 0) {
    b.wage = d2_GetFormObj(b.page[0].form, 3, 2);
    b.steps = d2_GetFormObj(b.page[0].form, 3, 3);
    if (d2_Obj* o = d2_GetObj(b.wage)) d2_SliderSet(o, kLohnMin, kLohnMax, std::clamp(int32_t(b.geb->wert13), kLohnMin, kLohnMax), 0);
    // These classes have no five steps, so caption and slider are removed. With steps at -1 the
    // stored step is sent along with the wage unchanged.
    if (thieves_class(klasse)) {
      int32_t caption = d2_GetFormObj(b.page[0].form, 3, 1);
      delete_obj(caption);
      delete_obj(b.steps);
    } else if (d2_Obj* o = d2_GetObj(b.steps)) {
      d2_SliderSet(o, 0, kStufen - 1, std::clamp(int32_t(b.geb->zustand14), 0, kStufen - 1), 0);
      char labels[kStufen][64] = {};
      for (int32_t i = 0; i < kStufen; ++i) io_TextBuffer(labels[i], sizeof labels[i], OB_TXT_BUCH_STUFE + i, {});
      d2_SetSliderLabels(b.steps, kStufen, labels[0], labels[1], labels[2], labels[3], labels[4]);
    }
  }
  // This takes the stored wage unclamped while the slider shows the clamped one. A stored 40
  // therefore differs from the slider's 50, and the first frame sends 50.
  b.last_wage = b.geb->wert13;
  eval_GebBilanz account{};
  eval_CalcGebBilanz(b.geb, b.me ? b.me->slot : GM_SLOT_NONE, &account);
  ob_Text(&b.page[0], 4, OB_TXT_BUCH_LOHNSUMME, {io_Int(account.wort[3])});
  if (klasse != 5 && klasse != 9) {
    const d2_Win* w = d2_GetWin(b.win(0, 0));
    b.master_slot = true;
    new_slot(b, kMasterSlot, 0, (w ? w->width / 2 : 128) - 24, 62);
    clear_slot(b, kMasterSlot);
    if (b.w[kMasterSlot].line2 >= 0) set_line(b.w[kMasterSlot].line2, OB_TXT_BUCH_MEISTER, {});
  }
  show_carts(b);
}

// Brings the widgets in line with the game state. Cleared slots lose their widgets first; the
// missing portrait then makes the same pass draw a new occupant, while an unchanged one is not
// redrawn each frame.
void update_slots(Book& b) {
  uint32_t cleared = 0;
  ob_BuchBind(b.slots, b.count, b.geb, !b.art->personnel, &cleared);
  for (int32_t s = 0; s < b.count; ++s) {
    if (cleared & (1u << s)) {
      clear_slot(b, s);
      // Buttons written for the previous occupant must go, or a click would act on the person now
      // in the slot.
      if (b.selected == s) clear_actions(b);
    }
    const gm_Character* p = b.slots[s].person_id ? gm_FindCharacter(b.slots[s].person_id) : nullptr;
    if (p && b.w[s].portrait < 0) show_person(b, s, p);
    else if (!p) show_hire_state(b, s);
  }
  if (!b.master_slot) return;
  const gm_Character* m = eval_GetGebMeister(b.geb);
  const int32_t id = m ? m->id : 0;
  // The master is compared by id, so his widgets are rebuilt only when another person takes over
  // or the post falls empty.
  if (id != b.master_id) {
    b.master_id = id;
    clear_slot(b, kMasterSlot);
    if (m) show_person(b, kMasterSlot, m);
    else if (b.w[kMasterSlot].line2 >= 0) set_line(b.w[kMasterSlot].line2, OB_TXT_BUCH_MEISTER, {});
  }
}

int32_t slider_value(int32_t h, int32_t fallback) {
  const d2_Obj* o = d2_GetObj(h);
  return o ? d2_SliderValue(o) : fallback;
}

// The frame's order matters: slots are bound before any click is handled, so the do_ functions
// work on current ids. The loop ends through ob_Close and ob_Frame, and all paths out of it pass
// the clean-up below.
void run_book(gm_GebaeudeInst* geb, const char* object, const ob_BuchArt& art, sv_ScreenId self) {
  gm_Character* me = gm_CurrentPlayer;
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!me || !prot) return;
  Book b;
  b.art = &art, b.geb = geb, b.prot = prot, b.me = me;
  b.self.self = self;
  const char* forms[OB_BUCH_PAGES];
  for (int32_t i = 0; i < OB_BUCH_PAGES; ++i) forms[i] = art.forms[i];
  if (art.first_form_thieves && thieves_class(gm_GebKlasse(geb))) forms[0] = art.first_form_thieves;
  (void)object; // the book lies under the spot as its sub-object
  b.buch = OpenBook(OB_BUCH_OBJECT, nullptr, OB_BUCH_PAGES, forms);
  if (!b.buch) return;
  if (art.personnel) gm_Hook.FTReportEvent(OB_EVENT_BUCH, b.buch, 0, 0); // the book, for the tutorial's script
  for (int32_t i = 0; i < OB_BUCH_PAGES; ++i) {
    b.page[i].self = self;
    b.page[i].form = b.buch->pages[i];
  }
  b.count = ob_BuchSlotCount(prot);
  fill_pages(b);
  // Drops a click left over from before the book opened, which might otherwise be read as one on
  // its pages.
  d2_ClickId = OB_CLICK_NONE;
  while (ob_Frame(&b.self)) {
    update_slots(b);
    sv_UpdateBook(b.buch);
    sv_HandleBookButtons(b.buch);
    if (inp_LastKey == kKeyNext) sv_BookNextPage(b.buch);
    else if (inp_LastKey == kKeyPrev) sv_BookPrevPage(b.buch);
    // The wage slider's changes go out one packet at a time.
    if (b.wage >= 0) {
      const int32_t v = slider_value(b.wage, b.last_wage);
      // A new value waits until the last request is settled, and is then read afresh. Dragging
      // from 100 past 110 and 120 to 130 may send 110 and then 130, with the values between left
      // out.
      const bool settled = b.wage_request < 0 || cm_GetRequestState(b.wage_request) != 0;
      if (v != b.last_wage && settled) {
        b.wage_request = ob_SendLohn(geb, v, b.steps >= 0 ? slider_value(b.steps, geb->zustand14) : geb->zustand14);
        // Recorded even if nothing could be sent; the closing packet below carries the final value
        // once more.
        b.last_wage = v;
      }
    }
    const int32_t buttons[4] = {b.hire, b.fire, b.promote, b.bonus};
    int which = -1;
    const ob_Answer a = ob_Step(&b.self, buttons, 4, -1, &which);
    if (a == OB_BUTTON) {
      if (which == 0) do_hire(b);
      else if (which == 1) do_fire(b);
      else if (which == 2) do_promote(b);
      else if (which == 3) do_bonus(b);
      // The handlers may have deleted widgets, so the rest of the frame is skipped instead of
      // testing the same click against them.
      continue;
    }
    if (a == OB_CLOSE || a == OB_CANCEL) {
      // Swallows the request to close, so the tutorial's script keeps the book open until input is
      // free again.
      if (art.personnel && b.script_phase()) continue;
      ob_Close();
      continue;
    }
    // Slots answer only while the pages lie still.
    if (d2_ClickId == OB_GFX_BUCH_SLOT && d2_MouseObj >= 0 && !sv_BookTurning(b.buch)) {
      for (int32_t s = 0; s <= kMasterSlot; ++s)
        if (b.w[s].frame >= 0 && b.w[s].frame == d2_MouseObj) write_actions(b, s);
    } else if (d2_ClickId == OB_GFX_BUCH_SPRUNG && d2_MouseObj >= 0) {
      for (int32_t i = 0; i < OB_BUCH_CARTS; ++i)
        if (b.jump[i] >= 0 && b.jump[i] == d2_MouseObj && b.jump_to[i]) gm_Hook.sv_QuickJump(b.jump_to[i], -1, "");
    }
  }
  // The step slider has no change test in the loop, so a move of it alone goes out only here. The
  // values are read before sv_CloseBook, while the sliders still exist.
  if (art.personnel && (b.wage >= 0 || b.steps >= 0))
    ob_SendLohn(geb, slider_value(b.wage, geb->wert13), slider_value(b.steps, geb->zustand14));
  if (b.radio >= 0) d2_ClearRadioGroup(b.radio);
  sv_CloseBook(b.buch);
  gm_Hook.sv_RestoreCamera();
  // The closing event carries the building and 1, whereas the opening one carried the book and 0.
  if (art.personnel) gm_Hook.FTReportEvent(OB_EVENT_BUCH, geb, 1, 0);
}

} // namespace

// The function's own address serves as the screen's identity, so each of the two books has an id
// of its own although they share run_book.
void ob_OpenPersonalbuch(gm_GebaeudeInst* geb, const char* object) {
  run_book(geb, object, OB_PERSONALBUCH, sv_ScreenIdOf(ob_OpenPersonalbuch));
}

void ob_OpenSoeldnerbuch(gm_GebaeudeInst* geb, const char* object) {
  run_book(geb, object, OB_SOELDNERBUCH, sv_ScreenIdOf(ob_OpenSoeldnerbuch));
}
