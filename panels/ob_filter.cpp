/*
 * Decides whether a person or a building fits an ob_TargetFilter, and shows the people of one
 * building as a list to pick from. A person passes through a chain of rejections, from basic
 * exclusions over the bit tests to favour and office distance; a building is judged by class,
 * state and owner. The list first collects candidate slots, then draws them using the same person
 * test, and redraws after a callback. An empty filter part means no restriction, so callers must
 * set at least one bit before the finer conditions count.
 */
#include "panels/ob_filter.h"

#include <cstddef>
#include <cstdlib>

#include "ai/ai_persons.h"
#include "display/io_text.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "platform/inp.h"
#include "town/ew_persons.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

// The person's busy byte, set while a computer-driven person carries out a method, and the
// status word that follows the item-use once-bits.
constexpr size_t kBusy = offsetof(gm_Character, arbeit_byte);
constexpr size_t kStatusWord = offsetof(gm_Character, werte4) + 8;
constexpr uint32_t kImDienst = 0x40000000u; // privilege flag: on duty in the streets
constexpr uint32_t kGeliebt = 0x800000u;    // privilege flag: held by a lover
constexpr uint16_t kGebInaktiv = 0x01;

uint8_t byte_at(const gm_Character* c, size_t at) { return reinterpret_cast<const uint8_t*>(c)[at]; }
// Builds the value from single bytes, lowest first, so alignment does not matter: bytes 1, 2, 3, 4
// give 0x04030201.
uint32_t word_at(const gm_Character* c, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | byte_at(c, at + size_t(i));
  return v;
}

// Accepts null because the distance test passes the chooser, who may not exist.
bool dynasty(const gm_Character* c) { return c && c->kind >= 5 && c->kind <= 7; }
bool office_holder(const gm_Character* c) { return c->amt != 0 || ai_ZunftAmt(c) != 0; }
// Besides a shared dynasty, a target whose first relative entry is the chooser counts as family.
// Without a chooser nobody is family, so bit 2 rejects everyone and bit 3 lets everyone through.
bool family(const gm_Character* chooser, const gm_Character* c) {
  return chooser && (chooser->dynastie == c->dynastie || c->verwandte[0] == chooser->id);
}
// A spouse who is no longer active leaves the person free to marry, just like a missing one.
bool unmarried(const gm_Character* c) {
  const gm_Character* spouse = gm_FindCharacter(c->verwandte[0]);
  return !spouse || !spouse->active;
}

// One test of bits 0 to 17 on the target.
bool passes(int bit, const gm_Character* chooser, const gm_Character* c) {
  // Several bits are opposites: 0 and 1, 2 and 3, 9 and 10, 14 and 15. Setting both of a pair
  // rejects everyone, since each requested test has to pass.
  switch (bit) {
  case 0: return c->sex == 0;
  case 1: return c->sex == 1;
  case 2: return family(chooser, c);
  case 3: return !family(chooser, c);
  case 4: return c->kind == 0 && c->job != 0;
  case 5: return !(c->flags & kImDienst);
  case 6: return c->kind == 1;
  case 7: return word_at(c, kStatusWord) != 0;
  case 8: return dynasty(c) || office_holder(c);
  case 9: return ew_IsJung(c->slot) != 0;
  case 10: return ew_IsJung(c->slot) == 0;
  case 11: return office_holder(c);
  case 12: return unmarried(c);
  case 13: return gm_GetCharFigur(c) == nullptr;
  case 14: return !dynasty(c);
  case 15: return dynasty(c);
  case 16: return gm_GetWohnsitz(c) != nullptr;
  case 17: return !(c->flags & kGeliebt);
  default: return true;
  }
}
// Holds each bit from 0 to 17 once. The order decides which test rejects first, not the outcome,
// but a bit missing here would silently never be tested.
constexpr int kBitOrder[] = {0, 1, 12, 2, 3, 6, 4, 8, 9, 10, 13, 14, 15, 11, 16, 17, 5, 7};

// Unlike the tests above, the groups are alternatives and one match is enough. Kind 5 is kept out
// of the computer persons' group and has to be requested through its own bit.
bool kind_group(uint32_t bits, const gm_Character* c) {
  if ((bits & OB_CF_GRUPPE_KOPF) && (c->kind == 6 || c->kind == 7)) return true;
  if ((bits & OB_CF_GRUPPE_FAMILIE) && c->kind == 5) return true;
  if ((bits & OB_CF_GRUPPE_NPC) && ai_IsNpc(c) && c->kind != 5) return true;
  return (bits & OB_CF_GRUPPE_ART0) && c->kind == 0;
}

