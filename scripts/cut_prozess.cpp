// The trial cutscene: the roles checked before it starts, then in the court room the
// accusation grouped by law, the plea, a possible torture in the torture chamber, the three
// judges' vote and the punishment. Every shared draw is made in silent runs too; the
// commands come from the master's machine alone.
#include "scripts/cut_prozess.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "ai/ai_persons.h"
#include "ai/aip_prozess.h"
#include "display/io_text.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "scripts/cut_typen.h"
#include "scripts/evt.h"
#include "town/gs.h"
#include "town/town_services.h"
#include "town/ew_figur.h"
#include "town/ew_persons.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Plays a trial as a chain of decisions held together by one context. Each step sets the kind of
// decision in it and asks the participants; the decider writes an answer only for the role that
// kind concerns, and the main routine reads that role's record before the next decision. Severity
// builds up from the broken laws, shifts with the plea and the torture, and bears on the sentence
// through the context. Money, favour, offences and punishment are changed by the master alone,
// while the other machines play the same steps and draws. This table lists the instruments,
// indexed by the number the accuser's answer carries.
const cut_FolterwerkzeugEintrag cut_Folterwerkzeug[CUT_WERKZEUGE] = {
    {"dschraube.esc", "DAUMENSCHRAUBEN", 4370, 8},
    {"stiefel.esc", "SPANISCHE_STIEFEL", 4375, 10},
    {"peitsche.esc", "NEUNSCHWAENZIGE_PEITSCHE", 4380, 12},
    {"brandeisen.esc", "ESSE_UND_BRANDEISEN", 4385, 15},
    {"eistropfer.esc", "EISWASSERTROPFER", 4390, 18},
    {"kaefig.esc", "HAENGENDER_KAEFIG", 4395, 21},
    {"streckbank.esc", "STRECKBANK", 4400, 24},
};
// Indexed by the value of law 0, clamped to 0 to 4; it scales each law's penalty points, so a low
// value makes offences weigh more.
const float cut_Haertefaktor[5] = {1.4f, 1.2f, 1.0f, 0.8f, 0.6f};

