// Citizens. The yearly steps run on the deciding machine at the round begin and change the
// game by commands only, awaiting the creations they need; their draws are this machine's own
// and reach the others inside the commands. The worker's creation runs in the hire's executor
// on every machine and draws from the shared generator there.
#include "town/ew.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_packets.h"
#include "host/profile.h"
#include "locations/lc_init.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "scripts/cut.h"
#include "town/ew_persons.h"
#include "town/town_commands.h"

ew_Bilanz ew_LetzteBilanz = {};

namespace {

enum : int { kBase = 0, kDecline = 1, kPeakStart = 2, kPeak = 3, kPeakAge = 4 };
constexpr int kPartner = 0, kVater = 1, kMutter = 2, kKinder = GM_VERWANDTE_KINDER, kVerwandte = 8;
constexpr uint8_t kEntfernt = 15, kNeugeboren = 18, kKind = 8, kStadtvolk = 3, kAvatar = 16;
constexpr uint8_t kCutGeburt = 7, kCutFlags = 160;
constexpr int32_t kIcon = 1412;
constexpr int kWohnenSlot = 8; // the slot kind of a home's comfort
constexpr float kFruchtbarkeit[4] = {0.2400154f, 0.2222f, 0.125f, 0.05555f};
constexpr int32_t kElternTabelle[6] = {96, 75, 40, 23, 9, 0};
constexpr int kAufenthaltKlassen[3] = {3, 15, 22};
constexpr uint32_t kAfflictionWidths[9] = {4, 4, 4, 2, 3, 3, 3, 2, 4};

// The round-robin place of the persons without a home: this machine's own.
int g_cursor = 0;

bool living(const gm_Character* p) { return p && p->slot != GM_SLOT_NONE && p->active; }
bool head(const gm_Character* p) { return p && p->slot != GM_SLOT_NONE && (p->kind == 6 || p->kind == 7); }

float top_at(const gm_Character* p) {
  const float a = float(p->age), peak_age = p->vitalitaet[kPeakAge];
  if (a > peak_age || peak_age <= 0.0f) return p->vitalitaet[kPeak];
  return p->vitalitaet[kBase] + (p->vitalitaet[kPeak] - p->vitalitaet[kBase]) * a / peak_age;
}

int32_t modifier(const gm_Character* p) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + GM_CHR_VITALITY_MOD, 4);
  return v;
}

