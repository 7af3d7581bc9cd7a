// The council session cutscene: the councils sit one after another in their rooms; each
// valid dismissal motion and each election is put to the members, whose votes are shown one
// by one with their comments and tally strokes; the master's machine sends the outcome. A
// council whose business involves no dynasty head is resolved by computed votes. Every
// shared draw is made in silent runs too, in the same order.
#include "scripts/cut_sitzung.h"

#include <cstdio>
#include <cstring>

#include "ai/ai_persons.h"
#include "ai/aip_council.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "scripts/evt.h"
#include "town/amt.h"
#include "scripts/cut_typen.h"
#include "town/ew_figur.h"
#include "units/msx/msx.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// cut_MainSitzung walks this table from top to bottom and hands each council to sitzung(), which
// refills the cutscene's participant slots and then runs motion() and election() on the listed
// offices. Both put a question through cut_Decision and read the votes back from cut_Infos with
// cut_SitzungGueltig; decide() is what writes such a vote, from a player's click or a computed
// choice. Drawing helpers do nothing without a form, so silent runs follow the same path. Changes
// to offices and favour are requested by the master alone. The participant slots are restored at
// the end.
const cut_SitzungOrtEintrag cut_SitzungOrt[CUT_SITZUNG_ORTE] = {
    {6, "Sitzung_Wohnsitz.ed3", "sitzungen_flug_wohnsitz.esc"},
    {5, "Sitzung_Kirche.ed3", "sitzungen_flug_kirche.esc"},
    {4, "Sitzung_Rat.ed3", "sitzungen_flug_rat.esc"},
    {3, "Sitzung_Diebe.ed3", "sitzungen_flug_diebe.esc"},
    {2, "Sitzung_Wache.ed3", "sitzungen_flug_wache.esc"},
    {1, "Sitzung_zunft.ed3", "sitzungen_flug_zunft.esc"},
};