bool excluded(const ob_TargetFilter* f, uint16_t slot) {
  // Unused entries hold GM_SLOT_NONE and are skipped, so an empty entry never matches an empty
  // slot.
  for (uint16_t s : f->excluded)
    if (s != GM_SLOT_NONE && s == slot) return true;
  return false;
}

// Modes 5 and 6 differ only for a building without an owner: 5 accepts it, 6 does not. Mode 7 also
// turns down the town's own buildings. An unknown mode accepts nothing.
bool owner_passes(uint8_t mode, uint16_t owner, uint16_t me) {
  const uint16_t stadt = gm_StadtCharacter ? gm_StadtCharacter->slot : GM_SLOT_NONE;
  const bool none = owner == GM_SLOT_NONE;
  switch (mode) {
  case 0: return true;
  case 1: return none;
  case 2: return !none;
  case 3: return none || owner == me;
  case 4: return !none && owner == me;
  case 5: return owner != me;
  case 6: return !none && owner != me;
  case 7: return !none && owner != me && owner != stadt;
  default: return false;
  }
}

int match_building(const gm_Character* character, const ob_TargetFilter* f, const gm_GebaeudeInst* geb, bool karte) {
  // The order matters: a missing filter accepts even a null building, while any filter needs both
  // building and character. With neither class mask nor owner mode, the building passes before
  // activity or excluded owners are looked at.
  if (!f) return 1;
  if (!geb || !character) return 0;
  if (f->class_mask == 0 && f->owner_mode == 0) return 1;
  const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
  // The class selects one bit of the mask, and the remainder keeps the shift below 32. An unknown
  // prototype is treated as class 0.
  const uint32_t klasse_bit = 1u << ((prot ? prot->klasse : 0) % 32);
  if (karte && (f->class_mask & OB_KM_KARTE_AUSWAHL) && (OB_KM_KARTE_OHNE & klasse_bit)) return 0;
  if (f->class_mask & OB_KM_AKTIV) {
    if (geb->status & kGebInaktiv) return 0;
    // Away from the map, an active building must also have its 3D object.
    if (!karte && !gm_GetGeb3DObjekt(geb)) return 0;
  }
  // Zero stands for every class, but a mask holding only switch bits is not zero and does not open
  // up every class.
  const bool klasse = f->class_mask == 0 || (f->class_mask & klasse_bit);
  const bool owner = owner_passes(f->owner_mode, geb->besitzer, character->slot);
  // The excluded persons can also bar the buildings they own; a building without an owner is not
  // affected.
  const bool frei = !(f->options & OB_FO_EXCLUDE_OWNERS) || geb->besitzer == GM_SLOT_NONE || !excluded(f, geb->besitzer);
  return klasse && owner && frei ? 1 : 0;
}

bool in_classes(int klasse, std::initializer_list<int> list) {
  for (int k : list)
    if (k == klasse) return true;
  return false;
}

} // namespace

int ob_MatchCharacterFilter(uint16_t chooser_slot, uint16_t target_slot, const ob_TargetFilter* f,
                            const gm_GebaeudeInst*) {
  // These first rejections hold even without a filter: nobody can choose himself, a busy person or
  // the town's own character.
  if (chooser_slot == target_slot) return 0;
  const gm_Character* c = gm_CharacterAt(target_slot);
  if (!c || byte_at(c, kBusy) != 0 || c == gm_StadtCharacter) return 0;
  // With no character bits the answer is already yes, so the exclusion list and the favour range
  // are ignored.
  if (!f || f->character_bits == 0) return 1;
  if (c->kind >= 10) return 0;
  if ((f->options & OB_FO_EXCLUDE_PERSONS) && excluded(f, target_slot)) return 0;
  const uint32_t bits = f->character_bits;
  const gm_Character* chooser = gm_CharacterAt(chooser_slot);
  if (bits & OB_CF_TESTS)
    for (int bit : kBitOrder)
      if ((bits & (1u << bit)) && !passes(bit, chooser, c)) return 0;
  if ((bits & OB_CF_GRUPPEN) && !kind_group(bits, c)) return 0;
  if (f->favour_test) {
    const float g = eval_CalcGunst(chooser, c, 1);
    // Both limits are inclusive. Written as a negated range, the test also rejects a favour value
    // that is not a number.
    if (!(g >= f->favour_min && g <= f->favour_max)) return 0;
  }
  if (bits & OB_CF_DISTANZ_TEST) {
    const int d = std::abs(gm_GetAmtLevel(chooser_slot, 0) - gm_GetAmtLevel(target_slot, 0));
    const int most = int((bits & OB_CF_DISTANZ_MASK) >> OB_CF_DISTANZ_SHIFT);
    // With levels 3 and 6 the distance is 3, so a limit of 2 rejects the target unless both
    // persons belong to a dynasty.
    if (d > most && !(dynasty(chooser) && dynasty(c))) return 0;
  }
  return 1;
}

