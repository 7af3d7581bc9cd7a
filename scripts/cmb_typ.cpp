// The combat cutscene: the check before it starts with the announcements, the set-up, the
// start screens (the attack, the ransom and the computer defender's offer), the two decision
// points with the fight in the second, the silent resolution on the master's machine, the end
// screen's pages and the loot of raids, building attacks and patrols. Every machine takes the
// outcome of the start screens from the answers; a draw or a request that one machine makes
// alone is that machine's own (the local stream), and only its results travel.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_zustand.h"
#include "platform/clamp.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "town/ew_persons.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Carries one combat from the check to the loot. cmb_PreCheck refuses or announces it; cmb_Main
// then resolves it through cmb_SilentRun or builds the scene and shows cmb_StartScene. The first
// cut_Decision carries the start screen's outcome in the answer words, which cmb_Ausgang reads
// back into cmb_Abgebrochen and cmb_Loesegeld; unless the combat was called off, the second one
// runs the fight. cmb_EndScene waits for cmb_Verlierer before it hands out loot. Money, goods and
// ownership move by request, while the dynasty's loot counter is raised in place.
int32_t cmb_Loesegeld = 0;

namespace {

// 852 counts from the start of cut_Info. Taking off the offset of antwort gives an index into that
// array, which is what word_at and put_word expect.
constexpr int kAntwortKampf = 852 - int(offsetof(cut_Info, antwort)); // the answer's words at +852 and +856
constexpr int kAntwortLoesegeld = kAntwortKampf + 4;
// Prototypes of the objects that hold goods: the first two are looked up in a building's tree, the
// last among a cart's children.
constexpr int32_t kLager = 278, kWarenlager = 42, kLadung = 477;
constexpr int32_t kClickFight = 1210, kClickAbort = 1155, kKeyEscape = 1;
// Bounds the waits for a command, so one that does not arrive cannot hold up the end of the combat
// for good.
constexpr int kMaxPoll = 4000;
constexpr int kDynBeute = 2; // the dynasty's loot counter
// Stops the build if a change to gm_Dynastie moves the counter away from byte 28.
static_assert(offsetof(gm_Dynastie, worte) + 4 * kDynBeute == 28);

// Some ids are the start of a run: kTxtBande takes an offset of 0 to 2, kTxtEskorte 0 to 4 and
// kTxtFuehrer 0 or 1, so the texts behind them must stay in sequence.
enum : int32_t {
  kTxtNachricht = 125, kTxtKarren = 2767, kTxtBande = 3464, kTxtEskorte = 3467,
  kTxtUeberfallIntro = 3473, kTxtKarrenZahl = 3474, kTxtEskorteKraft = 3476, kTxtAngriffFrage = 3477,
  kTxtEskorteFuehrer = 3478, kTxtMitEskorte = 3479, kTxtOhneEskorte = 3480, kTxtFuehrer = 3481,
  kTxtGebaeudeIntro = 3483, kTxtGebaeudeZiel = 3485, kTxtPatrouilleIntro = 3486, kTxtPatrouilleZiel = 3487,
  kTxtLoesegeldIntro = 3488, kTxtLoesegeldEskorte = 3489, kTxtLoesegeldKeine = 3490, kTxtAngebote = 3492,
  kTxtAngenommen = 3493, kTxtAbgelehnt = 3494, kTxtLoesegeldVernichtet = 3495, kTxtLoesegeldLager = 3496,
  kTxtLoesegeldNichts = 3497,
  kTxtSiegVerteidiger = 3564, kTxtSiegVerteidigerUeberfall = 3565, kTxtNiederlageVerteidiger = 3567,
  kTxtNiederlageVerteidigerKarren = 3568, kTxtSiegAngreifer = 3569, kTxtNiederlageAngreifer = 3570,
  kTxtKaempferSeite = 3572, kTxtBandeZeile = 3574, kTxtErgebnis = 3578,
  kTxtWahl = 3586, kTxtWahlUebernehmen = 3587, kTxtWahlPluendern = 3588, kTxtWahlZerstoeren = 3589,
  kTxtWahlGnade = 3590, kTxtUebernommen = 3591, kTxtGepluendert = 3592, kTxtZerstoert = 3593, kTxtGnade = 3594,
  kTxtKeinKopfgeld = 3609,
  kTxtAnAngreifer = 3650, kTxtAnVerteidiger = 3651, kTxtSchlussUeberfall = 3652, kTxtGebAnAngreifer = 3653,
  kTxtGebAnVerteidiger = 3654, kTxtSchlussGebaeude = 3655, kTxtPatAnAngreifer = 3656, kTxtPatAnVerteidiger = 3657,
  kTxtSchlussPatrouille = 3658,
};

gm_Character* person(int32_t id) { return id == -1 ? nullptr : gm_FindCharacter(id); }
// Slots and ids are not interchangeable: the money and ownership requests take ids, while the text
// arguments and the goods' holders take slots.
int32_t slot_of(const gm_Character* p) { return p ? int32_t(p->slot) : -1; }
int32_t id_of(const gm_Character* p) { return p ? p->id : -1; }
bool network() { return (main_GameMode & MAIN_MODE_NETWORK) != 0; }
bool is_local(const gm_Character* p) { return p && gm_CurrentPlayer && p->id == gm_CurrentPlayer->id; }
bool human(const gm_Character* p) { return cut_IsHumanHead(p); }
bool dynasty_head(const gm_Character* p) { return p && p->kind >= 5 && p->kind <= 7; }

// Copied byte by byte, as the answer is raw storage and the offset need not suit an int32_t.
int32_t word_at(const cut_Info& info, int offset) {
  int32_t v;
  std::memcpy(&v, info.antwort + offset, 4);
  return v;
}
void put_word(cut_Info& info, int offset, int32_t v) { std::memcpy(info.antwort + offset, &v, 4); }

// Null means no building or no such store. Callers rely on that to choose between storing goods
// and paying money.
gm_ObjektInst* store_of(const gm_GebaeudeInst* g, int32_t prototype) {
  return g ? gm_FindInTree(gm_FirstObjekt(g), prototype) : nullptr;
}

gm_ObjektInst* cargo_of(const gm_ObjektInst* cart) { return cart ? gm_FindInListe(gm_Children(cart), kLadung) : nullptr; }

// Counts the entries in the cargo, not their amounts: one entry of 40 pieces counts as 1.
int32_t cargo_count(const gm_ObjektInst* cart) {
  int32_t n = 0;
  for (const gm_ObjektInst* g = gm_Children(cargo_of(cart)); g; g = gm_Next(g)) ++n;
  return n;
}

float price_of(int32_t prototype) { return eval_GetMarktPreis(prototype, sv_CurrentStadt); }

// The sum is made in 64 bits and held at the limits, so a full counter stays at its maximum and
// does not turn negative.
void add_clamped(int32_t& word, int64_t amount) {
  word = int32_t(std::clamp<int64_t>(int64_t(word) + amount, INT32_MIN, INT32_MAX));
}

// Changes the counter on this machine only, without a command. Nothing happens for a person
// without a dynasty.
void dynasty_loot(const gm_Character* p, int32_t amount) {
  if (gm_Dynastie* d = p ? gm_GetDynastie(p) : nullptr) add_clamped(d->worte[kDynBeute], amount);
}

// The raid's loot as the master's command carries it, 0 when it does not come.
int32_t await_loot(const cut_Cutscene* c) {
  int32_t value = 0;
  for (int i = 0; i < kMaxPoll && !cmb_GetBeute(c->id, &value); ++i) {
    gm_Hook.sv_PollCommands();
    // A silent run has no frames to show and polls in a tight loop. Otherwise one frame passes
    // between polls, and a scene that closes ends the wait.
    if (!cut_Silent && !cut_Frame(CUT_WAIT_BIT)) break;
  }
  return value;
}

// The building's loot counter raised by a field-change command (one machine requests it).
void building_loot(gm_GebaeudeInst* g, int32_t amount) {
  if (!g || amount == 0 || !cm_BeginDeltaPacket(g, g->id)) return;
  int32_t v = gm_GetInt32(g->klassen_daten, GM_GEB_BEUTE);
  add_clamped(v, amount);
  // v is a raised copy. The building's own field is not written here; the new total goes out in
  // the packet.
  cm_AddDelta(4, 1, int(offsetof(gm_GebaeudeInst, klassen_daten)) + GM_GEB_BEUTE, &v);
  cm_SendDeltaPacket();
}

// The band text of a building: 0 for the guard (19), 1 for the robbers (16), 2 for thieves (4).
int32_t band_of(const gm_GebaeudeInst* g) {
  if (!g) return 0;
  const uint8_t k = gm_GebKlasse(g);
  return k == 16 ? 1 : k == 4 ? 2 : 0;
}

int32_t fighting_level(const gm_Character* p) {
  const int32_t t = p ? int32_t(p->talente[3]) : 0;
  // A talent of 100 gives 2.38 and so level 2, a talent of 200 gives 4.76 and so level 4. Higher
  // values stay at 4, the last text of the run.
  const int32_t l = int32_t(float(t) * 0.0238f);
  return kTxtEskorte + (l < 0 ? 0 : std::min(4, l));
}

// A line of the combat into the cutscene log.
void note(const char* line) {
  if (!line || !line[0]) return;
  char text[600];
  std::snprintf(text, sizeof text, "cutscene %d type 3 decision %d: %s", cut_Current ? cut_Current->id : -1,
                cut_DecisionCount, line);
  err_Log("cmb", uint32_t(__LINE__), text, ERR_CH_CUTSCENE);
}

// A text into the window of the form (logged too).
void say(int32_t form, int32_t window, io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  char line[512] = {};
  io_TextBuffer(line, int32_t(sizeof line), text, std::span<const io_Arg>(args.begin(), args.size()));
  // Logged before the window is looked at, so a silent run or a missing form still leaves the line
  // in the log.
  note(line);
  if (cut_Silent || form < 0 || !d2_GetForm(form) || !d2_SetForm(form, window)) return;
  io_Text(text, std::span<const io_Arg>(args.begin(), args.size()));
}

int32_t open_form(const char* name) {
  // -1 is accepted by say and close_form, so the screens need no separate path when there is no
  // form.
  if (cut_Silent) return -1;
  const int32_t f = d2_LoadForm(0, 0, name);
  if (f >= 0) d2_ScaleFormPos(f, 3);
  return f;
}

void close_form(int32_t f) {
  if (f >= 0 && d2_GetForm(f)) d2_CloseForm(f);
}

// The screens' loop under the flight word: the button clicked (1155, 1210, or 0 for the cancel
// input), -1 when the screen closed.
int32_t wait_buttons(const int32_t* extra, int n) {
  if (cut_Silent) return 0;
  // The flags are put back after the loop. The loop is left only by break or by its condition, so
  // that restoring line is always reached.
  const int32_t before = cut_MasterFlags;
  cut_MasterFlags = CMB_FLIGHT_FLAGS;
  // Stays -1 when cut_Frame ends the loop, which callers can tell from the cancel input's 0.
  int32_t result = -1;
  while (cut_Frame(0)) {
    // Quitting the game counts as cancelling, so the screen cannot keep the game open.
    if (inp_LastKey == kKeyEscape || main_QuitGame) {
      result = 0;
      break;
    }
    if (d2_ClickId == kClickFight || d2_ClickId == kClickAbort) {
      result = d2_ClickId;
      break;
    }
    // The extra buttons are told apart by the object under the mouse at the click. Entries of -1
    // are buttons that were not made and are passed over.
    bool hit = false;
    for (int i = 0; i < n && !hit; ++i)
      if (extra[i] >= 0 && d2_ClickId != -1 && d2_MouseObj == extra[i]) result = extra[i], hit = true;
    if (hit) break;
  }
  cut_MasterFlags = before;
  return result;
}

int32_t wait_page() { return wait_buttons(nullptr, 0); }

// The value of the carts' goods (amount times market price each).
int32_t carts_value(const cmb_Daten* d) {
  // Summed as a float over the carts and cut to a whole number once at the end, so fractions of
  // single goods are not lost.
  float v = 0.0f;
  for (int32_t id : d->carts)
    for (const gm_ObjektInst* g = id == -1 ? nullptr : gm_Children(cargo_of(gm_FindObjekt(id))); g; g = gm_Next(g))
      v += float(g->amount) * price_of(g->prototype);
  return int32_t(v);
}

const gm_GebaeudeInst* cart_building(const cmb_Daten* d) {
  // The first cart stands for the whole train; if its place is empty there is no building,
  // whatever the other places hold.
  const gm_ObjektInst* cart = d->carts[0] == -1 ? nullptr : gm_FindObjekt(d->carts[0]);
  return cart ? gm_FindObjektGebaeude(cart) : nullptr;
}

int32_t count_ids(const int32_t* ids) {
  int32_t n = 0;
  // The list may have gaps, as cmb_Main blanks ids of persons who are gone, so each place is
  // checked.
  for (int i = 0; i < CMB_KAEMPFER; ++i)
    if (ids[i] != -1) ++n;
  return n;
}

// The raiders' acceptance of an offered share in percent (the deciding machine's draw).
bool raiders_accept(int32_t share) { return share >= rnd_LocalGet(90) + 10; }

void ransom(cut_Cutscene* c, int32_t share) {
  cmb_Daten* d = cmb_DatenOf(c);
  // The goods and money are requested here, on the machine that settled the ransom. The others
  // learn only the value, from its answer. A share of 50 is passed on as 0.5.
  cmb_Loesegeld = cmb_RaubeWagen(c, gm_FindGebaeude(d->base), cmb_Angreifer, cmb_Verteidiger, float(share) * 0.01f);
  cmb_Abgebrochen = 1;
}

} // namespace