namespace {

constexpr int kMaxPoll = 1 << 20;
constexpr int32_t kBarTicks = 1500, kBarWidth = 300, kBarY = 8;
constexpr int32_t kClickTextButton = 1210;
constexpr uint8_t kKidnapping = 61;
constexpr uint8_t kRemoved = 15;
constexpr int32_t kIcon = 1412;
constexpr int32_t kMissionEvent = 19;
constexpr int32_t kFolterGunst = 35;
constexpr int kLawPoints = 3; // the word of a law that holds its penalty points
constexpr int kVitalityPeak = 3; // the grown vitality among a person's vitality values
constexpr const char* kDir = "cutscenes\\prozess\\";

enum : int32_t {
  kTxtAnkuendigung = 3634, // + role: accuser, accused, judge, assessor; torturer 3639
  kTxtAnkuendigungFolter = 3639,
  kTxtZusatz = 3641,
  kTxtFehlt = 3642, // + role (assessors alike), torturer 3646
  kTxtEntfuehrt = 3649,
  kTxtGefangen = 3648,
  kTxtWerkzeugName = 2527, // + 2 n
};

// Polls the commands until the request leaves the pending state, at most 1048576 times, so a
// request that never finishes can't hang the trial forever. A negative slot counts as failed.
int32_t await(int32_t slot) {
  for (int i = 0; slot >= 0 && i < kMaxPoll && cm_GetRequestState(slot) == CM_STATE_PENDING; ++i)
    gm_Hook.sv_PollCommands();
  return slot < 0 ? CM_STATE_FAILED : cm_GetRequestState(slot);
}


gm_Character* person(int32_t id) { return id == -1 ? nullptr : gm_FindCharacter(id); }
// Kinds 6 and 7 are the persons who receive announcements and messages.
bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
int32_t serial_of(const cut_Cutscene* c) {
  int32_t s;
  // The first four bytes of the scene data hold the serial under which the trial's offences are
  // listed.
  memcpy(&s, c->daten, 4);
  return s;
}

int32_t word_at(const cut_Info* info, int offset) {
  int32_t v;
  memcpy(&v, info->antwort + offset, 4);
  return v;
}

// A line of the trial under its form and in the cutscene log.
void say(int32_t id, std::initializer_list<io_Arg> args = {}) {
  char line[512];
  line[0] = 0;
  io_TextBuffer(line, int32_t(sizeof line), io_TextRef(id), std::span<const io_Arg>(args.begin(), args.size()));
  cut_Print(line);
}

// The trial's banks, each loaded once and given back with the trial.
struct Banks {
  // The longest course of a trial loads 14 different banks, which leaves room in the list.
  static constexpr int kMax = 24;
  tp_sb_bank* list[kMax] = {};
  int n = 0;
  tp_sb_bank* load(const char* name) {
    // Silent runs hold no banks; speech() accepts the null, so callers need no test.
    if (cut_Silent) return nullptr;
    tp_sb_bank* b = gm_Hook.snd_LoadVoiceBank(name);
    if (!b) return nullptr;
    for (int i = 0; i < n; ++i)
      if (list[i] == b) {
        // Gives back the extra count at once, so the destructor can free each listed bank just
        // once.
        sb_KillSampleBank(b); // the load counted it once more
        return b;
      }
    if (n < kMax) list[n++] = b;
    return b;
  }
  // Runs when the trial's main routine returns, after that has emptied the speech queue, so no
  // waiting line outlives its bank.
  ~Banks() {
    for (int i = 0; i < n; ++i) cut_FreeVoiceBank(list[i]);
  }
};

void speech(tp_sb_bank* bank, const char* name, int32_t variant, int32_t delay) {
  // Random variants are drawn in the callers' arguments, so the draw is made even when nothing is
  // spoken here.
  if (!cut_Silent && bank) gm_Hook.snd_QueueSpeech(0, bank, name, variant, delay);
}

int32_t script(const char* name) {
  char path[96];
  snprintf(path, sizeof path, "%s%s", kDir, name);
  return cut_RunScript(path);
}

// A script of the court started with its argument line; its id, 0 when silent or not started.
int32_t script_with(const char* name, const char* args) {
  if (cut_Silent) return 0;
  char path[96];
  snprintf(path, sizeof path, "%s%s", kDir, name);
  evt_Script* s = evt_LoadScriptFile(path);
  if (!s) return 0;
  // The id is read before the script is run, and the script itself is not touched afterwards.
  const int32_t id = s->id;
  return evt_RunScriptArgLine(s, args) ? id : 0;
}

void idle_scripts() {
  for (const char* s : {"prozess-beisitzer1.esc", "prozess-beisitzer2.esc", "prozess-richter-reden.esc",
                        "prozess-richter.esc"})
    script(s);
}

const char* model_of(const gm_Character* p, const char* fallback) {
  const ew_Figur* f = p ? ew_GetFigur(p) : nullptr;
  // An empty model name counts as none, so the space-separated figure line never loses a word.
  return f && f->model[0] ? f->model : fallback;
}

// The player's choice among the lines: the clicked line's index, or the default when the
// bar or the decision clock runs out.
int32_t ask(const char* form_name, int32_t question, std::initializer_list<io_Arg> args, const char* const* lines,
            const bool* enabled, int n, int32_t fallback) {
  // Nobody can click in a silent run, so the fallback is the answer; the same holds if the form
  // can't be loaded.
  if (cut_Silent) return fallback;
  const int32_t form = d2_LoadForm(0, 0, form_name);
  if (form < 0) return fallback;
  d2_ScaleFormPos(form, 1);
  // Holds the form object of each line, -1 where none was made; at most eight lines can be
  // offered.
  int32_t objects[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  if (d2_SetForm(form, 0) >= 0) {
    io_Text(io_TextRef(question), std::span<const io_Arg>(args.begin(), args.size()));
    io_Text(io_TextRef("$A"));
    for (int i = 0; i < n && i < 8; ++i) {
      char line[160];
      // The doubled percent sign leaves a single one, so the form text reads %ia[line]$A and
      // becomes a clickable line.
      snprintf(line, sizeof line, "%%ia[%s]$A", lines[i]);
      const int32_t base = io_Text(io_TextRef(line));
      if (base >= 0) objects[i] = d2_GetFormObj(form, 0, base);
      if (enabled && !enabled[i] && objects[i] >= 0) d2_EnableObj(objects[i], 0);
    }
  }
  const int32_t window = d2_GetFormWin(form, 0);
  const d2_Win* w = d2_GetWin(window);
  // Centred in the window: a width of 500 puts the 300 wide bar at 100. Without a window it starts
  // at 0.
  const int32_t bar = d2_AddSlider(((w ? w->width : kBarWidth) - kBarWidth) / 2, kBarY, kBarWidth, 100, 100,
                                   d2_GfxSliderInput, D2_SF_HORIZONTAL, window);
  if (bar >= 0) cut_TimerBar(bar, kBarTicks, 1);
  int32_t answer = fallback;
  // Ends with the fallback when the scene stops giving frames or the time is up. Time is tested
  // before the click, so a click in the last frame doesn't count.
  while (cut_Frame(0)) {
    if (cut_TimeUp || (bar >= 0 && cut_TimerBar(bar, kBarTicks, 0) == 0)) break;
    if (d2_ClickId != kClickTextButton || d2_MouseObj < 0) continue;
    int hit = -1;
    // Disabled lines are checked again here, so they can't become the answer even if they are hit.
    for (int i = 0; i < n && i < 8; ++i)
      if (objects[i] >= 0 && objects[i] == d2_MouseObj && (!enabled || enabled[i])) hit = i;
    if (hit >= 0) {
      answer = hit;
      break;
    }
  }
  d2_CloseForm(form);
  return answer;
}

void text_line(int32_t id, std::initializer_list<io_Arg> args, char* out, int32_t size) {
  out[0] = 0;
  io_TextBuffer(out, size, io_TextRef(id), std::span<const io_Arg>(args.begin(), args.size()));
}

// The record's answer for the kind; whoever the kind does not name gives none.
void decide(cut_Info* info, const void* context, bool human) {
  // Starts at -1, which the readers turn into a default: no for a yes or no question, the last
  // instrument, or the middle punishment.
  cut_SetProzessAntwort(info, -1);
  const auto* k = static_cast<const cut_ProzessKontext*>(context);
  if (!info || !k) return;
  const int32_t me = info->player_id;
  const int32_t accuser = k->teilnehmer[CUT_KLAEGER], accused = k->teilnehmer[CUT_ANGEKLAGTER];
  const gm_Character* p = person(me);
  if (!p) return;
  char yes[128], no[128];
  const char* two[2] = {yes, no};
  switch (k->art) {
  case CUT_PLEA: {
    // Only the accused pleads; 1 means guilty.
    if (me != accused) return;
    // The strength the torture is measured against travels with the plea.
    int32_t modifier;
    memcpy(&modifier, reinterpret_cast<const uint8_t*>(p) + GM_CHR_VITALITY_MOD, 4);
    // The modifier is read by its byte offset and added to the peak vitality, not the present one.
    // The sum goes into the second word of the answer, where cut_ProzessStaerke picks it up.
    const float strength = float(modifier) + p->vitalitaet[kVitalityPeak];
    memcpy(info->antwort + 4, &strength, 4);
    int32_t a = ai_ProzessAngeklagter(k);
    if (human) {
      text_line(4323, {}, yes, sizeof yes);
      text_line(4329, {}, no, sizeof no);
      a = ask("cutscenes\\prozess", 4321, {cut_Name(accused)}, two, nullptr, 2, a == 1 ? 0 : 1) == 0 ? 1 : 0;
    }
    cut_SetProzessAntwort(info, a);
    return;
  }
  case CUT_FOLTER_FORDERN: {
    if (me != accuser) return;
    // The computer's coin is this machine's own draw; the answer travels in the command.
    int32_t a = rnd_LocalGet(2);
    if (human) {
      snprintf(yes, sizeof yes, "%s", "OK");
      snprintf(no, sizeof no, "%s", "Cancel");
      // The default is the second line, so running out of time demands no torture.
      a = ask("cutscenes\\prozess", 4336, {cut_Name(accuser), cut_Name(accused)}, two, nullptr, 2, 1) == 0 ? 1 : 0;
    }
    cut_SetProzessAntwort(info, a);
    return;
  }
  case CUT_WERKZEUG: {
    if (me != accuser) return;
    if (!human) {
      cut_SetProzessAntwort(info, rnd_LocalGet(CUT_WERKZEUGE));
      return;
    }
    int32_t offer[CUT_WERKZEUGE] = {0, 1, 2, 3, 4, 5, 6};
    // Shuffles the instruments by swapping from the end down; the first three are then offered,
    // and none can appear twice.
    for (int i = CUT_WERKZEUGE - 1; i > 0; --i) {
      const int j = rnd_LocalGet(uint32_t(i + 1));
      const int32_t t = offer[i];
      offer[i] = offer[j];
      offer[j] = t;
    }
    const gm_Character* a = person(accuser);
    const gm_Character* b = person(accused);
    const int32_t wealth = (a ? eval_GetVermoegen(a) : 0) + (b ? eval_GetVermoegen(b) : 0);
    char lines[3][160];
    const char* shown[3] = {lines[0], lines[1], lines[2]};
    for (int i = 0; i < 3; ++i)
      text_line(4353, {io_Id(kTxtWerkzeugName + 2 * offer[i]), io_Int(wealth / 2000 * cut_Folterwerkzeug[offer[i]].kosten)},
                lines[i], sizeof lines[i]);
    const int pick = ask("cutscenes\\folterwahl", 4352, {cut_Name(accuser)}, shown, nullptr, 3, int32_t(cut_rnd(3)));
    // The pick is a position in the shuffled offer and has to be turned back into the instrument's
    // number.
    cut_SetProzessAntwort(info, offer[pick >= 0 && pick < 3 ? pick : 0]);
    return;
  }
  case CUT_FOLTERKNECHT_SEITE: {
    if (me != k->teilnehmer[CUT_FOLTERKNECHT]) return;
    int32_t a = ai_ProzessFolterknecht(k);
    if (human) {
      snprintf(yes, sizeof yes, "%s", "OK");
      snprintf(no, sizeof no, "%s", "Cancel");
      // Yes is stored as 1, which the main routine takes as halved pain and a gain in favour.
      // Running out of time means no.
      a = ask("cutscenes\\folterwahl", 4360, {cut_Name(me), cut_Name(accused), cut_Name(accused)}, two, nullptr, 2, 1) == 0
              ? 1
              : 0;
    }
    cut_SetProzessAntwort(info, a);
    return;
  }
  case CUT_URTEIL: {
    if (me != k->teilnehmer[CUT_RICHTER] && me != k->teilnehmer[CUT_BEISITZER1] &&
        me != k->teilnehmer[CUT_BEISITZER2])
      return;
    int32_t a = ai_ProzessRichterStimme(p, k);
    if (human) {
      text_line(4431, {}, yes, sizeof yes);
      text_line(4432, {}, no, sizeof no);
      // 1 is a vote to acquit. The default is the first line, so a judge who doesn't answer in
      // time votes for acquittal.
      a = ask("cutscenes\\prozess", 4430, {cut_Name(me)}, two, nullptr, 2, 0) == 0 ? 1 : 0;
    }
    cut_SetProzessAntwort(info, a);
    return;
  }
  case CUT_STRAFE: {
    if (me != k->teilnehmer[CUT_RICHTER]) return;
    // Three neighbouring punishments are offered, starting at this class: class 2 offers 2, 3 and
    // 4.
    const int32_t c = ai_ProzessStrafklasse(k);
    int32_t a = ai_ProzessStrafe(p, k);
    if (human) {
      const gm_Character* acc = person(accused);
      char lines[3][160];
      const char* shown[3] = {lines[0], lines[1], lines[2]};
      bool enabled[3];
      for (int i = 0; i < 3; ++i) {
        text_line(4440, {io_Id(4441 + 3 * (c + i))}, lines[i], sizeof lines[i]);
        // Punishments that gs_CheckStrafe objects to are shown but can't be clicked.
        enabled[i] = gs_CheckStrafe(acc, c + i) == 0;
      }
      // Adds the chosen line to the class; the default is the middle one, the same that
      // cut_ProzessStrafe falls back to.
      a = c + ask("cutscenes\\prozess", 4439, {cut_Name(me)}, shown, enabled, 3, 1);
    }
    cut_SetProzessAntwort(info, a);
    return;
  }
  default:
    return;
  }
}

// The answer of the participant slot, read after a decision.
const cut_Info& record(int slot) { return cut_Infos[slot]; }

// Splits the amount among the three judges by whole-number division: 100 pays 33 to each and costs
// the payer 99. Each transfer is awaited before the next is requested.
void pay(const cut_Cutscene* c, bool master, int32_t payer, int32_t amount) {
  if (!master) return;
  for (int r : {CUT_RICHTER, CUT_BEISITZER1, CUT_BEISITZER2})
    await(cm_RequestTransferGeldUnchecked(c->teilnehmer[r], payer, sv_CurrentStadt, amount / 3));
}

} // namespace

int32_t cut_ProzessAntwort(const cut_Info* info) { return info ? word_at(info, 0) : -1; }
void cut_SetProzessAntwort(cut_Info* info, int32_t answer) {
  if (info) memcpy(info->antwort, &answer, 4);
}
// Anything but 1 is a no, including the -1 of someone who gave no answer.
int32_t cut_ProzessJaNein(const cut_Info* info) { return cut_ProzessAntwort(info) == 1 ? 1 : 0; }
int32_t cut_ProzessWerkzeug(const cut_Info* info) {
  // Only the low four bits count, and the result is held within the table: 9 becomes 6, and so
  // does -1, whose low bits are 15.
  const int32_t n = cut_ProzessAntwort(info) & 0xF;
  return n > CUT_WERKZEUGE - 1 ? CUT_WERKZEUGE - 1 : n;
}
// Accepts only the three punishments that were on offer. For class 2 the answers 2 to 4 pass,
// while 7 or -1 becomes 3.
int32_t cut_ProzessStrafe(const cut_Info* info, int32_t klasse) {
  const int32_t t = cut_ProzessAntwort(info);
  return t >= klasse && t <= klasse + 2 ? t : klasse + 1;
}
// Gives 1000 for a missing record or a value that is not finite, the same strength the context
// starts with, so no NaN gets into the torture's reckoning.
float cut_ProzessStaerke(const cut_Info* info) {
  float f = 1000.0f;
  if (info) memcpy(&f, info->antwort + 4, 4);
  return std::isfinite(f) ? f : 1000.0f;
}

void cut_HumanProzess(cut_Info* info, const void* context) { decide(info, context, true); }
void cut_AiProzess(cut_Info* info, const void* context) { decide(info, context, false); }

// Checks the roles in order and stops at the first that fails, returning 0 if the trial can go
// ahead. Reasons 1 to 5 stand for an absent role, with both assessors sharing 4; 6 is a kidnapped
// and 7 an imprisoned person. Both out pointers may be null.
int32_t cut_PreProzessGrund(const cut_Cutscene* c, int32_t* failing_id, int32_t* text_out) {
  if (failing_id) *failing_id = -1;
  if (text_out) *text_out = 0;
  if (!c) return 0;
  // The torturer is checked only when the scene has six participants; with five the trial can do
  // without him.
  const int roles = c->count >= 6 ? 6 : 5;
  static constexpr int32_t kReason[6] = {1, 2, 3, 4, 4, 5};
  for (int r = 0; r < roles; ++r) {
    const gm_Character* p = person(c->teilnehmer[r]);
    int32_t reason = 0, text = 0;
    if (!p || p->kind == kRemoved || p->active == 0) {
      reason = kReason[r];
      // The second assessor and the torturer move down by one, as the assessors share a text:
      // roles 3 and 4 both give 3645 and role 5 gives 3646.
      text = kTxtFehlt + (r >= CUT_BEISITZER2 ? r - 1 : r);
    } else if (ai_Kerker(p) != 0) {
      bool kidnapped = false;
      // Goes through the actions of the kidnapping type until one names this person in its first
      // data word.
      for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kKidnapping)); a && !kidnapped; a = he_fn_Handlung())
        kidnapped = he_GetData32(a, 0) == p->id;
      reason = kidnapped ? 6 : 7;
      text = kidnapped ? kTxtEntfuehrt : kTxtGefangen;
    }
    if (reason) {
      if (failing_id) *failing_id = c->teilnehmer[r];
      if (text_out) *text_out = text;
      return reason;
    }
  }
  return 0;
}

