// The master's examination: the watcher (124) that notices on the local player's machine
// when his training is complete, the invitation (37) in his event bar, the examination (36),
// a round action of the machine that asked for it, and the certificate (38) with its texts
// and its spoken lines. The "offered" mark is this machine's own table, not the person's record.
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_familie.h"
#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/err.h"
#include "platform/sb.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"

namespace {

// Moves a person one step up in profession through scheduled actions, most of them stepped by
// phase and next_run. The watcher requests an invitation once training is complete and marks the
// slot in offered. The examination counts down, then requests the certificate with the old and new
// numbers in its data bytes, and after that the new profession. The certificate ends waiting
// invitations of the same person, shows its form, speaks on a later pass and then waits for a
// click. Showing it clears the mark for kinds 5 to 7, so the watcher can invite them again.
constexpr int32_t kIcon = 1412;
constexpr int32_t kBerufMax = 75;
// Offsets into the action's data: the examinee's id and the countdown take four bytes, the two
// professions one byte apiece.
constexpr int kExaminee = 0, kBefore = 4, kAfter = 5, kWait = 12;
constexpr uint8_t kInvitation = 37, kCertificate = 38;
constexpr int32_t kTxtInvite = 4531, kTxtGrade = 4476, kTxtGroupMan = 4532, kTxtGroupWoman = 4545;
constexpr int32_t kTxtCertificate = 4566, kTxtTitle = 4479, kTxtGroup = 4518, kTxtNews = 6188;
constexpr int32_t kTxtBerufMan = 294, kTxtBerufWoman = 370;
constexpr char kInviteForm[] = "Berufe\\Messagebox_Meisterpruefung";
constexpr char kCertificateForm[] = "Berufe\\Meisterpruefung_BESTANDEN";
constexpr int32_t kHome = 19; // the room a jump home enters
constexpr int32_t kCloseAsked = HE_BAR_CLOSE_ASKED;

bool offered[GM_MAX_CHARACTERS];

gm_Character* living(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->kind != 15 ? p : nullptr;
}

// Both the id and the slot must match, so an action whose slot now belongs to somebody else finds
// no examinee.
gm_Character* examinee_of(const HE* a) {
  gm_Character* p = living(he_GetData32(a, kExaminee));
  return p && p->slot == a->character_slot ? p : nullptr;
}

bool local_players(const HE* a) {
  return gm_CurrentPlayer && gm_CurrentPlayer->slot != GM_SLOT_NONE && a->character_slot == gm_CurrentPlayer->slot;
}

bool before_run(const HE* a) { return gm_CompareDate(&gm_CurrentDate, &a->next_run) < 0; }

bool valid_beruf(int32_t b) { return b >= 1 && b <= kBerufMax; }

// Profession 1 gives text 295 for a man and 371 for a woman; the men's range ends at 369 for
// profession 75, just below the women's base.
int32_t beruf_name(const gm_Character* p, int32_t beruf) {
  return (p->sex == 0 ? kTxtBerufMan : kTxtBerufWoman) + beruf;
}

void leave(HE* a) {
  he_RemoveFromEventBar(a);
  he_Free(a);
}

int32_t answer(const he_EventBarSlot* slot) { return he_EventBarAnswer(slot); }

// A window number beyond the form's count falls back to window 0, and a missing or empty form
// prints nothing.
void print(int32_t form, int32_t window, io_TextRef text, std::initializer_list<io_Arg> args) {
  d2_Form* f = d2_GetForm(form);
  if (!f || f->window_count <= 0) return;
  d2_SetForm(form, window < f->window_count ? window : 0);
  io_Text(text, args);
}

void queue(int32_t channel, const char* bank, const char* name, int32_t index) {
  gm_Hook.snd_QueueSpeech(channel, bank ? sb_GetSampleBankHandle(bank) : nullptr, name, index, 0);
}

HE_request request_for(uint8_t type, const gm_Character* p) {
  HE_request r = he_NewRequest(type, p->id, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
  r.owner = -1;
  std::memcpy(r.data + kExaminee, &p->id, 4);
  return r;
}

void show_certificate(HE* a, gm_Character* p, he_EventBarSlot* slot) {
  const uint8_t before = a->data[kBefore], after = a->data[kAfter];
  const int32_t g = gm_GetBerufGruppe(before), r = gm_GetBerufGrad(before);
  // One byte longer than the name field and zeroed, so the text stays terminated even when a name
  // fills its field.
  char town[sizeof gm_Staedte[0].name + 1] = {};
  std::memcpy(town, gm_Staedte[sv_CurrentStadt % GM_MAX_STAEDTE].name, sizeof gm_Staedte[0].name);
  he_SelectEventBarEntry(slot);
  if (d2_GetForm(slot->form)) d2_CenterForm(slot->form);
  // The title number is cut to an integer, so two neighbouring grades share a title: g = 2 with r
  // = 3 gives 4479 + 6 + 1.5, which becomes 4486, the same as r = 2.
  print(slot->form, 0, io_TextRef(kTxtCertificate),
        {io_Str(town), io_Dat(&gm_CurrentDate), io_Id(beruf_name(p, after)),
         io_Id(int32_t(double(kTxtTitle) + 3.0 * g + 0.5 * r)), io_Id(kTxtGroup + g)});
  // The value comes from the action's data, not from p->beruf, so repeating the examination's
  // request does not move the person a second step.
  cm_RequestSetBeruf(p->id, after);
  if (p->kind >= 5 && p->kind <= 7) {
    for (const gm_Character& o : gm_Characters)
      if (o.slot != GM_SLOT_NONE && (o.kind == 6 || o.kind == 7) && o.id != p->id)
        he_MessageBox(o.id, -1, io_TextRef(kTxtNews), 0, kIcon, nullptr,
                      {io_Int(p->slot), io_Id(beruf_name(p, before)), io_Id(beruf_name(p, after))});
    offered[p->slot] = false;
  }
}

void speak_certificate(const HE* a, const gm_Character* p) {
  const int32_t g = gm_GetBerufGruppe(a->data[kBefore]);
  // Counts from one: grades 0 and 1 get the short fanfare, 2 and 3 the medium one, higher grades
  // the long one.
  const int32_t c = gm_GetBerufGrad(a->data[kBefore]) + 1;
  char sample[16];
  snprintf(sample, sizeof sample, "brk_%02i", int(g));
  queue(-7, nullptr, c < 3 ? "FanfarePositivKurz" : c < 5 ? "FanfarePositivMittel" : "FanfarePositivLang", -1);
  queue(-6, "BERUF_BESTANDEN", "SELBST", 1);
  queue(-8, p->sex == 1 ? "BERUF_LISTE_WEIBLICH" : "BERUF_LISTE_MAENNLICH", sample, c - 2);
  queue(-6, "BERUF_BESTANDEN", "SELBST", 0);
  // The fraction is dropped, so c = 2 gives index 2, c = 3 and c = 4 both give 1, and c = 5 gives
  // 0.
  queue(-8, "GEBAEUDE_LISTE", sample, int32_t(3.0 - 0.5 * c));
  queue(-6, "BERUF_BESTANDEN", "GEZEICHNET", -1);
  queue(-8, nullptr, "_BERUFE_VEREINIGUNG_UNTERSCHRIFT", g - 1);
  queue(-7, nullptr, "MausclickLinks_s_01", -1);
}

} // namespace

bool he_PruefungAngeboten(uint16_t slot) { return slot < GM_MAX_CHARACTERS && offered[slot]; }
void he_SetPruefungAngeboten(uint16_t slot, bool on) {
  if (slot < GM_MAX_CHARACTERS) offered[slot] = on;
}
void he_ResetPruefungAngeboten() { std::memset(offered, 0, sizeof offered); }

// ---- the watcher ----

void he_AllocType124(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, 20, 0);
}