cut_TypInfo cmb_TypInfo() { return {cmb_Main, cmb_HumanDecision, cmb_AiDecision, 1, cmb_PreCheck}; }

// ---- the offer and the draws ----

int32_t cmb_AngebotsAnteil(int32_t draw) { return draw == 0 ? 10 : draw == 1 ? 90 : 50; }

// The same rule as raiders_accept, with the draw handed in: a draw of 30 sets the bar at 40, so 50
// and 90 are taken and 10 is refused. The two have to stay in step.
bool cmb_AngebotAngenommen(int32_t share, int32_t draw) { return share >= draw + 10; }

// ---- the type's functions ----

int32_t cmb_PreCheck(cut_Cutscene* c) {
  cmb_Daten* d = cmb_DatenOf(c);
  if (!d) return 0;
  const gm_Character* a = person(c->teilnehmer[0]);
  const gm_Character* v = c->count > 1 ? person(c->teilnehmer[1]) : nullptr;
  // Both sides have to exist and differ, because the winner is later found as the one who is not
  // the loser.
  if (!a || !v || a == v) return 0;
  // An id of -1 is an unused place and passes; a named cart without goods refuses the whole raid.
  if (d->combatFlags & CMB_UEBERFALL)
    for (int32_t id : d->carts)
      if (id != -1 && cargo_count(gm_FindObjekt(id)) <= 0) return 0;
  const gm_GebaeudeInst* base = gm_FindGebaeude(d->base);
  if (!base) return 0;
  const gm_GebaeudeInst* subject = gm_FindGebaeude(c->subject);
  const int32_t band = kTxtBande + cmb_GetSzenarioTyp(base);
  // The text is rendered with its arguments first and handed over as a finished string; only the
  // closing text goes along as an id.
  auto announce = [&](const gm_Character* p, int32_t text, int32_t tail, std::initializer_list<io_Arg> args) {
    char first[512] = {};
    io_TextBuffer(first, int32_t(sizeof first), io_TextRef(text), std::span<const io_Arg>(args.begin(), args.size()));
    cut_AnnounceText(p, c, first, tail);
  };
  // Each side is told the name of the other. With none of the three bits set nothing is announced,
  // yet the check still succeeds.
  if (d->combatFlags & CMB_UEBERFALL) {
    announce(a, kTxtAnAngreifer, kTxtSchlussUeberfall, {io_Int(slot_of(v))});
    announce(v, kTxtAnVerteidiger, kTxtSchlussUeberfall, {io_Int(slot_of(a))});
  } else if (d->combatFlags & CMB_GEBAEUDE) {
    announce(a, kTxtGebAnAngreifer, kTxtSchlussGebaeude, {io_Id(band), io_Int(slot_of(v)), io_Geb(subject)});
    announce(v, kTxtGebAnVerteidiger, kTxtSchlussGebaeude, {io_Int(slot_of(a)), io_Id(band), io_Geb(subject)});
  } else if (d->combatFlags & CMB_PATROUILLE) {
    announce(a, kTxtPatAnAngreifer, kTxtSchlussPatrouille, {io_Int(slot_of(v))});
    announce(v, kTxtPatAnVerteidiger, kTxtSchlussPatrouille, {io_Int(slot_of(a))});
  }
  return 1;
}

