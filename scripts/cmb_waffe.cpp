// Combat weapons: the fixed weapon table and the operations the fight, the computer masters,
// item use and the object panels ask of it: a person's first weapon, its charges, the
// weapon factor, the weapon in the figure's hand, the wear after a fight and the escort of a
// raided transport.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_packets.h"
#include "platform/rnd.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "scripts/evt_commands.h"
#include "town/ew_persons.h"

// Works out what a person fights with by matching the objects they carry against a fixed table of
// weapon rows, and applies the result to figures, wear and escorts. The queries share
// first_weapon, so the first matching object in the person's list decides, and a ranged weapon
// without charges counts as bare hands. The combat factor and the weapon in the figure's hand both
// follow that same answer. Changes to a person's goods, wear counter and talent go out as requests
// and delta packets instead of being written into the person. The bare-hands row has prototype 0
// and must stay last.
const cmb_Waffe cmb_Waffen[CMB_WAFFEN] = {
    {340, 120, 5, 20, 0, 1, 4, 1, 80.0f, 2, "kampf/stich", 3526, 0},
    {342, 95, 10, 15, 0, 1, 4, 1, 80.0f, 5, "kampf/streich", 3527, 0},
    {344, 80, 20, 40, 0, 1, 4, 1, 80.0f, 10, "kampf/hieb", 3528, 0},
    {370, 110, 5, 10, 0, 1, 5, 0, 80.0f, 10, "kampf/stich", 3529, 0},
    {366, 100, 5, 10, 0, 1, 5, 0, 80.0f, 10, "kampf/stich", 3530, 0},
    {372, 100, 0, 30, 1, 2, 6, 0, 200.0f, 2, "kampf/werfen", 3531, 2},
    {374, 90, 0, 30, 1, 1, 6, 0, 200.0f, 2, "kampf/werfen", 3532, 2},
    {350, 60, 5, 20, 1, 1, 3, 0, 400.0f, 5, "kampf/schiessen_pistole", 3533, 1},
    {352, 70, 10, 30, 1, 1, 3, 0, 600.0f, 5, "kampf/schiessen_armbrust", 3534, 1},
    {0, 150, 2, 8, 0, 1, 5, 1, 80.0f, 2, "kampf/schlagen1", 3526, 0},
};

namespace {

constexpr int kBareHands = CMB_WAFFEN - 1;
constexpr int32_t kWearText = 6103;
constexpr int32_t kWearBox = 1412;

// Rows of kind 1 and 2 need charges to be usable; the callers treat such a weapon as absent once
// its charge is 0 or less.
bool ranged(const cmb_Waffe* w) { return w && (w->kind == 1 || w->kind == 2); }

// The first object of the person's list whose prototype has a row.
gm_ObjektInst* first_weapon(const gm_Character* person, const cmb_Waffe** row) {
  *row = nullptr;
  // The row is set to null before this check, so callers may test it even when no person was
  // given.
  if (!person) return nullptr;
  for (gm_ObjektInst* o = gm_CharObjekte(person); o; o = gm_Next(o))
    if (const cmb_Waffe* w = cmb_GetWaffe(o->prototype)) {
      *row = w;
      return o;
    }
  return nullptr;
}

// The stock object of a weapon in the hand: "ob_" and its prototype's name in upper case.
bool stock_name(uint16_t prototype, char (&name)[D3_NAME_SIZE]) {
  // Fails when the prototype is unknown or has no name. The precision in the format limits the
  // read to the name field, which need not end in a zero byte, and snprintf cuts the result to the
  // buffer. The prefix stays lower case, so a name "dolch" becomes "ob_DOLCH".
  const gm_ObjektProt* prot = gm_ObjProt(prototype);
  if (!prot || !prot->name[0]) return false;
  std::snprintf(name, sizeof name, "ob_%.*s", int(sizeof prot->name), prot->name);
  // The cast to uint8_t keeps letters above 127 from reaching toupper as negative values, which
  // would be undefined.
  for (char* c = name + 3; *c; ++c) *c = char(std::toupper(uint8_t(*c)));
  return true;
}

} // namespace

const cmb_Waffe* cmb_BareHands() { return &cmb_Waffen[kBareHands]; }

int32_t cmb_GetLadung(const gm_ObjektInst* weapon) { return weapon ? gm_GetInt32(weapon->class_data, CMB_LADUNG) : 0; }

// The counter is read as one raw byte at a fixed offset into the person. cmb_Waffenverlust sends
// its deltas to the same offset with size 1, so both must change together if the layout does.
uint8_t cmb_GetVerschleiss(const gm_Character* person) {
  return person ? reinterpret_cast<const uint8_t*>(person)[CMB_VERSCHLEISS_OFFSET] : 0;
}

