// The duel cutscene: both duellists told and the duel tested as a crime, then on the duel
// ground the chance to cheat, up to three rounds of mocking, bracing and shooting, and the
// outcome with the loser's office. Each shot is resolved where it is taken, in the round's
// acting order, from the cutscene generator; the figures only show it. The vitality and
// favour changes are requested on the master's machine alone.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/ai_persons.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "scripts/cmb.h"
#include "scripts/cut_typen.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"
#include "town/amt.h"
#include "town/ew_figur.h"
#include "town/ew_persons.h"
#include "town/gs.h"

cut_DuellStand cut_Duell;

namespace {

constexpr int32_t kLawDuell = 19;
constexpr int32_t kFavour = 15;
constexpr int32_t kRounds = 3;
constexpr int32_t kBarTicksPerSecond = 75;

enum : int32_t {
  kTxtAmtNews = 3370, // the loser, the office word 3371 + sex
  kTxtAmtWort = 3371,
  kTxtIntro = 3374, // + 3 x place + 0..2
  kTxtWarenname = 3375, // a goods name, never an intro line
  kTxtAufstellung = 3392,
  kTxtBetrugFrage = 3393,
  kTxtBetrug = 3394, // + comment mod 6
  kTxtRunde = 3401,
  kTxtLaestern = 3403,
  kTxtLaesternKommentar = 3404, // + comment mod 8
  kTxtVerunsichert = 3413,      // head, else 3414
  kTxtNerven = 3415,            // head, else 3416
  kTxtGedeckt = 3417,           // head, else 3418
  kTxtDeckungFehl = 3419,       // head, else 3420
  kTxtSchuss = 3421,            // + comment mod 7
  kTxtTreffer = 3429,           // + comment mod 6
  kTxtDaneben = 3436,           // + comment mod 9
  kTxtPatt = 3446,              // + cut_rnd (9)
  kTxtUnentschieden = 3455,
  kTxtVerloren = 3456,
  kTxtBehandelt = 3457,
  kTxtUnverletzt = 3458,
  kTxtBetruegerGetroffen = 3459,
  kTxtBetruegerHeil = 3460,
  kTxtKeinVerlierer = 3461,
  kTxtAmtVerloren = 3462, // + sex
  kTxtAnkuendigung = 3628,
  kTxtAnkuendigungZusatz = 3631,
  kTxtOhneVitalitaet = 3632,
  kTxtGefangen = 3633,
};

constexpr const char* kSzenen[CUT_DUELL_ORTE] = {"duell.ed3", "duell.ed3", "duell.ed3",
                                                 "duell.ed3", "duell.ed3", "duell.ed3"};
constexpr const char* kShotAnim = "kampf/schiessen_pistole";

struct Szene {
  ch_Character* figur[2] = {nullptr, nullptr};
  tp_sb_bank* sprache = nullptr;
  int32_t sprecher = 0; // the seconds' speaker (local)
  bool visible = false;
  bool pool = false; // the pool of blood lies
};
Szene g;

int32_t place_of(const cut_Cutscene* c) { return c->daten[0] < CUT_DUELL_ORTE ? c->daten[0] : 0; }
gm_Character* duellist(const cut_Cutscene* c, int side) { return cut_Person(c->teilnehmer[side]); }
int32_t comment() { return cut_Duell.kommentar[cut_Duell.kommentar_index++ % 10]; }
float talent(const gm_Character* p, int t) {
  const float v = gm_GetTalent(p, t);
  return v < 0.0f ? 0.0f : v;
}

// The figures only show what the flow resolved.
void anim(int side, const char* name) {
  if (g.visible && g.figur[side]) d3_Hook.ch_AddPlayAnim(g.figur[side], name, 1);
}

// A dummy of the duel ground (dummies are found only with flag 0x02).
d3_Object* dummy_of(const char* name) { return g.visible ? d3_Hook.d3t_FindSceneObject(name, 0x02) : nullptr; }

d3_Object* object_of(int side) { return g.visible && g.figur[side] ? ch_GetObject(g.figur[side]) : nullptr; }

// The walk to a dummy, then a turn that faces the object given (none: as the walk ends).
void walk(int side, const char* dummy, d3_Object* face = nullptr) {
  if (!g.visible || !g.figur[side]) return;
  if (d3_Object* o = dummy_of(dummy)) d3_Hook.ch_WalkToObject(g.figur[side], o, -1); // on the figure's own ground
  if (face) d3_Hook.ch_AddFaceObject(g.figur[side], face);
}

// The pool of blood under the fallen, at the fall's frame, turned by the angle drawn; once.
void pool_hook(ch_Action* a) {
  const d3_Object* o = ch_GetObject(a->figure);
  if (!o || g.pool) return;
  g.pool = true;
  const d3_Vec3 angles = {0.0f, float(cut_Duell.blut_winkel) * D3_PI / 180.0f, 0.0f};
  if (d3_Object* pool = d3_CreateObjectFromStock(nullptr, &o->pos, &angles, "ub_Blutlache")) {
    d3_Hook.d3_RelightObject(pool);
    d3_Hook.d3t_AttachObjectAnim(pool, "sonstiges\\ub_Blutlache.baf", 18);
  }
}

// The fall: the queue cut, the sinking played to its end, the pool at frame 18.
void sink(int side) {
  ch_Character* f = g.visible ? g.figur[side] : nullptr;
  if (!f) return;
  d3_Hook.ch_AbortActions(f);
  if (ch_Action* a = d3_Hook.ch_AddActionAnim(f, pool_hook, 18, '6', 1))
    std::snprintf(reinterpret_cast<char*>(a->area + CH_AREA_ANIM), CH_AREA_NAME_SIZE, "%s", "bewegung/zu_boden_sinken");
  // A step that runs past frame 18 and the end at once skips that hook: the wait behind the
  // fall places the pool then.
  d3_Hook.ch_AddActionAnim(f, pool_hook, 0, ';', 0);
}

void vitality(const cut_Cutscene* c, const gm_Character* p, int32_t delta) {
  if (!p || delta == 0 || !cut_IsMasterHere(c)) return;
  ++cut_Duell.vitalitaet_requests;
  cut_Note("vitality of %d changes by %d", p->id, delta);
  ew_ChangeVitalitaet(p->slot, float(delta));
}

// A shot of the side at the other: hit or miss, damage, the fall, the vitality request.
void shot(const cut_Cutscene* c, int s) {
  const int t = 1 - s;
  cut_DuellStand& d = cut_Duell;
  ++d.schuesse;
  const gm_Character* shooter = duellist(c, s);
  const gm_Character* target = duellist(c, t);
  const bool item = shooter && gm_Hook.ob_HasActiveItem(shooter, CUT_DUELL_ITEM) != 0;
  const float p = cut_DuellTrefferchance(talent(shooter, 3), item, d.verunsichert[s] != 0);
  int32_t damage = 0;
  if (!(cut_rndfloat() >= p)) {
    damage = d.gedeckt[t] ? 5 + int32_t(cut_rnd(15)) : 15 + int32_t(cut_rnd(30));
    d.schaden[t] += damage;
    ++d.treffer;
    if (g.visible)
      cmb_AddDamageTextAt(g.figur[t], int32_t(std::lround(double(d.kopie[t].vitalitaet[0]) * 0.01 * damage)), 0);
  }
  // The shooter faces his target, then fires.
  if (g.visible && g.figur[s])
    if (d3_Object* at = object_of(t)) d3_Hook.ch_AddFaceObject(g.figur[s], at);
  anim(s, kShotAnim);
  cut_Sample("duell_sfx.sbf", "Schuss");
  if (ew_GetGesundheit(&d.kopie[t]) < 0.2f) {
    d.blut_winkel = int32_t(cut_rnd(360));
    sink(t);
    d.gefallen = 1;
    return;
  }
  if (damage > 0) {
    if (g.visible && g.figur[t])
      if (d3_Object* o = ch_GetObject(g.figur[t])) d3_Hook.d3t_CreateBlood(o, 64, 0.25f, 0.1f, 0.14f, 55.0f);
    anim(t, "kampf/taumeln");
    cut_Say(kTxtTreffer + comment() % 6, {cut_Name(c->teilnehmer[t])});
    cut_Speech(g.sprache, "_DUELL_INTRO_C2_AUSWAHL_SCHIESSEN_TREFFER", 0, 0);
    const int32_t loss = int32_t(std::lround(double(damage) * 0.01 * d.kopie[t].vitalitaet[0]));
    cmb_SetModifier(&d.kopie[t], cmb_GetModifier(&d.kopie[t]) - loss);
    vitality(c, target, -loss);
  } else {
    anim(t, "kampf/stich_ausweichen");
    cut_Say(kTxtDaneben + comment() % 9);
    cut_Speech(g.sprache, "_DUELL_INTRO_C2_AUSWAHL_SCHIESSEN_DANEBEN", 0, 0);
  }
}

void act(const cut_Cutscene* c, int actor, uint8_t choice) {
  cut_DuellStand& d = cut_Duell;
  if (d.gefallen) return;
  cut_Print("");
  const int opp = 1 - actor;
  const gm_Character* a = duellist(c, actor);
  const gm_Character* o = duellist(c, opp);
  switch (choice) {
  case CUT_DUELL_LAESTERN: {
    cut_Say(kTxtLaestern, {cut_Name(c->teilnehmer[actor])});
    cut_Say(kTxtLaesternKommentar + comment() % 8);
    cut_Speech(g.sprache, "_DUELL_INTRO_C2_AUSWAHL_LAESTERN", 0, 0);
    anim(actor, "gestik/abfaellig");
    cut_WaitSeconds(2);
    const float r1 = cut_rndfloat();
    const float r2 = cut_rndfloat();
    const bool head = cut_IsHead(o);
    if (r2 + talent(o, 4) >= r1 + talent(a, 4)) {
      cut_Say(head ? kTxtNerven : kTxtNerven + 1, {cut_Name(c->teilnehmer[opp])});
    } else {
      d.verunsichert[opp] = 1;
      cut_Say(head ? kTxtVerunsichert : kTxtVerunsichert + 1, {cut_Name(c->teilnehmer[opp])});
    }
    break;
  }
  case CUT_DUELL_DECKUNG: {
    const bool head = cut_IsHead(a);
    if (cut_rndfloat() >= talent(a, 2)) {
      cut_Say(head ? kTxtDeckungFehl : kTxtDeckungFehl + 1, {cut_Name(c->teilnehmer[actor])});
    } else {
      d.gedeckt[actor] = 1;
      cut_Say(head ? kTxtGedeckt : kTxtGedeckt + 1, {cut_Name(c->teilnehmer[actor])});
    }
    break;
  }
  case CUT_DUELL_SCHIESSEN:
    cut_Say(kTxtSchuss + comment() % 7);
    cut_Speech(g.sprache, "_DUELL_INTRO_C2_AUSWAHL_SCHIESSEN", 0, 0);
    cut_WaitSeconds(2);
    shot(c, actor);
    break;
  default:
    break;
  }
  cut_Print("");
  cut_WaitSeconds(4);
}

// The loser's office closed on the master's machine, and every dynasty head told.
void lose_office(const cut_Cutscene* c, const gm_Character* loser) {
  if (!loser || loser->amt == 0) return;
  amt_Slot slot{};
  amt_AmtTyp typ{};
  if (!amt_GetAmtOfCharacter(loser, &slot, &typ) || !cut_IsMasterHere(c)) return;
  cut_Note("office slot %d of %d closed", int(slot.index), loser->id);
  amt_RequestAmtChange(slot.index, nullptr, nullptr, AMT_GESCHLOSSEN, AMT_UNCHECKED);
  for (const gm_Character& p : gm_Characters)
    if (p.slot != GM_SLOT_NONE && cut_IsHead(&p))
      cut_HeadBox(&p, kTxtAmtNews, {cut_Name(loser->id), io_Id(kTxtAmtWort + (loser->sex ? 1 : 0))});
}

bool create_figures() {
  const char* entry[2] = {"dummy_DUELLANT_A_ENTRY", "dummy_DUELLANT_B_ENTRY"};
  for (int s = 0; s < 2; ++s) {
    // The copy stands in the scene: the person keeps his figure in the town.
    g.figur[s] = ew_CreateFigur(&cut_Duell.kopie[s], d3_CurrentUniverse, nullptr, nullptr, nullptr, entry[s]);
    if (!g.figur[s]) {
      err_Message("cut_MainDuell(): Could not create character");
      return false;
    }
    d3_Hook.ch_AttachItem(g.figur[s], 2, "ob_PISTOLE"); // the right hand
  }
  return true;
}

void delete_figures() {
  cmb_ClearDamageTexts(); // no number outlives the figure it floats over
  for (ch_Character*& f : g.figur) {
    if (f) {
      evt_ReleaseHandle(f);
      d3_Hook.ch_Delete(f);
    }
    f = nullptr;
  }
}

void silent_outcome(const cut_Cutscene* c) {
  const gm_Character* a = duellist(c, 0);
  const gm_Character* b = duellist(c, 1);
  cut_Duell.verlierer = cut_DuellStillerVerlierer(a, b);
  lose_office(c, cut_Duell.verlierer == 0 ? a : b);
}

} // namespace