int32_t bits_of(float v) {
  int32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

int32_t set_float(const gm_Character* p, size_t offset, float v) {
  return gm_SendValueField(p->id, int32_t(offset), 4, bits_of(v));
}

// Waits for a request, running the command stream meanwhile.
int32_t await(int32_t slot) {
  if (slot < 0) return CM_STATE_FAILED;
  int32_t state = cm_GetRequestState(slot);
  for (int guard = 0; state == CM_STATE_PENDING && !main_QuitGame && guard < 100000; ++guard) {
    gm_Hook.sv_PollCommands();
    state = cm_GetRequestState(slot);
  }
  return state;
}

// The person a done creation request made, or null.
gm_Character* created(int32_t request) {
  if (await(request) != CM_STATE_DONE) return nullptr;
  const uint32_t r = cm_GetRequestResult(request);
  return r ? gm_CharacterAt(uint16_t(r - 1)) : nullptr;
}

int32_t give_money(const gm_Character* p, int32_t amount) {
  return cm_RequestTransferGeldUnchecked(p->id, -1, sv_CurrentStadt, amount);
}

// The afflictions halved, every counter in its own bits.
uint32_t halved(uint32_t word) {
  uint32_t out = word & ~((1u << 29) - 1);
  int at = 0;
  for (uint32_t w : kAfflictionWidths) {
    const uint32_t mask = (1u << w) - 1;
    out |= (((word >> at) & mask) >> 1) << at;
    at += int(w);
  }
  return out;
}

// The person's living children among relatives 3..; -1 when one of them heads or belongs to a
// dynasty (kind 5 to 7).
int count_children(const gm_Character* p, int last) {
  int n = 0;
  for (int i = kKinder; i <= last; ++i) {
    const gm_Character* c = gm_FindCharacter(p->verwandte[i]);
    if (!c) continue;
    if (c->kind >= 5 && c->kind <= 7) return -1;
    if (c->kind != kEntfernt) ++n;
  }
  return n;
}

int children_set(const gm_Character* p) {
  int n = 0;
  for (int i = kKinder; i < kVerwandte; ++i) n += p->verwandte[i] != -1;
  return n;
}

bool has_living_parents(const gm_Character* p) {
  for (int r : {kVater, kMutter}) {
    const gm_Character* e = gm_FindCharacter(p->verwandte[r]);
    if (e && e->kind != kEntfernt) return true;
  }
  return false;
}

bool holds_office(const gm_Character* p) {
  return p->amt != 0 || p->amt_extra[1] != 0 || p->amt_extra[2] != 0; // office, application, guild office
}

void send_kind(const gm_Character* p, uint8_t kind) {
  gm_SendValueField(p->id, int32_t(offsetof(gm_Character, kind)), 1, kind);
}

// The death of old age or by drawn vitality: by ew_ChangeVitalitaet.
bool kill(const gm_Character* p) {
  const float r = ew_ChangeVitalitaet(p->slot, -float(int32_t(p->vitalitaet[kPeak] + 1.0f)));
  if (r == 0.0f) ++ew_LetzteBilanz.tote;
  return r == 0.0f;
}

// The world position of a building's 3D object.
bool position(const gm_GebaeudeInst* geb, d3_Vec3* out) {
  d3_Object* o = gm_GetGeb3DObjekt(geb);
  if (!o) return false;
  d3_GetWorldPos(o, &o->pos, out);
  return true;
}

// A building still being built (bit 0 of its state bits, set by the building site) houses
// nobody. The first flag byte's bit 0, which every new building carries, is not it.
bool building_site(const gm_GebaeudeInst* geb) { return (geb->status & 1) != 0; }

int32_t places(const gm_GebaeudeInst* geb) {
  uint16_t cap[STADT_KAPAZITAET_WERTE] = {};
  stadt_GetGebKapazitaet(geb->prototype, cap);
  return cap[0];
}

// A birth of the mother, when her pregnancy is due: true when the step ends with it.
bool birth(gm_Character* mother) {
  set_float(mother, offsetof(gm_Character, wert_f), rnd_LocalGetFloat() * -0.5f);
  gm_Character* father = gm_FindCharacter(mother->verwandte[kPartner]);
  if (!father) return true;
  gm_Date date = gm_CurrentDate;
  gm_AddTime(&date, 8, 0, 0);
  gm_SetTimeOfDay(&date, 8 + rnd_LocalGet(4), 0, 0);

  gm_Character* parent = head(father) ? father : head(mother) ? mother : nullptr;
  uint8_t sex = GM_SEX_RANDOM;
  gm_GebaeudeInst* home = gm_GetWohnsitz(mother);
  if (parent) {
    int kinder = 0;
    for (int i = kKinder; i < kVerwandte - 1; ++i) kinder += gm_FindCharacter(parent->verwandte[i]) != nullptr;
    if (kinder == 0) sex = parent->sex;
    home = gm_GetWohnsitz(parent) ? gm_GetWohnsitz(parent) : gm_GetWohnsitz(mother);
  }
  const int32_t parent_id = parent ? parent->id : -1;
  gm_Character* child = created(
      cm_RequestCreateChr(kKind, father->id, mother->id, 0, home ? home->id : -1, 0, 0, sex));
  if (!child) return true;
  ++ew_LetzteBilanz.geburten;
  if (parent_id == -1) return false;
  send_kind(child, kNeugeboren);
  const cut_Cutscene c = cut_NewRequest(kCutGeburt, {parent_id, child->id}, date, kCutFlags);
  cm_RequestCutscene(&c);
  return true;
}

// One dynasty child in the mother's or the dynasty father's line, or too many children, stop
// the growth.
void growth(gm_Character* mother) {
  const gm_Character* father = gm_FindCharacter(mother->verwandte[kPartner]);
  if (!father || !father->active || mother->age > 38) return;
  const int n = count_children(mother, kVerwandte - 1);
  if (n < 0 || n >= 4) return;
  if (head(father)) {
    const int f = count_children(father, kVerwandte - 1);
    if (f < 0 || f >= 5) return;
  }
  const float t = kFruchtbarkeit[n];
  gm_SendAddFloat(mother->id, int32_t(offsetof(gm_Character, wert_f)), t + rnd_LocalGetFloat() * t);
}

// A parent for a new worker child: up to 16 draws of a grown, living person of kind below 6,
// the fewer his children the likelier.
gm_Character* draw_parent() {
  uint32_t n = GM_MAX_CHARACTERS;
  for (int i = 0; i < 16; ++i) {
    gm_Character* p = gm_CharacterAt(uint16_t(rnd_Get(n)));
    if (!p) {
      n = n * 3 / 4;
      continue;
    }
    if (p->kind >= 6 || float(p->age) < p->vitalitaet[kPeakAge] || !p->active) continue;
    const int k = children_set(p);
    if (rnd_Get(256) + 1 < kElternTabelle[k > 5 ? 5 : k]) return p;
  }
  return nullptr;
}

} // namespace