namespace {

constexpr int kMaxPoll = 1 << 20;
constexpr int kMaxZuschauer = 8;
constexpr int kMaxMitglieder = 6;
constexpr int32_t kBarTicks = 1500, kBarWidth = 300, kBarY = 8;
constexpr int32_t kClickTextButton = 1210;
constexpr const char* kAmbient = "Athmos\\Athmo_sitzung.mp3";
constexpr int32_t kAmbientVolume = 64;
constexpr int32_t kStroke = 1162;
constexpr int32_t kSpeakerKammer = -8;
constexpr int32_t kTutorialSitzung = 48;
constexpr int32_t kCardWidth = 64, kCardsSpread = 800, kCandidateGap = 100;
constexpr int32_t kStrokeX = 80, kStrokeStep = 10, kWahlStrokeX = 140, kWahlStrokeY = 68;
constexpr int32_t kTallyRowY[3] = {32, 62, 47};
constexpr int32_t kTallyLabels[3] = {3861, 3862, 3863};
// Favour changes towards the holder by vote (dismiss, keep, other).
constexpr int32_t kGunstAbgesetzt[3] = {-40, 10, -20};
// Indexed by vote like the row above: a vote to dismiss costs 40 whichever way the motion ends,
// while an abstention gives 5 here instead of taking 20.
constexpr int32_t kGunstBehalten[3] = {-40, 10, 5};

// Text ids.
enum : int32_t {
  // The groups in cut_SitzungOrt run from 1 to 6, so this base yields 3823 to 3828.
  kTxtRat = 3822,      // + group
  kTxtRatOrt = 3838,   // + group
  kTxtAnklage1 = 3846,
  kTxtAnklage2 = 3847,
  kTxtFrageAbsetzung = 3848,
  kTxtStimmt = 3849,
  kTxtJa = 3850,
  kTxtEnthaltung = 3851,
  kTxtNein = 3852,
  // The first of two wordings, as are the other weight texts: cut_rnd(2) is added, giving 3853 or
  // 3854 here.
  kTxtJaGewicht1 = 3853,
  kTxtNeinGewicht1 = 3855,
  kTxtJaGewicht2 = 3857,
  kTxtNeinGewicht2 = 3859,
  kTxtAbgesetzt = 3864,
  kTxtBehalten = 3865,
  kTxtWahl1 = 3866,
  kTxtWahl2 = 3867,
  kTxtBewerber = 3869,
  kTxtFrageWahl = 3870,
  kTxtFrageWahlMehr = 3871,
  kTxtWaehlt = 3872,
  kTxtStimmeFuer = 3873,
  kTxtEinziger = 3874,
  kTxtOhneWaehler = 3875,
  kTxtOhneWaehlerName = 3876,
  kTxtGleichstand = 3877,
  kTxtGleichstandName = 3878,
  kTxtGewaehlt = 3879,
};

// Serves the command stream while it waits, so other commands may take effect before it returns. A
// negative slot counts as failed, and after kMaxPoll rounds the state is returned even if still
// pending.
int32_t await(int32_t slot) {
  for (int i = 0; slot >= 0 && i < kMaxPoll && cm_GetRequestState(slot) == CM_STATE_PENDING; ++i)
    gm_Hook.sv_PollCommands();
  return slot < 0 ? CM_STATE_FAILED : cm_GetRequestState(slot);
}

bool network() { return (main_GameMode & MAIN_MODE_NETWORK) != 0; }


gm_Character* person(int32_t id) { return id == -1 ? nullptr : gm_FindCharacter(id); }
bool free_of_prison(const gm_Character* p) { return p && ai_Kerker(p) == 0; }

// Offsets count bytes within the answer area; memcpy reads the word without needing it to be
// aligned.
int32_t word_at(const cut_Info* info, int offset) {
  int32_t v;
  memcpy(&v, info->antwort + offset, 4);
  return v;
}
void set_word(cut_Info* info, int offset, int32_t v) { memcpy(info->antwort + offset, &v, 4); }

// Before a decision no record holds a vote: a slot nobody answers for keeps none.
void no_answers() {
  for (cut_Info& info : cut_Infos) cut_SetSitzungAntwort(&info, -1, -1);
}

void sync() {
  if (network() && !cut_Silent) gm_Hook.sv_NetworkSyncCut("");
}

// Gives -1 in silent runs. win_of() passes that on as window -1, which card() and stroke() skip,
// so callers need no test of their own.
int32_t open_form(const char* name, int32_t mode) {
  if (cut_Silent) return -1;
  const int32_t form = d2_LoadForm(0, 0, name);
  if (form >= 0) d2_ScaleFormPos(form, mode);
  return form;
}

// Takes the handle by reference and sets it to -1, so a second call on the same variable does
// nothing.
void close_form(int32_t& form) {
  if (form >= 0) d2_CloseForm(form);
  form = -1;
}

int32_t win_of(int32_t form, int32_t n) { return form >= 0 ? d2_GetFormWin(form, n) : -1; }

// A text of the session: into the form's first window when it is shown, and into the
// cutscene log.
void say(int32_t form, int32_t id, std::initializer_list<io_Arg> args = {}) {
  // The line is built before the test for silence because the log receives it in silent runs too.
  char line[512];
  line[0] = 0;
  io_TextBuffer(line, int32_t(sizeof line), io_TextRef(id), std::span<const io_Arg>(args.begin(), args.size()));
  if (!cut_Silent && form >= 0 && d2_SetForm(form, 0) >= 0) io_Text(io_TextRef("%s$A"), {io_Str(line)});
  char log[600];
  snprintf(log, sizeof log, "cutscene %d council text %d: %s", cut_Current ? cut_Current->id : -1, int(id), line);
  err_Log("cut", uint32_t(__LINE__), log, ERR_CH_CUTSCENE);
}

void speech(tp_sb_bank* bank, int32_t speaker, const char* name, int32_t variant, int32_t delay) {
  if (!cut_Silent && bank) gm_Hook.snd_QueueSpeech(speaker, bank, name, variant, delay);
}

void card(int32_t window, int32_t person_id, int32_t x, int32_t y, int32_t lit) {
  if (!cut_Silent && window >= 0) gm_Hook.ob_PortraitCard(window, person_id, x, y, lit);
}

void stroke(int32_t window, int32_t x, int32_t y) {
  if (!cut_Silent && window >= 0) d2_AddObj(x, y, kStroke, window);
}

// Waits for the player's click on one of the objects (its index) or for the bar or the
// decision clock to run out (-1).
int32_t choose(int32_t form, int32_t window, const int32_t* objects, int n) {
  const d2_Win* w = d2_GetWin(window);
  const int32_t width = w ? w->width : kBarWidth;
  // Centred in the window: 800 wide and a bar of 300 give x = 250.
  const int32_t bar =
      d2_AddSlider((width - kBarWidth) / 2, kBarY, kBarWidth, 100, 100, d2_GfxSliderInput, D2_SF_HORIZONTAL, window);
  if (bar >= 0) cut_TimerBar(bar, kBarTicks, 1);
  (void)form;
  while (cut_Frame(0)) {
    // Without a bar, cut_TimeUp is the one clock left to end the wait here.
    if (cut_TimeUp || (bar >= 0 && cut_TimerBar(bar, kBarTicks, 0) == 0)) return -1;
    if (d2_ClickId != kClickTextButton || d2_MouseObj < 0) continue;
    for (int i = 0; i < n; ++i)
      if (objects[i] >= 0 && objects[i] == d2_MouseObj) return i;
    // Returning n keeps such a click apart from both a listed object and a timeout; the two
    // callers treat it differently.
    return n; // another object of the form
  }
  return -1;
}

// The seating of one council in its room.
struct Sitzung {
  cut_Cutscene* c = nullptr;
  int p = 0;     // position in the order
  int g = 0;     // group
  int n = 0;     // listed slots
  // Copies taken when the council opens; requests sent during the sitting do not update their
  // status.
  amt_Slot list[kMaxMitglieder];
  // Participant slots 0 to members - 1 hold members of this council, and the watchers follow them.
  int members = 0; // the first participant slots
  // Set by load_room() and cleared for each council; it also tells sitzung() whether there is a
  // room to leave.
  bool scene = false;
  bool master = false;
  int32_t main_form = -1;
  tp_sb_bank* absetzung = nullptr;
  tp_sb_bank* wahl = nullptr;
  tp_msx_track* ambient = nullptr; // started with the first room, once
  bool ambient_started = false;
};

// Called before the motions and again before the elections; the scene flag makes the second call
// do nothing, so a council with both keeps its room and figures.
void load_room(Sitzung& s) {
  if (s.scene) return;
  s.scene = true;
  cut_LoadScene(cut_SitzungOrt[s.p].szene);
  if (!cut_Silent && !s.ambient_started) {
    s.ambient_started = true;
    s.ambient = msx_PlayAmbient(kAmbient, kAmbientVolume);
  }
  for (int i = 0; i < s.members; ++i) {
    const gm_Character* m = person(s.c->teilnehmer[i]);
    const ew_Figur* f = m ? ew_GetFigur(m) : nullptr;
    // The seat is the office's position in the list, not the participant index. If the holder of
    // office 1 is in prison, participants 0 and 1 sit on seats 0 and 2.
    int seat = 0;
    for (int k = 0; k < s.n; ++k)
      if (m && s.list[k].inhaber == m->id) seat = k;
    char arg[96];
    // A member without a figure or without a model name is shown with this substitute model.
    snprintf(arg, sizeof arg, "%i %s", seat, f && f->model[0] ? f->model : "stallbursche_MANN");
    if (!cut_Silent) evt_RunScriptArgLine(evt_LoadScriptFile("cutscenes\\sitzungen\\sitzungen_create.esc"), arg);
  }
  // A separate pass, so that the first script has been run for all members before the second is
  // run for any of them.
  for (int i = 0; i < s.members; ++i) {
    const gm_Character* m = person(s.c->teilnehmer[i]);
    int seat = 0;
    for (int k = 0; k < s.n; ++k)
      if (m && s.list[k].inhaber == m->id) seat = k;
    char arg[16];
    snprintf(arg, sizeof arg, "%i", seat);
    if (!cut_Silent) evt_RunScriptArgLine(evt_LoadScriptFile("cutscenes\\sitzungen\\sitzungen_create_2.esc"), arg);
  }
  char flight[64];
  snprintf(flight, sizeof flight, "cutscenes\\sitzungen\\%s", cut_SitzungOrt[s.p].flug);
  // The flight is waited for before the sync, so the machines meet again once the room has been
  // shown.
  cut_WaitScript(cut_RunScript(flight));
  sync();
}

// The cards of the members who vote, spread over the width at equal gaps; their x by record.
void voter_cards(const Sitzung& s, int32_t window, bool (*votes)(const gm_Character*, int), int typ, int32_t* x) {
  int k = 0;
  for (int i = 0; i < s.members; ++i)
    if (votes(person(s.c->teilnehmer[i]), typ)) ++k;
  // k cards leave k + 1 gaps, which also avoids a division by zero when nobody votes. Three voters
  // give a gap of 200 and, less half a card, x = 168, 368 and 568.
  const int32_t gap = kCardsSpread / (k + 1);
  int j = 0;
  // -1 marks a participant without a card, and callers test for it before lighting one.
  for (int i = 0; i < CUT_TEILNEHMER; ++i) x[i] = -1;
  for (int i = 0; i < s.members; ++i) {
    const gm_Character* m = person(s.c->teilnehmer[i]);
    if (!votes(m, typ)) continue;
    x[i] = gap * ++j - kCardWidth / 2;
    // m cannot be null here, since both predicates passed in reject null.
    card(window, m->id, x[i], 0, 0);
  }
}

// The unnamed parameter is there to fit the predicate type that voter_cards() takes.
bool holds_office(const gm_Character* m, int) { return m && m->amt != 0; }
bool votes_on(const gm_Character* m, int typ) { return m && amt_IsWaehler(m, typ) && free_of_prison(m); }

// Puts one dismissal to the council: shows the charge, collects the votes, plays them one by one
// while counting, and announces the result. Every machine counts for itself from the records; the
// master then requests the changes.
void motion(Sitzung& s, const amt_Slot& slot) {
  cut_Cutscene* c = s.c;
  gm_Character* holder = person(slot.inhaber);
  gm_Character* accuser = person(slot.klaeger);
  int32_t bottom = open_form("cutscenes\\sitzung_bottom", 3);
  int32_t top = open_form("cutscenes\\sitzung_top_absetzen", 3);
  const int32_t cards = win_of(bottom, 1), tally = win_of(top, 1);
  card(win_of(top, 0), slot.inhaber, 0, 0, 0);
  cut_TallyStrokes(tally, 1, 0);
  // Groups start at 1 and speech variants at 0, hence g - 1.
  speech(s.absetzung, kSpeakerKammer, "_ABSETZEN_KAMMERN", s.g - 1, 50);
  const std::initializer_list<io_Arg> intro = {io_Id(kTxtRat + s.g), io_Id(kTxtRatOrt + s.g), io_Int(slot.klaeger),
                                               io_Int(slot.inhaber)};
  say(bottom, kTxtAnklage1, intro);
  say(bottom, kTxtAnklage2, intro);
  cut_WaitTime(2500);
  int32_t x[CUT_TEILNEHMER];
  voter_cards(s, cards, holds_office, 0, x);
  cut_WaitTime(2500);
  cut_SitzungKontext ctx{};
  // The kind decides how a vote is read: here it is 0 to 2, in an election it is a candidate's id.
  ctx.art = CUT_SITZUNG_ABSETZUNG;
  ctx.slot = slot.index;
  ctx.typ = slot.typ;
  ctx.person[0] = slot.inhaber;
  ctx.person[1] = slot.klaeger;
  ctx.person[2] = ctx.person[3] = -1;
  no_answers();
  cut_Decision(c, &ctx);
  cut_WaitTime(1000);
  int count[3] = {0, 0, 0};
  int32_t strokes[3] = {0, 0, 0};
  int32_t votes[CUT_TEILNEHMER];
  for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i) {
    // Kept for invalid votes as well, as -1, because the favour loop below reads the entry of each
    // member.
    votes[i] = cut_SitzungGueltig(&cut_Infos[i], &ctx);
    const int32_t vote = votes[i];
    if (vote < 0 || vote > 2) continue;
    const int32_t voter = c->teilnehmer[i];
    const int32_t weight = cut_SitzungGewicht(&cut_Infos[i]);
    ++count[vote];
    if (x[i] >= 0) card(cards, voter, x[i], 0, 1);
    say(bottom, kTxtStimmt, {cut_Name(voter)});
    cut_WaitTime(1000);
    static constexpr const char* kSpeech[3] = {"_ABSETZEN_JA", "_ABSETZEN_NEIN", "_ABSETZEN_ENTHALTUNG"};
    // cut_rnd is evaluated as an argument, before speech() tests for silence, so a silent run uses
    // up the same draw.
    speech(s.absetzung, i, kSpeech[vote], int32_t(cut_rnd(4)), 100);
    if (vote == 0) {
      say(bottom, kTxtJa);
      // Whether a draw happens at all depends on the weight in the record, so the machines'
      // records must agree for the shared sequence to stay in step.
      if (weight == 1) say(bottom, kTxtJaGewicht1 + int32_t(cut_rnd(2)), {io_Int(slot.klaeger)});
      if (weight == 2) say(bottom, kTxtJaGewicht2 + int32_t(cut_rnd(2)), {io_Int(slot.klaeger)});
    } else if (vote == 1) {
      say(bottom, kTxtNein);
      if (weight == 1) say(bottom, kTxtNeinGewicht1 + int32_t(cut_rnd(2)), {io_Int(slot.inhaber), io_Int(slot.klaeger)});
      if (weight == 2) say(bottom, kTxtNeinGewicht2 + int32_t(cut_rnd(2)), {io_Int(slot.inhaber)});
    } else {
      say(bottom, kTxtEnthaltung);
    }
    cut_TallyStrokes(tally, 0, vote);
    ++strokes[vote];
    cut_WaitTime(4000);
    if (x[i] >= 0) card(cards, voter, x[i], 0, 0);
    cut_WaitTime(1000);
  }
  // Needs more votes for than against; abstentions do not count. 2 to 2 keeps the holder, 1 to 0
  // dismisses him even if the rest abstain.
  const bool dismissed = count[0] > count[1];
  if (dismissed) {
    speech(s.absetzung, kSpeakerKammer, "_ABSETZEN_ERGEBNIS_ABGESETZT", int32_t(cut_rnd(3)), 0);
    say(bottom, kTxtAbgesetzt, {io_Int(count[0]), io_Int(count[1]), io_Int(slot.inhaber)});
  } else {
    speech(s.absetzung, kSpeakerKammer, "_ABSETZEN_ERGEBNIS_NICHT_ABGESETZT", int32_t(cut_rnd(3)), 0);
    say(bottom, kTxtBehalten, {io_Int(count[0]), io_Int(count[1]), io_Int(slot.inhaber), io_Int(slot.inhaber)});
  }
  cut_WaitTime(4000);
  if (s.master) {
    const int32_t* change = dismissed ? kGunstAbgesetzt : kGunstBehalten;
    for (int i = 0; i < s.members && i < c->count; ++i) {
      const int32_t member = c->teilnehmer[i];
      // The holder's own vote does not alter his favour with himself.
      if (member == -1 || member == slot.inhaber) continue;
      const int32_t v = votes[i];
      // A missing vote (-1) falls into the third column like an abstention, so it costs 20 after a
      // dismissal and gives 5 otherwise.
      await(cm_RequestChangeGunst(member, slot.inhaber, change[v == 0 ? 0 : v == 1 ? 1 : 2], 1));
    }
    // A dismissal leaves the office open without a holder. Otherwise it goes back to occupied, or
    // is closed if the holder can no longer be found; he is looked up again because the waits
    // above served commands.
    if (dismissed)
      await(amt_RequestAmtChange(slot.index, nullptr, nullptr, AMT_OFFEN, AMT_UNCHECKED));
    else if (person(slot.inhaber))
      await(amt_RequestAmtChange(slot.index, person(slot.inhaber), nullptr, AMT_BESETZT, AMT_UNCHECKED));
    else
      await(amt_RequestAmtChange(slot.index, nullptr, nullptr, AMT_GESCHLOSSEN, AMT_UNCHECKED));
  }
  (void)holder;
  (void)accuser;
  close_form(top);
  close_form(bottom);
  cut_WaitTime(1000);
  sync();
}