void cmb_HumanDecision(cut_Info* info, const void*) {
  if (!info) return;
  // Decision 0 only reports the outcome of the start screen; the following one is the fight
  // itself.
  if (cut_DecisionCount != 0) {
    cmb_Kampf(info);
    return;
  }
  // 1 means the fight goes on. A refused offer leaves cmb_Loesegeld at -1, but the next line
  // writes 0 for it since the combat was not called off.
  put_word(*info, kAntwortKampf, cmb_Abgebrochen ? 0 : 1);
  put_word(*info, kAntwortLoesegeld, cmb_Abgebrochen ? cmb_Loesegeld : 0);
}

// The master answers for the computer sides: the outcome its start screen drew.
void cmb_AiDecision(cut_Info* info, const void*) {
  // Answers the first decision only; later ones leave the record as it is.
  if (!info || cut_DecisionCount != 0) return;
  put_word(*info, kAntwortKampf, cmb_Abgebrochen ? 0 : 1);
  put_word(*info, kAntwortLoesegeld, cmb_Abgebrochen ? cmb_Loesegeld : 0);
}

int32_t cmb_Ausgang(const cut_Cutscene* c, int32_t* ransom_value, int32_t* by_slot) {
  int32_t aborted = 0;
  for (int i = 0; c && i < c->count && i < CUT_INFOS; ++i) {
    const cut_Info& info = cut_Infos[i];
    // In a network game only valid answers count; otherwise each filled place does.
    if (c->teilnehmer[i] == -1 || !(info.valid || !network())) continue;
    // The first participant who stops the fight decides, and later ones do not overwrite his
    // ransom. With answers 1/0 and 0/350 the result is 1, a value of 350 and place 1. Without a
    // stop the outputs keep the caller's values.
    if (word_at(info, kAntwortKampf) == 0 && !aborted) {
      aborted = 1;
      if (ransom_value) *ransom_value = word_at(info, kAntwortLoesegeld);
      if (by_slot) *by_slot = i;
    }
  }
  return aborted;
}