// Returns null for anything that is not a weapon. Prototype 0 finds the bare-hands row. The cast
// makes a negative number a large unsigned one, so -1 is compared as 65535.
const cmb_Waffe* cmb_GetWaffe(int16_t prototype) {
  for (const cmb_Waffe& w : cmb_Waffen)
    if (uint16_t(prototype) == w.prototype) return &w;
  return nullptr;
}

// Ignores charges: an empty ranged weapon is still reported here, unlike in cmb_GetCharacterWaffe.
// Never returns null.
const cmb_Waffe* cmb_GetErsteWaffe(const gm_Character* person) {
  const cmb_Waffe* row;
  first_weapon(person, &row);
  return row ? row : cmb_BareHands();
}

// The weapon usable right now, never null. Only the first weapon is looked at: an uncharged 350
// ahead of a 340 in the list gives bare hands, not the 340.
const cmb_Waffe* cmb_GetCharacterWaffe(const gm_Character* person) {
  const cmb_Waffe* row;
  const gm_ObjektInst* o = first_weapon(person, &row);
  if (!row) return cmb_BareHands();
  if (ranged(row) && cmb_GetLadung(o) <= 0) return cmb_BareHands();
  return row;
}

// Object counterpart of cmb_GetCharacterWaffe, with the same charge rule, but null where that one
// falls back to bare hands.
gm_ObjektInst* cmb_GetWaffenObjekt(const gm_Character* person) {
  const cmb_Waffe* row;
  gm_ObjektInst* o = first_weapon(person, &row);
  if (!o || (ranged(row) && cmb_GetLadung(o) <= 0)) return nullptr;
  return o;
}

// Sends one request per weapon object, each for its full amount. The receiver comes first in the
// call and the giver second, so -1 in front means that nobody gets the goods;
// cmb_AddUeberfallKaempfer swaps the two to hand a weapon out.
void cmb_EntferneWaffen(const gm_Character* person) {
  if (!person) return;
  for (const gm_ObjektInst* o = gm_CharObjekte(person); o; o = gm_Next(o))
    if (cmb_GetWaffe(o->prototype)) cm_RequestSellObjekt(-1, person->id, o->prototype, o->amount, sv_CurrentStadt, 0);
}

// Decides after a fight whether the person's weapons are lost, and returns 1 if so. The chance
// grows with the wear counter: at 3, the draws 0, 1 and 2 out of ten lose them, and at 0 nothing
// can be lost. A surviving weapon raises the counter by one.
int32_t cmb_Waffenverlust(const gm_Character* person) {
  if (!person || !(person->flags & CMB_FLAG_GEKAEMPFT)) return 0;
  // Only the master's machine wears weapons, so the draw is its own; the packets carry it.
  const int32_t r = rnd_LocalGet(10), n = cmb_GetVerschleiss(person);
  if (r >= n) {
    gm_SendDeltaField(person->id, int32_t(CMB_VERSCHLEISS_OFFSET), 1, 1);
    cm_RequestSetBits(person->id, int32_t(GM_CHR_FLAGS), 4, 0, int32_t(CMB_FLAG_GEKAEMPFT));
    return 0;
  }
  // Read before the removal, since the message below names the weapon. The charge-blind lookup is
  // used so that an empty ranged weapon is named too, and the row lies in the static table, so it
  // outlives the object.
  const cmb_Waffe* row = cmb_GetErsteWaffe(person);
  cmb_EntferneWaffen(person);
  // Subtracting the value read above brings the counter back to 0 for the next weapon.
  gm_SendDeltaField(person->id, int32_t(CMB_VERSCHLEISS_OFFSET), 1, -n);
  const gm_GebaeudeInst* work = gm_GetArbeitsplatz(person);
  const gm_Character* op = work ? gm_CharacterAt(work->betreiber) : nullptr;
  // The message goes to the operator of the person's workplace, not to the person, and is dropped
  // when bare hands were all there was to lose.
  if (op && (op->kind == 6 || op->kind == 7) && row->prototype != 0)
    he_MessageBox(op->id, -1, kWearText, 0, kWearBox, nullptr,
                  {io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * row->prototype), io_Str(person->vorname),
                   io_Str(person->nachname), io_Geb(work)});
  return 1;
}