// Fills one open office. A single candidate wins unopposed, an office without electors goes to a
// drawn candidate, and otherwise the votes decide, with a draw on a tie.
void election(Sitzung& s, const amt_Slot& slot) {
  cut_Cutscene* c = s.c;
  int32_t cand[AMT_MAX_BEWERBER] = {-1, -1, -1, -1};
  int nc = 0;
  // Capped because the candidate array, and the context it is copied into, have room for
  // AMT_MAX_BEWERBER ids.
  const int limit = slot.bewerber < AMT_MAX_BEWERBER ? slot.bewerber : AMT_MAX_BEWERBER;
  // Candidates are taken in table order. That order fixes their place on screen and the meaning of
  // a drawn index, so it has to match on all machines.
  for (gm_Character& p : gm_Characters)
    if (nc < limit && p.slot != GM_SLOT_NONE && ai_Bewerbung(&p) == slot.typ) cand[nc++] = p.id;
  // The slot may claim applicants that the search does not find; leaving here opens no form and
  // uses no draw.
  if (nc == 0) return;
  int32_t bottom = open_form("cutscenes\\sitzung_bottom", 3);
  int32_t left = open_form("cutscenes\\sitzung_left_wahl", 3);
  const int32_t cards = win_of(bottom, 1), candidates = win_of(left, 0);
  for (int k = 0; k < nc; ++k) card(candidates, cand[k], 0, kCandidateGap * k, 0);
  speech(s.wahl, kSpeakerKammer, "_INTRO", s.g - 1, 0);
  speech(s.wahl, kSpeakerKammer, "_BEWERBER", nc - 1, 500);
  const io_Arg office = io_Id(AMT_TXT_NAME + slot.typ);
  say(bottom, kTxtWahl1, {io_Id(kTxtRat + s.g), io_Id(kTxtRatOrt + s.g), office});
  say(bottom, kTxtWahl2, {io_Id(kTxtRat + s.g), io_Id(kTxtRatOrt + s.g), office});
  for (int k = 0; k < nc; ++k) say(bottom, kTxtBewerber, {cut_Name(cand[k])});
  cut_WaitTime(2500);
  int32_t x[CUT_TEILNEHMER];
  voter_cards(s, cards, votes_on, slot.typ, x);
  cut_WaitTime(2500);
  int winner = 0;
  if (nc == 1) {
    speech(s.wahl, kSpeakerKammer, "_ERGEBNIS", 0, 0);
    say(bottom, kTxtEinziger, {cut_Name(cand[0]), office});
    cut_WaitTime(4000);
  } else if (!amt_HasWaehler(slot.typ)) {
    // Drawn on every machine, not just the master's, to keep the shared sequence in step.
    winner = int(cut_rnd(uint32_t(nc)));
    speech(s.wahl, kSpeakerKammer, "_ERGEBNIS", 1, 0);
    say(bottom, kTxtOhneWaehler);
    cut_WaitTime(1000);
    say(bottom, kTxtOhneWaehlerName, {cut_Name(cand[winner])});
  } else {
    cut_SitzungKontext ctx{};
    ctx.art = CUT_SITZUNG_WAHL;
    ctx.slot = slot.index;
    ctx.typ = slot.typ;
    // Unused entries stay -1, which cut_SitzungGueltig does not accept as a vote.
    memcpy(ctx.person, cand, sizeof cand);
    no_answers();
    cut_Decision(c, &ctx);
    int tally[AMT_MAX_BEWERBER] = {};
    for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i) {
      const int32_t vote = cut_SitzungGueltig(&cut_Infos[i], &ctx);
      // Turns the voted id into the candidate's index, which selects both his tally and his row on
      // screen.
      int k = 0;
      while (k < nc && cand[k] != vote) ++k;
      if (vote == -1 || k == nc) continue;
      const int32_t voter = c->teilnehmer[i];
      if (x[i] >= 0) card(cards, voter, x[i], 0, 1);
      say(bottom, kTxtWaehlt, {cut_Name(voter)});
      cut_WaitTime(1000);
      // Strokes stack upwards beside the card: the third vote for candidate 1 is drawn at y = 100
      // + 68 - 20 = 148.
      stroke(candidates, kWahlStrokeX, kCandidateGap * k + kWahlStrokeY - kStrokeStep * tally[k]);
      ++tally[k];
      say(bottom, kTxtStimmeFuer, {cut_Name(vote)});
      cut_WaitTime(4000);
      if (x[i] >= 0) card(cards, voter, x[i], 0, 0);
    }
    int best = 0, holders = 0;
    for (int k = 0; k < nc; ++k) best = tally[k] > best ? tally[k] : best;
    // If no valid vote came in, best is 0 and all candidates share it, so the tie draw settles the
    // office.
    for (int k = 0; k < nc; ++k) holders += tally[k] == best;
    if (holders > 1) {
      // The draw picks a starting point among all candidates, and the search moves on, wrapping
      // round, to the first with the best tally. With tallies 2, 0, 2 a start of 1 ends at
      // candidate 2.
      const int start = int(cut_rnd(uint32_t(nc)));
      for (int m = 0; m < nc; ++m)
        if (tally[(start + m) % nc] == best) {
          winner = (start + m) % nc;
          break;
        }
      speech(s.wahl, kSpeakerKammer, "_ERGEBNIS", 2, 0);
      say(bottom, kTxtGleichstand);
      cut_WaitTime(1000);
      say(bottom, kTxtGleichstandName, {cut_Name(cand[winner])});
    } else {
      for (int k = 0; k < nc; ++k)
        if (tally[k] == best) winner = k;
      speech(s.wahl, kSpeakerKammer, "_ERGEBNIS", 3, 0);
      say(bottom, kTxtGewaehlt, {office, cut_Name(cand[winner])});
    }
  }
  // cand[winner] comes from the same counts and draws on all machines; one request from the master
  // is enough to fill the office.
  if (s.master) await(amt_RequestAmtChange(slot.index, person(cand[winner]), nullptr, AMT_BESETZT, AMT_UNCHECKED));
  close_form(left);
  close_form(bottom);
  cut_WaitTime(1000);
  sync();
}

