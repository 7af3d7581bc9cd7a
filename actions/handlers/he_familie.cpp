// A family's children and a person's abilities: offspring (93, one machine's own copy),
// vocational training (94) and university (95), round actions decided by the orderer's
// machine, talent training (96, restricted) and the notice of a new talent level (106, the
// local player's event bar). Every draw comes from this machine's stream; shared state
// changes by commands only.
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_familie.h"
#include "actions/he.h"
#include "actions/he_apevent.h"
#include "actions/he_event.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "scripts/cut.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"

namespace {

// Moves a person's long-running affairs along as small state machines: an Alloc function checks
// the request and sets the first phase, and each call of the matching Run function takes one step,
// then sets a later date or ends the action. What must last between calls lies in the action
// itself, in phase, next_run and the data bytes whose offsets are named below. Persons are looked
// up again on each run, since they may be gone by then. Talent training can start the level notice
// by requesting a type 106 action that carries the talent and the new level.
constexpr int32_t kIcon = 1412;
constexpr int32_t kTalentMax = 252;
// Six steps fill the talent range: 252 / 42 = 6, so a talent at kTalentMax has level 6, the
// highest the notice accepts, while one at 41 still has level 0.
constexpr int32_t kLevelStep = 42;
constexpr int32_t kBerufMax = 75;
constexpr int32_t kTxtBerufMan = 294, kTxtBerufWoman = 370;

// Offspring.
constexpr int kWeight = 0;
constexpr uint8_t kBirthFlags = 32;
// Vocational training.
constexpr int kOrderer = 0, kBeruf = 4, kPoints = 8, kTrainRounds = 12;
// Compared after the counter is raised, so it is the number of rounds booked; the result comes on
// the run after the last of them.
constexpr int kTrainingRounds = 3;
constexpr int32_t kTxtTraining = 5800, kTxtTrained = 5801;
// University.
constexpr int kStudyA = 12, kStudyB = 13, kStudyRounds = 14;
constexpr int kStudyingRounds = 5;
constexpr int32_t kTxtStudy = 5803, kTxtStudied = 5804;
// Talent training.
constexpr int kBest = 0, kSpread = 1, kTalent = 2;
constexpr int32_t kBestGain = 21;
constexpr int32_t kTxtTalentUp = 4869, kTxtTalentName = 4870;
// The level notice.
constexpr int kNoticeTalent = 0, kNoticeLevel = 4, kNoticeVariant = 8;
constexpr int32_t kVariants = 6;
constexpr char kNoticeForm[] = "SPECIAL\\TALENT_STUFE";
// The blocks follow one another closely. Five talents with six wordings take 4828 to 4857, levels
// 1 to 5 take 4858 to 4862, the five texts for the top level take 4863 to 4867, and the foot is
// 4868. One more wording or level would run into the next block.
constexpr int32_t kTxtNoticeHead = 4827, kTxtNoticeText = 4828, kTxtNoticeLevel = 4857, kTxtNoticeMax = 4863,
                  kTxtNoticeFoot = 4868;
constexpr int32_t kSoundChannel = -7, kSpeechChannel = -8;

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool restricted(const HE* a) { return (a->flags & HE_FLAG_RESTRICTED) != 0; }
// True on the copy that does the work: the deciding one of a shared action, or one held by a
// single machine. The other copies stay idle, else a round would be booked once per machine.
bool acts(const HE* a) { return deciding(a) || restricted(a); }

// Treats a person of kind 15 like a missing one, so callers need to test for null alone.
gm_Character* living(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->kind != 15 ? p : nullptr;
}

gm_Character* person_of(const HE* a) {
  gm_Character* p = gm_CharacterAt(a->character_slot);
  return p && p->kind != 15 ? p : nullptr;
}

// Ends the action now: the deciding copy tells the others, one machine's own copy ends here.
void finish(HE* a) {
  a->next_run = gm_CurrentDate;
  he_SendPhase(a, 255);
}

// Tells whether the person already has a second action of this type. The action asking can turn up
// in the search too, so it is skipped by address. he_fn_Handlung takes no argument: the search
// position is kept outside this loop, so start no other search inside it.
bool another_of(const HE* a, uint8_t type) {
  for (HE* b = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_PERSON, int32_t(a->character_slot)); b;
       b = he_fn_Handlung())
    if (b != a) return true;
  return false;
}