int ob_MatchGebaeudeFilter(const gm_Character* character, const ob_TargetFilter* f, const gm_GebaeudeInst* geb) {
  return match_building(character, f, geb, false);
}

int ob_MatchKartenFilter(const gm_Character* character, const ob_TargetFilter* f, const gm_GebaeudeInst* geb) {
  return match_building(character, f, geb, true);
}

uint32_t ob_MakeCharacterFilter(const gm_Character*, int32_t off, int32_t distance) {
  // Used as the whole set of character bits, 0 lifts the distance limit and every other person
  // test as well.
  if (off == 1) return 0;
  return ((uint32_t(distance) << OB_CF_DISTANZ_SHIFT) & OB_CF_DISTANZ_MASK) | OB_CF_DISTANZ_TEST;
}

int ob_ListGebaeudeKandidaten(const gm_GebaeudeInst* geb, uint16_t* slots, int n) {
  if (!geb || !slots || n <= 0) return 0;
  int count = 0;
  // Empty slots, slots without a character, repeats and anything beyond n are dropped silently. An
  // owner who also lives in the building therefore keeps his earlier place in the order.
  auto add = [&](uint16_t s) {
    if (s == GM_SLOT_NONE || !gm_CharacterAt(s) || count >= n) return;
    for (int i = 0; i < count; ++i)
      if (slots[i] == s) return;
    slots[count++] = s;
  };
  add(geb->betreiber);
  add(geb->besitzer);
  const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
  const int klasse = prot ? prot->klasse : 0;
  // The class decides which search over the characters runs; a class in neither set yields the two
  // persons above at most.
  const bool wohnt = klasse == 1 || klasse == 2;
  const bool arbeitet = in_classes(klasse, {4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 16, 18, 19, 20, 21, 22});
  if (wohnt)
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && gm_GetWohnsitz(&c) == geb) add(c.slot);
  if (arbeitet)
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && gm_GetArbeitsplatz(&c) == geb) add(c.slot);
  return count;
}

