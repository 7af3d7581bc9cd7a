// Court cases and personal pressure. The trial books its court's first free day, asks the
// crime module for evidence and hands over to the trial cutscene on the day; the fine and the
// pillory count down on their one copy. The threat, the intimidation, the blackmail, the
// insult and the pamphlet are decided by the requester's copy, which alone sends commands;
// the denunciation and the insult's message live on the recipient's machine. One machine
// draws alone each time, so every draw comes from the local stream.
#include "actions/handlers/he_justiz.h"

#include <cmath>
#include <cstring>

#include "actions/he.h"
#include "actions/he_apevent.h"
#include "actions/he_event.h"
#include "actions/he_news.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "ai/amt_helpers.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "scripts/cut.h"
#include "town/amt.h"
#include "town/gs.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int32_t kIconNews = 1412, kIconPerson = 1416, kIconCourt = 1422;
constexpr int32_t kSlots = GM_MAX_CHARACTERS;
constexpr uint8_t kCutFlags = 162;
constexpr uint8_t kCutProzess = 2, kCutDuell = 4;
// Spreads the pamphlet's favour commands over the day. The runs are an hour apart from minute 1 to
// the end after 24 hours, so there are about 25 of them and at most 400 slots are visited.
constexpr int kVisitsPerRun = 16;
constexpr int32_t kCloseAsked = HE_BAR_CLOSE_ASKED;
constexpr int32_t kMissionErpressung = 11;
constexpr int kEvidenceShuffled = 16, kEvidenceTaken = 3;
constexpr int32_t kCardWidth = 72, kCardHeight = 96;

constexpr int32_t kTxtProzessAbgelehnt = 6091, kTxtProzessKlaeger = 6092, kTxtProzessAngeklagt = 6093;
constexpr int32_t kTxtProzessSchoeffe = 6094, kTxtProzessRichter = 6095;
constexpr int32_t kTxtDrohung = 4973, kTxtDrohungEnde = 4976;
constexpr int32_t kTxtAnschwaerzen = 4982, kTxtAnschwaerzenJa = 4983, kTxtAnschwaerzenNein = 4984;
constexpr int32_t kTxtErpressung = 6491, kTxtErpressungEndeErpresser = 6492, kTxtErpressungEndeOpfer = 6493;
constexpr int32_t kTxtFurcht = 6500;
constexpr int32_t kTxtIhn = 6504, kTxtSie = 6505;
constexpr int32_t kTxtBeleidigung = 6507, kTxtBeleidigungKopf = 6508;
constexpr int32_t kTxtKneift = 6529, kTxtDuellHerausgeforderter = 6530, kTxtDuellHerausforderer = 6531;

constexpr char kFormFrage[] = "Berufe\\Messagebox_Meisterpruefung";
constexpr char kFormBeleidigung[] = "Special\\Beleidigung";
constexpr char kSpeechVorladung[] = "_NACHRICHTEN_HS_16", kSpeechKlage[] = "_NACHRICHTEN_HS_15";
constexpr char kSpeechSchoeffe[] = "_NACHRICHTEN_HS_11", kSpeechRichter[] = "_NACHRICHTEN_HS_12";
constexpr char kSpeechFurcht[] = "_NACHRICHTEN_HS_20", kSpeechErpressung[] = "_NACHRICHTEN_HS_21";
constexpr char kSpeechDuell[] = "_DUELL_INTRO_EVENT_DUELLANTEN_HS_00";
constexpr char kSampleNeu[] = "NeueMessage_s_01";

// The offence numbers handed to gs_CheckStraftat by the acts below.
enum Law : int { kLawPamphlet = 3, kLawBeleidigung = 4, kLawDrohung = 18, kLawErpressung = 21 };

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool ended(const HE* a) { return a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE; }

// A person by an id of the type data: null for an unknown id or a dead person.
gm_Character* living(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->slot != GM_SLOT_NONE && p->kind != 15 ? p : nullptr;
}
gm_Character* at(const HE* a, int32_t offset) { return living(he_GetData32(a, offset)); }
bool human(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
// -1 stands for a missing person in the slot and id helpers, so message arguments can be built
// without null tests.
int32_t slot_of(const gm_Character* p) { return p ? int32_t(p->slot) : -1; }
int32_t id_of(const gm_Character* p) { return p ? p->id : -1; }

// Counts from the current date, not from the old next_run, so a late run shifts those after it.
void later(HE* a, int32_t hours, int32_t minutes) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, hours, minutes, 0);
}
// 6:30 (or 10:00) on the next day.
gm_Date next_day_at(const gm_Date& from, int32_t hour, int32_t minute) {
  // Adds the day before setting the time, so the result is on the following day whether it is now
  // early or late: 8:00 and 23:00 both lead to 10:00 tomorrow.
  gm_Date d = from;
  gm_AddTime(&d, 24, 0, 0);
  gm_SetTimeOfDay(&d, hour, minute, 0);
  return d;
}

int32_t home_id(const gm_Character* p) {
  const gm_GebaeudeInst* h = p ? gm_GetWohnsitz(p) : nullptr;
  return h ? h->id : -1;
}
// The offender's home counts first, the victim's is the substitute, and -1 remains when neither
// has one.
int32_t place_of(const gm_Character* offender, const gm_Character* victim) {
  int32_t place = home_id(offender);
  return place != -1 ? place : home_id(victim);
}

// The pair is ordered: denunciation_outcome sends it both ways round when both sides are to
// change. A missing person cancels the request.
void favour(const gm_Character* a, const gm_Character* b, int32_t change) {
  if (a && b) cm_RequestChangeGunst(a->id, b->id, change, 1);
}
void bits(const gm_Character* p, uint32_t bit, bool on) {
  // The last argument is the mask and the one before it the value. Switching off sends 0 under the
  // same mask, so the person's other flags stay as they are.
  if (p) cm_RequestSetBits(p->id, int32_t(GM_CHR_FLAGS), 4, on ? int32_t(bit) : 0, int32_t(bit));
}