void ew_ResetBuerger() {
  g_cursor = 0;
  ew_LetzteBilanz = {};
}

// ---- the year ----

float ew_Altern(gm_Character* p) {
  if (!p || p->slot == GM_SLOT_NONE) return -1.0f;
  if (p->kind == kEntfernt) {
    if (gm_IsUngebunden(p)) cm_RequestRemoveChr(p->id, 1);
    return -1.0f;
  }
  float top;
  if (float(p->age) > p->vitalitaet[kPeakAge]) {
    float d = p->vitalitaet[kDecline];
    if (const gm_GebaeudeInst* home = gm_GetWohnsitz(p))
      d += float(eval_CalcKapazitaet(home, kWohnenSlot, 1)) * 0.0125f * -3.0f;
    top = ew_AbnahmeSchritt(p->vitalitaet[kPeak], d);
    set_float(p, offsetof(gm_Character, vitalitaet) + kPeak * 4, top);
  } else {
    top = top_at(p);
  }
  const uint32_t z = halved(p->zustand);
  if (z != p->zustand)
    cm_RequestSetBits(p->id, int32_t(offsetof(gm_Character, zustand)), 4, int32_t(z), int32_t(0xffffffffu));
  const float v = top + float(modifier(p));
  if (v <= 0.0f) {
    ew_RequestTod(p);
    ++ew_LetzteBilanz.tote;
    gm_GebaeudeInst* work = gm_GetArbeitsplatz(p);
    const gm_Character* op = work ? gm_CharacterAt(work->betreiber) : nullptr;
    if (head(op)) he_MessageBox(op->id, -1, EW_TXT_ARBEITER_TOT, 0, kIcon, "", {io_Geb(work), io_Int(p->id)});
    return 0.0f;
  }
  ew_Schwangerschaft(p);
  gm_SendDeltaField(p->id, int32_t(offsetof(gm_Character, age)), 2, 1);
  return v;
}

void ew_Schwangerschaft(gm_Character* p) {
  if (!living(p) || p->sex != 1 || p->kind >= 10 || (p->flags & EW_FLAG_KINDERLOS)) return;
  if (p->wert_f > 1.0f && birth(p)) return;
  growth(p);
}

// ---- the round ----

void ew_RundeBuerger() {
  ew_LetzteBilanz = {};
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == kNeugeboren) send_kind(&c, kKind);
  gm_Hook.sv_PollCommands();
  // Those living at the step's start age; a child born during it waits for the next year.
  static int32_t ids[GM_MAX_CHARACTERS];
  int n = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind < 10 && c.active) ids[n++] = c.id;
  for (int i = 0; i < n; ++i) {
    gm_Character* c = gm_FindCharacter(ids[i]);
    if (!c || c->kind >= 10 || !c->active) continue;
    const bool grows = float(c->age) == c->vitalitaet[kPeakAge] - 1.0f && gm_GetCharFigur(c);
    if (ew_Altern(c) > 0.0f && grows)
      cm_RequestSetObjektGruppe(c->id, c->sex == 1 ? "magd_FRAU" : "stallbursche_MANN");
    gm_Hook.sv_PollCommands();
  }
  ew_RegelBevoelkerung();
  gm_Hook.sv_PollCommands();
  ew_PlaceFamilienFiguren();
}

