// Persons. Every draw comes from the shared generator in a fixed order, so every machine
// that executes the same creation command with the same seed makes the same person.
#include "gamestate/gm_character.h"

#include "actions/he_persons.h"
#include "ai/ai_persons.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/gm.h"
#include "gamestate/gm_avatar.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_persondata.h"
#include "platform/bio.h"
#include "platform/rnd.h"
#include "town/ew_persons.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

// Builds, looks up, ages, retires and checksums the records of gm_Characters. gm_CreateCharacter
// picks a slot, resets the record and fills it through from_avatar, as_child or from_scratch;
// since all of these draw from one generator, moving or adding a draw shifts every value drawn
// after it. A record is free when its slot field is GM_SLOT_NONE, while a dead person (kind 15)
// stays in use until he is fully removed or his slot is recycled. Figure pointers live beside the
// table in g_figuren under the same slot index, so creation and removal must keep both in step.
gm_Character* gm_StadtCharacter = nullptr;
gm_Character* gm_CurrentPlayer = nullptr;
gm_Character* gm_RichterKatholisch = nullptr;
gm_Character* gm_RichterEvangelisch = nullptr;
int8_t gm_GunstMatrix[768][768];
int8_t gm_GunstGedaechtnis[768][768];

namespace {

ch_Character* g_figuren[GM_MAX_CHARACTERS];

constexpr float kInvRand = 1.0f / 32767.0f;

float draw_unit() { return float(rnd_Rand()) * kInvRand; }

// 30 + 7 x s x r^2, r uniform in -1..1 and s its sign.
float draw_loss() {
  // Squaring r crowds the results around 30 while s keeps the side: r = -0.5 gives 30 - 7 x 0.25 =
  // 28.25, and the extremes are 23 and 37.
  float r = draw_unit() * 2.0f - 1.0f;
  float s = r < 0.0f ? -1.0f : 1.0f;
  return 30.0f + 7.0f * s * r * r;
}

// Stores the bit pattern of a float in an integer field; a plain assignment would convert the
// number instead.
void set_float(int32_t* field, float v) { std::memcpy(field, &v, 4); }

// Wishes are copied out, changed and copied back, so an edit of the local gm_Wunsch has no effect
// until put_wunsch writes it.
void get_wunsch(const gm_Character* p, int i, gm_Wunsch* out) { std::memcpy(out, p->wuensche[i], sizeof *out); }
void put_wunsch(gm_Character* p, int i, const gm_Wunsch& w) { std::memcpy(p->wuensche[i], &w, sizeof w); }

// Replaces weight and value of the last wish with a weight from 16 to 24 and keeps its third
// value. It has to run after the loop that fills all wishes, which would otherwise overwrite it.
void last_wunsch(gm_Character* p) {
  gm_Wunsch w;
  get_wunsch(p, GM_WUENSCHE - 1, &w);
  w.gewicht = 8.0f * (2.0f + draw_unit());
  w.wert = w.gewicht * 0.001f;
  put_wunsch(p, GM_WUENSCHE - 1, w);
}

// Copies at most size - 1 characters and zero-fills the rest of the field.
void copy_name(char* dst, const char* src, size_t size) {
  std::memset(dst, 0, size);
  std::memcpy(dst, src, strnlen(src, size - 1));
}

// On equal talents the lowest index wins, because only a strictly greater value replaces the best
// so far.
int best_talent(const gm_Character* p) {
  int best = 0;
  for (int k = 1; k < 5; ++k)
    if (p->talente[k] > p->talente[best]) best = k;
  return best;
}

// Looks at the slot field alone, so a dead person of kind 15 still counts as in use.
bool in_use(const gm_Character& c) { return c.slot != GM_SLOT_NONE; }

gm_OpenCrimeQuery g_open_crime = nullptr;

int count_free_slots() {
  int n = 0;
  for (const gm_Character& c : gm_Characters)
    if (!in_use(c)) ++n;
  return n;
}

// The first colour code from 1342 to 1349 no other person has; 1342 when all are taken.
int32_t free_farbe(const gm_Character* self) {
  // gm_CreateCharacter first gives every new person 1342, so as long as anyone else in the table
  // still has it, a founder gets 1343 or higher. Dead persons who keep their slot block their code
  // as well.
  for (int32_t f = GM_FARBE_BASIS; f <= GM_FARBE_LETZTE; ++f) {
    bool taken = false;
    for (const gm_Character& c : gm_Characters)
      if (&c != self && in_use(c) && c.farbe == f) {
        taken = true;
        break;
      }
    if (!taken) return f;
  }
  return GM_FARBE_BASIS;
}

// Draws two values from -32 to 31 for each other person in use, first the newcomer's view, then
// the other's. The number of draws therefore depends on how full the table is. The slot must
// already be set in the record's own entry and in the argument.
void random_gunst(uint16_t slot) {
  for (int j = 0; j < GM_MAX_CHARACTERS; ++j) {
    if (j == slot || !in_use(gm_Characters[j])) continue;
    gm_GunstMatrix[slot][j] = int8_t(rnd_Rand() % 64 - 32);
    gm_GunstMatrix[j][slot] = int8_t(rnd_Rand() % 64 - 32);
    gm_GunstGedaechtnis[slot][j] = gm_GunstGedaechtnis[j][slot] = 0;
  }
}

uint8_t figur_variante(uint8_t kind, uint8_t gruppe) {
  int r = rnd_Rand() % 8;
  // Of the eight equally likely draws, 0 to 2 pick the first entry, 3 to 5 the second, and 6 and 7
  // the third.
  int range = r <= 2 ? 0 : r <= 5 ? 1 : 2;
  bool handwerk = gruppe == 11 || gruppe == 12;
  if (kind == 3) {
    static constexpr uint8_t a[3] = {88, 92, 194}, b[3] = {60, 92, 88};
    return handwerk ? a[range] : b[range];
  }
  static constexpr uint8_t a[3] = {78, 86, 86}, b[3] = {62, 86, 78};
  return handwerk ? a[range] : b[range];
}

// Needs p->age to be stored already, since the aged value in entry 3 is computed from it. Entry 0
// becomes a random start from 230 to 429: 330 - 100 plus 0 to 199.
void set_vitalitaet(gm_Character* p, float loss) {
  p->vitalitaet[2] = 1000.0f;
  p->vitalitaet[1] = loss;
  p->vitalitaet[0] = float(rnd_Rand() % 200) + 1000.0f * 0.33f - 1000.0f * 0.1f;
  p->vitalitaet[3] = p->vitalitaet[2];
  p->vitalitaet[4] = 12.0f;
  p->vitalitaet[3] = gm_AgeVitalitaet(loss, p->age);
}

bool from_avatar(gm_Character* p) {
  gm_Avatar* a = gm_GetFreeAvatar();
  // Gives up before any draw or change to the person, so the caller can carry on and build him
  // from scratch.
  if (!a) return false;
  std::memcpy(&p->avatar_id, a->id, 4);
  p->beruf = a->beruf;
  p->sex = a->sex;
  p->klasse = a->klasse;
  copy_name(p->vorname, a->vorname, sizeof p->vorname);
  copy_name(p->nachname, a->nachname, sizeof p->nachname);
  copy_name(p->modell, a->modell, sizeof p->modell); // 23 characters and the NUL
  std::memcpy(p->talente, a->talente, 5);
  std::memcpy(p->wuensche, a->wuensche, sizeof p->wuensche);
  p->portrait = GM_PORTRAIT_BASIS + a->portrait;
  p->arbeit_float = 0.25f + draw_unit() * 0.5f;
  p->dynastie = 0x7fff;
  set_vitalitaet(p, draw_loss());
  static constexpr uint8_t kVariante[8] = {88, 88, 92, 92, 194, 194, 60, 60};
  p->fehde[3] = kVariante[rnd_Rand() % 8];
  return true;
}

void as_child(gm_Character* p, gm_Character* p1, gm_Character* p2) {
  auto member = [](const gm_Character* c) { return c->kind >= 5 && c->kind <= 7; };
  // The first parent of kind 5 to 7 supplies class, figure variant and work value, with p1 asked
  // first. If neither is of those kinds, the higher title decides and a tie goes to p1.
  const gm_Character* src = member(p1) ? p1 : member(p2) ? p2 : p2->titel > p1->titel ? p2 : p1;
  p->klasse = src->klasse;
  p->fehde[3] = src->fehde[3];
  p->arbeit_float = src->arbeit_float;
  for (int i = 0; i < GM_WUENSCHE; ++i) {
    gm_Wunsch a, b, w;
    get_wunsch(p1, i, &a);
    get_wunsch(p2, i, &b);
    float mix = float(rnd_Rand()) / 32767.0f;
    // Each wish is a random blend of both parents: weights 8 and 16 with mix 0.25 give 0.25 x 8 +
    // 0.75 x 16 = 14.
    w.gewicht = mix * a.gewicht + (1.0f - mix) * b.gewicht;
    w.wert = w.gewicht * 0.001f;
    w.dritte = float(900 + rnd_Rand() % 10);
    put_wunsch(p, i, w);
  }
  last_wunsch(p);
  int best1 = best_talent(p1), best2 = best_talent(p2);
  for (int k = 0; k < 5; ++k) {
    // Drawn even when a parent's best talent makes it unnecessary, so a child always uses five
    // draws here.
    float w = draw_unit();
    // A parent's best talent is passed on unblended, with p2 winning if both excel in the same
    // one; the others are mixed. All are then halved: 80 and 40 with w = 0.25 mix to 50 and give
    // 25, while 80 as p1's best gives 40.
    float v = k == best2 ? p2->talente[k] : k == best1 ? p1->talente[k] : p1->talente[k] * w + p2->talente[k] * (1.0f - w);
    p->talente[k] = uint8_t(v * 0.5f);
  }
  p->verwandte[1] = p1->id;
  p->verwandte[2] = p2->id;
  // The child takes the first place that is empty or held by a dead child. An id that no longer
  // finds anyone keeps its place. With five places taken, the parent's record stays unchanged,
  // though the child still names that parent.
  for (gm_Character* parent : {p1, p2}) {
    for (int r = GM_VERWANDTE_KINDER; r < 8; ++r) {
      int32_t id = parent->verwandte[r];
      const gm_Character* old = id == -1 ? nullptr : gm_FindCharacter(id);
      if (id == -1 || (old && old->kind == 15)) {
        parent->verwandte[r] = p->id;
        break;
      }
    }
  }
  // Here p2 is asked first, the reverse of the choice of src above. With two parents of kind 5 to
  // 7, class and figure come from p1, but dynasty, colour, generation and surname come from p2.
  const gm_Character* stamm = member(p2) ? p2 : p1;
  p->dynastie = stamm->dynastie;
  p->farbe = stamm->farbe;
  p->generation = uint8_t(stamm->generation + 1);
  copy_name(p->nachname, stamm->nachname, sizeof p->nachname);
  random_gunst(p->slot);
  // Must follow random_gunst, which has just given the parents ordinary values. Parent and child
  // end up between 96 and 127 in both directions.
  for (const gm_Character* parent : {p1, p2}) {
    gm_GunstMatrix[p->slot][parent->slot] = int8_t(127 - rnd_Rand() % 32);
    gm_GunstMatrix[parent->slot][p->slot] = int8_t(127 - rnd_Rand() % 32);
  }
}

void from_scratch(gm_Character* p) {
  p->arbeit_float = 0.25f + draw_unit() * 0.5f;
  uint8_t gruppe = gm_GetBerufGruppe(p->beruf);
  p->fehde[3] = figur_variante(p->kind, gruppe);
  // A group beyond the table falls back to row 0 instead of reading past the end.
  const gm_WunschBereich* bereich = gm_WunschBereiche[gruppe < GM_WUNSCH_GRUPPEN ? gruppe : 0];
  for (int i = 0; i < GM_WUENSCHE; ++i) {
    gm_Wunsch w;
    w.gewicht = bereich[i].min + draw_unit() * (bereich[i].max - bereich[i].min);
    w.wert = w.gewicht * 0.001f;
    w.dritte = float(900 + rnd_Rand() % 10);
    put_wunsch(p, i, w);
  }
  last_wunsch(p);
  random_gunst(p->slot);
  p->klasse = uint8_t(rnd_Rand() % 2);
  uint8_t row[6] = {};
  if (p->job && !p->beruf) gm_GetJobTalente(p->job, row);
  else gm_GetColorEntry(p->beruf, row);
  for (int k = 0; k < 5; ++k) {
    int base = row[k];
    // A zero entry gives 21 to 62, an entry of 42 or more gains 0 to 10, and a smaller one gains 0
    // to 5: 41 becomes 41 to 46, but 42 becomes 42 to 52.
    int v = base == 0 ? 21 + rnd_Rand() % 42 : base >= 42 ? base + rnd_Rand() % 11 : base + rnd_Rand() % 6;
    p->talente[k] = uint8_t(v > 255 ? 255 : v);
  }
  uint8_t prow[6];
  gm_GetColorEntry(p->beruf, prow);
  // The sixth entry of the row is a title, not a talent. Kinds 6 and 7 and rows with a zero there
  // keep the title set by gm_CreateCharacter.
  if (p->kind != 6 && p->kind != 7 && prow[5] != 0) p->titel = prow[5];
  // An empty name list costs no draw and leaves the name zeroed, so the lists must have equal
  // lengths on all machines. The sex must be final before this point.
  if (p->sex == 1 && gm_VornamenWCount > 0) copy_name(p->vorname, gm_VornamenW[rnd_Rand() % gm_VornamenWCount], 16);
  else if (p->sex != 1 && gm_VornamenMCount > 0) copy_name(p->vorname, gm_VornamenM[rnd_Rand() % gm_VornamenMCount], 16);
  if (gm_FamiliennamenCount > 0) copy_name(p->nachname, gm_Familiennamen[rnd_Rand() % gm_FamiliennamenCount], 16);
}

bool arbeitsplatz_klasse(uint8_t k) {
  return (k >= 4 && k <= 9) || (k >= 11 && k <= 14) || k == 16 || (k >= 18 && k <= 22);
}

uint32_t le32(const char* bytes) {
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

// The % operator keeps the sign of its left side, so -3 % 12 is -3; adding m and reducing again
// gives 9.
int32_t pos_mod(int32_t a, int32_t m) { return ((a % m) + m) % m; }

} // namespace

void gm_ClearCharacters() {
  // The figures have to be deleted before the array is zeroed, or their pointers would be lost.
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i)
    if (g_figuren[i]) d3_Hook.ch_Delete(g_figuren[i]);
  std::memset(g_figuren, 0, sizeof(g_figuren));
  std::memset(gm_Characters, 0, sizeof(gm_Characters));
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
    // Zero is a valid slot index, so a merely zeroed record would pass in_use as a person.
    gm_Characters[i].slot = GM_SLOT_NONE;
    gm_Characters[i].id = -1;
    for (int r = 0; r < 8; ++r) gm_Characters[i].verwandte[r] = -1;
  }
  std::memset(gm_Dynastien, 0, sizeof(gm_Dynastien));
  for (int i = 0; i < GM_MAX_DYNASTIEN; ++i) gm_Dynastien[i].in_use = 0xffff;
  std::memset(gm_GunstMatrix, 0, sizeof(gm_GunstMatrix));
  std::memset(gm_GunstGedaechtnis, 0, sizeof(gm_GunstGedaechtnis));
  gm_CharacterCount = 0;
  gm_DynastieCount = 0;
  gm_FreeAvatare(); // a template's persons hold none, a save's section marks its own
  gm_RunningNumber = 0;
  gm_StadtCharacter = nullptr;
  gm_CurrentPlayer = nullptr;
}