void cmb_Main(cut_Cutscene* c) {
  cmb_Daten* d = cmb_DatenOf(c);
  if (!d) return;
  // Taken before the set-up and put back after the start screen, so shared draws from the
  // decisions on start at the same point however many were made in between.
  const uint32_t seed = cut_getrandseed();
  int attackers = 0;
  // Persons who no longer exist are blanked to -1 before the lists are used. Only the attackers
  // are counted, since a raid may meet no defenders.
  for (int32_t& id : d->defenders)
    if (id != -1 && !gm_FindCharacter(id)) id = -1;
  for (int32_t& id : d->attackers)
    if (id != -1 && !gm_FindCharacter(id)) id = -1;
    else if (id != -1) ++attackers;
  bool invalid = false;
  if (d->combatFlags & CMB_UEBERFALL)
    for (int32_t id : d->carts)
      if (id != -1 && cargo_count(gm_FindObjekt(id)) <= 0) invalid = true;
  gm_GebaeudeInst* base = gm_FindGebaeude(d->base);
  // Ends without a loser or loot, as the carts may have been emptied or the fighters lost since
  // the check.
  if (!base || invalid || attackers == 0) return;
  // These are shared between combats, so whatever the last one left has to go before either path
  // starts.
  cmb_Verlierer = nullptr;
  cmb_Abgebrochen = 0;
  cmb_Loesegeld = 0;
  if (cut_Silent) {
    cmb_SilentRun(c);
    return;
  }
  cut_TimeLimit = 200;
  cmb_SetupSzenario(c);
  cmb_UpdateAktive();
  cmb_PlaceTrupp(d->attackers, "OFF");
  cmb_PlaceTrupp(d->defenders, "DEF");
  cmb_IntroFlug(c);
  gm_Hook.sv_UpdateDayLight(&gm_CurrentDate);
  // Reset once more after the set-up and the intro, so that only the start screen can set them.
  cmb_Verlierer = nullptr;
  cmb_Abgebrochen = 0;
  cmb_Loesegeld = 0;
  // Presets each record to fight and no ransom, so a participant whose words are not changed
  // counts as willing to fight in cmb_Ausgang.
  for (cut_Info& info : cut_Infos) put_word(info, kAntwortKampf, 1), put_word(info, kAntwortLoesegeld, 0);
  cmb_StartScene(c);
  cut_randseed(seed);
  cmb_UpdateAktive();
  cmb_UpdateAktive();
  cut_Decision(c, nullptr);
  // Every machine takes the outcome of the start screens from the answers.
  int32_t value = 0, by = -1;
  cmb_Abgebrochen = cmb_Ausgang(c, &value, &by);
  cmb_Loesegeld = cmb_Abgebrochen ? value : 0;
  // The ransom itself was already requested in ransom(); this only spreads its value and raises
  // the loot counter.
  if (cmb_Abgebrochen && cmb_Loesegeld > 0) cmb_BucheBeute(c, cmb_Angreifer, cmb_Loesegeld);
  // The second decision is the fight. It is skipped when a loser is already known or the combat
  // was called off.
  if (!cmb_Verlierer && !cmb_Abgebrochen) cut_Decision(c, nullptr);
  if (!cmb_Abgebrochen) {
    cmb_ClearDamageTexts();
    cmb_EndScene(c);
    cmb_OutroFlug(c);
    cmb_Abbau(c);
    return;
  }
  // A ransom the defender's side agreed to: the attacker is told what he got.
  if (by == 1 && cmb_Angreifer && cmb_Angreifer->kind == 6) {
    // Follows the way cmb_RaubeWagen pays: into the kLager store if the base has one, otherwise as
    // half the value in money.
    const int32_t text = cmb_Loesegeld <= 0 ? kTxtLoesegeldNichts
                         : store_of(base, kLager) ? kTxtLoesegeldLager
                                                  : kTxtLoesegeldVernichtet;
    const io_Arg args[] = {io_Int(cmb_Loesegeld)};
    note("ransom");
    gm_Hook.cut_MessageBox(io_TextRef(text), 16, args, 1);
  }
  cmb_Abbau(c);
}

void cmb_SilentRun(cut_Cutscene* c) {
  cmb_Daten* d = cmb_DatenOf(c);
  // No scene is built on this path, so the shared cutscene and both sides are set here before the
  // loot code reads them.
  cmb_Cutscene = c;
  cmb_Angreifer = person(c->teilnehmer[0]);
  cmb_Verteidiger = c->count > 1 ? person(c->teilnehmer[1]) : nullptr;
  float strength[2] = {0.0f, 0.0f}; // defenders, attackers
  const int32_t* sides[2] = {d->defenders, d->attackers};
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < CMB_KAEMPFER; ++i) {
      gm_Character* p = person(sides[s][i]);
      // Such persons add no strength and take no harm, but they still pass through
      // cmb_Waffenverlust below.
      if (!p || p->active == 0 || p->active == 4) continue;
      strength[s] += cmb_GetWaffenFaktor(p);
      // Both sides pay before the result is known: a draw of 5 costs 100.
      ew_ChangeVitalitaet(p->slot, float(-20 * rnd_LocalGet(10)));
    }
  // Chance can turn a modest gap: 10 with a draw of 25 beats 20 with a draw of 12. A tie goes to
  // the defender.
  const bool attacker_won = strength[1] + float(rnd_LocalGet(30)) > strength[0] + float(rnd_LocalGet(30));
  cmb_Verlierer = attacker_won ? cmb_Verteidiger : cmb_Angreifer;
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < CMB_KAEMPFER; ++i)
      if (gm_Character* p = person(sides[s][i])) cmb_Waffenverlust(p);
  char line[96];
  std::snprintf(line, sizeof line, "silent: the %s won", attacker_won ? "attacker" : "defender");
  note(line);
  // A beaten attack moves no goods or money.
  if (!attacker_won) return;
  gm_GebaeudeInst* base = gm_FindGebaeude(d->base);
  // cmb_CalcBeute raises the dynasty's counter itself, while cmb_RaubeWagen only returns the
  // value, so the raid branch has to book it. The raid takes the full share, 1.0.
  if (d->combatFlags & CMB_GEBAEUDE)
    cmb_CalcBeute(gm_FindGebaeude(c->subject), base, id_of(cmb_Angreifer), id_of(cmb_Verteidiger));
  else if ((d->combatFlags & CMB_UEBERFALL) && !(d->combatFlags & CMB_PATROUILLE))
    dynasty_loot(cmb_Angreifer, cmb_RaubeWagen(c, base, cmb_Angreifer, cmb_Verteidiger, 1.0f));
}