// Both blocks are indexed by the profession number: 12 gives 306 for sex 0 and 382 otherwise. With
// kBerufMax at 75 the first block ends at 369, right before the second.
int32_t beruf_name(const gm_Character* p, int32_t beruf) {
  return (p->sex == 0 ? kTxtBerufMan : kTxtBerufWoman) + beruf;
}

// Books one round for the orderer, with the trained person in the label. The amount is the negated
// value at kPoints. The university calls this too, so its points must also lie at offset 8, just
// before its own bytes from 12 on.
void round_entry(const HE* a, const gm_Character* orderer, int32_t text_id, const gm_Character* person) {
  char label[HE_AP_TEXT] = {};
  io_TextBuffer(label, int32_t(sizeof label), io_TextRef(text_id), {io_Int(person->slot)});
  he_RegisterApEvent(orderer->slot, label, 0, -he_GetData32(a, kPoints));
}

void queue(int32_t channel, const char* bank, const char* name, int32_t index) {
  gm_Hook.snd_QueueSpeech(channel, bank ? sb_GetSampleBankHandle(bank) : nullptr, name, index, 0);
}

bool local_players(const HE* a) {
  return gm_CurrentPlayer && gm_CurrentPlayer->slot != GM_SLOT_NONE && a->character_slot == gm_CurrentPlayer->slot;
}

// Leaves the window selected, so plain io_Text calls that follow go on in it; the level notice
// writes its body that way after the head. A form that is gone or has too few windows is passed
// over.
void print(int32_t form, int32_t window, io_TextRef text, std::initializer_list<io_Arg> args) {
  d2_Form* f = d2_GetForm(form);
  if (!f || window >= f->window_count) return;
  d2_SetForm(form, window);
  io_Text(text, args);
}

// A click on the entry's form, or kCloseAsked for the game screen's request to close it
// while it is open.
constexpr int32_t kCloseAsked = HE_BAR_CLOSE_ASKED;
int32_t answer(const he_EventBarSlot* slot) { return he_EventBarAnswer(slot); }

// Asks for the child and starts the cycle again. The parent of sex 0 is passed first, whichever of
// the two holds the action. The cutscene is requested for a parent of kind 6 alone, 30 minutes
// from now. Weight and phase return to 0, and the next draw comes 1 to 8 rounds later.
void birth(HE* a, gm_Character* parent, gm_Character* spouse) {
  if (parent->kind == 6) {
    gm_Date start = gm_CurrentDate;
    gm_AddTime(&start, 0, 30, 0);
    const cut_Cutscene r = cut_NewRequest(HE_BIRTH_CUT, {parent->id, spouse->id}, start, kBirthFlags);
    cm_RequestCutscene(&r);
  }
  he_SetDataFloat(a, kWeight, 0.0f);
  const gm_Character* first = parent->sex == 0 ? parent : spouse;
  const gm_Character* second = first == parent ? spouse : parent;
  const gm_GebaeudeInst* home = gm_GetWohnsitz(parent);
  cm_RequestCreateChr(8, first->id, second->id, 0, home ? home->id : -1, 0, 0, uint8_t(rnd_LocalGet(2)));
  a->phase = 0;
  a->next_run.round += 1 + rnd_LocalGet(8);
}

} // namespace

// ---- offspring ----

void he_AllocNachwuchs(HE* a) {
  a->phase = 0;
  he_SetDataFloat(a, kWeight, 0.0f);
}