float gm_AgeVitalitaet(float loss, int age) {
  float v = 1000.0f;
  for (int y = 12; y < age; ++y) v = v - loss + loss / v;
  return v < 1.0f ? 1.0f : v;
}

uint16_t gm_CreateCharacter(uint8_t kind, int32_t parent1_id, int32_t parent2_id, uint16_t age,
                            gm_GebaeudeInst* building, uint8_t beruf, uint8_t job, uint8_t sex) {
  gm_Character* p1 = parent1_id == -1 ? nullptr : gm_FindCharacter(parent1_id);
  gm_Character* p2 = parent2_id == -1 ? nullptr : gm_FindCharacter(parent2_id);
  // Both parents must be found; if one id is unknown, the person is built from scratch.
  bool child = p1 && p2;
  bool gruender = !child && kind >= 5 && kind <= 7;
  // Checked before anything changes, so a refused founder leaves the table as it was.
  if (gruender && gm_DynastieCount >= GM_MAX_HUMAN_DYNASTIEN) return GM_SLOT_NONE;
  int slot = -1;
  for (int i = 0; i < GM_MAX_CHARACTERS && slot < 0; ++i)
    if (!in_use(gm_Characters[i])) slot = i;
  // Dead persons give up their slots only when no free one is left. They were still counted, so
  // the count drops here and rises again below. The newcomer gets a fresh id, so old references to
  // the dead person do not lead to him.
  for (int i = 0; i < GM_MAX_CHARACTERS && slot < 0; ++i)
    if (gm_Characters[i].kind == 15) {
      slot = i;
      --gm_CharacterCount;
    }
  if (slot < 0) return GM_SLOT_NONE;

  gm_Character* p = &gm_Characters[slot];
  if (g_figuren[slot]) {
    d3_Hook.ch_Delete(g_figuren[slot]);
    g_figuren[slot] = nullptr;
  }
  std::memset(p, 0, sizeof *p);
  p->slot = uint16_t(slot);
  p->kind = kind;
  // Taken only once a slot is certain, so a refused creation uses up no id.
  p->id = gm_IdCounter++;
  for (int r = 0; r < 8; ++r) p->verwandte[r] = -1;
  p->rivale = -1;
  p->active = 100;
  p->titel = 1;
  p->portrait = -1;
  p->wert_vor_rivale = -1;
  p->farbe = GM_FARBE_BASIS;
  p->aktion[0] = 4;
  p->fehde[4] = 1;
  ++gm_CharacterCount;
  p->age = age;
  p->beruf = beruf;
  p->job = job;
  set_float(&p->werte4[0], 1.0f);
  if (kind == 3 || kind == 16 || kind == 19) {
    p->titel = 2;
    p->werte4[1] = 1;
  }
  if (kind == 16) {
    p->kind = 3;
    // A person made from an avatar is complete here and skips the building, head, work schedule
    // and talent steps below. Without a free avatar he goes on as kind 3.
    if (from_avatar(p)) return p->slot;
  }

  if (building) {
    uint8_t k = gm_GebKlasse(building);
    if (k == 1) gm_SetWohnsitz(p, building);
    else if (arbeitsplatz_klasse(k)) gm_SetArbeitsplatz(p, building);
  }
  p->sex = sex == GM_SEX_RANDOM ? uint8_t(rnd_Rand() % 2) : sex;
  // Applied after the random draw, so a profession's rule can change the sex but not the number of
  // draws.
  if (p->kind < 4 || p->kind == 11) {
    uint8_t rule = job ? gm_GetBerufTypSex(job) : gm_GetBerufSex(beruf);
    if (rule == 0) p->sex = 0;
  }

  if (child) {
    as_child(p, p1, p2);
  } else {
    from_scratch(p);
    if (gruender) {
      // The high bit marks dynasty members and the low bits index gm_Dynastien: with two dynasties
      // present, the next founder gets 0x8002.
      p->dynastie = uint16_t(gm_DynastieCount | 0x8000);
      gm_Dynastie& d = gm_Dynastien[gm_DynastieCount];
      d.in_use = p->dynastie;
      float minus_eins = -1.0f;
      std::memcpy(&d.letztes, &minus_eins, 4);
      // Every kind of founder takes its code the same way, so that a head seen as kind 6 on
      // his own machine and as kind 7 on the others wears one colour everywhere.
      p->farbe = free_farbe(p);
      ++gm_DynastieCount;
    } else if (p->kind >= 10) {
      p->dynastie = 0x7fff;
    } else {
      // The remainder ends at 0x7ffe, so it cannot meet the 0x7fff used for kinds 10 and up and
      // for avatar persons.
      p->dynastie = uint16_t(gm_RunningNumber % 0x7fff); // bit 15 stays for dynasty members
      ++gm_RunningNumber;
    }
    p->generation = 1;
  }

  float loss = draw_loss();
  // The weights add up to 1: an own draw of 30 with parents at 28 and 36 gives 18 + 12.8 = 30.8.
  if (child) loss = 0.6f * loss + 0.2f * (p1->vitalitaet[1] + p2->vitalitaet[1]);
  set_vitalitaet(p, loss);

  ew_SelectKopf(p);
  std::memset(p->arbeit_block1, 0, sizeof p->arbeit_block1);
  ai_ResetWorkSchedule(p);
  if (p->kind == 2 || p->kind == 3 || p->kind == 4 || p->kind == 19) {
    // One of the talents 2 to 4 gains 42, capped at 255 because the byte would wrap otherwise.
    int t = 2 + rnd_Rand() % 3;
    int v = p->talente[t] + 42;
    p->talente[t] = uint8_t(v > 255 ? 255 : v);
  }
  return p->slot;
}