// One council: its members and the watchers take the participant slots, then its motions and
// elections.
void sitzung(Sitzung& s, const int32_t* watchers, int nw) {
  cut_Cutscene* c = s.c;
  s.n = amt_ListGruppe(s.g, kMaxMitglieder, s.list);
  int32_t members[kMaxMitglieder];
  int nm = 0;
  // Vacant offices and holders in prison supply no member, so nm can be smaller than s.n.
  for (int k = 0; k < s.n; ++k) {
    const gm_Character* h = person(s.list[k].inhaber);
    if (h && free_of_prison(h)) members[nm++] = h->id;
  }
  sync();
  // Without a session to show, the master has the council settled by amt_RunRatssitzung and the
  // others go on. This happens before the participant slots are changed or a form is opened.
  if (!amt_GroupNeedsSitzung(s.g)) {
    if (s.master) amt_RunRatssitzung(s.g, s.n, s.list);
    return;
  }
  int count = 0;
  // Members have to come first: s.members and the watcher flags below rely on that order.
  for (int i = 0; i < nm; ++i) c->teilnehmer[count++] = members[i];
  s.members = nm;
  for (int i = 0; i < nw; ++i) {
    bool member = false;
    for (int k = 0; k < nm; ++k) member = member || members[k] == watchers[i];
    // A watcher who sits on this council already has a slot as a member and must not get a second
    // one; watchers beyond the last slot are left out.
    if (!member && count < CUT_TEILNEHMER) c->teilnehmer[count++] = watchers[i];
  }
  for (int i = count; i < CUT_TEILNEHMER; ++i) c->teilnehmer[i] = -1;
  c->count = uint8_t(count);
  // Record i belongs to participant i. With four members and two watchers, records 4 and 5 are
  // flagged and all others cleared, which also removes the previous council's flags. decide()
  // gives a flagged record no vote.
  for (int i = 0; i < CUT_INFOS; ++i) set_word(&cut_Infos[i], CUT_SITZUNG_ZUSCHAUER, i >= nm && i < count ? 1 : 0);
  sync();
  s.main_form = open_form("cutscenes\\sitzung_main", 3);
  if (s.main_form >= 0) d2_ShowForm(s.main_form, 0);
  // Each council has its own room, so the flag is cleared here; ambient_started is left alone and
  // the sound carries on.
  s.scene = false;
  bool motions = false, elections = false;
  for (int k = 0; k < s.n; ++k) {
    // Looks at the status alone, so the room also opens for a motion that amt_IsValidAbsetzung
    // then turns down.
    motions = motions || s.list[k].status == AMT_ANKLAGE;
    elections = elections || (s.list[k].status == AMT_OFFEN && s.list[k].bewerber > 0);
  }
  if (motions) load_room(s);
  for (int k = 0; k < s.n; ++k)
    if (s.list[k].status == AMT_ANKLAGE && amt_IsValidAbsetzung(s.g, &s.list[k])) motion(s, s.list[k]);
  if (elections) load_room(s);
  // An office vacated by a motion above still has status AMT_ANKLAGE in this copied list, so it is
  // not filled in the same sitting.
  for (int k = 0; k < s.n; ++k)
    if (s.list[k].status == AMT_OFFEN && s.list[k].bewerber > 0) election(s, s.list[k]);
  // A council that listed neither a motion nor a contested office loaded no room and has none to
  // leave.
  if (s.scene) {
    cut_FadeOut();
    cut_WaitTime(1000);
    cut_WaitScript(cut_RunScript("cutscenes\\sitzungen\\sitzungen_exit.esc"));
    cut_EndScene();
  }
  close_form(s.main_form);
}