int32_t cut_PreProzess(cut_Cutscene* c) {
  if (!c) return 0;
  const int roles = c->count >= 6 ? 6 : 5;
  int32_t failed_id = -1, text = 0;
  const int32_t reason = cut_PreProzessGrund(c, &failed_id, &text);
  if (reason) {
    for (int r = 0; r < roles; ++r) {
      const gm_Character* p = person(c->teilnehmer[r]);
      // The others are told who is missing; the person who failed the check gets no message.
      if (head(p) && p->id != failed_id) he_MessageBox(p->id, -1, io_TextRef(text), 1, kIcon, nullptr, {cut_Name(failed_id)});
    }
    const int32_t accuser = c->teilnehmer[CUT_KLAEGER];
    await(cm_RequestCheckBeweis(accuser, accuser, serial_of(c), 0));
    char line[96];
    snprintf(line, sizeof line, "trial %d refused: reason %d", c->id, reason);
    err_Log("cut", uint32_t(__LINE__), line, ERR_CH_CUTSCENE);
    return 0;
  }
  // Indexed by role; the two assessors share one announcement.
  static constexpr int32_t kAnnounce[6] = {3634, 3635, 3636, 3637, 3637, 3639};
  for (int r = 0; r < roles; ++r) {
    const gm_Character* p = person(c->teilnehmer[r]);
    if (head(p)) cut_Announce(p, c, kAnnounce[r], kTxtZusatz);
  }
  return 1;
}