void ew_RegelBevoelkerung() {
  float n = 0.0f;
  for (const gm_Character& c : gm_Characters) n += c.slot != GM_SLOT_NONE && c.active;

  // 1. Old townspeople without office and ties die, all of them when the town is full.
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.kind != kStadtvolk || !c.active) continue;
    if (!(c.age >= 44 + rnd_LocalGet(4) || n >= EW_STADT_GRENZE)) continue;
    if (holds_office(&c) || !ew_IsDynastieFrei(&c)) continue;
    kill(&c);
    n -= 1.0f;
  }
  gm_Hook.sv_PollCommands();

  // 2. Orphans: surplus children die, grown ones become townspeople; the townspeople count.
  int32_t count = 0, avatars = 0;
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.active <= 1) continue;
    if (n > EW_STADT_GRENZE && c.kind == kKind && !has_living_parents(&c) && ew_IsDynastieFrei(&c)) {
      kill(&c);
      n -= 1.0f;
    } else if (c.kind == kKind && float(c.age) >= c.vitalitaet[kPeakAge] && !has_living_parents(&c)) {
      if (cm_BeginDeltaPacket(&c, c.id)) {
        cm_AddValue(1, 1, int(offsetof(gm_Character, kind)), kStadtvolk);
        if (c.titel < 2) cm_AddValue(1, 1, int(offsetof(gm_Character, titel)), 2);
        cm_SendValuePacket();
      }
      give_money(&c, (2048 + rnd_LocalGet(2048)) * 64);
      ++count;
      gm_Hook.sv_PollCommands();
    } else if (c.kind >= 2 && c.kind <= 5) {
      ++count;
      if (c.avatar_id != 0) ++avatars;
    }
  }

  // 3. A newcomer of his own kind when few persons come from the avatars.
  if (avatars < 6 && rnd_LocalGet(4) == 0) {
    const uint16_t age = uint16_t(16 + rnd_LocalGet(4));
    if (gm_Character* p = created(cm_RequestCreateChr(kAvatar, -1, -1, age, -1, 0, 0, 0))) {
      give_money(p, 640000 + rnd_LocalGet(8192) * 64);
      ++count;
      ++ew_LetzteBilanz.zuzuege;
    }
  }

  // 4. Newcomers while the town has room.
  if (n > EW_STADT_GRENZE) return;
  const int32_t neue = count < 30 ? (40 - count) / 2 : count < 40 ? rnd_LocalGet(2) + 1 : 0;
  for (int32_t i = 0; i < neue; ++i) {
    const uint8_t gruppe = uint8_t(rnd_LocalGet(12) + 1);
    const uint8_t beruf = gm_GetBerufId(gruppe, uint8_t(rnd_LocalGet(2) + 1));
    gm_Character* p = created(cm_RequestCreateChr(kStadtvolk, -1, -1, 20, -1, beruf, 0, GM_SEX_RANDOM));
    if (!p) continue;
    give_money(p, 65536 + rnd_LocalGet(1024) * 64);
    gm_SendValueField(p->id, int32_t(offsetof(gm_Character, amt_extra)), 1, 10 + rnd_LocalGet(12));
    ++ew_LetzteBilanz.zuzuege;
    gm_Hook.sv_PollCommands();
  }
}

int ew_IsDynastieFrei(const gm_Character* p) {
  if (!p || p->slot == GM_SLOT_NONE) return 1;
  if (head(p)) return 0;
  for (const gm_Character& h : gm_Characters) {
    if (!head(&h)) continue;
    for (int r : {kPartner, kVater, kMutter})
      if (h.verwandte[r] == p->id) return 0;
    if (children_set(&h) >= 5) continue;
    for (int i = kKinder; i < kVerwandte; ++i)
      if (h.verwandte[i] == p->id) return 0;
  }
  return 1;
}

