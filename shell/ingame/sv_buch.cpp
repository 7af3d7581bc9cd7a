/*
 * Keeps the catalogue of books in one constant table and answers from it: random picks, text ids,
 * a price for a reader and the effects of a purchase. A book is known by its row number, and
 * buch_GetEntry is the checked way from that number to the row. A caller gets the price from
 * buch_CalcPreis, where 0 means no sale, and hands it to buch_Lesen, which does not check it
 * again. Reading writes nothing directly: money, mark, talent and favour all go out as requests.
 */
#include "shell/ingame/sv_buch.h"

#include <cstddef>

#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "town/stadt_abrechnung.h"

namespace {

template <size_t N>
constexpr buch_Entry geschichte(uint16_t titel, uint16_t satz, const char (&name)[N]) {
  // N counts the closing zero, so a name may have at most 31 letters; the bytes after it stay zero
  // from the initializer.
  static_assert(N <= 32);
  buch_Entry e{BUCH_GESCHICHTE, 0, 0, satz, titel, {}};
  for (size_t i = 0; i < N; ++i) e.name[i] = name[i];
  return e;
}

// The row's position is the book number, so inserting or moving a row renumbers the books behind
// it. Too few rows would still compile and leave zero entries at the end. Title ids do not follow
// the position: SCHMIED_3 has 6856 between 6739 and 6742.
constexpr buch_Entry kBuecher[BUCH_ANZAHL] = {
    {0, 0, 1, 1, 6715, "HANDWERKSKUNST"},
    {0, 0, 2, 0, 6718, "NACHTUNDNEBEL"},
    {0, 0, 3, 1, 6721, "KAMPF_1"},
    {0, 0, 3, 0, 6724, "KAMPF_2"},
    {0, 0, 3, 0, 6727, "KAMPF_3"},
    {0, 0, 3, 0, 6730, "KAMPF_4"},
    {0, 0, 4, 0, 6733, "RHETORIK"},
    {1, 0, 1, 0, 6736, "SCHMIED_1"},
    {1, 0, 1, 0, 6739, "SCHMIED_2"},
    {1, 0, 1, 0, 6856, "SCHMIED_3"},
    {1, 0, 2, 1, 6742, "STEINMETZ"},
    {1, 0, 3, 1, 6745, "TISCHLER"},
    {1, 0, 4, 1, 6748, "WIRT"},
    {1, 0, 5, 0, 6751, "PARFUMEUR_1"},
    {1, 0, 5, 0, 6754, "PARFUMEUR_2"},
    {1, 0, 6, 0, 6757, "KRAEUTERHAENDLER_1"},
    {1, 0, 6, 0, 6760, "KRAEUTERHAENDLER_2"},
    {1, 0, 7, 0, 6763, "PRIESTER_1"},
    {1, 0, 7, 0, 6766, "PRIESTER_2"},
    {1, 0, 8, 1, 6769, "FERNHAENDLER"},
    {1, 0, 9, 0, 6772, "BANKIER"},
    {1, 0, 10, 0, 6775, "GARDIST"},
    {1, 0, 11, 1, 6778, "DIEB_1"},
    {1, 0, 11, 0, 6781, "DIEB_2"},
    {1, 0, 12, 1, 6784, "RAEUBER_1"},
    {1, 0, 12, 1, 6787, "RAEUBER_2"},
    {1, 0, 12, 0, 6790, "RAEUBER_3"},
    {1, 0, 12, 0, 6793, "RAEUBER_4"},
    geschichte(6796, 0, "BUERGERMEISTER"),
    geschichte(6799, 0, "RICHTER"),
    geschichte(6802, 0, "KAEMMERER"),
    geschichte(6805, 0, "SCHILFLIEDER"),
    geschichte(6808, 1, "EDELSTEINE"),
    geschichte(6811, 1, "NOVEMBERLAND"),
    geschichte(6814, 0, "MECHTHILD_VOM_ANGER"),
    geschichte(6817, 0, "DIE_LETZTE_WACHT"),
    geschichte(6820, 0, "DIE_GUTEN_ALTEN_ZEITEN"),
    geschichte(6823, 0, "NEBELKRAEHE"),
    geschichte(6826, 0, "PEST"),
    geschichte(6829, 0, "HERBSTBESUCH"),
    geschichte(6832, 0, "SONNENUNTERGANG"),
    geschichte(6835, 0, "HUHNS_END"),
    geschichte(6838, 0, "SPION"),
    geschichte(6841, 0, "DON_IM_GRAS"),
    geschichte(6844, 0, "UEBERFALL"),
    geschichte(6847, 0, "UTZ_DER_FAEHRMANN"),
    geschichte(6850, 0, "GRETE_WEBERIN"),
    geschichte(6853, 0, "ABLASSBRIEF"),
    geschichte(6859, 0, "DIE_LETZTE_KERZE"),
    geschichte(6862, 0, "KUNZ_VON_DER_MUEHLE"),
    geschichte(6865, 0, "LEBENSLAUF"),
};

} // namespace