// Writes the vote of one participant into his record. The answer is cleared first, so each early
// return below leaves him without a vote.
void decide(cut_Info* info, const void* context, bool human) {
  cut_SetSitzungAntwort(info, -1, -1);
  const auto* k = static_cast<const cut_SitzungKontext*>(context);
  if (!info || !k || word_at(info, CUT_SITZUNG_ZUSCHAUER) == 1) return;
  const gm_Character* p = person(info->player_id);
  // Voting takes an office and freedom from prison, checked here at the moment of the decision.
  if (!p || p->amt == 0 || !free_of_prison(p)) return;
  int32_t vote = -1, weight = -1;
  if (k->art == CUT_SITZUNG_ABSETZUNG) {
    const gm_Character* holder = person(k->person[0]);
    const gm_Character* accuser = person(k->person[1]);
    if (!holder || !accuser) return;
    vote = human ? cut_AskAbsetzung(p, holder, accuser, &weight) : aip_CouncilVote(p, holder, accuser, &weight);
  } else if (k->art == CUT_SITZUNG_WAHL) {
    // Membership is not enough in an election: the person must be an elector for this very office.
    if (!amt_IsWaehler(p, k->typ)) return;
    vote = human ? cut_AskWahl(k->slot, p, k->person, &weight) : aip_ChooseCandidate(k->slot, p, k->person, &weight);
  }
  cut_SetSitzungAntwort(info, vote, weight);
  info->text[0] = 0;
}

} // namespace