float cut_DuellTrefferchance(float talent3, bool item, bool unsettled) {
  float p = talent3 * 0.8f;
  if (item) p *= 1.5f;
  if (unsettled) p *= 0.66f;
  return p;
}

int32_t cut_DuellBErst(uint8_t choice_b) {
  return choice_b == CUT_DUELL_LAESTERN || choice_b == CUT_DUELL_DECKUNG ? 1 : 0;
}

int32_t cut_DuellBehandlung(int32_t damage) { return int32_t(std::lround(double(damage) * 0.5 * 10.0)); }

int32_t cut_DuellStillerVerlierer(const gm_Character* a, const gm_Character* b) {
  return gm_GetTalent(b, 3) < gm_GetTalent(a, 3) ? 1 : 0;
}

uint8_t cut_DuellWahl(const cut_Info* info) { return info ? info->antwort[0] : 0; }

int32_t cut_PreDuell(cut_Cutscene* c) {
  gm_Character* a = duellist(c, 0);
  gm_Character* b = duellist(c, 1);
  if (!a || !b) return 0;
  if (ai_Kerker(a) || ai_Kerker(b)) {
    for (const gm_Character* p : {a, b}) cut_HeadBox(p, kTxtGefangen);
    return 0;
  }
  if (!(ew_GetGesundheit(a) > 0.0f)) {
    cut_HeadBox(b, kTxtOhneVitalitaet, {cut_Name(a->id)});
    return 0;
  }
  if (!(ew_GetGesundheit(b) > 0.0f)) {
    cut_HeadBox(a, kTxtOhneVitalitaet, {cut_Name(b->id)});
    return 0;
  }
  if (!cut_IsHead(a) && !cut_IsHead(b)) return 0;
  if (cut_IsHead(a)) cut_AnnounceArgs(a, c, kTxtAnkuendigung, {cut_Name(b->id)}, kTxtAnkuendigungZusatz);
  if (cut_IsHead(b)) cut_AnnounceArgs(b, c, kTxtAnkuendigung, {cut_Name(a->id)}, kTxtAnkuendigungZusatz);
  const gm_GebaeudeInst* home = gm_GetWohnsitz(a);
  if (!home) home = gm_GetWohnsitz(b);
  gs_CheckStraftat(kLawDuell, 1, a, b->id, home ? home->id : -1);
  return 1;
}