int32_t cmb_StartScene(cut_Cutscene* c) {
  cmb_Daten* d = cmb_DatenOf(c);
  gm_GebaeudeInst* base = gm_FindGebaeude(d->base);
  const gm_GebaeudeInst* subject = gm_FindGebaeude(c->subject);
  gm_Character* A = cmb_Angreifer;
  gm_Character* V = cmb_Verteidiger;
  const int32_t band = kTxtBande + cmb_GetSzenarioTyp(base);
  const bool raid = (d->combatFlags & CMB_UEBERFALL) != 0;
  int32_t carts = 0;
  for (int32_t id : d->carts)
    if (id != -1) ++carts;
  const int32_t form = open_form("cutscenes\\combat_start");
  // Only an attacker of kind 6 is asked; for others the combat goes on from here as a fight.
  if (A && A->kind == 6) {
    if (d->combatFlags & CMB_GEBAEUDE) {
      say(form, 1, kTxtGebaeudeIntro, {io_Id(band), io_Geb(base), io_Int(slot_of(V)), io_Geb(subject)});
      say(form, 2, kTxtGebaeudeZiel, {io_Int(slot_of(V)), io_Geb(subject)});
    } else if (raid) {
      const float t = gm_GetTalent(A, 3);
      say(form, 1, kTxtUeberfallIntro, {io_Geb(base), io_Int(slot_of(V))});
      say(form, 2, kTxtKarrenZahl, {io_Int(carts), io_Id(kTxtKarren)});
      // What the raider learns depends on his talent: below 0.5 nothing about the escort, from 0.5
      // whether there is one, from 0.75 also its strength and its leader.
      if (t >= 0.5f) say(form, 2, d->escortKind ? kTxtMitEskorte : kTxtOhneEskorte);
      if (t >= 0.75f) {
        say(form, 2, kTxtEskorteKraft, {io_Id(fighting_level(V))});
        say(form, 2, kTxtEskorteFuehrer, {io_Id(kTxtFuehrer + (V && V->sex ? 1 : 0))});
      }
    } else if (d->combatFlags & CMB_PATROUILLE) {
      say(form, 1, kTxtPatrouilleIntro, {io_Geb(base), io_Int(slot_of(V))});
      say(form, 2, kTxtPatrouilleZiel, {io_Int(slot_of(V)), io_Geb(subject)});
    }
    say(form, 1, kTxtAngriffFrage);
    if (form >= 0 && d2_SetForm(form, 1)) cmb_ZeigeKaempfer(d->attackers, 0, 180);
    const int32_t b = wait_buttons(nullptr, 0);
    // Only the fight button counts as yes. The abort button, the cancel input and a closed screen
    // (-1) call the attack off.
    if (b == kClickFight) {
      note("the attacker fights");
    } else {
      cmb_Abgebrochen = 1;
      cmb_Loesegeld = 0;
      note("the attacker calls the fight off");
    }
  }
  const bool defenders = count_ids(d->defenders) > 0;
  // Not shown once the attacker has called off, as there is nothing left to buy.
  if (raid && V && V->kind == 6 && !cmb_Abgebrochen) {
    // The ransom screen of the defending player.
    const gm_GebaeudeInst* owner = cart_building(d);
    if (form >= 0 && d2_SetForm(form, 1)) io_Text(io_TextRef("$C"));
    if (form >= 0 && d2_SetForm(form, 2)) io_Text(io_TextRef("$C"));
    if (owner)
      say(form, 1, kTxtLoesegeldIntro,
          {io_Int(carts), io_Id(kTxtKarren), io_Geb(owner), io_Int(slot_of(A)), io_Int(count_ids(d->attackers))});
    if (d->escortKind) say(form, 1, kTxtLoesegeldEskorte, {io_Id(fighting_level(V))});
    else say(form, 1, kTxtLoesegeldKeine);
    if (form >= 0 && d2_SetForm(form, 2)) cmb_ZeigeWaren(16, 150, 0);
    const int32_t V_value = carts_value(d);
    say(form, 1, kTxtAngebote, {io_Int(int32_t(float(V_value) * 0.1f)), io_Int(int32_t(float(V_value) * 0.5f)),
                                io_Int(int32_t(float(V_value) * 0.8f))});
    // Starts at -1 so that wait_buttons passes over buttons that were not made, for instance
    // without a form.
    int32_t offers[4] = {-1, -1, -1, -1};
    const int32_t shares[3] = {10, 50, 90};
    if (form >= 0 && d2_SetForm(form, 1)) {
      for (int i = 0; i < 3; ++i) {
        char label[48];
        std::snprintf(label, sizeof label, "%i%%", int(shares[i]));
        offers[i] = d2_AddTextButton(40 + 120 * i, 300, 174, label, d2_GetFormWin(form, 1));
      }
      // Made only when there is somebody to fight with. A click on it ends the wait without
      // matching an offer, so the fight follows.
      if (defenders) offers[3] = d2_AddTextButton(400, 300, 174, "!", d2_GetFormWin(form, 1));
    }
    const int32_t b = wait_buttons(offers, 4);
    // The test for b >= 0 matters: a closed screen gives -1, which would otherwise match a button
    // that was not made.
    for (int i = 0; i < 3; ++i)
      if (b >= 0 && b == offers[i]) {
        if (raiders_accept(shares[i])) {
          say(form, 1, kTxtAngenommen);
          ransom(c, shares[i]);
        } else {
          say(form, 1, kTxtAbgelehnt);
          // Marks a refused offer. cmb_Abgebrochen stays 0, so the combat goes on.
          cmb_Loesegeld = -1;
        }
      }
  } else if (raid && V && !human(V) && !cmb_Abgebrochen && cmb_IsMaster()) {
    // The computer defender's offer: drawn on the master's machine, carried in its answer.
    if (!defenders || d->escortKind < rnd_LocalGet(5)) {
      // Reached at once without defenders, otherwise only when the draw exceeds escortKind: at 3 a
      // draw of 4 makes an offer and a draw of 3 does not. The better the escort, the rarer the
      // offer.
      const int32_t share = cmb_AngebotsAnteil(rnd_LocalGet(4));
      if (raiders_accept(share)) {
        ransom(c, share);
        note("the computer defender's offer is taken");
      } else {
        cmb_Loesegeld = -1;
      }
    }
  }
  close_form(form);
  return cmb_Abgebrochen ? 0 : 1;
}

int32_t cmb_RaubeWagen(cut_Cutscene* c, gm_GebaeudeInst* base, gm_Character* attacker, gm_Character*, float share) {
  cmb_Daten* d = cmb_DatenOf(c);
  if (!d) return 0;
  // Decides the form of the loot: with this store the goods move there, without it the raider is
  // paid in money.
  const gm_ObjektInst* S = store_of(base, kLager);
  int32_t total = 0;
  for (int32_t id : d->carts) {
    const gm_ObjektInst* cargo = id == -1 ? nullptr : cargo_of(gm_FindObjekt(id));
    if (!cargo) continue;
    float value = 0.0f;
    for (const gm_ObjektInst* g = gm_Children(cargo); g; g = gm_Next(g)) {
      // Rounds down but takes at least one piece of each entry: 25 at a share of 0.5 gives 12, and
      // 3 at 0.1 gives 1 instead of 0.
      const int32_t amount = std::max(1, int32_t(float(g->amount) * share));
      cm_RequestSellObjekt(S ? S->id : CM_ID_NONE, cargo->id, g->prototype, amount, uint8_t(sv_CurrentStadt), 0);
      value += float(amount) * price_of(g->prototype);
    }
    int32_t counted = trunc32(value);
    if (!S) {
      // Without a store only half the value is paid and counted: goods worth 301 bring 150. The
      // payer is -1, so no person is charged.
      counted = trunc32(value * 0.5f);
      if (attacker && counted > 0) cm_RequestTransferGeld(attacker->id, -1, uint8_t(sv_CurrentStadt), counted);
    }
    // Added in 64 bits and clamped, so several rich carts cannot overflow the total.
    total = clamp32(int64_t(total) + counted);
  }
  return total;
}