// ---- workers and homes ----

uint16_t ew_CreateKind(int32_t age) {
  gm_Character* a = draw_parent();
  gm_Character* b = draw_parent();
  if (!a || !b) return GM_SLOT_NONE;
  return gm_CreateCharacter(0, a->id, b->id, uint16_t(age < 0 ? 0 : age), nullptr, 0, 0, GM_SEX_RANDOM);
}

gm_Character* ew_FindArbeiter(gm_GebaeudeInst* geb, uint8_t job, uint8_t beruf) {
  if (!job && !beruf) return nullptr;
  const uint8_t sex = job ? gm_GetBerufTypSex(job) : gm_GetBerufSex(beruf);
  const gm_Character* op = geb ? gm_CharacterAt(geb->betreiber) : nullptr;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || (c.flags & EW_FLAG_RESERVIERT) || c.kind > 1 || gm_GetArbeitsplatz(&c)) continue;
    if (c.beruf != beruf || (sex != 2 && c.sex != sex)) continue;
    if (op && eval_GetGunst(op, &c) < -29) continue;
    if (job && ((c.job != job && c.job != 0) || float(c.age) < c.vitalitaet[kPeakAge])) continue;
    c.flags |= EW_FLAG_RESERVIERT;
    return &c;
  }
  return nullptr;
}

gm_GebaeudeInst* ew_FindWohnung(uint16_t, gm_GebaeudeInst* geb) {
  if (!lpGebaeudeINST) return nullptr;
  d3_Vec3 at{};
  const bool placed = geb && position(geb, &at);
  gm_GebaeudeInst* nearest = nullptr;
  gm_GebaeudeInst* emptiest = nullptr;
  float bound = 100000000.0f, share = 2.0f;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* h = &lpGebaeudeINST[i];
    if (!h->prototype || gm_GebKlasse(h) != GM_DWELLING_KLASSE || building_site(h)) continue;
    const int32_t platz = places(h), in = gm_GetBewohner(h);
    if (in >= platz) continue;
    d3_Vec3 there{};
    if (placed && position(h, &there)) {
      const float dx = there.x - at.x, dy = there.y - at.y, dz = there.z - at.z;
      const float d = dx * dx + dy * dy + dz * dz;
      if (d < bound) bound = d, nearest = h;
    } else if (float(in) / float(platz) < share) {
      share = float(in) / float(platz);
      emptiest = h;
    }
  }
  if (nearest) return nearest;
  // No tavern is taken as a worker's lodging yet: a figure lodged in the tavern's guest room
  // does not find its way out to work, so a worker without a dwelling stays homeless and
  // keeps to his workplace.
  return emptiest;
}

gm_GebaeudeInst* ew_GetAufenthaltsort(const gm_Character* p, int32_t* building_id, int32_t* room_id) {
  if (!p || !lpGebaeudeINST) return nullptr;
  gm_GebaeudeInst* geb = gm_GetWohnsitz(p);
  gm_ObjektInst* room = geb ? ew_GetArbeitsraum(geb) : nullptr;
  for (int k = 0; !geb && k < GM_MAX_GEBAEUDE; ++k) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[g_cursor];
    g_cursor = (g_cursor + 1) % GM_MAX_GEBAEUDE;
    if (!g->prototype) continue;
    for (int klasse : kAufenthaltKlassen)
      if (gm_GebKlasse(g) == klasse) geb = g;
  }
  if (!geb) return nullptr;
  if (building_id) *building_id = geb->id;
  if (room_id) *room_id = room ? room->id : -1;
  return geb;
}