void cut_HumanDuell(cut_Info* info, const void* context) {
  if (!info) return;
  const int32_t ticks = cut_TimeLimit * kBarTicksPerSecond;
  info->text[0] = 0;
  if (!context) {
    const int32_t pick = cut_AskInline("cutscenes\\duell", kTxtBetrugFrage, {io_Int(cut_CurPerson)}, 2, 1, ticks);
    info->antwort[0] = pick == 0 ? CUT_DUELL_BETRUG : CUT_DUELL_FAIR;
    return;
  }
  const auto* c = static_cast<const cut_Cutscene*>(context);
  const int32_t other = c->teilnehmer[0] == cut_CurPerson ? c->teilnehmer[1] : c->teilnehmer[0];
  const int32_t pick =
      cut_AskInline("cutscenes\\duell", kTxtRunde, {io_Int(cut_DecisionCount), io_Int(cut_CurPerson), io_Int(other)},
                    3, 2, ticks);
  info->antwort[0] = uint8_t(CUT_DUELL_LAESTERN + (pick >= 0 && pick < 3 ? pick : 2));
}

void cut_AiDuell(cut_Info* info, const void* context) {
  if (!info) return;
  if (!context) {
    info->antwort[0] = cut_rnd(10) >= 8 ? CUT_DUELL_BETRUG : CUT_DUELL_FAIR;
    return;
  }
  const uint32_t r = cut_rnd(100);
  info->antwort[0] = r > 50 ? CUT_DUELL_SCHIESSEN : r < 16 ? CUT_DUELL_DECKUNG : CUT_DUELL_LAESTERN;
}