int32_t cut_SitzungStimme(const cut_Info* info) { return word_at(info, CUT_SITZUNG_STIMME); }
// Anything but 1 or 2 reads as -1. Votes cast through the question forms carry weight 0, so no
// remark about the weight follows them.
int32_t cut_SitzungGewicht(const cut_Info* info) {
  const int32_t w = word_at(info, CUT_SITZUNG_GEWICHT);
  return w == 1 || w == 2 ? w : -1;
}
void cut_SetSitzungAntwort(cut_Info* info, int32_t vote, int32_t weight) {
  if (!info) return;
  set_word(info, CUT_SITZUNG_STIMME, vote);
  set_word(info, CUT_SITZUNG_GEWICHT, weight);
}

// Filters an answer before it is counted: a motion accepts 0 to 2, an election an id among the
// candidates of the context, and all else becomes -1.
int32_t cut_SitzungGueltig(const cut_Info* info, const cut_SitzungKontext* k) {
  if (!info || !k) return -1;
  const int32_t v = cut_SitzungStimme(info);
  if (k->art == CUT_SITZUNG_ABSETZUNG) return v >= 0 && v <= 2 ? v : -1;
  // Must precede the search, since unused candidate entries are -1 too and would match.
  if (v == -1) return -1;
  for (int32_t c : k->person)
    if (c == v) return v;
  return -1;
}