void gm_ReleaseCharacter(gm_Character* p) {
  if (!p) return;
  gm_Hook.sv_ChangePlayerHE(nullptr, nullptr, p->slot, nullptr);
  he_SimCharacterRemoved(p->slot);
  he_ActCharacterRemoved(p->slot);
  amt_RemoveCharacter(p);
}

// Works in two stages. Without full, the person becomes a dead record that keeps id, relatives and
// round of death; with full, the slot is freed too. A later call for a dead person skips the
// release and leaves his round of death alone.
void gm_RemoveCharacter(uint16_t slot, int full) {
  if (slot >= GM_MAX_CHARACTERS) return;
  gm_Character* p = &gm_Characters[slot];
  bool was_in_use = in_use(*p);
  if (was_in_use && p->kind != 15) {
    p->active = 0;
    p->todes_runde = uint16_t(gm_CurrentDate.round);
    // Runs while the record still has its slot and its living kind; kind 15 is set only
    // afterwards.
    gm_ReleaseCharacter(p);
    p->kind = 15;
  }
  if (was_in_use) gm_DeleteObjektListe(gm_CharListe(p));
  if (g_figuren[slot]) {
    d3_Hook.ch_Delete(g_figuren[slot]);
    g_figuren[slot] = nullptr;
  }
  p->figur = 0;
  // A dweller leaves the count of his house, so that the place is free for the next one.
  gm_GebaeudeInst* home = gm_GetWohnsitz(p);
  if (home && gm_GebKlasse(home) == GM_DWELLING_KLASSE && gm_GetBewohner(home) > 0)
    gm_SetBewohner(home, uint8_t(gm_GetBewohner(home) - 1));
  p->wohnsitz = 0;
  p->arbeitsplatz = 0;
  if (!full) return;
  if (was_in_use) {
    --gm_CharacterCount;
    // Needs p->id, so it must come before the record is wiped.
    for (gm_Character& c : gm_Characters)
      if (in_use(c))
        for (int r = 0; r < 8; ++r)
          if (c.verwandte[r] == p->id) c.verwandte[r] = -1;
  }
  if (gm_CurrentPlayer == p) gm_CurrentPlayer = nullptr;
  if (gm_StadtCharacter == p) gm_StadtCharacter = nullptr;
  std::memset(p, 0, sizeof *p);
  p->slot = GM_SLOT_NONE;
  p->id = -1;
  for (int r = 0; r < 8; ++r) p->verwandte[r] = -1;
}