// Participants are set to -1 so that places not filled in name nobody.
HE_request request(uint8_t type, int32_t person, int32_t owner, uint8_t flags) {
  HE_request r = he_NewRequest(type, person, flags);
  r.owner = owner;
  for (int32_t& p : r.participant) p = -1;
  return r;
}
// Copies bytes because the data is a plain byte array and an offset need not be aligned for a
// 32-bit write.
void put(HE_request& r, int32_t offset, int32_t v) { std::memcpy(r.data + offset, &v, 4); }

void print(int32_t form, int32_t window, io_TextRef text, std::initializer_list<io_Arg> args) {
  d2_Form* f = d2_GetForm(form);
  // A window number must be below the count: printing into window 3 needs a form with at least
  // four windows.
  if (!f || f->window_count <= window) return;
  d2_SetForm(form, window);
  io_Text(text, args);
}

// The button of this action's form clicked this frame, kCloseAsked for the bar's close, else 0.
int32_t answer(const he_EventBarSlot* slot) { return he_EventBarAnswer(slot); }

void leave(HE* a) {
  // Leaves the bar first, while the action still exists to be found there.
  he_RemoveFromEventBar(a);
  he_Free(a);
}

void speech(const char* name) { gm_Hook.snd_QueueSpeech(0, nullptr, name, 0, 0); }

// ---- the trial ----

void trial_box(int32_t to, int32_t text, int32_t flags, const char* speech_name, std::initializer_list<io_Arg> args) {
  // A participant removed since the evidence answer is skipped: he_MessageBox refuses him.
  if (living(to)) he_MessageBox(to, -1, io_TextRef(text), flags, kIconNews, speech_name, args);
}

// Sends the summons once the evidence is accepted. The sixth person gets the judge's text. Someone
// missing has id -1, which trial_box drops, while the others still read the letter with -1 in his
// place.
void tell_trial(const HE* a) {
  const gm_Character* accuser = at(a, he_proz::ACCUSER);
  const gm_Character* accused = at(a, he_proz::ACCUSED);
  const gm_Character* judge = at(a, he_proz::JUDGE);
  const gm_Character* j1 = at(a, he_proz::JUROR1);
  const gm_Character* j2 = at(a, he_proz::JUROR2);
  const gm_Date date = he_GetDataDate(a, he_proz::DATE);
  const int32_t hour = date.hour;
  trial_box(id_of(accused), kTxtProzessAngeklagt, 0, kSpeechVorladung,
            {io_Int(slot_of(accuser)), io_Dat(&date), io_Int(hour), io_Int(slot_of(judge)), io_Int(slot_of(j1)),
             io_Int(slot_of(j2))});
  trial_box(id_of(accuser), kTxtProzessKlaeger, 1, kSpeechKlage,
            {io_Int(slot_of(accused)), io_Dat(&date), io_Int(hour), io_Int(slot_of(judge)), io_Int(slot_of(j1)),
             io_Int(slot_of(j2))});
  for (const gm_Character* j : {j1, j2})
    trial_box(id_of(j), kTxtProzessSchoeffe, 0, kSpeechSchoeffe,
              {io_Int(slot_of(accuser)), io_Int(slot_of(accused)), io_Dat(&date), io_Int(hour)});
  const gm_Character* sixth = at(a, he_proz::SIXTH);
  for (const gm_Character* j : {judge, sixth})
    trial_box(id_of(j), kTxtProzessRichter, 0, kSpeechRichter,
              {io_Int(slot_of(accuser)), io_Int(slot_of(accused)), io_Dat(&date), io_Int(hour)});
}

void refuse_trial(const HE* a, int32_t icon) {
  const gm_Character* accuser = at(a, he_proz::ACCUSER);
  const gm_Character* accused = at(a, he_proz::ACCUSED);
  if (accuser)
    he_MessageBox(accuser->id, -1, io_TextRef(kTxtProzessAbgelehnt), 0, icon, nullptr,
                  {io_Int(slot_of(accuser)), io_Int(slot_of(accused))});
}

void request_trial_cutscene(const HE* a) {
  gm_Date start = gm_CurrentDate;
  // The scene starts 45 minutes after this run, which itself is due at the booked hour.
  gm_AddTime(&start, 0, 45, 0);
  constexpr int32_t kOrder[] = {he_proz::ACCUSER, he_proz::ACCUSED, he_proz::JUDGE,
                                he_proz::JUROR1, he_proz::JUROR2, he_proz::SIXTH};
  int32_t ids[6];
  for (int i = 0; i < 6; ++i) ids[i] = id_of(at(a, kOrder[i]));
  // The sixth person stands last in the order, so a count of 5 simply leaves him out. The count
  // follows the stored id, not whether he still lives; a dead participant is passed as -1.
  cut_Cutscene c = cut_NewRequest(kCutProzess, ids, he_GetData32(a, he_proz::SIXTH) == -1 ? 5 : 6, start, kCutFlags);
  const int32_t serial = he_GetSerial(a);
  // The scene's data carries the trial's serial in its first four bytes and the court in the
  // fifth, which ties it to this case.
  std::memcpy(c.daten, &serial, 4);
  c.daten[4] = a->data[he_proz::COURT];
  cm_RequestCutscene(&c);
}

// ---- the insult ----

int32_t insult_text(const HE* a, int32_t offset, int32_t first) {
  // Read as unsigned 16 bits and checked against its group of texts. A value outside falls back to
  // the first text, so bad data cannot select an unrelated one.
  const int32_t v = uint16_t(he_GetData16(a, offset));
  return v >= first && v < first + HE_INSULT_CHOICES ? v : first;
}

// The backed-down person's office group loses respect for him: his office's group, a drawn
// one when his office is not found, none when he holds no office.
void office_respect(gm_Character* insulted, const gm_Character* insulter) {
  if (!insulted || insulted->amt == 0) return;
  amt_Slot slot;
  amt_AmtTyp type;
  // The group in type is used only when the office was found. Otherwise one of the groups 1 to 3
  // is drawn.
  const int group = amt_GetAmtOfCharacter(insulted, &slot, &type) ? int(type.gruppe) : 1 + rnd_LocalGet(3);
  // The insulter's talent raises the loss: at 0.5 it is 9 + 4 plus a draw of 0 to 7, so 13 to 20.
  // The value is negated on sending.
  const int32_t loss = 9 + int32_t(std::trunc(8.0f * gm_GetTalent(insulter, 4))) + rnd_LocalGet(8);
  amt_ChangeBeziehungGruppe(insulted, group, -loss);
}