void he_RunNachwuchs(HE* a) {
  // Only one machine's own copy may ask for a child: a shared one would ask on every machine.
  if (!restricted(a) || a->phase == HE_PHASE_GONE || a->phase == HE_PHASE_ENDED) {
    he_End(a);
    return;
  }
  gm_Character* parent = person_of(a);
  gm_Character* spouse = parent ? living(parent->verwandte[0]) : nullptr;
  if (!parent || !spouse || !parent->active || !spouse->active) {
    he_End(a);
    return;
  }
  float weight = he_GetDataFloat(a, kWeight);
  if (a->phase == 0) {
    int children = 0;
    // Slots 3 to 7 hold the children, five at most. An id whose person is no longer found does not
    // count, so its place is free for another child.
    for (int r = 3; r < 8; ++r)
      if (gm_FindCharacter(parent->verwandte[r])) ++children;
    if (children >= 5) {
      he_End(a);
      return;
    }
    // The fewer children, the sooner the next. With none, w is 1 and the chance equals weight,
    // which climbs from 0 by 0.1 with each failed draw. With one child w is 0.64: the random
    // number must stay below 0.64 * weight - 0.36, which is impossible until weight passes 0.5625,
    // and weight then grows by 0.064 a time.
    const float q = float(5 - children) * 0.2f;
    const float w = q * q;
    if (rnd_LocalGetFloat() + (1.0f - w) >= w * weight) {
      he_SetDataFloat(a, kWeight, weight + w * 0.1f);
    } else {
      a->phase = 1;
      // From here the same field counts waiting rounds instead of the chance, so it has to start
      // at 0 again.
      he_SetDataFloat(a, kWeight, 0.0f);
      a->next_run.round += 1;
    }
  } else if (a->phase == 1) {
    // Three runs raise the count from 0 to 3 and the fourth calls birth, so the child comes four
    // rounds after the lucky draw. Both parents must still pass the checks above on each of these
    // runs.
    if (weight < 3.0f) {
      he_SetDataFloat(a, kWeight, weight + 1.0f);
      a->next_run.round += 1;
    } else {
      birth(a, parent, spouse);
    }
  }
}

// ---- vocational training ----

void he_AllocBerufsausbildung(HE* a) {
  // The low byte alone is the profession, so 256 reads as 0 and is refused below.
  const int32_t beruf = he_GetData32(a, kBeruf) & 0xff;
  if (another_of(a, 94) || beruf < 1 || beruf > kBerufMax) return finish(a);
  a->phase = 0;
  a->data[kTrainRounds] = 0;
  he_SendPhase(a, 0);
}

// Phase 0 books the rounds, phase 1 gives the result. The ended phases come before the acts test
// so that idle copies end too. A missing orderer stops the training while rounds are being booked;
// after that the trainee still gets the result, just without a message.
void he_RunBerufsausbildung(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    he_End(a);
    return;
  }
  if (!acts(a) || he_Waiting(a)) return;
  gm_Character* trainee = person_of(a);
  gm_Character* orderer = living(he_GetData32(a, kOrderer));
  const int32_t beruf = he_GetData32(a, kBeruf) & 0xff;
  if (!trainee || beruf < 1 || beruf > kBerufMax) return finish(a);
  if (a->phase == 0) {
    if (!orderer) return finish(a);
    a->data[kTrainRounds] = uint8_t(a->data[kTrainRounds] + 1);
    gm_AddTime(&a->next_run, 24, 0, 0);
    round_entry(a, orderer, kTxtTraining, trainee);
    // The counter is already raised here: at 1 and 2 the phase stays 0, at 3 it becomes 1, and the
    // result follows on the fourth run, a day later.
    return he_SendPhase(a, a->data[kTrainRounds] >= kTrainingRounds ? 1 : 0);
  }
  if (a->phase != 1) return;
  uint8_t ta = 0, tb = 0;
  gm_GetBerufTalente(gm_GetBerufGruppe(uint8_t(beruf)), &ta, &tb);
  // If the packet cannot be opened the talent gains are dropped, but the profession is set all the
  // same.
  if (cm_BeginDeltaPacket(trainee, trainee->id)) {
    for (uint8_t t : {ta, tb}) {
      // A gain of 16 to 31, cut so that the talent stops at 252: from 240 a draw of 20 adds 12,
      // and from 252 it adds nothing.
      const int32_t gain = 16 + rnd_LocalGet(16);
      const int32_t room = kTalentMax - int32_t(trainee->talente[t]);
      cm_AddValue(1, 1, int(offsetof(gm_Character, talente) + t), gain < room ? gain : room > 0 ? room : 0);
    }
    cm_SendDeltaPacket();
  }
  cm_RequestSetBeruf(trainee->id, uint8_t(beruf));
  if (orderer)
    he_MessageBox(orderer->id, -1, io_TextRef(kTxtTrained), 0, kIcon, nullptr,
                  {io_Int(trainee->slot), io_Id(beruf_name(trainee, beruf))});
  finish(a);
}