// Dead persons are found too as long as they hold a slot, so callers who want the living must
// check kind.
gm_Character* gm_FindCharacter(int32_t id) {
  if (id == -1) return nullptr;
  for (gm_Character& c : gm_Characters)
    if (in_use(c) && c.id == id) return &c;
  return nullptr;
}

float gm_GetAlter(uint16_t slot) {
  const gm_Character* p = gm_CharacterAt(slot);
  return p ? float(p->age) : 0.0f;
}

int gm_GetAmtLevel(uint16_t slot, int own_only) {
  const gm_Character* p = gm_CharacterAt(slot);
  if (!p) return 0;
  auto level = [](const gm_Character* c) {
    amt_AmtTyp t{};
    if (!c || c->amt == 0 || !amt_GetAmtTyp(c->amt, &t)) return 0;
    return int(t.level);
  };
  int own = level(p);
  // The result is the level plus 1, or 0 for none. Own level 3 with a spouse at 5 gives 6; a
  // spouse at 10 is ignored and leaves 4; an own 10 returns 11 without looking at the spouse.
  if (own_only || own == 10) return own ? own + 1 : 0;
  int spouse = level(gm_FindCharacter(p->verwandte[0]));
  if (spouse == 10) spouse = 0; // an office of level 10 is not shared
  int best = spouse > own ? spouse : own;
  return best ? best + 1 : 0;
}