int32_t cmb_BucheBeute(cut_Cutscene* c, gm_Character* raider, int32_t counted) {
  if (!c) return 0;
  int32_t value = counted;
  // The master sends its count in the target field of an order record. Other machines drop the
  // count they were given and wait for that value, so the counter grows by the same amount on
  // each; if it does not arrive, they book 0.
  if (cmb_IsMaster()) {
    cmb_Kaempfer r;
    std::memset(&r, 0, sizeof r);
    r.fighter = raider ? raider->id : -1;
    r.order = CMB_ORDER_LOOT;
    r.pending = -1;
    r.target = counted;
    cm_RequestSetKaempfer(c->master, &r);
  } else {
    value = await_loot(c);
  }
  dynasty_loot(raider, value);
  return value;
}

int32_t cmb_BeuteGeld(int32_t money, int32_t draw) {
  // Limits the fortune that can be plundered and turns a debt into 0, so the loot cannot be
  // negative.
  const int32_t m = std::clamp(money, 0, 640000);
  // The share is 7 percent plus a tenth of a percent per point drawn, cut to a whole number: a
  // fortune of 1050 with a draw of 0 yields 73.
  return int32_t((float(draw) * 0.001f + 0.07f) * float(m));
}

int32_t cmb_CalcBeute(gm_GebaeudeInst* victim, gm_GebaeudeInst* base, int32_t winner_id, int32_t loser_id) {
  gm_Character* winner = person(winner_id);
  gm_Character* loser = person(loser_id);
  const gm_ObjektInst* S = store_of(base, kLager);
  const gm_ObjektInst* V = store_of(victim, kWarenlager);
  // An unknown loser counts as having no money, which also skips the transfer below.
  int32_t loot = cmb_BeuteGeld(loser ? eval_GetCharGeld(loser) : 0, rnd_LocalGet(50));
  if (loot > 0 && winner && loser) cm_RequestTransferGeld(winner->id, loser->id, uint8_t(sv_CurrentStadt), loot);
  // Goods move only if the victim has a kWarenlager store and the base a kLager store; the money
  // is taken regardless.
  if (V && S)
    for (const gm_ObjektInst* g = gm_Children(V); g; g = gm_Next(g)) {
      // Takes 80 percent plus the draw: 10 pieces with a draw of 5 make 8.5 and so 8. A single
      // piece would round to 0 and is still taken.
      const int32_t amount = std::max(1, int32_t(float(80 + rnd_LocalGet(20)) * 0.01f * float(g->amount)));
      cm_RequestSellObjekt(S->id, V->id, g->prototype, amount, uint8_t(sv_CurrentStadt), 0);
      loot = clamp32(int64_t(loot) + trunc32(float(amount) * price_of(g->prototype)));
    }
  // Booked here, so callers must not add the returned value to the dynasty again.
  dynasty_loot(winner, loot);
  return loot;
}

// The loser of a fight that ended on time: the master names him by its count (the defender
// on equal numbers) as the end test does, and every machine waits for that command.
gm_Character* cmb_ZeitVerlierer() {
  int off = 0, def = 0;
  for (const cmb_CombatChar& x : cmb_CombatChars) {
    if (x.slot == GM_SLOT_NONE || x.active == 0 || x.active == 4) continue;
    const d3_Object* o = ch_GetObject(cmb_Figur(&x));
    // A fighter with a figure counts only while its object is there and visible; one without any
    // figure still counts.
    if (cmb_Figur(&x) && (!o || o->type == D3_TYPE_HIDDEN)) continue;
    // Whoever does not follow the attacker is counted for the defender.
    if (cmb_Leader(&x) == cmb_Angreifer) ++off;
    else ++def;
  }
  // Names the loser, not the winner: at 3 to 3 the attacker loses, since he needs more fighters
  // standing.
  return off > def ? cmb_Verteidiger : cmb_Angreifer;
}