int32_t ew_PlaceFamilienFiguren() {
  int32_t n = 0;
  for (const gm_Character& c : gm_Characters) {
    if (!living(&c) || c.kind >= 10 || gm_GetCharFigur(&c) || gm_GetArbeitsplatz(&c)) continue;
    if (!(c.kind >= 5 && c.kind <= 7) && ew_IsDynastieFrei(&c)) continue;
    int32_t b = -1, r = -1;
    if (!ew_GetAufenthaltsort(&c, &b, &r)) continue;
    if (cm_RequestPlaceFigur(c.id, b, r) < 0) continue;
    char line[96];
    std::snprintf(line, sizeof line, "family figure: person %d at building %d", int(c.id), int(b));
    err_Log("ew_PlaceFamilienFiguren", 0, line, ERR_CH_DBG);
    ++n;
  }
  ew_LetzteBilanz.figuren = n;
  return n;
}

// ---- the families of the new game ----

int ew_ReadAlter(const char* text, int32_t* out, int n) {
  if (!text || !out) return 0;
  int count = 0;
  const char* p = text;
  while (count < n && *p) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p || v < 0 || v > 80) break;
    out[count++] = int32_t(v);
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ',') break;
    ++p;
  }
  return count;
}

namespace {

// The partner field by a delta packet, whose executor checks that the other is free.
int32_t link_partner(const gm_Character* a, int32_t partner_id) {
  if (!cm_BeginDeltaPacket(a, a->id) || cm_AddDelta(4, 1, int(offsetof(gm_Character, verwandte)), &partner_id) != 0)
    return -1;
  return cm_SendDeltaPacket();
}

} // namespace

int32_t ew_SetupFamilien(const char* stadt) {
  char path[512];
  if (!init_GetStadtIniPath(stadt, path, int32_t(sizeof path))) return 0;
  gm_Character* heads[GM_MAX_CHARACTERS];
  int n = 0;
  // The dynasties' founders: the players' heads, whom the new game gives parents of their
  // dynasty, and the computer's (kind 5 without parents or partner: not those parents).
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || !c.active || !(c.dynastie & 0x8000)) continue;
    const bool human = c.kind == 6 || c.kind == 7;
    const bool founder = c.kind == 5 && c.verwandte[kVater] == -1 && c.verwandte[kMutter] == -1 &&
                         c.verwandte[kPartner] == -1;
    if (human || founder) heads[n++] = &c;
  }
  int32_t made = 0;
  for (int i = 0; i < n; ++i) {
    char key[32], line[128];
    std::snprintf(key, sizeof key, "Familie_%d", i);
    host_ProfileGetString("D - FAMILIEN", key, "", line, int32_t(sizeof line), path);
    int32_t ages[1 + kVerwandte - kKinder] = {};
    const int k = ew_ReadAlter(line, ages, 1 + kVerwandte - kKinder);
    gm_Character* h = heads[i];
    const gm_GebaeudeInst* home = gm_GetWohnsitz(h);
    gm_Character* spouse = nullptr;
    if (k > 0 && ages[0] > 0 && h->verwandte[kPartner] == -1 &&
        (spouse = created(cm_RequestCreateChr(kStadtvolk, -1, -1, uint16_t(ages[0]), -1, 0, 0, h->sex ? 0 : 1)))) {
      ++made;
      if (h->kind == 5) send_kind(spouse, 5); // a computer dynasty's members are its kind
      // The spouse joins the head's dynasty, as a courtship's wedding does.
      gm_SendValueField(spouse->id, int32_t(offsetof(gm_Character, dynastie)), 2, h->dynastie);
      link_partner(h, spouse->id);
      await(link_partner(spouse, h->id));
      if (home) await(cm_RequestSetWohnsitz(spouse->id, home->id));
    }
    const int32_t father = h->sex == 0 ? h->id : spouse ? spouse->id : -1;
    const int32_t mother = h->sex == 1 ? h->id : spouse ? spouse->id : -1;
    for (int c = 1; c < k && father != -1 && mother != -1; ++c) {
      gm_Character* child = created(cm_RequestCreateChr(kKind, father, mother, uint16_t(ages[c]), -1, 0, 0, GM_SEX_RANDOM));
      if (!child) continue;
      ++made;
      if (h->kind == 5) send_kind(child, 5);
      if (home) await(cm_RequestSetWohnsitz(child->id, home->id));
    }
  }
  return made;
}