void gm_GetGeburtsdatum(const gm_Character* p, gm_DisplayDate* out) {
  if (!p || !out) return;
  // For the dead the round of death stands in for the current one, so the date stops moving. Round
  // 5 and age 30 give r = -25 and the year 1375.
  int32_t r = (p->kind == 15 ? int32_t(p->todes_runde) : gm_CurrentDate.round) - int32_t(p->age);
  // Day and month are derived from the first four bytes of the first name and the year, not
  // stored, so renaming a person moves his birthday. The zero fill of copy_name keeps short names
  // repeatable.
  uint32_t a = le32(p->vorname) ^ uint32_t(uint16_t(int16_t(1400 + r)));
  std::memset(out, 0, sizeof *out);
  // With r = -25, pos_mod(r, 11) is 8; if the first term is 9, the sum 17 wraps to 5 and the month
  // is 6.
  out->month = uint8_t(pos_mod(int32_t((a >> 3) % 13) + pos_mod(r, 11), 12) + 1);
  out->day = uint8_t((a >> 5) % 28 + 1);
  out->year = int16_t(1400 + r);
}

int gm_GetTodesdatum(const gm_Character* p, gm_DisplayDate* out) {
  if (!p || p->kind != 15) return 0;
  // With no output the call simply tells whether the person is dead.
  if (!out) return 1;
  int32_t r = p->todes_runde;
  uint32_t a = le32(p->vorname) ^ uint32_t(uint16_t(int16_t(1400 + r)));
  std::memset(out, 0, sizeof *out);
  out->month = uint8_t(pos_mod(int32_t((a >> 3) % 7) + pos_mod(r, 19), 12) + 1);
  out->day = uint8_t((a >> 5) % 28 + 1);
  out->year = int16_t(1400 + r);
  return 1;
}