namespace {

constexpr int32_t kGfxZeile = 1396, kGfxSlider = 1090, kGfxPfeile = 1747;
constexpr int32_t kZeilenAbstand = 90, kZeilenStart = 30;
constexpr int32_t kWinPfeile = 0, kWinTitel = 1, kWinListe = 2;

// One row for each candidate, at the same index as its slot. A frame of -1 means that nothing was
// drawn for it.
struct Zeile {
  uint16_t slot = GM_SLOT_NONE;
  int32_t frame = -1;
};

// Draws the rows; the frames of the pickable rows go into one radio group (its index).
int32_t draw_list(int32_t win, const uint16_t* slots, int n, const ob_TargetFilter* f, Zeile* rows) {
  d2_ClearWin(win, 1);
  const gm_Character* me = gm_CurrentPlayer;
  const uint16_t my_slot = me ? me->slot : GM_SLOT_NONE;
  int32_t group = -1;
  int shown = 0;
  for (int i = 0; i < n; ++i) {
    // Reset before any skip, so a candidate left out of this drawing cannot keep the frame number
    // of an earlier one.
    rows[i] = Zeile{};
    const gm_Character* c = gm_CharacterAt(slots[i]);
    if (!c) continue;
    // Without character bits the matcher is not asked, so busy persons and the player himself can
    // be picked too.
    const bool ok = !f || f->character_bits == 0 || ob_MatchCharacterFilter(my_slot, c->slot, f, nullptr);
    if (!ok && !(f && f->show_all)) continue;
    // Only drawn rows advance the position: if the first of three candidates is skipped, the other
    // two stand at 30 and 120.
    const int32_t y = kZeilenStart + kZeilenAbstand * shown++;
    const int32_t frame = d2_AddObj(150, y, kGfxZeile, win);
    d2_AddObj(152, y + 1, c->portrait >= 0 ? c->portrait : GM_PORTRAIT_BASIS, win);
    char name[128] = {};
    io_TextBuffer(name, sizeof name, "%1N3", {io_Int(c->slot)});
    ob_AddTextMitte(name, 80, y + 10, 160, 'E', win);
    // The slider only displays the favour, cut to a whole number, and is disabled so that it
    // cannot be dragged.
    const int32_t slider = d2_AddSlider(48, y + 40, 64, int32_t(eval_CalcGunst(me, c, 1)), 100, kGfxSlider, 0, win);
    d2_EnableObj(slider, 0);
    rows[i] = Zeile{c->slot, frame};
    if (d2_Obj* o = d2_GetObj(frame)) {
      if (ok) {
        o->button = 1;
        o->id = OB_CLICK_TEXT_BUTTON;
        o->display_flags = uint8_t(o->display_flags | D2_DF_HIGHLIGHT | D2_DF_MOUSE);
        // The first pickable row creates the group and later ones join it; with no pickable row
        // the result stays -1.
        if (group < 0) group = d2_CreateRadioGroup(1, frame);
        else d2_AddToRadioGroup(group, frame);
      } else {
        o->grey = 1;
        d2_EnableObj(frame, 0);
      }
    }
  }
  return group;
}

} // namespace

// Without a callback the first pick closes the list. With one, the list stays open for further
// picks, and the last person picked is returned after a right click.
gm_Character* ob_ListGebaeudePersonen(gm_GebaeudeInst* geb, const ob_TargetFilter* f, int32_t title, ob_PickFn callback) {
  uint16_t slots[OB_GEB_PERSONEN] = {};
  const int n = ob_ListGebaeudeKandidaten(geb, slots, OB_GEB_PERSONEN);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ListGebaeudePersonen);
  ob_OpenForm(&p, OB_FORM_GEB_PERSONEN);
  if (title) ob_Text(&p, kWinTitel, title);
  const int32_t list = p.form >= 0 ? d2_GetFormWin(p.form, kWinListe) : -1;
  // The arrows depend on the number of candidates, so they can appear even when the filter hides
  // some rows.
  if (n > 2 && p.form >= 0) d2_AddScrollArrows(-1, -1, d2_GetFormWin(p.form, kWinPfeile), list, kGfxPfeile);
  Zeile rows[OB_GEB_PERSONEN];
  int32_t group = list >= 0 ? draw_list(list, slots, n, f, rows) : -1;
  gm_Character* picked = nullptr;
  while (ob_Frame(&p)) {
    if (inp_RightUp) {
      ob_Close();
      continue;
    }
    if (d2_ClickId < 0 || !d2_ClickObj) continue;
    for (int i = 0; i < n; ++i) {
      if (rows[i].frame < 0 || d2_ClickObj->index != rows[i].frame) continue;
      picked = gm_CharacterAt(rows[i].slot);
      if (!picked) break;
      if (!callback) {
        ob_Close();
        break;
      }
      // The callback may change favour or eligibility, so the rows are drawn again with a new
      // radio group. The candidate slots are not collected again and stay as they were on opening.
      callback(picked, geb);
      d2_ClearRadioGroup(group);
      group = draw_list(list, slots, n, f, rows);
      break;
    }
  }
  d2_ClearRadioGroup(group);
  ob_CloseForm(&p, false);
  return picked;
}

gm_Character* ob_ChooseGebaeudePerson(gm_GebaeudeInst* geb, const ob_TargetFilter* f, int32_t title, ob_PickFn callback) {
  if (!geb) return nullptr;
  int32_t index = 0;
  // A nonzero index marks a special building, which is turned away before any form is opened.
  eval_GetSonderGebIndex(geb->prototype, &index);
  if (index != 0) return nullptr;
  return ob_ListGebaeudePersonen(geb, f, title, callback);
}