void he_RunType124(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    he_End(a);
    return;
  }
  if (a->phase != 0) return;
  gm_Character* p = gm_CharacterAt(a->character_slot);
  // Restarting from the current date makes the interval count from this pass, not from the date it
  // was due.
  a->next_run = gm_CurrentDate;
  gm_Date done;
  // The null test must come first because the mark is looked up by p->slot. Both cases use the
  // long interval, as a quick recheck would gain nothing.
  if (!p || offered[p->slot]) {
    gm_AddTime(&a->next_run, 4, 0, 0);
  } else if (gm_CalcAusbildung(p->slot, &done) >= 1.0f) {
    HE_request r = request_for(kInvitation, p);
    const int32_t two = 2;
    std::memcpy(r.data + 8, &two, 4);
    cm_RequestAllocHE(&r);
    // Set together with the request, so the next pass does not send a second invitation while this
    // one is open.
    offered[p->slot] = true;
    gm_AddTime(&a->next_run, 4, 0, 0);
  } else {
    gm_AddTime(&a->next_run, 0, 20, 0);
  }
}

// ---- the invitation ----

void he_AllocMeisterPruefungMsg(HE* a) { a->next_run = gm_CurrentDate; }

void he_RunMeisterPruefungMsg(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) return leave(a);
  if (before_run(a)) return;
  gm_Character* p = examinee_of(a);
  if (!p) return leave(a);
  if (a->phase == 0) {
    he_AddToEventBar(a, 0, 0, kInviteForm, kIcon);
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    if (!slot) {
      // No bar entry exists yet, so the action is freed directly instead of through leave.
      he_Free(a);
      return;
    }
    const int32_t g = gm_GetBerufGruppe(p->beruf), grade = gm_GetBerufGrad(p->beruf);
    const char* bank = p->sex == 1 ? "BERUF_TRAINING_SPIELER_WEIBLICH" : "BERUF_TRAINING_SPIELER_MAENNLICH";
    queue(-8, bank, bank, g - 1);
    print(slot->form, 0, io_TextRef(kTxtInvite),
          {io_Int(p->slot), io_Id(kTxtGrade + grade), io_Id((p->sex == 1 ? kTxtGroupWoman : kTxtGroupMan) + g),
           io_Int(4)});
    a->phase = 1;
    return;
  }
  // Reached on later passes, in phase 1; an answer other than the three tested below keeps the
  // invitation waiting.
  const int32_t id = answer(he_EventBarSlotOf(a));
  if (id == HE_CLICK_CONFIRM) {
    gm_GebaeudeInst* home = gm_GetWohnsitz(p);
    if (home) {
      // Without that room the jump still goes to the home, with -1 in place of the room id.
      const gm_ObjektInst* room = gm_FindInTree(gm_FirstObjekt(home), kHome);
      gm_Hook.sv_QuickJump(home, room ? room->id : -1, "");
    }
  }
  if (id == HE_CLICK_CONFIRM || id == HE_CLICK_CLOSE || id == kCloseAsked) leave(a);
}