// ---- university ----

void he_AllocUni(HE* a) {
  if (another_of(a, 95) || a->data[kStudyA] > 4 || a->data[kStudyB] > 4) return finish(a);
  a->phase = 0;
  a->data[kStudyRounds] = 0;
}

void he_RunUni(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    he_End(a);
    return;
  }
  if (!acts(a) || he_Waiting(a)) return;
  gm_Character* student = person_of(a);
  gm_Character* orderer = living(he_GetData32(a, kOrderer));
  if (!student || a->data[kStudyA] > 4 || a->data[kStudyB] > 4) return finish(a);
  if (a->phase == 0) {
    if (!orderer) return finish(a);
    gm_Hook.ob_StudiumTalent(student, a->data[kStudyA]);
    gm_Hook.ob_StudiumTalent(student, a->data[kStudyB]);
    a->data[kStudyRounds] = uint8_t(a->data[kStudyRounds] + 1);
    // The fifth round moves the phase on, but the date still goes a day further, so the closing
    // message comes on the sixth run.
    if (a->data[kStudyRounds] >= kStudyingRounds) a->phase = 1;
    gm_AddTime(&a->next_run, 24, 0, 0);
    round_entry(a, orderer, kTxtStudy, student);
    return;
  }
  if (a->phase != 1) return;
  if (orderer) {
    he_MessageBox(orderer->id, -1, io_TextRef(kTxtStudied), 0, kIcon, nullptr, {io_Int(student->slot)});
    // The finished study counts for the orderer's dynasty, not the student's. With the orderer
    // gone there is neither message nor count.
    if (gm_Dynastie* d = gm_GetDynastie(orderer)) ++d->worte[GM_DYN_STUDIEN];
  }
  finish(a);
}

// ---- talent training ----

void he_AllocTalentSpieler(HE* a) {
  const gm_Character* p = person_of(a);
  const int32_t talent = a->data[kTalent];
  if (!p || talent > 4 || p->talente[talent] >= kTalentMax || another_of(a, 96)) {
    he_Free(a);
    return;
  }
  const int32_t t = p->talente[talent];
  a->data[kBest] = uint8_t(kBestGain);
  // A higher level widens the spread and so lowers the average gain. At talent 0 the spread is (0
  // + 1) * 2 + 4 = 6 and the gain 16 to 21; at 251, level 5, it is 16 and the gain 6 to 21.
  a->data[kSpread] = uint8_t((t / kLevelStep + 1) * 2 + 4);
  a->phase = 0;
  a->start_date = gm_CurrentDate;
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 5, 0, 0);
}