void cut_HumanSitzung(cut_Info* info, const void* context) { decide(info, context, true); }
void cut_AiSitzung(cut_Info* info, const void* context) { decide(info, context, false); }

int32_t cut_AskAbsetzung(const gm_Character* voter, const gm_Character* holder, const gm_Character* accuser,
                         int32_t* weight) {
  int32_t w = 0;
  // Computed in advance and used when the form cannot open, as in silent runs, or when time runs
  // out. Its weight is dropped.
  const int32_t fallback = aip_CouncilVote(voter, holder, accuser, &w);
  if (weight) *weight = 0;
  int32_t form = open_form("cutscenes\\sitzungen", 1);
  if (form < 0 || d2_SetForm(form, 0) < 0) {
    close_form(form);
    return fallback;
  }
  const int32_t base = io_Text(io_TextRef(kTxtFrageAbsetzung), {cut_Name(holder->id), cut_Name(voter->id)});
  int32_t objects[3] = {-1, -1, -1};
  if (base >= 0)
    for (int i = 0; i < 3; ++i) objects[i] = d2_GetFormObj(form, 0, base + i);
  // The three answers are taken as consecutive objects counted from base; if the text gave no
  // base, all stay -1 and cannot be chosen.
  const int answer = choose(form, win_of(form, 0), objects, 3);
  close_form(form);
  // The objects are dismiss, abstain and keep in this order.
  if (answer == 0) return AIP_ABSETZEN;
  if (answer == 2) return AIP_BEHALTEN;
  // Reached with 1, the abstain button, or with 3, a click on another object of the form.
  if (answer > 0) return AIP_ENTHALTUNG;
  return fallback;
}