void cut_MainDuell(cut_Cutscene* c) {
  cut_DuellStand& d = cut_Duell;
  memset(&d, 0, sizeof d);
  d.verlierer = -1;
  g = Szene{};
  // 1. The seconds' speaker is this machine's own draw.
  g.sprecher = rnd_LocalGet(3) - 5;
  gm_Character* a = duellist(c, 0);
  gm_Character* b = duellist(c, 1);
  if (!a || !b) return;
  if (cut_Silent) {
    silent_outcome(c);
    return;
  }
  // 2. The ground, its season, light and music.
  cut_ResetAnswers(c);
  const int32_t place = place_of(c);
  const bool scene = cut_LoadScene(kSzenen[place]) >= 0;
  g.visible = scene;
  rnd_LocalShuffleInts(10, d.kommentar);
  if (scene) cut_ApplySeason();
  const int32_t season = gm_GetSeason(&gm_CurrentDate);
  const int32_t light = season == 3 ? 0 : season == 1 ? 2 : 1;
  cut_PlayMusic(season == 3 ? "cd2\\satisfaktion.mp3" : season == 1 ? "cd2\\AmKuehlenGrabe.mp3" : "cd2\\DerSeuchenzug.mp3");
  if (scene) cut_SetLight(light, 0);
  cmb_ClearDamageTexts();
  cut_Sample("duell_sfx.sbf", nullptr);
  g.sprache = cut_VoiceBank("duell.sbf");
  const int32_t enter = cut_RunScript("cutscenes\\duell\\enter_DUELL.esc");
  // 3. The copies, the figures with their pistols, the intro.
  d.kopie[0] = *a;
  d.kopie[1] = *b;
  if (scene && !create_figures()) {
    delete_figures();
    cut_StopScript(enter);
    cut_EndScene();
    cut_StopMusic();
    return;
  }
  for (int i = 0; i < 3; ++i) {
    if (kTxtIntro + 3 * place + i == kTxtWarenname) continue;
    cut_Say(kTxtIntro + 3 * place + i);
    cut_WaitSeconds(6);
  }
  // Back to back: each turns towards the place he will pace to.
  walk(0, "dummy_DUELL_START_A", dummy_of("dummy_DUELL_SCHUSS_A"));
  walk(1, "dummy_DUELL_START_B", dummy_of("dummy_DUELL_SCHUSS_B"));
  cut_Say(kTxtAufstellung);
  cut_WaitSeconds(4);
  cut_Speech(g.sprache, "_DUELL_INTRO_BEGRUESSUNG_RUECKEN", 0, 0);
  // 4. The first decision: who cheats turns early and shoots first.
  cut_Decision(c, nullptr);
  for (int s = 0; s < 2; ++s) {
    if (cut_DuellWahl(&cut_Infos[s]) != CUT_DUELL_BETRUG) {
      walk(s, s == 0 ? "dummy_DUELL_SCHUSS_A" : "dummy_DUELL_SCHUSS_B");
      continue;
    }
    walk(s, s == 0 ? "dummy_DUELL_BETRUG_A" : "dummy_DUELL_BETRUG_B", object_of(1 - s));
    const int32_t k = comment();
    cut_Say(kTxtBetrug + k % 6, {cut_Name(c->teilnehmer[s])});
    cut_Print("");
    cut_Speech(g.sprache, "_DUELL_INTRO_C2_SEKUNDANTEN", k % 6, 0);
    d.betrueger[s] = 1;
    shot(c, s);
  }
  cut_WaitSeconds(6);
  d.gefallen = 0;
  // 5. The rounds.
  for (int r = 0; r < kRounds && !d.gefallen; ++r) {
    ++d.runden;
    memset(d.verunsichert, 0, sizeof d.verunsichert);
    memset(d.gedeckt, 0, sizeof d.gedeckt);
    cut_Decision(c, c);
    const uint8_t wa = cut_DuellWahl(&cut_Infos[0]), wb = cut_DuellWahl(&cut_Infos[1]);
    if (cut_DuellBErst(wb)) {
      act(c, 1, wb);
      act(c, 0, wa);
    } else {
      act(c, 0, wa);
      act(c, 1, wb);
    }
    if ((d.verunsichert[1] || d.gedeckt[0]) && (d.verunsichert[0] || d.gedeckt[1])) {
      const int32_t v = int32_t(cut_rnd(9));
      cut_Say(kTxtPatt + v);
      cut_Speech(g.sprache, "_DUELL_INTRO_C2_DOKTOR", v, 0);
      cut_WaitSeconds(5);
    }
  }
  // 6. The outcome and the treatment of the honest wounded.
  if (d.gefallen) {
    d.verlierer = ew_GetGesundheit(&d.kopie[1]) < ew_GetGesundheit(&d.kopie[0]) ? 1 : 0;
    cut_Say(kTxtVerloren, {cut_Name(c->teilnehmer[d.verlierer])});
  } else {
    cut_Say(kTxtUnentschieden);
  }
  for (int s = 0; s < 2; ++s) {
    const int32_t id = c->teilnehmer[s];
    if (d.betrueger[s]) {
      cut_Say(d.schaden[s] > 0 ? kTxtBetruegerGetroffen : kTxtBetruegerHeil, {cut_Name(id)});
    } else if (d.schaden[s] > 0) {
      cut_Say(kTxtBehandelt, {cut_Name(id)});
      vitality(c, duellist(c, s), cut_DuellBehandlung(d.schaden[s]));
    } else {
      cut_Say(kTxtUnverletzt, {cut_Name(id)});
    }
    cut_WaitSeconds(4);
  }
  // 7. The loser's office.
  if (d.verlierer < 0) {
    cut_Say(kTxtKeinVerlierer, {cut_Name(a->id), cut_Name(b->id)});
    cut_Speech(g.sprache, "_DUELL_INTRO_D2", 0, 0);
  } else {
    const gm_Character* loser = duellist(c, d.verlierer);
    if (loser && loser->amt != 0) {
      cut_Say(kTxtAmtVerloren + (loser->sex ? 1 : 0), {cut_Name(loser->id)});
      cut_Speech(g.sprache, "_DUELL_INTRO_D2", (loser->sex ? 1 : 0) + 1, 0);
      lose_office(c, loser);
    }
  }
  cut_WaitSeconds(5);
  // 8. The favour each way, the end of the scene.
  if (cut_IsMasterHere(c)) {
    cut_Note("favour of %d towards %d and back rises by %d", a->id, b->id, kFavour);
    cm_RequestChangeGunst(a->id, b->id, kFavour, 1);
    cm_RequestChangeGunst(b->id, a->id, kFavour, 1);
  }
  cut_FadeOut();
  delete_figures();
  cut_StopScript(enter);
  cut_EndScene();
  cut_FreeVoiceBank(g.sprache);
  g.sprache = nullptr;
  cut_StopMusic();
}