int gm_CountKinder(const gm_Character* p, int* count) {
  int n = 0, older = 0;
  if (p)
    for (int r = GM_VERWANDTE_KINDER; r < 8; ++r) {
      const gm_Character* c = gm_FindCharacter(p->verwandte[r]);
      // Dead children and those of kind 10 or above are left out; the return value tells whether a
      // counted child is at least 12.
      if (!c || c->kind >= 10) continue;
      ++n;
      if (c->age > 11) older = 1;
    }
  if (count) *count = n;
  return older;
}

int gm_IsUngebunden(const gm_Character* p) {
  if (!p || p->kind == 6 || p->kind == 7) return 0;
  for (const gm_Character& h : gm_Characters) {
    if (!in_use(h) || (h.kind != 6 && h.kind != 7) || &h == p) continue;
    if (h.verwandte[0] == p->id || h.verwandte[1] == p->id || h.verwandte[2] == p->id) return 0;
    int kinder = 0;
    bool is_child = false;
    for (int r = GM_VERWANDTE_KINDER; r < 8; ++r) {
      // Counts filled places without looking the ids up, so a dead child whose id is still listed
      // counts here, unlike in gm_CountKinder.
      if (h.verwandte[r] != -1) ++kinder;
      if (h.verwandte[r] == p->id) is_child = true;
    }
    if (is_child && kinder < 5) return 0;
  }
  // With room in the table, the victim of a crime still open is held as well.
  if (g_open_crime && count_free_slots() >= GM_UNGEBUNDEN_FREE_SLOTS && g_open_crime(p->id)) return 0;
  return 1;
}