// Returns the id of the chosen candidate, or -1 if the office is unknown or none of the candidates
// can be found.
int32_t cut_AskWahl(int32_t slot_index, const gm_Character* voter, const int32_t candidates[4], int32_t* weight) {
  if (weight) *weight = 0;
  amt_Slot slot;
  amt_AmtTyp typ;
  if (!candidates || !amt_GetSlot(slot_index, &slot) || !amt_GetAmtTyp(slot.typ, &typ)) return -1;
  bool any = false;
  for (int k = 0; k < AMT_MAX_BEWERBER; ++k) any = any || person(candidates[k]);
  if (!any) return -1;
  int32_t out = 0;
  const int32_t fallback = aip_ChooseCandidate(slot_index, voter, candidates, &out);
  int32_t form = open_form("cutscenes\\sitzungen", 1);
  if (form < 0 || d2_SetForm(form, 0) < 0) {
    close_form(form);
    return fallback;
  }
  gm_Character* voters[6];
  const int32_t question = amt_ListWaehler(slot.typ, 6, voters) > 1 ? kTxtFrageWahlMehr : kTxtFrageWahl;
  io_Text(io_TextRef(question), {cut_Name(voter->id), io_Id(AMT_TXT_NAME + slot.typ)});
  // Entry k belongs to candidates[k]. Missing candidates keep -1, which choose() skips, so its
  // answer can index the candidates directly.
  int32_t objects[AMT_MAX_BEWERBER] = {-1, -1, -1, -1};
  for (int k = 0; k < AMT_MAX_BEWERBER; ++k) {
    if (!person(candidates[k])) continue;
    const int32_t base = io_Text(io_TextRef("%ia[%1N3]$A"), {cut_Name(candidates[k])});
    if (base >= 0) objects[k] = d2_GetFormObj(form, 0, base);
  }
  const int answer = choose(form, win_of(form, 0), objects, AMT_MAX_BEWERBER);
  close_form(form);
  // Unlike in a dismissal, a click elsewhere (4) is treated like a timeout (-1): the computed
  // choice stands.
  return answer >= 0 && answer < AMT_MAX_BEWERBER ? candidates[answer] : fallback;
}

namespace {
// Strokes drawn so far in each row. They outlive a call, so a motion has to begin with a reset.
int32_t g_tally[3] = {0, 0, 0};
} // namespace

void cut_TallyStrokes(int32_t window, int32_t reset, int32_t vote) {
  if (reset) {
    // Cleared before the test for silence, because silent runs count strokes as well.
    g_tally[0] = g_tally[1] = g_tally[2] = 0;
    if (cut_Silent || window < 0) return;
    d2_ClearWin(window, 0);
    for (int r = 0; r < 3; ++r) {
      char label[128];
      label[0] = 0;
      io_TextBuffer(label, int32_t(sizeof label), io_TextRef(kTallyLabels[r]), {});
      d2_AddText(0, kTallyRowY[r], label, window);
    }
    return;
  }
  if (vote < 0 || vote > 2) return;
  // Strokes run to the right: the third vote to dismiss lands at x = 80 + 20 = 100, y = 32.
  stroke(window, kStrokeX + kStrokeStep * g_tally[vote], kTallyRowY[vote]);
  ++g_tally[vote];
}

void cut_MainSitzung(cut_Cutscene* c) {
  if (!c) return;
  // sitzung() overwrites the participants and their count for each council, so the whole instance
  // is saved here and copied back at the end.
  const cut_Cutscene saved = *c;
  Sitzung s;
  s.c = c;
  s.master = cut_IsMasterHere(c);
  if (!cut_Silent) {
    s.absetzung = gm_Hook.snd_LoadVoiceBank("ABSETZUNG.sbf");
    s.wahl = gm_Hook.snd_LoadVoiceBank("AMTSWAHL.sbf");
    cut_PlayMusic(nullptr);
  }
  int32_t watchers[kMaxZuschauer];
  int nw = 0;
  // Collected before the first council replaces the participants; this list is then offered to
  // each council in turn.
  for (int i = 0; i < c->count && i < CUT_TEILNEHMER && nw < kMaxZuschauer; ++i)
    if (person(c->teilnehmer[i])) watchers[nw++] = c->teilnehmer[i];
  for (int p = 0; p < CUT_SITZUNG_ORTE; ++p) {
    s.p = p;
    s.g = cut_SitzungOrt[p].gruppe;
    s.members = 0;
    // The same Sitzung serves all councils, so the voice banks and the ambient sound last for the
    // whole cutscene.
    sitzung(s, watchers, nw);
  }
  if (s.master) amt_UpdateAemterStatus();
  cut_FreeVoiceBank(s.absetzung);
  cut_FreeVoiceBank(s.wahl);
  if (s.ambient) msx_StopAmbient(s.ambient);
  cut_StopMusic();
  memcpy(c, &saved, sizeof saved);
  // Clears the watcher flags of the last council, which would otherwise stay in the shared
  // records.
  for (int i = 0; i < CUT_INFOS; ++i) set_word(&cut_Infos[i], CUT_SITZUNG_ZUSCHAUER, 0);
  gm_Hook.FTReportEvent(kTutorialSitzung, c, 0, 0);
}