int buch_Count() { return BUCH_ANZAHL; }

int buch_GetRandomOther(int n) {
  int b;
  // A number outside the catalogue equals no draw, so the first draw then stands.
  do b = rnd_LocalGet(BUCH_ANZAHL);
  while (b == n);
  return b;
}

int buch_GetRandomVariante(int) { return rnd_LocalGet(BUCH_VARIANTEN); }

int32_t buch_GetTextId(int book, int variant) {
  const buch_Entry* e = buch_GetEntry(book);
  if (!e) return 0;
  if (variant > BUCH_VARIANTEN - 1) variant = BUCH_VARIANTEN - 1;
  if (variant < 0) variant = 0;
  // The two sets lie end to end, ten texts each, hence the clamping above. Book 0 uses the second
  // set, so variant 12 becomes 9 and gives 6681; book 1 with variant 3 gives 6665.
  return (e->textsatz == 1 ? 6672 : 6662) + variant;
}

const buch_Entry* buch_GetEntry(int book) {
  return book >= 0 && book < BUCH_ANZAHL ? &kBuecher[book] : nullptr;
}

int32_t buch_CalcPreis(const gm_Character* person) {
  if (!person) return 0;
  uint16_t slot = 0xffff;
  int32_t reichster = 0;
  stadt_GetReichster(&slot, &reichster);
  // 500 price units of 32 for the richest, less by the share of his wealth.
  const double x = reichster > 0 ? double(eval_GetVermoegen(person)) * 500.0 * 32.0 / double(reichster) : 0.0;
  // Half the richest one's wealth gives 8000; a tenth or less gives the minimum of 1600. The
  // limits are tested on the double, before the conversion to an integer.
  const int32_t price = x < BUCH_PREIS_MIN ? BUCH_PREIS_MIN : x > BUCH_PREIS_MAX ? BUCH_PREIS_MAX : int32_t(x);
  // The reader must own more than the price: with exactly 1600 and a price of 1600 the answer is
  // 0.
  return eval_GetCharGeld(person) > price ? price : 0;
}

void buch_Lesen(const gm_Character* person, int32_t price, int book) {
  if (!person) return;
  cm_RequestTransferGeld(-1, person->id, sv_CurrentStadt, price);
  cm_RequestSetBits(person->id, int32_t(GM_CHR_FLAGS), 4, int32_t(BUCH_FLAG_GEKAUFT), 0);
  const buch_Entry* e = buch_GetEntry(book);
  if (!e) return;
  if (e->art == BUCH_TALENT && e->wert <= 4) {
    // The gain is 8 to 15, cut to the room left: a talent of 245 rises by 7 at most, and one at
    // 252 sends no request.
    int gain = rnd_LocalGet(8) + 8;
    const int room = BUCH_TALENT_MAX - person->talente[e->wert];
    if (gain > room) gain = room;
    if (gain > 0) cm_RequestChangeTalent(person->id, e->wert, gain);
  } else if (e->art == BUCH_BERUF) {
    // Each other person of the book's profession group gets his own draw of 3 to 6. An entry
    // counts only when its slot field names its own index.
    for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
      const gm_Character& c = gm_Characters[i];
      if (&c == person || c.slot != i) continue;
      if (gm_GetBerufGruppe(c.beruf) != e->wert) continue;
      cm_RequestChangeGunst(person->id, c.id, rnd_LocalGet(4) + 3, 0);
    }
  }
}