int32_t pronoun(const gm_Character* p) { return p && p->sex == 1 ? kTxtSie : kTxtIhn; }

// Requests the flag for both persons and notes in the insult's own data that it was this insult
// that set it. unmark_duel relies on that note.
void mark_duel(HE* a, const gm_Character* insulter, const gm_Character* insulted, bool on) {
  bits(insulter, HE_FLAG_DUELL, on);
  bits(insulted, HE_FLAG_DUELL, on);
  he_SetDataByte(a, he_beleid::MARKED, on ? 1 : 0);
}

// Clears the marks of the insult only where this insult set them: a refused second insult
// must not take them from the first.
void unmark_duel(HE* a) {
  if (!a->data[he_beleid::MARKED]) return;
  mark_duel(a, at(a, he_beleid::INSULTER), at(a, he_beleid::INSULTED), false);
}

void duel_told(const HE* insult, const gm_Character* insulter, const gm_Character* insulted, bool both) {
  // The date announced is the insult's next_run, so a caller must have set the duel's time before
  // calling.
  const gm_Date date = insult->next_run;
  he_MessageBox(insulter->id, -1, io_TextRef(kTxtDuellHerausforderer), 0, kIconPerson, kSpeechDuell,
                {io_Int(insulted->slot), io_Dat(&date), io_Int(insulted->slot)});
  if (both)
    he_MessageBox(insulted->id, -1, io_TextRef(kTxtDuellHerausgeforderter), 0, kIconPerson, kSpeechDuell,
                  {io_Int(insulter->slot), io_Dat(&date), io_Int(insulter->slot)});
}

void backed_down(const gm_Character* insulter, gm_Character* insulted, int32_t icon) {
  // Tells the insulter, then lowers the respect for the insulted person. Ending the insult and
  // clearing duel flags is left to the caller.
  he_MessageBox(insulter->id, -1, io_TextRef(kTxtKneift), 0, icon, nullptr,
                {io_Int(insulted->slot), io_Int(insulted->slot), io_Id(pronoun(insulted))});
  office_respect(insulted, insulter);
}

// ---- the pamphlet ----

bool coprime_stride(int32_t s) { return s > 0 && s < kSlots && (s % 2) != 0; }

float talent_value(float v) { return v >= 0.0f && v <= 1.0f ? v : 0.0f; } // NaN too

int count_pamphlets() {
  int n = 0;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* h = he_OrderAt(rank);
    // A negative phase means the pamphlet is ending, and it no longer takes up a place.
    if (h->type == HE_PAMPHLET && h->phase >= 0) ++n;
  }
  return n;
}

} // namespace

// ---- request helpers ----