void gm_SetOpenCrimeQuery(gm_OpenCrimeQuery query) { g_open_crime = query; }

float gm_GetSlotWert(const gm_Character* p, int prototype, int kind_index, int slot_index) {
  if (kind_index == -1 && slot_index == -1) return 0.0f;
  const gm_GebaeudeProt* prot = gm_GebProt(prototype);
  if (!prot) return 0.0f;
  uint8_t lohn = 0;
  // When both indexes are given, kind_index decides and slot_index is ignored.
  if (kind_index != -1) {
    if (kind_index < 0 || kind_index >= 6) return 0.0f;
    lohn = prot->lohn_art[kind_index];
  } else {
    if (slot_index < 0 || slot_index >= 2) return 0.0f;
    lohn = prot->lohn_slot[slot_index];
  }
  float v = float(lohn) * 896.0f;
  // Only kinds 6 and 7 feel the difficulty: 0 halves the value, 1 leaves three quarters and 2
  // leaves it whole.
  if (p && (p->kind == 6 || p->kind == 7)) v *= 1.0f - float(2 - int(main_Difficulty)) * 0.25f;
  return v;
}

float gm_CalcLohnkosten(int object_prototype) {
  const gm_ObjektProt* o = gm_ObjProt(object_prototype);
  if (!o || o->ausstoss <= 0 || object_prototype < 0 || object_prototype >= GM_MAX_OBJ_PROT) return 0.0f;
  const gm_GebaeudeProt* g = gm_GebProt(gm_ObjektLevel[object_prototype]);
  if (!g) return 0.0f;
  float lohn = float(g->lohn_slot[0] + g->lohn_slot[1]);
  // 28 x 32 is the factor 896 of gm_GetSlotWert. Wages of 10, a zeit of 72 and an ausstoss of 8
  // give 10 x 896 / 720 x 72 / 8 = 112.
  return lohn * 28.0f * 32.0f / 12.0f / 60.0f * float(o->zeit) / float(o->ausstoss);
}