// ---- the examination ----

void he_AllocMeisterPruefung(HE* a) { a->next_run = a->start_date; }

void he_RunMeisterPruefung(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    he_End(a);
    return;
  }
  if (a->phase != 0) return;
  // The countdown is stored back on each pass in phase 0, and the examination takes place when it
  // drops below zero: a start value of 2 gives 1, 0, -1, so the third pass examines.
  const int32_t wait = he_GetData32(a, kWait) - 1;
  he_SetData32(a, kWait, wait);
  gm_Character* p = examinee_of(a);
  if (wait >= 0 || !p) return;
  const uint8_t before = p->beruf;
  // Both numbers must lie in 1 to 75, so profession 1, which has no lower number to move to, ends
  // the action unchanged.
  if (!valid_beruf(before) || !valid_beruf(before - 1)) {
    he_End(a);
    return;
  }
  const uint8_t after = uint8_t(before - 1);
  if (p->kind == 6 || p->kind == 7) {
    // The professions travel with the request: the certificate must not take them from a
    // record that this examination has changed meanwhile.
    HE_request r = request_for(kCertificate, p);
    r.data[kBefore] = before;
    r.data[kAfter] = after;
    cm_RequestAllocHE(&r);
  }
  cm_RequestSetBeruf(p->id, after);
  char line[96];
  // The literal is split after \xFC because a hex escape takes in every hex digit that follows,
  // and the f of "fung" is one.
  snprintf(line, sizeof line, "MeisterPr\xFC" "fung passed: player_id:%i beruf:%i", int(p->id), int(after));
  err_Log("he_RunMeisterPruefung", __LINE__, line, ERR_CH_MEISTER);
  he_End(a);
}

// ---- the certificate ----

void he_AllocMeisterBestanden(HE* a) {
  const int32_t before = a->data[kBefore], after = a->data[kAfter];
  // An after of 0 means the request brought no professions; it is let through here and
  // he_RunMeisterBestanden fills both in from the person's record.
  if (after != 0 && (!valid_beruf(before) || !valid_beruf(after))) {
    he_Free(a);
    return;
  }
  // Setting the phase is enough: the invitation's own handler sees it and removes its bar entry.
  // he_fn_Handlung continues the search that he_FindFirst began.
  for (HE* b = he_FindFirst(2, HE_KEY_TYPE, int32_t(kInvitation), HE_KEY_PERSON, int32_t(a->character_slot)); b;
       b = he_fn_Handlung())
    b->phase = HE_PHASE_ENDED;
  a->next_run = gm_CurrentDate;
}

void he_RunMeisterBestanden(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) return leave(a);
  // Waits without changing phase until the main view is open. The ended phases are tested before
  // this, so cleaning up does not depend on the view.
  if (!local_players(a) || !gm_Hook.sv_MainViewOpen() || before_run(a)) return;
  gm_Character* p = examinee_of(a);
  if (!p) return leave(a);
  if (a->data[kAfter] == 0) {
    if (!valid_beruf(p->beruf) || !valid_beruf(p->beruf - 1)) return leave(a);
    a->data[kBefore] = p->beruf;
    a->data[kAfter] = uint8_t(p->beruf - 1);
  }
  if (a->phase == 0) {
    he_AddToEventBar(a, 0, 0, kCertificateForm, kIcon);
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    if (!slot) {
      he_Free(a);
      return;
    }
    show_certificate(a, p, slot);
    a->phase = 1;
    return;
  }
  // Speaking has a phase of its own, so it happens once, on a pass after the form was filled; the
  // clicks are polled from phase 2 on.
  if (a->phase == 1) {
    speak_certificate(a, p);
    a->phase = 2;
    return;
  }
  const int32_t id = answer(he_EventBarSlotOf(a));
  if (id == HE_CLICK_CONFIRM || id == HE_CLICK_CLOSE || id == kCloseAsked) leave(a);
}