namespace {

void await_loser(cut_Cutscene* c) {
  // A loser named during the fight stands; the count is only for a combat that ended without one.
  if (cmb_Verlierer) return;
  cut_Info* info = nullptr;
  for (int i = 0; i < c->count && i < CUT_INFOS && !info; ++i)
    if (c->teilnehmer[i] != -1) info = &cut_Infos[i];
  // Only the master counts, as the machines may see different fighters standing. The order is
  // given in the record of the first filled place, and a record that already gives up is not
  // requested again.
  if (cmb_IsMaster() && info)
    if (gm_Character* loser = cmb_ZeitVerlierer())
      if (cmb_Kaempfer* k = cmb_GetKaempfer(info, loser->id); k && k->order != CMB_ORDER_GIVE_UP) {
        cmb_Kaempfer r;
        std::memset(&r, 0, sizeof r);
        r.fighter = loser->id;
        r.order = CMB_ORDER_GIVE_UP;
        r.pending = -1;
        // The master's own record is changed along with the request, so a repeated look at it
        // finds the order already given.
        k->fighter = loser->id;
        k->order = CMB_ORDER_GIVE_UP;
        k->pending = cm_RequestSetKaempfer(info->player_id, &r);
      }
  // Ends as soon as cmb_Verlierer is set. If that does not happen within the limit, cmb_EndScene
  // falls back on its own count.
  for (int i = 0; i < kMaxPoll && !cmb_Verlierer; ++i) {
    gm_Hook.sv_PollCommands();
    // Besides polling, the master carries out the orders of each participant, the one to give up
    // among them.
    if (cmb_IsMaster())
      for (int k = 0; k < c->count && k < CUT_INFOS; ++k)
        if (c->teilnehmer[k] != -1) cmb_FuehreBefehleAus(&cut_Infos[k]);
    if (!cut_Silent && !cut_Frame(CUT_WAIT_BIT)) break;
  }
}

// Take over, plunder, destroy or spare (1 to 4; 0 the box closed): the attacker's choice for
// the building, requested by the machine that made it.
void building_choice(cut_Cutscene* c, int32_t form, int32_t answer, gm_GebaeudeInst* geb, gm_GebaeudeInst* base,
                     const gm_ObjektInst* S) {
  gm_Character* A = cmb_Angreifer;
  switch (answer) {
    case 1: {
      const uint8_t k = gm_GebKlasse(geb);
      if (k == 4 || k == 16) main_AuftragCountEvent(A, 28);
      cm_RequestChangeGebOwner(geb->id, A->id, A->id);
      say(form, 1, kTxtUebernommen, {io_Int(slot_of(A)), io_Geb(geb)});
      return;
    }
    case 2: {
      say(form, 1, kTxtGepluendert, {io_Int(slot_of(A)), io_Geb(geb)});
      // Falls back on the other kind of store, unlike cmb_CalcBeute, so buildings that keep their
      // goods there can be plundered too.
      gm_ObjektInst* V = store_of(geb, kWarenlager);
      if (!V) V = store_of(geb, kLager);
      const int32_t money = cmb_BeuteGeld(cmb_Verteidiger ? eval_GetCharGeld(cmb_Verteidiger) : 0, rnd_LocalGet(50));
      int32_t loot = money;
      if (money > 0 && cmb_Verteidiger)
        cm_RequestTransferGeld(A->id, cmb_Verteidiger->id, uint8_t(sv_CurrentStadt), money);
      say(form, 1, "$Z%T$A", {io_Int(money)});
      // Without a store on either side only the money is taken.
      if (V && S)
        for (const gm_ObjektInst* g = gm_Children(V); g; g = gm_Next(g)) {
          // The same rule as in cmb_CalcBeute: from 80 percent up, cut to whole pieces, at least
          // one.
          const int32_t amount = std::max(1, int32_t(float(80 + rnd_LocalGet(20)) * 0.01f * float(g->amount)));
          cm_RequestSellObjekt(S->id, V->id, g->prototype, amount, uint8_t(sv_CurrentStadt), 0);
          loot = clamp32(int64_t(loot) + trunc32(float(amount) * price_of(g->prototype)));
          say(form, 1, "%i %s$A", {io_Int(amount), io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * g->prototype)});
        }
      dynasty_loot(A, loot);
      // The loot is entered twice on purpose of the two counters: one for the attacker's dynasty
      // above, one for the base he fought from.
      building_loot(base, loot);
      return;
    }
    case 3:
      say(form, 1, kTxtZerstoert, {io_Int(slot_of(A)), io_Geb(geb)});
      // A draw of 5 lowers the condition by 15; a draw of 0 gives the full 20.
      eval_ChangeGebZustand(geb, int8_t(-(20 - rnd_LocalGet(20))));
      return;
    case 0:
      say(form, 1, kTxtGnade, {io_Int(slot_of(A)), io_Int(slot_of(A))});
      for (const gm_Character& p : gm_Characters) {
        // Empty places and inactive persons stay in the array, so they have to be passed over.
        if (p.slot == GM_SLOT_NONE || !p.active) continue;
        const uint8_t g = gm_GetBerufGruppe(p.beruf);
        if (g == 10 || g == 11 || g == 12) cm_RequestChangeGunst(A->id, p.id, 6, 1);
      }
      return;
    default: return;
  }
  (void)c;
}

} // namespace