// Multiplies talent 3 by a weapon weight and the person's health. With talent 100, weapon 342 and
// a health of 0.5 the result is 100 * 0.8 * 0.5 = 40. An uncharged 350 weighs 0.3 instead of 0.7,
// because the lookup has already turned it into bare hands.
float cmb_GetWaffenFaktor(const gm_Character* person) {
  if (!person) return 0.0f;
  const cmb_Waffe* w = cmb_GetCharacterWaffe(person);
  float f = 0.5f;
  switch (w->prototype) {
    case 340: f = 0.5f; break;
    case 342: f = 0.8f; break;
    case 344: f = 1.0f; break;
    case 370: case 366: f = 0.8f; break;
    case 372: case 374: f = 0.9f; break;
    case 350: case 352: f = 0.7f; break;
    case 0: f = 0.3f; break;
    // Every row of the table has its own case, so the preset 0.5 applies only to a row added
    // without one.
    default: break;
  }
  return gm_GetTalent(person, 3) * f * ew_GetGesundheit(person);
}

void cmb_AttachWaffe(gm_Character* person) {
  if (!person) return;
  ch_Character* fig = nullptr;
  // A person who belongs to a side in the fight has a combat figure; all others use their ordinary
  // one.
  if (cmb_SeiteOf(static_cast<cmb_CombatChar*>(person))) fig = cmb_Figur(static_cast<cmb_CombatChar*>(person));
  else fig = gm_GetCharFigur(person);
  if (!fig) return;
  const cmb_Waffe* w = cmb_GetCharacterWaffe(person);
  if (w->prototype == 0) {
    // Bare hands put down a weapon; anything else the hand holds stays.
    for (const cmb_Waffe& row : cmb_Waffen) {
      char held[D3_NAME_SIZE];
      if (row.prototype && stock_name(row.prototype, held) && strcasecmp(fig->right_hand_name, held) == 0) {
        d3_Hook.ch_AttachItem(fig, 2, nullptr);
        break;
      }
    }
    return;
  }
  char name[D3_NAME_SIZE];
  // Leaves the hand alone if it already holds this weapon, so repeated calls do not detach and
  // attach it again.
  if (!stock_name(w->prototype, name) || strcasecmp(fig->right_hand_name, name) == 0) return;
  d3_Hook.ch_AttachItem(fig, 2, nullptr);
  d3_Hook.ch_AttachItem(fig, 2, name);
}

int32_t cmb_GetSzenarioTyp(const gm_GebaeudeInst* building) {
  if (!building) return 0;
  const gm_GebaeudeProt* p = gm_GebProt(building->prototype);
  // The prototype serves only as a check: a building without one gets type 0 before its class is
  // asked for.
  if (!p) return 0;
  const uint8_t k = gm_GebKlasse(building);
  return k == 4 ? 2 : k == 16 ? 1 : 0;
}

// Adds up to two armed escorts to the defenders. Kind 0 leaves the stored kind untouched; a kind
// outside 1 to 3 is stored but brings no fighters.
void cmb_AddUeberfallKaempfer(cut_Cutscene* record, int32_t escortKind) {
  cmb_Daten* d = cmb_DatenOf(record);
  if (!d) return;
  if (escortKind != 0) d->escortKind = escortKind;
  if (escortKind < 1 || escortKind > 3) return;
  for (int n = 0; n < 2; ++n) {
    int i = 0;
    while (i < 16 && d->defenders[i] != -1) ++i;
    // The free place also picks the fighter from cmb_KaempferRefs, so the index must fit both
    // arrays.
    if (i >= 16 || i >= CMB_KAEMPFER_REFS) return;
    gm_Character* p = cmb_KaempferRefs[i];
    if (!p) continue;
    d->defenders[i] = p->id;
    // Old weapons go first, because the lookup takes the first one in the list and could otherwise
    // prefer a leftover to the new weapon.
    cmb_EntferneWaffen(p);
    // Kind 1 arms both with 342; kinds 2 and 3 give the first pass 344 and the second 352.
    const int16_t weapon = escortKind == 1 ? 342 : n == 0 ? 344 : 352;
    cm_RequestSellObjekt(p->id, -1, weapon, 1, sv_CurrentStadt, 0);
    ew_ChangeVitalitaet(p->slot, -float(cmb_GetModifier(p)));
    const uint8_t talent = escortKind == 1 ? 168 : 210;
    // The packet carries a difference, so the target minus the current value sets the talent
    // exactly: from 100 to 168 it sends 68, from 200 it sends -32.
    gm_SendDeltaField(p->id, int32_t(offsetof(gm_Character, talente) + 3), 1, int32_t(talent) - p->talente[3]);
  }
}