void cut_MainProzess(cut_Cutscene* c) {
  if (!c) return;
  const bool master = cut_IsMasterHere(c);
  int32_t law[TOWN_GESETZ_WORTE] = {};
  gs_GetGesetz(0, law);
  // Clamped to the five entries of the factor table.
  const int32_t h = law[TOWN_GESETZ_WERT] < 0 ? 0 : law[TOWN_GESETZ_WERT] > 4 ? 4 : law[TOWN_GESETZ_WERT];
  const float harshness = cut_Haertefaktor[h];
  cut_LoadScene("Gericht.ed3");
  cut_ProzessKontext k{};
  k.widerstand = 1000.0f;
  k.zehn = 10;
  // Roles the scene doesn't have become -1, which person() turns into null.
  for (int r = 0; r < 6; ++r) k.teilnehmer[r] = r < c->count ? c->teilnehmer[r] : -1;
  int32_t rows[GS_LISTE];
  const int n = gs_ListStraftatenByStatus(serial_of(c), rows);
  k.straftaten = uint8_t(n);
  gm_Character* accuser = person(k.teilnehmer[CUT_KLAEGER]);
  gm_Character* accused = person(k.teilnehmer[CUT_ANGEKLAGTER]);
  gm_Character* judge = person(k.teilnehmer[CUT_RICHTER]);
  // These exits come before the first shared draw and before music and banks are started, so only
  // the scene has to be closed.
  if (!accuser || !accused || !judge || !person(k.teilnehmer[CUT_BEISITZER1]) ||
      !person(k.teilnehmer[CUT_BEISITZER2])) {
    cut_EndScene();
    return;
  }
  const bool torturer_set = c->count >= 6 && k.teilnehmer[CUT_FOLTERKNECHT] != -1;
  gm_Character* torturer = torturer_set ? person(k.teilnehmer[CUT_FOLTERKNECHT]) : nullptr;
  // A missing torturer matters only from three offences on, because torture isn't offered for
  // fewer.
  if (torturer_set && !torturer && n >= 3) {
    cut_EndScene();
    return;
  }
  Banks banks;
  const int32_t track = int32_t(cut_rnd(2));
  cut_PlayMusic(track == 1 ? "cd2\\ArmerDelinquent.mp3" : "cd2\\ImKerker.mp3");
  k.kosten = ai_ProzessKosten(accuser, accused);
  // 2. The court and its figures.
  const int32_t ids[5] = {k.teilnehmer[CUT_RICHTER], k.teilnehmer[CUT_KLAEGER], k.teilnehmer[CUT_ANGEKLAGTER],
                          k.teilnehmer[CUT_BEISITZER1], k.teilnehmer[CUT_BEISITZER2]};
  char figures[256] = {};
  for (int i = 0; i < 5; ++i) {
    const size_t used = strlen(figures);
    snprintf(figures + used, sizeof figures - used, "%s%s", i ? " " : "", model_of(person(ids[i]), "handwerker_MANN"));
  }
  cut_WaitScript(script_with("prozess-create2.esc", figures));
  script("prozess-richter.esc");
  script("prozess-beisitzer1.esc");
  script("prozess-beisitzer2.esc");
  cut_WaitScript(script("prozess-intro.esc"));
  // 3. The opening.
  say(4278);
  cut_WaitSeconds(3);
  say(4279, {cut_Name(accuser->id), cut_Name(accused->id), cut_Name(accuser->id)});
  cut_WaitSeconds(4);
  script("prozess-klaeger.esc");
  say(4286, {cut_Name(accused->id)});
  cut_WaitSeconds(3);
  // 4. The accusation, law by law.
  tp_sb_bank* vorwurf = banks.load("PROZESS_2_VORWURF_KOMMENTARE.sbf");
  gs_Straftat crimes[GS_LISTE];
  int32_t crime_ids[GS_LISTE];
  for (int i = 0; i < n; ++i) {
    // Copies are sorted below, so the offence table keeps its order. The ids are noted here, as
    // they are needed after the plea to close the offences.
    crimes[i] = Straftat[rows[i]];
    crime_ids[i] = crimes[i].st_id;
  }
  gs_SortStraftaten(n, crimes);
  for (int i = 0, group = 0; i < n; ++group) {
    // Takes the run of offences under the same law, from i up to but not including j. The sorting
    // has to bring equal laws together, or a law would be counted more than once.
    int j = i;
    while (j < n && crimes[j].law == crimes[i].law) ++j;
    char line[256];
    line[0] = 0;
    if (gs_DescribeStraftat(line, int32_t(sizeof line), &crimes[i], j - i)) {
      char shown[300];
      snprintf(shown, sizeof shown, "$C$Z%s", line);
      cut_Print(shown);
    }
    int32_t words[TOWN_GESETZ_WORTE] = {};
    gs_GetGesetz(crimes[i].law, words);
    // Added once for each law, not each offence: three offences against a law of 10 points with a
    // factor of 1.2 add 12.
    k.schwere += float(words[kLawPoints]) * harshness;
    speech(vorwurf, "_PROZESS_2_VORWURF_KOMMENTARE", int32_t(cut_rnd(30)), 100);
    say(4288, {io_Id(4289 + group)});
    cut_WaitSeconds(4);
    i = j;
  }
  script("prozess-richter-reden.esc");
  say(4319, {io_Int(accused->id), io_Int(n)});
  cut_WaitSeconds(3);
  script("prozess-angeklagter.esc");
  // 5. The plea.
  k.art = CUT_PLEA;
  cut_Decision(c, &k);
  if (master) gs_CloseStraftaten(accused->id, n, crime_ids);
  // This refers to the shared record, which the next decision may overwrite, so it is read in full
  // before then.
  const cut_Info& plea = record(CUT_ANGEKLAGTER);
  k.widerstand = cut_ProzessStaerke(&plea);
  bool torture_possible = false;
  if (cut_ProzessJaNein(&plea) == 1) {
    speech(banks.load("PROZESS_3_SCHULDIG.sbf"), "_PROZESS_3_SCHULDIG", 0, 0);
    say(4322, {cut_Name(accused->id), io_Id(4323 + int32_t(cut_rnd(6)))});
    const float g = eval_CalcGunst(accused, judge, 1);
    // A confession weighs by the favour between accused and judge: favour 50 takes off a tenth, so
    // 20 becomes 18. Negative favour makes the severity rise.
    k.schwere = k.schwere - g * k.schwere * 0.2f * 0.01f;
    k.gestanden = 1;
  } else {
    speech(banks.load("PROZESS_3_NICHT_SCHULDIG.sbf"), "_PROZESS_3_NICHT_SCHULDIG", 0, 0);
    say(4322, {cut_Name(accused->id), io_Id(4329 + int32_t(cut_rnd(6)))});
    // Torture needs a plea of not guilty, a torturer and at least three offences.
    torture_possible = torturer != nullptr && n > 2;
  }
  // Has to be set before the next decision, since the kind tells the deciders which role is being
  // asked.
  k.art = torture_possible ? CUT_FOLTER_FORDERN : CUT_URTEIL;
  cut_WaitSeconds(2);
  idle_scripts();
  // 8. The demand for torture.
  if (torture_possible) {
    k.kosten_halb = ai_ProzessKostenHalb(accuser, accused);
    say(4335, {io_Int(accuser->id), io_Int(accused->id), io_Int(k.kosten_halb)});
    cut_WaitSeconds(4);
    // The script plays while the accuser decides and is waited for only afterwards.
    const int32_t folter1 = script("prozess-folter-1.esc");
    cut_Decision(c, &k);
    cut_WaitScript(folter1);
    if (cut_ProzessJaNein(&record(CUT_KLAEGER)) == 0) {
      const int32_t s = script("prozess-folter-2.esc");
      say(4349);
      cut_WaitSeconds(4);
      cut_WaitScript(s);
    } else {
      // Each draw picks a spoken line and the text that goes with it, so the same number must be
      // used for both.
      const int32_t r1 = int32_t(cut_rnd(6)), r2 = int32_t(cut_rnd(6));
      speech(banks.load("PROZESS_4_FOLTER_1.sbf"), "_PROZESS_4_FOLTER_1", r1, 50);
      speech(banks.load("PROZESS_4_FOLTER_2.sbf"), "_PROZESS_4_FOLTER_2", r2, 300);
      say(4350, {io_Id(4337 + r1), io_Id(4343 + r2)});
      k.gefordert = 1;
      cut_WaitSeconds(4);
      cut_WaitScript(script("prozess-folter-3.esc"));
    }
  }
  // 9. The torture.
  if (k.gefordert) {
    // The accuser pays the judges as soon as he has demanded the torture, whatever comes of it.
    pay(c, master, accuser->id, k.kosten_halb);
    k.art = CUT_WERKZEUG;
    const int32_t klaeger = script("prozess-klaeger.esc");
    cut_Decision(c, &k);
    const int32_t w = cut_ProzessWerkzeug(&record(CUT_KLAEGER));
    // Stored before the number of rounds is worked out, so that the context handed over already
    // names the instrument.
    k.werkzeug = uint8_t(w);
    k.runden = ai_ProzessFolterRunden(&k);
    k.halber_schmerz = 0;
    char bank[96];
    snprintf(bank, sizeof bank, "PROZESS_5_FOLTER2_%s.sbf", cut_Folterwerkzeug[w].name);
    tp_sb_bank* werkzeug = banks.load(bank);
    tp_sb_bank* gestehen = banks.load("PROZESS_5_FOLTER2_GESTEHEN.sbf");
    tp_sb_bank* weiter = banks.load("PROZESS_5_FOLTER2_WEITER.sbf");
    tp_sb_bank* unschuld = banks.load("PROZESS_5_FOLTER2_UNSCHULDSBETEUERUNG.sbf");
    say(4354, {cut_Name(accuser->id), io_Id(kTxtWerkzeugName + 2 * w)});
    cut_WaitSeconds(4);
    cut_WaitSeconds(2);
    cut_WaitScript(klaeger);
    k.art = CUT_FOLTERKNECHT_SEITE;
    cut_Decision(c, &k);
    k.halber_schmerz = cut_ProzessJaNein(&record(CUT_FOLTERKNECHT));
    // A torturer who takes the accused's side gains favour. He can't be null here, as the demand
    // is possible only with a torturer present.
    if (k.halber_schmerz && master) await(cm_RequestChangeGunst(torturer->id, accused->id, kFolterGunst, 1));
    const size_t used = strlen(figures);
    // The torturer is added as the sixth figure; the five of the court keep their places in the
    // line.
    snprintf(figures + used, sizeof figures - used, " %s", model_of(torturer, "handwerker_MANN"));
    // The chamber is loaded on top of the court, so the court's universe is remembered and made
    // current again after the torture.
    const int32_t court = d3_CurrentUniverse;
    cut_LoadScene("ob_GEFAENGNIS_FOLTERKAMMER.ed3");
    cut_WaitScript(script_with("folter-create.esc", figures));
    say(4361);
    cut_WaitSeconds(4);
    char path[96];
    snprintf(path, sizeof path, "folter\\%s", cut_Folterwerkzeug[w].skript);
    const int32_t instrument = script(path);
    cut_WaitSeconds(5);
    const int32_t r = int32_t(cut_rnd(5));
    char name[64];
    snprintf(name, sizeof name, "_PROZESS_5_FOLTER2_%s", cut_Folterwerkzeug[w].name);
    speech(werkzeug, name, r, 800);
    // An instrument has five texts in a row, and the draw picks one of them along with its voice
    // line: instrument 2 uses 4380 to 4384.
    say(4369, {io_Id(cut_Folterwerkzeug[w].text + r)});
    cut_WaitSeconds(5);
    // The outcome comes back in the context: whether he confessed is read just below, and the pain
    // only at the very end.
    ai_ProzessFolter(&k);
    cut_WaitScript(instrument);
    if (k.gestanden_folter) {
      const int32_t r10 = int32_t(cut_rnd(10));
      speech(gestehen, "_PROZESS_5_FOLTER2_GESTEHEN", r10, 0);
      speech(weiter, "_PROZESS_5_FOLTER2_WEITER", r10, 500);
      say(4409 + r10);
      say(4405);
      cut_WaitSeconds(4);
      say(4419, {cut_Name(accused->id), cut_Name(accuser->id)});
      // A confession under torture raises the severity by a tenth and holding out takes off a
      // fifth: 20 becomes 22 or 16.
      k.schwere *= 1.1f;
    } else {
      const int32_t r6 = int32_t(cut_rnd(6));
      say(4363 + r6);
      speech(unschuld, "_PROZESS_5_FOLTER2_UNSCHULDSBETEUERUNG", r6, 500);
      cut_WaitSeconds(5);
      say(4420, {cut_Name(accused->id), cut_Name(accuser->id)});
      k.schwere *= 0.8f;
    }
    cut_WaitSeconds(4);
    cut_WaitScript(script("folterexit.esc"));
    if (!cut_Silent && d3_CurrentUniverse != court) d3_Hook.d3_SetUniverse(court, false);
    idle_scripts();
    tp_sb_bank* ergebnis = banks.load("PROZESS_6_FOLTERERGEBNIS.sbf");
    script("prozess-richter-reden.esc");
    speech(ergebnis, "_PROZESS_6_FOLTERERGEBNIS", k.gestanden_folter ? 0 : 1, 100);
    say(4421, {io_Int(accused->id), io_Id(k.gestanden_folter ? 4422 : 4423)});
    cut_WaitSeconds(4);
  }
  // 10. The vote is announced.
  speech(banks.load("PROZESS_6_ANKUENDIGUNG.sbf"), "_PROZESS_6_ANKUENDIGUNG", 0, 0);
  script("prozess-richter-reden.esc");
  say(4424);
  cut_WaitSeconds(4);
  script("prozess-richter.esc");
  script("prozess-beisitzer1.esc");
  script("prozess-beisitzer2.esc");
  // 11. The vote: the judge's record, then the assessors' two records after it.
  k.art = CUT_URTEIL;
  cut_Decision(c, &k);
  tp_sb_bank* abstimmung = banks.load("PROZESS_6_ABSTIMMUNG_ERGEBNISSE.sbf");
  int acquit = 0;
  for (int r : {CUT_RICHTER, CUT_BEISITZER1, CUT_BEISITZER2}) {
    // A judge who is gone casts no vote; as two acquittals are still needed, this works against
    // the accused.
    if (!person(c->teilnehmer[r])) continue;
    const int32_t vote = cut_ProzessJaNein(&record(r));
    acquit += vote;
    say(4429, {cut_Name(c->teilnehmer[r])});
    cut_WaitSeconds(2);
    say(4433 + vote);
    // Three spoken variants for each vote: 0 to 2 for guilty and 3 to 5 for acquittal.
    speech(abstimmung, "_PROZESS_6_ABSTIMMUNG_ERGEBNISSE", vote * 3 + int32_t(cut_rnd(3)), 0);
    cut_WaitSeconds(2);
  }
  for (const char* s : {"prozess-abstimmen-1.esc", "prozess-abstimmen-2.esc", "prozess-abstimmen-3.esc"}) script(s);
  tp_sb_bank* acht = banks.load("PROZESS_8.sbf");
  // Two votes are needed to acquit, so a single one still leads to a punishment.
  if (acquit < 2) {
    // 12. Guilty: the judge's punishment.
    k.art = CUT_STRAFE;
    // Worked out from the same context the judge is given, so the range checked here matches the
    // one he chose from.
    const int32_t klasse = ai_ProzessStrafklasse(&k);
    cut_Decision(c, &k);
    const int32_t t = cut_ProzessStrafe(&record(CUT_RICHTER), klasse);
    // Counts towards a mission only for an accuser of kind 6 who brings a punishment of 4 or more
    // upon an office holder.
    if (t >= 4 && accuser->kind == 6 && accused->amt != 0) main_AuftragCountEvent(accuser, kMissionEvent);
    tp_sb_bank* schuldig = banks.load("PROZESS_7_SCHULDIG.sbf");
    speech(schuldig, "_PROZESS_7_SCHULDIG", accused->sex == 1 ? 1 : 0, 100);
    say(4436, {cut_Name(accused->id)});
    say(4437);
    speech(schuldig, "_PROZESS_7_SCHULDIG", 2, 250);
    cut_WaitSeconds(3);
    char sentence[256];
    if (gs_GetStrafeText(accused, t, sentence, int32_t(sizeof sentence))) cut_Print(sentence);
    speech(banks.load("PROZESS_7_STRAFEN.sbf"), "_PROZESS_7_STRAFEN", t, 100);
    speech(acht, "_PROZESS_8", accused->sex == 1 ? 1 : 0, 200);
    if (master) gs_StrafeAusfuehren(accused, t);
    say(4438);
    // The loser bears the cost: the accused here, the accuser after an acquittal. Half the cost of
    // a torture may already have been paid by the accuser on top.
    pay(c, master, accused->id, k.kosten);
    cut_WaitSeconds(6);
    say(4476, {io_Int(k.kosten), io_Int(accused->id)});
    cut_WaitSeconds(3);
  } else {
    speech(banks.load("PROZESS_7_NICHT_SCHULDIG.sbf"), "_PROZESS_7_NICHT_SCHULDIG", accused->sex == 1 ? 1 : 0, 100);
    speech(acht, "_PROZESS_8", accuser->sex == 1 ? 3 : 2, 200);
    script("prozess-abstimmen-3.esc");
    say(4435, {cut_Name(accused->id)});
    cut_WaitSeconds(4);
    say(4476, {io_Int(k.kosten), io_Int(accuser->id)});
    cut_WaitSeconds(3);
    pay(c, master, accuser->id, k.kosten);
  }
  // 13. The end.
  if (master && k.gefordert && k.schmerz < 0.0f) ew_ChangeVitalitaet(accused->slot, std::round(k.schmerz));
  cut_FadeOut();
  cut_WaitScript(script("prozess-ende.esc"));
  cut_WaitScript(script("prozess-exit.esc"));
  // Empties the speech queue while the banks are still loaded; they are freed when this function
  // returns.
  if (!cut_Silent) gm_Hook.snd_ClearQueue();
  cut_EndScene();
  cut_StopMusic();
}