void cmb_EndScene(cut_Cutscene* c) {
  cmb_Daten* d = cmb_DatenOf(c);
  if (!d) return;
  gm_Hook.sv_SetStatusLine("");
  gm_GebaeudeInst* base = gm_FindGebaeude(d->base);
  gm_GebaeudeInst* subject = gm_FindGebaeude(c->subject);
  // Here the second kind of store serves as well when the base has no kLager, which cmb_RaubeWagen
  // does not try.
  gm_ObjektInst* S = store_of(base, kLager);
  if (!S) S = store_of(base, kWarenlager);
  gm_Character* A = cmb_Angreifer;
  gm_Character* V = cmb_Verteidiger;
  // Left to the master, so that each fighter's weapon loss is worked out once and not once per
  // machine.
  if (cmb_IsMaster())
    for (const int32_t* ids : {d->defenders, d->attackers})
      for (int i = 0; i < CMB_KAEMPFER; ++i)
        if (gm_Character* p = person(ids[i])) cmb_Waffenverlust(p);
  // Has to come before the winner is worked out, or machines could go on with different results.
  await_loser(c);
  // The named loser decides. The local count is used only when the wait ended without one.
  gm_Character* winner = cmb_Verlierer ? (cmb_Verlierer == A ? V : A) : cmb_ZeitVerlierer() == A ? V : A;
  const bool attacker_won = winner == A;
  const bool raid = (d->combatFlags & CMB_UEBERFALL) != 0;
  {
    char line[96];
    std::snprintf(line, sizeof line, "the %s won", attacker_won ? "attacker" : "defender");
    note(line);
  }
  const int32_t form = open_form("cutscenes\\combat_end");
  // Page 1: the headline.
  say(form, 2, kTxtNachricht);
  // Only the winner's own machine shows a victory; any other, onlookers included, reads of the
  // loser's defeat.
  if (is_local(winner)) {
    if (!attacker_won) {
      say(form, 1, kTxtSiegVerteidiger, {io_Int(slot_of(V)), io_Int(slot_of(A))});
      if (raid) say(form, 1, kTxtSiegVerteidigerUeberfall);
    } else {
      say(form, 1, kTxtSiegAngreifer, {io_Int(slot_of(A)), io_Int(slot_of(V))});
    }
  } else if (attacker_won) {
    say(form, 1, kTxtNiederlageVerteidiger, {io_Int(slot_of(V)), io_Int(slot_of(A))});
    if (raid && cart_building(d)) say(form, 1, kTxtNiederlageVerteidigerKarren);
  } else {
    say(form, 1, kTxtNiederlageAngreifer, {io_Int(slot_of(A)), io_Int(slot_of(V))});
  }
  wait_page();
  // Page 2: both sides.
  say(form, 1, "$C");
  say(form, 2, "$C");
  say(form, 1, kTxtKaempferSeite);
  say(form, 1, kTxtBandeZeile, {io_Int(slot_of(A)), io_Id(kTxtBande + band_of(base))});
  if (form >= 0 && d2_SetForm(form, 1)) cmb_ZeigeKaempfer(d->attackers, 0, 100);
  say(form, 1, "$7A");
  say(form, 1, kTxtBandeZeile, {io_Int(slot_of(V)), io_Id(kTxtBande + band_of(subject))});
  if (form >= 0 && d2_SetForm(form, 1)) cmb_ZeigeKaempfer(d->defenders, 0, 300);
  wait_page();
  // Page 3: the result.
  say(form, 1, "$C");
  say(form, 2, "$C");
  say(form, 1, kTxtErgebnis);
  // Set where the result page still has something to read, so that a second wait holds it open.
  bool wait_again = false;
  if (raid) {
    wait_again = true;
    // Picks the list of goods by viewer: the defender, the attacker after a victory or the
    // attacker after a defeat. Onlookers get -1 and no list.
    const int32_t filter = is_local(V) ? 2 : is_local(A) ? (attacker_won ? 0 : 1) : -1;
    if (filter >= 0 && form >= 0 && d2_SetForm(form, 1)) cmb_ZeigeWaren(16, 60, filter);
    // The goods the attacker holds (all of them once he won) go to his base's storage. Only
    // the master reads the carts for the loot: each machine comes here at its own time, when
    // the master's moves may already have emptied them; every machine books the master's count.
    const int32_t a_slot = slot_of(A);
    const bool master = cmb_IsMaster();
    int32_t value = 0;
    for (int32_t id : d->carts) {
      gm_ObjektInst* cargo = id == -1 ? nullptr : cargo_of(gm_FindObjekt(id));
      for (gm_ObjektInst* g = gm_Children(cargo); g;) {
        // Read before the request, in case carrying it out takes g off the cart.
        gm_ObjektInst* next = gm_Next(g);
        // A victory hands the attacker the goods nobody had carried off too, so their entries are
        // brought in line.
        if (attacker_won)
          for (cmb_WarenEintrag& w : cmb_Waren)
            if (w.object && w.goods == g->id) w.holder = a_slot;
        // A beaten attacker still keeps the goods his side holds at the end.
        if (master && (cmb_GetHalterById(g->id) == a_slot || attacker_won)) {
          value = clamp32(int64_t(value) + trunc32(float(g->amount) * price_of(g->prototype)));
          if (S) cm_RequestSellObjekt(S->id, cargo->id, g->prototype, g->amount, uint8_t(sv_CurrentStadt), 0);
        }
        g = next;
      }
    }
    // On machines other than the master value is still 0 here and is replaced by the master's
    // count.
    value = cmb_BucheBeute(c, A, value);
    // Travels as a command, so a single machine has to send it or the counter would rise several
    // times.
    if (master) building_loot(base, value);
    char line[64];
    std::snprintf(line, sizeof line, "the raiders' loot %d", int(value));
    note(line);
  } else if ((d->combatFlags & CMB_GEBAEUDE) && attacker_won && subject && A) {
    const int32_t proto = subject->prototype;
    // Buildings of these prototypes cannot be taken over, so the box leaves out that answer.
    const bool no_take = proto >= 30 && proto <= 32;
    if (is_local(A)) {
      char head[512] = {}, a[4][160] = {};
      io_TextBuffer(head, sizeof head, io_TextRef(kTxtWahl), {io_Geb(subject), io_Int(slot_of(A)), io_Geb(subject)});
      io_TextBuffer(a[0], sizeof a[0], io_TextRef(kTxtWahlUebernehmen), {io_Id(IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * proto)});
      io_TextBuffer(a[1], sizeof a[1], io_TextRef(kTxtWahlPluendern), {});
      io_TextBuffer(a[2], sizeof a[2], io_TextRef(kTxtWahlZerstoeren), {});
      io_TextBuffer(a[3], sizeof a[3], io_TextRef(kTxtWahlGnade), {});
      const io_Arg four[] = {io_Str(head), io_Str(a[0]), io_Str(a[1]), io_Str(a[2]), io_Str(a[3])};
      // Holds the heading and three answers, which is why 4 is passed as the number of arguments,
      // and 5 for the full list.
      const io_Arg three[] = {io_Str(head), io_Str(a[1]), io_Str(a[2]), io_Str(a[3])};
      int32_t answer = no_take ? gm_Hook.cut_MessageBox(io_TextRef("%s$A%ia[%s]$A%ia[%s]$A%ia[%s]"), 17, three, 4)
                               : gm_Hook.cut_MessageBox(io_TextRef("%s$A%ia[%s]$A%ia[%s]$A%ia[%s]$A%ia[%s]"), 17, four, 5);
      // Brings the short box in line with the full one: its first answer, plundering, becomes 2.
      // The 0 stays as it is.
      if (no_take && answer > 0) ++answer;
      building_choice(c, form, answer, subject, base, S);
      // Plundering lists the goods taken, so that page waits to be read.
      wait_again = answer == 2;
    } else if (!dynasty_head(A) && cmb_IsMaster()) {
      // An attacker who is no dynasty head: the master draws his choice.
      const uint8_t beruf = gm_GetCharBeruf(A->slot, gm_GetGebKlasseBeruf(gm_GebKlasse(subject)));
      if (beruf != 0 && proto != 11 && proto != 12 && proto != 13) {
        say(form, 1, kTxtUebernommen, {io_Int(slot_of(A)), io_Geb(subject)});
      } else {
        // The values 1 to 3 stand for sparing, plundering and destroying: 1 is passed on as 0, the
        // others unchanged. Taking over is not among them.
        const int32_t r = rnd_LocalGet(3) + 1;
        building_choice(c, form, r == 1 ? 0 : r, subject, base, S);
        wait_again = r == 2;
      }
    }
  } else if ((d->combatFlags & CMB_PATROUILLE) && base && gm_GebKlasse(base) == 19) {
    wait_again = true;
    int32_t sum = 0;
    for (int i = 0; i < CMB_KAEMPFER; ++i) {
      const cmb_CombatChar* f = cmb_FindCombatChar(d->defenders[i]);
      if (!f) continue;
      // A talent of 50 gives 1.19 + 1, so level 2 and a bounty of 80 before conversion to the
      // town's money. The added 1 means the least skilled bring something too.
      const int32_t level = int32_t(float(f->talente[3]) * 0.0238f + 1.0f);
      const int32_t bounty = gm_Waehrung2Geld(40 * level, sv_CurrentStadt);
      if (bounty) say(form, 1, "%1N1: %T$A", {io_Int(f->slot), io_Int(bounty)});
      sum += bounty;
    }
    if (sum > 0) {
      // Each machine works out and shows the sum, but only the master requests the payment, so it
      // is made once. The payer is -1, no person.
      if (cmb_IsMaster() && A) cm_RequestTransferGeld(A->id, -1, uint8_t(sv_CurrentStadt), sum);
    } else if (is_local(A)) {
      say(form, 1, kTxtKeinKopfgeld);
    }
    // A sum of 0 sends nothing, as building_loot returns early on it.
    if (cmb_IsMaster()) building_loot(base, sum);
  }
  if (wait_again) wait_page();
  if (!cut_Silent) inp_ClearButtonsMask(16);
  close_form(form);
}