void he_RunTalentSpieler(HE* a) {
  if (a->phase == HE_PHASE_GONE || a->phase == HE_PHASE_ENDED) {
    he_End(a);
    return;
  }
  if (a->phase != 0) return;
  const gm_Character* p = person_of(a);
  const int32_t talent = a->data[kTalent];
  if (!p || talent > 4) {
    he_End(a);
    return;
  }
  const int32_t t = p->talente[talent];
  int32_t gain = kBestGain - rnd_LocalGet(a->data[kSpread]);
  if (t + gain > kTalentMax) gain = kTalentMax - t;
  cm_RequestChangeTalent(p->id, talent, gain);
  if (p->kind == 6) {
    // Both levels come from t as read before the command, so it does not matter when the command
    // takes effect. From 80 a gain of 10 leads from level 1 to 2 and starts the notice; from 90 it
    // stays within level 2 and a plain message is enough.
    const int32_t before = t / kLevelStep, after = (t + gain) / kLevelStep;
    if (after > before) {
      HE_request r = he_NewRequest(106, p->id, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
      r.owner = -1;
      r.data[kNoticeTalent] = uint8_t(talent);
      // Must match what he_AllocAmtVergabe reads: the talent in byte 0, the level as 32 bits from
      // byte 4.
      std::memcpy(r.data + kNoticeLevel, &after, 4);
      cm_RequestAllocHE(&r);
    } else {
      char text[512] = {}, first[256] = {}, second[256] = {}, speech[16];
      io_TextBuffer(first, int32_t(sizeof first), io_TextRef(kTxtTalentUp), {});
      io_TextBuffer(second, int32_t(sizeof second), io_TextRef(kTxtTalentName + talent), {});
      snprintf(text, sizeof text, "%s%s", first, second);
      snprintf(speech, sizeof speech, "tal_0%d", int(talent));
      he_MessageBox(p->id, -1, io_TextRef("%s"), 0, kIcon, speech, {io_Str(text)});
    }
  }
  cm_RequestUpdateWohnhaus(p->id);
  he_End(a);
}

// ---- the level notice ----

void he_AllocAmtVergabe(HE* a) {
  const int32_t level = he_GetData32(a, kNoticeLevel);
  if (a->data[kNoticeTalent] > 4 || level < 1 || level > 6) {
    he_Free(a);
    return;
  }
  a->next_run = a->start_date;
  // Drawn once and stored, so the notice keeps its wording if it has to be shown again.
  he_SetData32(a, kNoticeVariant, rnd_LocalGet(kVariants));
}

void he_RunAmtVergabe(HE* a) {
  if (!local_players(a) || sv_ActionRunMode != 1) return;
  if (gm_CompareDate(&gm_CurrentDate, &a->next_run) < 0) return;
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE || !person_of(a)) {
    he_RemoveFromEventBar(a);
    he_Free(a);
    return;
  }
  const int32_t talent = a->data[kNoticeTalent] % 5;
  const int32_t level = he_GetData32(a, kNoticeLevel);
  const int32_t variant = he_CheckedIndex(he_GetData32(a, kNoticeVariant), kVariants) < 0
                              ? 0
                              : he_GetData32(a, kNoticeVariant);
  if (a->phase == 0) {
    if (!he_EventBarSlotOf(a)) he_AddToEventBar(a, 0, 0, kNoticeForm, kIcon);
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    if (!slot) {
      he_Free(a);
      return;
    }
    print(slot->form, 1, io_TextRef(kTxtNoticeHead), {});
    io_Text(io_TextRef(kTxtNoticeText + talent * 6 + variant), {});
    queue(kSoundChannel, nullptr, "FanfarePositivHeldenhaftKurz", -1);
    queue(kSpeechChannel, nullptr, "_TALENT_MAIN", talent * 6 + variant);
    // Levels 1 to 5 have one text each, whatever the talent, while level 6 has one per talent. The
    // speech index counts from 0, so level 1 plays number 0.
    if (level < 6) {
      io_Text(io_TextRef(kTxtNoticeLevel + level), {});
      queue(kSpeechChannel, nullptr, "_TALENT_STUFE", level - 1);
    } else {
      io_Text(io_TextRef(kTxtNoticeMax + talent), {});
      queue(kSpeechChannel, nullptr, "_TALENT_MAX", talent);
    }
    queue(kSoundChannel, nullptr, "MausclickLinks_s_01", -1);
    print(slot->form, 2, io_TextRef(kTxtNoticeFoot), {});
    a->phase = 1;
    return;
  }
  he_EventBarSlot* slot = he_EventBarSlotOf(a);
  if (!slot) {
    // The entry is gone without an answer: back to phase 0, and the next run shows it again.
    a->phase = 0;
    return;
  }
  const int32_t id = answer(slot);
  if (id == HE_CLICK_CONFIRM || id == kCloseAsked) {
    he_RemoveFromEventBar(a);
    he_Free(a);
  }
}