int32_t he_RequestProzess(int32_t accuser, int32_t accused, int32_t judge, int32_t juror1, int32_t juror2,
                          int32_t sixth) {
  // As in the other request helpers, -1 means that nothing was requested; otherwise the number of
  // the allocation request is returned.
  if (!living(accuser)) return -1;
  HE_request r = request(HE_PROZESS, accuser, accuser, HE_FLAG_DECIDING);
  put(r, he_proz::ACCUSER, accuser);
  put(r, he_proz::ACCUSED, accused);
  put(r, he_proz::JUDGE, judge);
  put(r, he_proz::JUROR1, juror1);
  put(r, he_proz::JUROR2, juror2);
  put(r, he_proz::SIXTH, sixth);
  r.data[he_proz::COURT] = uint8_t(sv_CurrentStadt);
  // No evidence request exists yet. he_AllocProzess stores its number here.
  put(r, he_proz::CHECK, -1);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestDrohen(int32_t threatener, int32_t victim) {
  if (!living(victim)) return -1;
  // Unlike the other acts, this action belongs to the victim's person and has no owner.
  HE_request r = request(HE_DROHEN, victim, -1, HE_FLAG_DECIDING);
  put(r, he_druck::VICTIM46, victim);
  put(r, he_druck::THREATENER46, threatener);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestFurcht(int32_t intimidator, int32_t intimidated) {
  if (!living(intimidator)) return -1;
  HE_request r = request(HE_FURCHT_EINFLOESSEN, intimidator, intimidator, HE_FLAG_DECIDING);
  put(r, he_druck::INTIMIDATOR75, intimidator);
  put(r, he_druck::INTIMIDATED75, intimidated);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestAnschwaerzen(int32_t denouncer, int32_t denounced, int32_t recipient, bool bar) {
  if (!living(recipient)) return -1;
  // The bar decides whether a human recipient can answer: without it, phase 0 of
  // he_RunAnschwaerzenMsg finds no slot and frees the action with no outcome.
  HE_request r = request(HE_ANSCHWAERZEN_MSG, recipient, bar ? recipient : -1,
                         bar ? uint8_t(HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR) : uint8_t(HE_FLAG_RESTRICTED));
  put(r, he_druck::DENOUNCED47, denounced);
  put(r, he_druck::DENOUNCER47, denouncer);
  put(r, he_druck::RECIPIENT47, recipient);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestErpressung(int32_t blackmailer, int32_t victim) {
  if (!living(blackmailer)) return -1;
  HE_request r = request(HE_ERPRESSUNG, blackmailer, blackmailer, HE_FLAG_DECIDING);
  put(r, he_druck::BLACKMAILER69, blackmailer);
  put(r, he_druck::VICTIM69, victim);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestBeleidigung(int32_t insulter, int32_t insulted) {
  if (!living(insulter)) return -1;
  HE_request r = request(HE_BELEIDIGUNG, insulter, insulter, HE_FLAG_DECIDING);
  put(r, he_beleid::INSULTER, insulter);
  put(r, he_beleid::INSULTED, insulted);
  // Both halves of the insult are drawn here and travel in the request, so the text is settled
  // before the message is shown.
  const uint16_t first = uint16_t(HE_INSULT_FIRST + rnd_LocalGet(HE_INSULT_CHOICES));
  const uint16_t second = uint16_t(HE_INSULT_SECOND + rnd_LocalGet(HE_INSULT_CHOICES));
  std::memcpy(r.data + he_beleid::TEXT, &first, 2);
  std::memcpy(r.data + he_beleid::TEXT2, &second, 2);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestPamphlet(int32_t writer, int32_t target) {
  if (!living(writer)) return -1;
  // The writer is not in the data; he_AllocPamphlet finds him through the action's character slot.
  HE_request r = request(HE_PAMPHLET, writer, -1, HE_FLAG_DECIDING);
  put(r, he_pamph::TARGET, target);
  return cm_RequestAllocHE(&r);
}

// ---- the trial (44) ----

void he_AllocProzess(HE* a) {
  gm_Date date = next_day_at(gm_CurrentDate, 10, 0);
  // Set before the deciding test, so the other copies hold a valid date too.
  he_SetDataDate(a, he_proz::DATE, &date);
  a->next_run = gm_CurrentDate;
  if (!deciding(a)) return;
  const gm_Character* accuser = at(a, he_proz::ACCUSER);
  const gm_Character* accused = at(a, he_proz::ACCUSED);
  if (!accuser || !accused || accuser == accused) return he_SendPhase(a, 255);
  const uint8_t court = a->data[he_proz::COURT];
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* b = he_OrderAt(rank);
    // Skips other types, this trial itself, trials that are ending and those of other courts.
    if (b->type != HE_PROZESS || b->serial == a->serial || b->phase < 0 || b->data[he_proz::COURT] != court) continue;
    // One open trial per accuser and court: a second one is refused with a message and ended.
    if (he_GetData32(b, he_proz::ACCUSER) == accuser->id) {
      refuse_trial(a, kIconCourt);
      a->next_run = gm_CurrentDate;
      return he_SendPhase(a, 255);
    }
    const gm_Date theirs = he_GetDataDate(b, he_proz::DATE);
    // Moves this trial to the day after a booking on the same or a later day. With trials in
    // rounds 5 and 6 and a wish for 5, it goes to 6 and then to 7. Seen in the other order it goes
    // straight to 7, and the trial in round 5 changes nothing more.
    if (theirs.round >= date.round) {
      date = next_day_at(theirs, 10, 0);
      he_SetDataDate(a, he_proz::DATE, &date);
    }
  }
  // A last argument of 1 asks for evidence in the name of this trial's serial; he_RunProzess
  // passes 0 to give it up again. The number is kept for polling in phase 0.
  he_SetData32(a, he_proz::CHECK, cm_RequestCheckBeweis(accuser->id, accused->id, he_GetSerial(a), 1));
  he_SendPhase(a, 0);
}

// Phase 0 waits for the evidence answer, phase 1 for the day of the trial, on the deciding copy.
// The undoing of the evidence request must come before the ended test, which leaves the function.
void he_RunProzess(HE* a) {
  // Ended by the person check (a person of the trial left): its crimes are open again.
  if (a->phase == HE_PHASE_GONE && deciding(a))
    cm_RequestCheckBeweis(he_GetData32(a, he_proz::ACCUSER), he_GetData32(a, he_proz::ACCUSED), he_GetSerial(a), 0);
  if (ended(a)) return he_End(a);
  if (!deciding(a) || he_Waiting(a)) return;
  if (a->phase == 0) {
    const int32_t state = cm_GetRequestState(he_GetData32(a, he_proz::CHECK));
    if (state == CM_STATE_PENDING) return;
    if (state == CM_STATE_DONE) {
      // The next run is due at the booked date, so phase 1 starts no earlier than the trial's
      // hour.
      a->next_run = he_GetDataDate(a, he_proz::DATE);
      tell_trial(a);
      // Kept, so that no later run reads the evidence answer again before phase 1 arrives.
      return he_SendPhase(a, 1);
    }
    // A failed evidence check ends the case. Only the accuser hears of it; the others were never
    // told.
    refuse_trial(a, kIconNews);
    a->next_run = gm_CurrentDate;
    gm_AddTime(&a->next_run, 0, 2, 0);
    return he_SendPhase(a, 255);
  }
  if (a->phase == 1) {
    // The cutscene takes over from here, and this action ends two minutes later without judging
    // anything itself.
    request_trial_cutscene(a);
    gm_AddTime(&a->next_run, 0, 2, 0);
    he_SendPhase(a, 255);
  }
}

// ---- the fine (91), the pillory (92) and type 90 ----

void he_AllocGeldstrafe(HE* a) { later(a, 0, 5); }

// One instalment a day: with three left, payments fall five minutes after the sentence and 24 and
// 48 hours later, then the action ends.
void he_RunGeldstrafe(HE* a) {
  if (ended(a)) return he_End(a);
  if (a->phase != 0) return;
  const gm_Character* convict = gm_CharacterAt(a->character_slot);
  const int32_t amount = he_GetData32(a, he_strafe::AMOUNT);
  const int32_t left = he_GetData32(a, he_strafe::LEFT) - 1;
  // left is already reduced by this instalment, so a count of 0 at the start gives -1 and the
  // action goes without a payment.
  if (!convict || amount <= 0 || left < 0) return he_Free(a);
  // A refused transfer (too little money) counts as paid all the same.
  cm_RequestTransferGeld(-1, convict->id, sv_CurrentStadt, amount);
  he_SetData32(a, he_strafe::LEFT, left);
  if (left == 0) return he_End(a);
  later(a, 24, 0);
}

void he_AllocPranger(HE* a) { later(a, 0, 5); }

// Runs like the fine, with the same two data fields, but the amount is read as action points and
// entered as an action-point event.
void he_RunPranger(HE* a) {
  if (ended(a)) return he_End(a);
  if (a->phase != 0) return;
  const gm_Character* convict = gm_CharacterAt(a->character_slot);
  const int32_t points = he_GetData32(a, he_strafe::AMOUNT);
  const int32_t left = he_GetData32(a, he_strafe::LEFT) - 1;
  if (!convict || points <= 0 || left < 0) return he_Free(a);
  char label[HE_AP_TEXT];
  io_TextBuffer(label, int32_t(sizeof label), io_TextRef(HE_TXT_PRANGER), {});
  // Negative, because the day in the pillory takes points away.
  he_RegisterApEvent(convict->slot, label, -points, 0);
  he_SetData32(a, he_strafe::LEFT, left);
  if (left == 0) return he_Free(a);
  later(a, 24, 0);
}

// Nothing happens during these 96 hours. The action stands as a record for that time and then ends
// through he_RunEskorteVerhindern.
void he_AllocEskorteVerhindern(HE* a) { later(a, 96, 0); }

void he_RunEskorteVerhindern(HE* a) {
  if (ended(a)) return he_End(a);
  if (a->phase != 0 || !deciding(a) || he_Waiting(a)) return;
  later(a, 0, 2);
  he_SendPhase(a, 255);
}

// ---- the threat (46) ----

void he_AllocDrohen(HE* a) {
  a->pending_change = -1;
  if (!deciding(a)) return;
  const gm_Character* victim = at(a, he_druck::VICTIM46);
  const gm_Character* threatener = at(a, he_druck::THREATENER46);
  // Nobody can threaten himself, and both must live. The action is made due at once and its end is
  // sent.
  if (!victim || !threatener || victim == threatener) {
    a->next_run = gm_CurrentDate;
    return he_SendPhase(a, 255);
  }
  later(a, 48, 0);
  cm_RequestSetHE(0, a);
  favour(threatener, victim, -20);
  he_MessageBox(victim->id, -1, io_TextRef(kTxtDrohung), 0, kIconNews, "",
                {io_Int(threatener->slot), io_Int(threatener->slot)});
  // The offence is recorded with the threatener's home as its place, or the victim's when he has
  // none.
  gs_CheckStraftat(kLawDrohung, 1, threatener, victim->id, place_of(threatener, victim));
}

void he_RunDrohen(HE* a) {
  if (ended(a)) return he_End(a);
  if (!deciding(a) || he_Waiting(a) || a->phase != 0) return;
  const gm_Character* victim = at(a, he_druck::VICTIM46);
  const gm_Character* threatener = at(a, he_druck::THREATENER46);
  // After 48 hours the threatener alone is told that the threat is over. If either has died, no
  // message is sent and the action just ends.
  if (victim && threatener) {
    he_MessageBox(threatener->id, -1, io_TextRef(kTxtDrohungEnde), 0, kIconPerson, nullptr, {io_Int(victim->slot)});
    later(a, 0, 1);
  } else {
    a->next_run = gm_CurrentDate;
  }
  he_SendPhase(a, 255);
}

// ---- the intimidation (75) ----

void he_AllocFurchtEinfloessen(HE* a) {
  a->pending_change = -1;
  if (!deciding(a)) return;
  // Set before the checks, because the message below takes the end of the intimidation from
  // next_run.
  later(a, 24, 0);
  const gm_Character* intimidator = at(a, he_druck::INTIMIDATOR75);
  const gm_Character* intimidated = at(a, he_druck::INTIMIDATED75);
  if (!intimidator || !intimidated || intimidator == intimidated) {
    a->next_run = gm_CurrentDate;
    return he_SendPhase(a, 255);
  }
  const gm_Date end = a->next_run;
  he_MessageBox(intimidated->id, -1, io_TextRef(kTxtFurcht), 0, kIconPerson, kSpeechFurcht,
                {io_Int(intimidator->slot), io_Dat(&end), io_Int(intimidator->slot)});
  he_SendPhase(a, 0);
}

void he_RunFurchtEinfloessen(HE* a) {
  if (deciding(a) && he_Waiting(a)) return;
  if (ended(a)) return he_End(a);
  if (a->phase != 0 || !deciding(a)) return;
  // The 24 hours are over. Nothing is sent but the end itself, for the intimidation brought no
  // favour change here that would have to be undone.
  later(a, 0, 2);
  he_SendPhase(a, 255);
}

// ---- the denunciation (47) ----

namespace {

// Used for a clicked answer and for a drawn one. Belief costs favour between the denounced person
// and the recipient; disbelief strikes denouncer and recipient, in both directions.
void denunciation_outcome(bool yes, const gm_Character* denouncer, const gm_Character* denounced,
                          const gm_Character* recipient) {
  he_MessageBox(denouncer->id, -1, io_TextRef(yes ? kTxtAnschwaerzenJa : kTxtAnschwaerzenNein), 0, kIconNews, nullptr,
                {io_Int(recipient->slot), io_Int(denounced->slot)});
  if (yes) {
    favour(denounced, recipient, -20);
  } else {
    favour(denouncer, recipient, -15);
    favour(recipient, denouncer, -15);
  }
}

} // namespace

void he_AllocAnschwaerzenMsg(HE* a) { a->next_run = gm_CurrentDate; }

// Phase 0 opens the question in the bar, phase 1 waits for a click, phase 2 lets the talents
// decide. If one of the three persons is gone, the message closes without an outcome.
void he_RunAnschwaerzenMsg(HE* a) {
  const gm_Character* denounced = at(a, he_druck::DENOUNCED47);
  const gm_Character* denouncer = at(a, he_druck::DENOUNCER47);
  const gm_Character* recipient = at(a, he_druck::RECIPIENT47);
  if (ended(a) || !denounced || !denouncer || !recipient) return leave(a);
  // A recipient who is not human skips the question and is decided further down in this same run.
  if (!human(recipient)) a->phase = 2;
  if (a->phase == 0) {
    if (a->flags & HE_FLAG_EVENTBAR) he_AddToEventBar(a, 0, 0, kFormFrage, kIconNews);
    he_EventBarSlot* slot = (a->flags & HE_FLAG_EVENTBAR) ? he_EventBarSlotOf(a) : nullptr;
    if (!slot) return he_Free(a);
    print(slot->form, 0, io_TextRef(kTxtAnschwaerzen), {io_Int(denouncer->slot), io_Int(denounced->slot)});
    a->start_date = gm_CurrentDate;
    later(a, 24, 0);
    speech(kSpeechFurcht);
    a->phase = 1;
    return;
  }
  if (a->phase == 1) {
    // No answer within 24 hours does not count as a refusal: the message leaves the bar and the
    // next run decides by draw.
    if (gm_CompareDate(&gm_CurrentDate, &a->next_run) > 0) {
      he_RemoveFromEventBar(a);
      a->phase = 2;
      return;
    }
    const int32_t id = answer(he_EventBarSlotOf(a));
    // Other clicks, and none at all, leave the question open.
    if (id != HE_CLICK_CONFIRM && id != HE_CLICK_CLOSE) return;
    denunciation_outcome(id == HE_CLICK_CONFIRM, denouncer, denounced, recipient);
    return leave(a);
  }
  if (a->phase == 2) {
    // The denouncer's talent is measured against that of the denounced person. A comparison of 0.3
    // needs a draw of 0.7 or more to be believed.
    const float x = rnd_LocalGetFloat() + gm_CompareTalent(denouncer, denounced, 4);
    denunciation_outcome(x >= 1.0f, denouncer, denounced, recipient);
    leave(a);
  }
}

// ---- the blackmail (69) ----

namespace {

void unmark_blackmail(HE* a) {
  // A blackmail that was refused never set the flags and must not clear those of the one already
  // running. Resetting the mark makes a second call harmless, as happens when phase 2 and the
  // ended phase both come here.
  if (!a->data[he_druck::MARKED69]) return;
  bits(at(a, he_druck::BLACKMAILER69), HE_FLAG_ERPRESSER, false);
  bits(at(a, he_druck::VICTIM69), HE_FLAG_ERPRESST, false);
  a->data[he_druck::MARKED69] = 0;
}

// The blackmailer pays with his evidence: up to three pieces among the first sixteen listed.
void pay_with_evidence(const gm_Character* blackmailer, const gm_Character* victim) {
  int32_t ids[GS_LISTE];
  int n = gs_ListBeweisStIds(victim->id, ids, blackmailer);
  // The returned number is limited to the size of the array before it is used as a bound.
  if (n > GS_LISTE) n = GS_LISTE;
  if (n <= 0) return;
  // Shuffles the first 16 entries at most: with 20 pieces, three are drawn from the first 16, and
  // with two pieces both go.
  const int shuffled = n < kEvidenceShuffled ? n : kEvidenceShuffled;
  int32_t order[kEvidenceShuffled];
  rnd_LocalShuffleInts(uint32_t(shuffled), order);
  for (int i = 0; i < shuffled && i < kEvidenceTaken; ++i) {
    const int32_t pick = order[i] >= 0 && order[i] < shuffled ? order[i] : i;
    // The ids were copied before, so removing one piece does not shift the ones still to be
    // picked.
    cm_RequestRemoveBeweis(blackmailer->id, ids[pick], 0);
  }
}

} // namespace

// The copies start in phase 2 with an end in 96 hours at the full hour. The deciding copy then
// checks the pair, sends the demand and requests all changes.
void he_AllocErpressung(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 96, 0, 0);
  a->next_run.minute = 0;
  a->phase = 2;
  if (!deciding(a)) return;
  // Cleared before the checks, so that a refused blackmail ends with no flags to its name.
  a->data[he_druck::MARKED69] = 0;
  const gm_Character* blackmailer = at(a, he_druck::BLACKMAILER69);
  const gm_Character* victim = at(a, he_druck::VICTIM69);
  // One person can run one blackmail at a time and suffer one at a time; the flags of the two
  // roles are separate.
  if (!blackmailer || !victim || blackmailer == victim || (blackmailer->flags & HE_FLAG_ERPRESSER) ||
      (victim->flags & HE_FLAG_ERPRESST)) {
    later(a, 0, 2);
    return he_SendPhase(a, 255);
  }
  he_MessageBox(victim->id, -1, io_TextRef(kTxtErpressung), 0, kIconPerson, kSpeechErpressung,
                {io_Int(blackmailer->slot), io_Int(blackmailer->slot)});
  gs_CheckStraftat(kLawErpressung, 1, blackmailer, victim->id, place_of(blackmailer, victim));
  bits(blackmailer, HE_FLAG_ERPRESSER, true);
  bits(victim, HE_FLAG_ERPRESST, true);
  a->data[he_druck::MARKED69] = 1;
  cm_RequestChangeAP(blackmailer->id, -2);
  // The victim's side is forced up by 52 now, and he_RunErpressung takes 104 away at the end,
  // leaving 52 less than before.
  favour(blackmailer, victim, 52);
  pay_with_evidence(blackmailer, victim);
  // Counts for a mission only when the blackmailer is the player of this machine.
  if (blackmailer == gm_CurrentPlayer) main_AuftragCountEvent(blackmailer, kMissionErpressung);
}

void he_RunErpressung(HE* a) {
  if (ended(a)) {
    if (deciding(a)) unmark_blackmail(a);
    return he_End(a);
  }
  if (!deciding(a) || he_Waiting(a) || a->phase != 2) return;
  const gm_Character* blackmailer = at(a, he_druck::BLACKMAILER69);
  const gm_Character* victim = at(a, he_druck::VICTIM69);
  // The flags go even if one of the two has died; a missing person is passed over and the survivor
  // becomes free for another blackmail.
  unmark_blackmail(a);
  if (blackmailer && victim) {
    favour(blackmailer, victim, -104);
    he_MessageBox(victim->id, -1, io_TextRef(kTxtErpressungEndeOpfer), 0, kIconPerson, nullptr,
                  {io_Int(blackmailer->slot)});
    he_MessageBox(blackmailer->id, -1, io_TextRef(kTxtErpressungEndeErpresser), 0, kIconPerson, nullptr,
                  {io_Int(victim->slot)});
  }
  later(a, 0, 2);
  he_SendPhase(a, 255);
}

// ---- the insult (71) ----

void he_AllocBeleidigung(HE* a) {
  a->pending_change = -1;
  a->next_run = next_day_at(gm_CurrentDate, 6, 30);
  if (!deciding(a)) return;
  a->data[he_beleid::MARKED] = 0;
  const gm_Character* insulter = at(a, he_beleid::INSULTER);
  gm_Character* insulted = at(a, he_beleid::INSULTED);
  // A person already marked for a duel can neither insult nor be insulted. This insult ends
  // without having set a mark of its own.
  if (!insulter || !insulted || insulter == insulted || (insulter->flags & HE_FLAG_DUELL) ||
      (insulted->flags & HE_FLAG_DUELL)) {
    later(a, 0, 2);
    return he_SendPhase(a, 255);
  }
  gs_CheckStraftat(kLawBeleidigung, 1, insulter, insulted->id, place_of(insulter, insulted));
  if (human(insulted)) {
    // A human answers for himself: a message action goes to his machine and carries this insult's
    // serial, by which it reports back. Phase 1 then waits until 6:30 tomorrow.
    HE_request r = request(HE_BELEIDIGUNG_MSG, insulted->id, insulted->id, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
    put(r, he_beleid::INSULT, he_GetSerial(a));
    cm_RequestAllocHE(&r);
    a->next_run = next_day_at(gm_CurrentDate, 6, 30);
    mark_duel(a, insulter, insulted, true);
    return he_SendPhase(a, 1);
  }
  // Others decide at once. The insulted person's talent is measured against the insulter's: a
  // comparison of 0.4 needs a draw of 0.6 or more to accept the duel.
  const float x = rnd_LocalGetFloat() + gm_CompareTalent(insulted, insulter, 3);
  if (x >= 1.0f) {
    mark_duel(a, insulter, insulted, true);
    // Must precede duel_told, which announces this date.
    a->next_run = next_day_at(gm_CurrentDate, 6, 30);
    duel_told(a, insulter, insulted, false);
    return he_SendPhase(a, 2);
  }
  backed_down(insulter, insulted, kIconNews);
  favour(insulted, insulter, -20);
  later(a, 0, 2);
  he_SendPhase(a, 255);
}

// Phase 1 coming due means that no answer reached the insult, and phase 2 that the duel was
// accepted. In both cases, and on an early end, the duel marks set by this insult are taken back.
void he_RunBeleidigung(HE* a) {
  if (ended(a)) {
    if (deciding(a)) {
      unmark_duel(a);
      if (a->phase == HE_PHASE_GONE) he_SendPhase(a, 255);
    }
    return he_End(a);
  }
  if (!deciding(a) || he_Waiting(a)) return;
  if (a->phase == 1) {
    unmark_duel(a);
    later(a, 0, 2);
    return he_SendPhase(a, 255);
  }
  if (a->phase == 2) {
    const gm_Character* insulter = at(a, he_beleid::INSULTER);
    const gm_Character* insulted = at(a, he_beleid::INSULTED);
    if (insulter && insulted) {
      gm_Date start = gm_CurrentDate;
      // The duel's scene starts 30 minutes after this run. If either person has died meanwhile,
      // the scene is left out and the insult ends all the same.
      gm_AddTime(&start, 0, 30, 0);
      const cut_Cutscene c = cut_NewRequest(kCutDuell, {insulter->id, insulted->id}, start, kCutFlags);
      cm_RequestCutscene(&c);
    }
    unmark_duel(a);
    later(a, 0, 2);
    he_SendPhase(a, 255);
  }
}

// ---- the insult's message (70) ----

namespace {

// Looks the insult up by serial on each run instead of keeping a pointer, since it may have ended
// in between. The type is checked in case the serial leads to something else.
HE* insult_of(const HE* msg) {
  HE* a = he_FindSerial(he_GetData32(msg, he_beleid::INSULT));
  return a && a->type == HE_BELEIDIGUNG ? a : nullptr;
}

void end_insult(HE* insult) {
  // Made due now, so the end does not wait for tomorrow's date.
  insult->next_run = gm_CurrentDate;
  cm_RequestSetHE(255, insult);
}

void show_insult(HE* a, const HE* insult, const gm_Character* insulter) {
  he_AddToEventBar(a, 0, 0, kFormBeleidigung, kIconNews);
  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  // Without a slot in the bar nobody could answer, so the message is freed. The insult stays and
  // ends at its own next run.
  if (!slot) return he_Free(a);
  if (sb_IsActive()) sb_PlaySample(nullptr, kSampleNeu, 1, 63, 127, 0, 0);
  print(slot->form, 1, io_TextRef(kTxtBeleidigungKopf), {});
  if (const d2_Form* f = d2_GetForm(slot->form); f && f->window_count > 2) {
    const d2_Win* w = d2_GetWin(f->windows[2]);
    // Centres the card in its window: a width of 200 gives (200 - 72) / 2 = 64, a height of 160
    // gives (160 - 96) / 2 = 32.
    const int32_t x = w ? (w->width - kCardWidth) / 2 : 0, y = w ? (w->height - kCardHeight) / 2 : 0;
    gm_Hook.ob_PortraitCard(f->windows[2], insulter->id, x, y, 0);
  }
  print(slot->form, 3, io_TextRef(kTxtBeleidigung),
        {io_Id(insult_text(insult, he_beleid::TEXT, HE_INSULT_FIRST)), io_Int(insulter->slot),
         io_Id(insult_text(insult, he_beleid::TEXT2, HE_INSULT_SECOND)), io_Int(insulter->slot)});
  a->start_date = gm_CurrentDate;
  // Two hours to answer, counted from when the message is shown and not from when it was made.
  later(a, 2, 0);
  a->phase = 1;
}

void decline(HE* insult, const gm_Character* insulter, gm_Character* insulted) {
  backed_down(insulter, insulted, kIconPerson);
  // The flags are cleared directly, because the note that they were set lies in the insult's data
  // and this runs from its message.
  bits(insulter, HE_FLAG_DUELL, false);
  bits(insulted, HE_FLAG_DUELL, false);
  favour(insulter, insulted, -20);
  end_insult(insult);
}

} // namespace

void he_AllocBeleidigungMsg(HE* a) {
  a->start_date = gm_CurrentDate;
  later(a, 2, 0);
}

// Phase 0 shows the insult and phase 1 waits for the answer. If the insult or one of the two
// persons is gone, the message closes, and an insult still there is ended with it.
void he_RunBeleidigungMsg(HE* a) {
  HE* insult = insult_of(a);
  const gm_Character* insulter = insult ? at(insult, he_beleid::INSULTER) : nullptr;
  gm_Character* insulted = insult ? at(insult, he_beleid::INSULTED) : nullptr;
  if (ended(a) || !insult || !insulter || !insulted) {
    if (insult) end_insult(insult);
    return leave(a);
  }
  if (a->phase == 0) return show_insult(a, insult, insulter);
  if (a->phase != 1) return;
  // Silence for two hours counts as backing down, unlike the denunciation, where a draw decides.
  if (gm_CompareDate(&gm_CurrentDate, &a->next_run) > 0) {
    decline(insult, insulter, insulted);
    return leave(a);
  }
  const int32_t id = answer(he_EventBarSlotOf(a));
  if (id == 0) return;
  if (id == HE_CLICK_CONFIRM) {
    bits(insulter, HE_FLAG_DUELL, true);
    bits(insulted, HE_FLAG_DUELL, true);
    duel_told(insult, insulter, insulted, true);
    // Hands the accepted duel back to the insult as phase 2. Its next_run is not touched, so the
    // duel keeps the date just announced.
    cm_RequestSetHE(2, insult);
  } else if (id == HE_CLICK_CLOSE) {
    decline(insult, insulter, insulted);
  }
  // Any other button closes the message unanswered: the insult ends at its own next run.
  leave(a);
}

// ---- the pamphlet (53) ----

void he_AllocPamphlet(HE* a) {
  if (!deciding(a)) return;
  // Taken from the action's character slot, the target from its data; the two must differ.
  gm_Character* writer = gm_CharacterAt(a->character_slot);
  gm_Character* target = at(a, he_pamph::TARGET);
  if (!target || !writer || writer == target) {
    a->next_run = gm_CurrentDate;
    return he_SendPhase(a, 255);
  }
  // Checked before any points or offence are charged, so a writer turned away here loses nothing.
  if (count_pamphlets() > HE_PAMPHLETS_MAX) {
    a->next_run = gm_CurrentDate;
    he_SendPhase(a, 255);
    main_NachrichtPamphletZuviele(writer);
    return;
  }
  later(a, 0, 1);
  a->start_date = gm_CurrentDate;
  gm_Date end = gm_CurrentDate;
  // The pamphlet works for 24 hours from now, while its first run comes a minute later.
  gm_AddTime(&end, 24, 0, 0);
  he_SetDataDate(a, he_pamph::END, &end);
  cm_RequestChangeAP(writer->id, -1);
  gs_CheckStraftat(kLawPamphlet, 1, writer, target->id, home_id(writer));
  he_SetData32(a, he_pamph::SLOT, rnd_LocalGet(uint32_t(kSlots)));
  he_SetData32(a, he_pamph::STRIDE, amt_Strides768[rnd_LocalGet(16)]);
  // The writer's talent is stored as it is now, so the runs do not need him and go on if he dies.
  he_SetDataFloat(a, he_pamph::TALENT, gm_GetTalent(writer, 4));
  he_SetData32(a, he_pamph::LEFT, kSlots);
  // Tested after the action point and the offence were charged: the writer pays even when the
  // target's item wards the pamphlet off.
  if (gm_Hook.ob_HasActiveItem(target, HE_PROT_PAMPHLET_SCHUTZ)) {
    a->next_run = gm_CurrentDate;
    he_SendPhase(a, 255);
    main_NachrichtPamphlet(target, writer);
    return;
  }
  main_NachrichtPamphletNeu(target);
  he_SendPhase(a, 0);
}

// Walks through the character slots in strides, 16 per run, and changes favour between the target
// and those it meets. Slot and remaining count are written back, so the next run continues where
// this one stopped.
void he_RunPamphlet(HE* a) {
  if (ended(a)) return he_End(a);
  if (!deciding(a) || he_Waiting(a) || a->phase != 0) return;
  const gm_Character* target = at(a, he_pamph::TARGET);
  if (!target) {
    gm_AddTime(&a->next_run, 0, 1, 0);
    return he_SendPhase(a, 255);
  }
  // Another machine's change may have written the walk: a bad slot starts at 0, a stride that
  // would not visit every slot becomes 1.
  int32_t slot = he_CheckedIndex(he_GetData32(a, he_pamph::SLOT), kSlots);
  if (slot < 0) slot = 0;
  int32_t stride = he_GetData32(a, he_pamph::STRIDE);
  if (!coprime_stride(stride)) stride = 1;
  int32_t left = he_GetData32(a, he_pamph::LEFT);
  if (left < 0 || left > kSlots) left = 0;
  const float w = talent_value(he_GetDataFloat(a, he_pamph::TALENT));
  for (int i = 0; i < kVisitsPerRun && left > 0; ++i) {
    const gm_Character& p = gm_Characters[slot];
    // Passes over empty slots, the target himself, inactive persons and kinds from 10 up. A slot
    // passed over still counts as a visit.
    if (p.slot != GM_SLOT_NONE && p.id != target->id && p.kind < 10 && p.active) {
      const float t = gm_CompareTalentValues(w, gm_GetTalent(&p, 4));
      // Cut towards zero to a whole number: a comparison of 0.37 gives 4.7 and so 4.
      cm_RequestChangeGunst(target->id, p.id, int32_t(std::trunc(t * 10.0f + 1.0f)), 1);
    }
    --left;
    slot = (slot + stride) % kSlots;
  }
  he_SetData32(a, he_pamph::SLOT, slot);
  he_SetData32(a, he_pamph::LEFT, left);
  a->next_run = gm_CurrentDate;
  const gm_Date end = he_GetDataDate(a, he_pamph::END);
  // The date ends the pamphlet, not the walk: with no slots left it still runs every hour until
  // its end, visiting nobody.
  if (gm_CompareDate(&end, &gm_CurrentDate) > 0) {
    gm_AddTime(&a->next_run, 1, 0, 0);
    return;
  }
  gm_AddTime(&a->next_run, 0, 1, 0);
  he_SendPhase(a, 255);
}