namespace {

// The record's slot in the person table by its address; -1 for a record elsewhere (a copy)
// or an address inside a record.
int table_slot(const gm_Character* p) {
  // Compared as integers because ordering pointers into unrelated objects is not defined. The test
  // against first must precede the subtraction, which would wrap.
  const auto at = reinterpret_cast<uintptr_t>(p), first = reinterpret_cast<uintptr_t>(&gm_Characters[0]);
  if (!p || at < first || at - first >= sizeof gm_Characters || (at - first) % sizeof(gm_Character) != 0) return -1;
  return int((at - first) / sizeof(gm_Character));
}

} // namespace

ch_Character* gm_GetCharFigur(const gm_Character* p) {
  const int i = table_slot(p);
  return i >= 0 ? g_figuren[i] : nullptr;
}

void gm_SetCharFigur(gm_Character* p, ch_Character* figure) {
  const int i = table_slot(p);
  if (i < 0) return;
  // The previous figure is only replaced, not deleted. The record gets the slot plus 1, so that 0
  // can mean no figure.
  g_figuren[i] = figure;
  p->figur = figure ? uint32_t(i + 1) : 0;
}

uint32_t gm_CharacterStateCrc() {
  uint32_t crc = 0;
  for (const gm_Character& c : gm_Characters) {
    if (!in_use(c)) continue;
    gm_Character copy;
    // Copies the raw bytes, padding included, because the checksum runs over the whole record.
    std::memcpy(&copy, &c, sizeof copy);
    if (copy.kind == 6) copy.kind = 7;
    copy.handlung = 0; // an action slot of this machine
    // The computer characters' goal, step and plan are kept by the deciding machine only.
    copy.ki_ziel = copy.ki_schritt = 0;
    std::memset(copy.ki_plan, 0, sizeof copy.ki_plan);
    // So are a master's hour bits (hired, hour done, carts checked), a worker's choice for
    // training, re-planning marks, budget, current product and the target his people go against.
    copy.arbeit_block1[0] &= uint8_t(~0xf0u);
    // Bytes 1 to 7 and 12 to 15 are blanked; bytes 8 to 11 and the low four bits of byte 0 are
    // still compared.
    std::memset(copy.arbeit_block1 + 1, 0, 7);
    std::memset(copy.arbeit_block1 + 12, 0, 4);
    // The day routine marks "sent to work" and a hire its reservation on the machine that
    // runs them only.
    copy.flags &= ~(GM_FLAG_SENT_TO_WORK | GM_FLAG_HIRE_RESERVED);
    // The slot passed here only labels the record for the sink; it enters the checksum through the
    // record's own slot field.
    crc = gm_CrcRecord(crc, GM_CRC_PERSONEN, c.slot, &copy, sizeof copy);
  }
  return crc;
}
