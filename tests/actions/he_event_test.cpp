// The message requests, the event bar, the message action and the action-point events.
#include <string>
#include <vector>

#include "actions/he_apevent.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm_gebaeude.h"
#include "host/system.h"
#include "tests/actions/he_world.h"

namespace {

using namespace hew;

// The sound hooks are plain function pointers without a context, so the recorders write to
// globals, which SetUp empties for each test.
std::vector<std::string> samples;
std::vector<std::string> speeches;

void record_sample(const char* name) { samples.push_back(name); }
// Keeps name and delay in one string, so a test can compare both at once, as in
// "_NACHRICHTEN_HS_01@2000".
tp_sb_voice* record_speech(int32_t, tp_sb_bank*, const char* name, int32_t, int32_t delay) {
  speeches.push_back(std::string(name) + "@" + std::to_string(delay));
  return nullptr; // no voice to stop: the sound library is not started
}

// Messages go the whole way here: a request, the pumped command that creates the action, then a
// run of the bar that shows it. Tests that only need the created action leave out the last step.
class Bar : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    samples.clear();
    speeches.clear();
    he_SetMessageSoundProc(record_sample);
    // The recorders are put in after World::SetUp, so its own setup cannot replace them.
    gm_Hook.snd_QueueSpeech = record_speech;
    gm_CurrentDate = {3, 9, 0, 0};
  }
  // A message for the local player, requested, created and run once; the action.
  HE* Show(uint8_t flags = 0, const char* text = "Neues", const char* speech = nullptr) {
    // The next action created takes this serial, so it has to be read before the request is sent.
    int32_t before = he_NextSerial;
    EXPECT_GE(he_MessageBox(player->id, -1, text, flags, 1412, speech), 0);
    Pump();
    HE* a = he_FindSerial(before);
    EXPECT_NE(a, nullptr);
    // This run may already free the action, for example when the bar is full. A test that expects
    // that has to look the serial up again instead of using the returned pointer.
    he_RunEventBar();
    return a;
  }
  // One minute later.
  static void Tick() { gm_AddTime(&gm_CurrentDate, 0, 1, 0); }
};

// ---- requests ----

TEST_F(Bar, OnlyDynastyHeadsGetMessagesAndOnlyTheLocalHeadKeepsThem) {
  // Kind 6 and kind 7 both pass the request, but only kind 6 keeps an action; the lower kinds and
  // the unknown id 4711 are stopped before a command is sent.
  struct Case {
    int kind; // -1: no such person
    bool requested;
    bool kept;
  } cases[] = {{3, false, false}, {4, false, false}, {5, false, false}, {6, true, true}, {7, true, false}, {-1, false, false}};
  // Every person gets a slot of their own, so no case changes the person of an earlier one.
  uint16_t slot = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    int32_t id = 4711;
    if (c.kind >= 0) id = Mensch(slot++, uint8_t(c.kind))->id;
    int32_t count = cm_RequestCount, live = he_LiveCount;
    int32_t r = he_MessageBox(id, -1, "Neues", 0, 1412);
    EXPECT_EQ(r >= 0, c.requested);
    if (!c.requested) {
      EXPECT_EQ(cm_RequestCount, count); // nothing sent
    }
    Pump();
    EXPECT_EQ(he_LiveCount - live, c.kept ? 1 : 0); // a computer head's is freed by the alloc handler
  }
}

TEST_F(Bar, AContactNameOf47IsKeptAndOneOf48Refused) {
  // 47 characters and their closing zero fill 48 bytes; one character more leaves no room for the
  // zero.
  struct Case {
    size_t length;
    bool kept;
  } cases[] = {{47, true}, {48, false}, {200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Emptied for each case, since the count below must come from this name alone.
    host_ClearMessageBoxes();
    std::string name(c.length, 'k');
    int32_t serial = he_NextSerial;
    ASSERT_GE(he_MessageBoxQuickjump(player->id, -1, "Sieh her", 0, 1412, 77, -1, name.c_str()), 0);
    Pump();
    HE* a = he_FindSerial(serial);
    ASSERT_NE(a, nullptr); // sent without the name
    char got[HE_MSG_CONTACT_SIZE];
    he_MessageContact(a, got);
    EXPECT_EQ(std::string(got), c.kept ? name : "");
    // A refused name is reported in a message box, while the message itself still goes out with
    // its flag and targets.
    EXPECT_EQ(host_MessageBoxCount() > 0, !c.kept);
    EXPECT_EQ(a->data[HE_MSG_FLAGS] & HE_BOX_QUICKJUMP, HE_BOX_QUICKJUMP);
    EXPECT_EQ(he_GetData32(a, HE_MSG_TARGET), 77);
    EXPECT_EQ(he_GetData32(a, HE_MSG_SECOND), -1);
  }
}

TEST_F(Bar, AnOverlongTextArrivesCutAndTheSpeechKeptWhileItFits) {
  struct Case {
    // With a speech of 18 the text gives up 19 bytes, the name and its zero, besides its own zero.
    // The speech of 500 is dropped and the text gets that room back; an empty speech sets no flag.
    size_t text;
    size_t speech;
    bool speech_kept;
  } cases[] = {{2000, 18, true}, {2000, 500, false}, {10, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.speech);
    std::string text(c.text, 't');
    std::string speech(c.speech, 's');
    int32_t serial = he_NextSerial;
    ASSERT_GE(he_MessageBox(player->id, -1, text.c_str(), 0, 1412, speech.c_str()), 0);
    Pump();
    HE* a = he_FindSerial(serial);
    ASSERT_NE(a, nullptr);
    EXPECT_LE(a->text_length, CM_HE_TEXT_MAX);
    size_t got = strnlen(a->text, size_t(a->text_length));
    EXPECT_EQ(got, std::min(c.text, size_t(CM_HE_TEXT_MAX - 1 - (c.speech_kept ? c.speech + 1 : 0))));
    EXPECT_EQ((a->data[HE_MSG_FLAGS] & HE_BOX_SPEECH) != 0, c.speech_kept);
    if (c.speech_kept) {
      // The speech name stands right behind the text's closing zero, so a reader has to step over
      // the text first.
      EXPECT_EQ(std::string(a->text + got + 1), speech);
    }
  }
}

TEST_F(Bar, ATextIdIsExpandedWithItsArguments) {
  // The strings take the ids from 6062 upwards, which makes the fourth one 6065.
  Texts(6062, {"Hinspringen", "Hier", "Gross", "Neu: %i Taler"});
  int32_t serial = he_NextSerial;
  ASSERT_GE(he_MessageBox(player->id, -1, 6065, 0, 1412, nullptr, {io_Int(42)}), 0);
  Pump();
  EXPECT_EQ(Text(he_FindSerial(serial)), "Neu: 42 Taler");
}

// ---- the bar ----

TEST_F(Bar, TheSeventeenthMessageEndsTheOldestThroughItsHandlerAndTakesSlot15) {
  std::vector<HE*> shown;
  for (int i = 0; i < HE_BAR_SLOTS; ++i) {
    shown.push_back(Show());
    // Gives every message a start date of its own; with equal dates there would be no oldest entry
    // to push out.
    Tick();
  }
  ASSERT_EQ(he_EventBarLast, 15);
  // The second one is the oldest: its start date moves before the first's.
  shown[1]->start_date = {2, 0, 0, 0};
  // The serial is kept because the row is freed further down, and only a lookup can show that.
  int32_t oldest = shown[1]->serial;
  HE* late = Show();
  ASSERT_EQ(he_SlotOf(late) >= 0, true);
  // The oldest leaves slot 1, the entries behind it move down by one, and the last slot becomes
  // free for the new message.
  EXPECT_EQ(late->event_slot, 15);
  EXPECT_EQ(he_EventBar[15].action, late);
  HE* old = he_FindSerial(oldest);
  ASSERT_NE(old, nullptr); // ended, freed by its own handler at its next run
  EXPECT_EQ(old->phase, HE_PHASE_ENDED);
  EXPECT_EQ(old->event_slot, -1);
  EXPECT_EQ(he_EventBar[1].action, shown[2]);
  he_RunEventBar();
  EXPECT_EQ(he_FindSerial(oldest), nullptr);
  // This is the index of the last used slot, not a count: 15 stands for sixteen entries.
  EXPECT_EQ(he_EventBarLast, 15);
}

TEST_F(Bar, NoEntryOlderThanTheClockLeavesTheNewMessageUnseen) {
  // Without a Tick between them all sixteen share one start date, so none counts as older than the
  // clock.
  for (int i = 0; i < HE_BAR_SLOTS; ++i) Show();
  int32_t serial = he_NextSerial;
  Show(); // every entry started at this very clock
  // The new message is not kept waiting for a free slot; its action is gone after the same run.
  EXPECT_EQ(he_FindSerial(serial), nullptr);
  EXPECT_EQ(he_EventBarLast, 15);
}

TEST_F(Bar, RemovingSlot3OfSixMovesTheLaterEntriesDown) {
  std::vector<HE*> a;
  for (int i = 0; i < 6; ++i) a.push_back(Show());
  // Selects the last entry, whose slot changes when slot 3 is freed.
  he_SelectEventBarEntry(&he_EventBar[5]);
  he_Free(a[3]);
  EXPECT_EQ(he_EventBar[3].action, a[4]);
  EXPECT_EQ(he_EventBar[4].action, a[5]);
  EXPECT_EQ(he_EventBar[5].action, nullptr);
  EXPECT_EQ(a[4]->event_slot, 3);
  EXPECT_EQ(a[5]->event_slot, 4);
  EXPECT_EQ(he_EventBarLast, 4);
  // The selection is a pointer into the bar, so it has to move from slot 5 to slot 4 together with
  // the action, or it would point to an empty slot.
  EXPECT_EQ(he_EventBarSelected, &he_EventBar[4]); // the selection follows its entry
}

TEST_F(Bar, AHelpMessagePausesOnlyASinglePlayerGame) {
  struct Case {
    bool network;
    uint8_t flags;
    uint8_t paused;
  } cases[] = {{false, HE_BOX_HELP, 1}, {true, HE_BOX_HELP, 0}, {false, 0, 0}};
  // The pause needs both the help flag and a game without network, so each of the other rows takes
  // one of the two away.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.network << " " << int(c.flags));
    main_GameMode = c.network ? MAIN_MODE_NETWORK : MAIN_MODE_DECIDES;
    HE* help = Show(c.flags);
    HE* other = Show();
    he_SelectEventBarEntry(he_EventBarSlotOf(help));
    EXPECT_EQ(he_GamePaused, c.paused);
    // The pause belongs to the selected entry, not to the message's existence: it goes when
    // another entry opens and returns when the help is selected again.
    he_SelectEventBarEntry(he_EventBarSlotOf(other)); // another entry opens
    EXPECT_EQ(he_GamePaused, 0);
    he_SelectEventBarEntry(he_EventBarSlotOf(help));
    EXPECT_EQ(he_GamePaused, c.paused);
    // The flag does nothing by itself; the next run of the bar reads it and closes the selected
    // entry.
    he_CloseSelectedRequest = 1; // closed: the pause ends with it
    he_RunEventBar();
    EXPECT_EQ(he_SlotOf(help), -1);
    EXPECT_EQ(he_GamePaused, 0);
    // Leaves the bar empty, as each case shows two new messages.
    he_Free(other);
  }
}

// ---- the message action ----

TEST_F(Bar, FormAndCaptionFollowTheBoxFlags) {
  gm_GebaeudeInst* here = gm_CreateGebaeude(evt::kBank, 1);
  ASSERT_NE(here, nullptr);
  // Rows with several flags fix their precedence: quick jump wins over help and takes the big form
  // when asked, and history gives way to the big form but keeps its caption. A caption of -1 means
  // none.
  struct Case {
    uint8_t flags;
    bool at_target;
    const char* form;
    int32_t caption;
  } cases[] = {
      {HE_BOX_QUICKJUMP | HE_BOX_BIG, false, "misc\\EventMessagebox_QJ_BIG", 6062},
      {HE_BOX_QUICKJUMP | HE_BOX_BIG, true, "misc\\EventMessagebox_QJ_BIG", 6063},
      {HE_BOX_QUICKJUMP, true, "misc\\EventMessagebox_QJ", 6063},
      {HE_BOX_QUICKJUMP | HE_BOX_HELP, false, "misc\\EventMessagebox_QJ", 6062},
      {HE_BOX_BIG | HE_BOX_HISTORY, false, "misc\\EventMessagebox_BIG", 6064},
      {HE_BOX_HISTORY, false, "misc\\EventMsgbox_History", 6064},
      {HE_BOX_CUTSCENE | HE_BOX_OPEN, false, "misc\\EventMessagebox_Cutscenes", -1},
      {HE_BOX_HELP, false, "misc\\EventMessagebox_Help", -1},
      {HE_BOX_OPEN | HE_BOX_SPEECH, false, "misc\\EventMessagebox", 125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    int32_t caption = 0;
    EXPECT_STREQ(he_MessageForm(c.flags, &caption), c.form);
    // Form and caption depend on the action's fields alone, so a bare table row will do without
    // request or bar. It is zeroed again after the case, so nothing of it stays behind.
    HE* a = &he_Table[0];
    memset(a, 0, sizeof *a);
    a->type = HE_MESSAGEBOX;
    a->data[HE_MSG_FLAGS] = c.flags;
    // The id after the current building's stands for a target elsewhere.
    he_SetData32(a, HE_MSG_TARGET, c.at_target ? here->id : here->id + 1);
    he_SetData32(a, HE_MSG_SECOND, -1);
    sv_CurrentGebaeude = here;
    EXPECT_EQ(he_MessageCaption(a), c.caption);
    memset(a, 0, sizeof *a);
  }
}

TEST_F(Bar, TheQuickJumpCaptionNeedsTheRoomAndNoContact) {
  gm_GebaeudeInst* here = gm_CreateGebaeude(evt::kBank, 1);
  gm_ObjektInst* room = Obj(here->id, evt::kGeraet, 1);
  ASSERT_TRUE(here && room);
  // 6063 is the caption for a player who is already there. With a room given, the building alone
  // is not enough, and a contact name gives 6062 even in the right building.
  struct Case {
    int32_t second;
    const char* contact;
    bool in_room;
    int32_t caption;
  } cases[] = {{-1, "", false, 6063}, {room->id, "", true, 6063}, {room->id, "", false, 6062}, {-1, "Hans", false, 6062}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    int32_t serial = he_NextSerial;
    ASSERT_GE(he_MessageBoxQuickjump(player->id, -1, "x", 0, 1412, here->id, c.second, c.contact), 0);
    Pump();
    sv_CurrentGebaeude = here;
    // Set for every case, as the room of the case before would otherwise still count.
    sv_CurrentObjekt = c.in_room ? room : nullptr;
    EXPECT_EQ(he_MessageCaption(he_FindSerial(serial)), c.caption);
  }
}

TEST_F(Bar, AMessageExpiresAfterEightHoursOrSixteenBeforeMorning) {
  // At 10:00 eight hours lead to 18:00. At 20:00 they would end at 04:00, before morning, so
  // sixteen are used and it ends at 12:00 of the next round. At 22:00 they end at 06:00, which is
  // late enough. The cutscene started at 20:00 gets a full day.
  struct Case {
    uint8_t flags;
    uint16_t hour;
    gm_Date expiry;
  } cases[] = {
      {0, 20, {4, 12, 0, 0}}, {0, 10, {3, 18, 0, 0}}, {0, 22, {4, 6, 0, 0}}, {HE_BOX_CUTSCENE, 20, {4, 20, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    gm_CurrentDate = {3, c.hour, 0, 0};
    HE* a = Show(c.flags);
    ASSERT_EQ(a->phase, 1);
    EXPECT_EQ(gm_CompareDate(&a->next_run, &c.expiry), 0) << a->next_run.round << " " << a->next_run.hour;
    // The start date is the moment of showing; the bar compares it when it looks for its oldest
    // entry.
    EXPECT_EQ(gm_CompareDate(&a->start_date, &gm_CurrentDate), 0);
    he_Free(a);
  }
  gm_CurrentDate = {3, 10, 0, 0};
  HE* a = Show();
  gm_CurrentDate = {3, 18, 0, 0};
  he_RunEventBar();
  ASSERT_GE(he_SlotOf(a), 0); // at its expiry it stays
  // One second past the expiry is the first moment that removes it.
  gm_CurrentDate = {3, 18, 0, 1};
  he_RunEventBar();
  EXPECT_EQ(he_SlotOf(a), -1);
}

TEST_F(Bar, AMessageShowsOnlyWhileTheLocalGameScreenRuns) {
  // In this mode the action is created but waits in phase 0 without a slot, and the first run
  // after the mode changes shows it.
  sv_ActionRunMode = 0;
  HE* a = Show();
  EXPECT_EQ(a->phase, 0);
  EXPECT_EQ(a->event_slot, -1);
  sv_ActionRunMode = 1;
  he_RunEventBar();
  EXPECT_EQ(a->phase, 1);
  EXPECT_EQ(a->event_slot, 0);
  // Exactly one sample: the run that could not show the message must not have played it.
  EXPECT_EQ(samples, std::vector<std::string>{HE_MSG_SAMPLE});
}

TEST_F(Bar, ALoadedGameShowsItsMessagesWithoutSampleOrSpeech) {
  HE* a = Show(0, "Neues", "_NACHRICHTEN_HS_01");
  ASSERT_EQ(samples.size(), 1u);
  ASSERT_EQ(speeches, std::vector<std::string>{"_NACHRICHTEN_HS_01@2000"});
  gm_Date expiry = a->next_run;
  // The loaded game: the bar is new, the action holds its saved fields.
  he_OpenEventBar();
  // A slot number from the old bar means nothing in the new one, so the action starts without a
  // slot.
  a->event_slot = -1;
  // One hour on, so an expiry counted anew from the clock would differ from the saved one, 17:00.
  gm_AddTime(&gm_CurrentDate, 1, 0, 0);
  he_RestoreMessages();
  EXPECT_EQ(a->event_slot, 0);
  EXPECT_EQ(he_EventBar[0].action, a);
  EXPECT_EQ(a->phase, 1);
  EXPECT_EQ(gm_CompareDate(&a->next_run, &expiry), 0);
  // The flag is cleared as well, so a later run cannot start the speech either.
  EXPECT_EQ(a->data[HE_MSG_FLAGS] & HE_BOX_SPEECH, 0);
  EXPECT_EQ(samples.size(), 1u);
  EXPECT_EQ(speeches.size(), 1u);
  EXPECT_EQ(sv_ActionRunMode, 1);
}

TEST_F(Bar, ARightClickInTheViewClosesTheOpenMessage) {
  HE* open = Show(HE_BOX_OPEN);
  HE* other = Show();
  // A message with the open flag selects itself when it is shown; the plain one after it leaves
  // the selection alone.
  ASSERT_EQ(he_EventBarSelected, he_EventBarSlotOf(open));
  he_CloseSelectedRequest = 1;
  he_RunEventBar();
  EXPECT_EQ(he_SlotOf(open), -1);
  EXPECT_GE(he_SlotOf(other), 0);
  // The run uses up the request. Left set, it would close the next entry the player selects.
  EXPECT_EQ(he_CloseSelectedRequest, 0);
  EXPECT_EQ(he_EventBarSelected, nullptr);
  // The remaining message moves down to slot 0 but is not opened in place of the closed one.
  EXPECT_EQ(he_EventBar[0].action, other);
}

TEST_F(Bar, AMessageForAnotherPlayerIsNeverShownHere) {
  // Also of kind 6, so the action is created and kept here; it is the bar that leaves it in phase
  // 0.
  gm_Character* other = Mensch(20, 6);
  int32_t serial = he_NextSerial;
  ASSERT_GE(he_MessageBox(other->id, -1, "x", 0, 1412), 0);
  Pump();
  HE* a = he_FindSerial(serial);
  ASSERT_NE(a, nullptr);
  he_RunEventBar();
  EXPECT_EQ(a->phase, 0);
  EXPECT_EQ(he_EventBarLast, -1);
}

// ---- action-point events ----

TEST_F(Bar, ActionPointEventsAreCountedAgedAndCut) {
  he_ApEvent* day = he_RegisterApEvent(5, "Pranger", -2, -3);
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->age, 2);
  he_ApEvent* bonus = he_RegisterApEvent(5, "Bonus", 1, 0);
  bonus->age = 1; // a round-start bonus: gone at this round's ageing
  he_RegisterApEvent(6, "Anderer", 7, 7);
  // -2 and 1 give -1. The row of player 6 must not enter the sum.
  EXPECT_EQ(he_SumRoundEntriesA(5), -1);
  EXPECT_EQ(he_SumRoundEntriesB(5), -3);
  he_AgeRoundEntries();
  EXPECT_EQ(he_SumRoundEntriesA(5), -2);
  // The row can still be read through the old pointer, since ageing frees it in place in the
  // table.
  EXPECT_TRUE(he_ApEventFree(bonus));
  he_AgeRoundEntries();
  // The first event started with age 2, so it counts for one ageing and is gone with the second.
  EXPECT_EQ(he_SumRoundEntriesA(5), 0);
  EXPECT_EQ(he_SumRoundEntriesB(5), 0);
  EXPECT_TRUE(he_ApEventFree(day));

  std::string seventy(70, 'z');
  he_ApEvent* cut = he_RegisterApEvent(5, seventy.c_str(), 1, 0);
  // 63 characters and the closing zero are what the row keeps of a longer text.
  EXPECT_EQ(std::string(cut->text), seventy.substr(0, 63));
  he_ApEvent* empty = he_RegisterApEvent(5, "", 0, 0);
  // A row without text and values counts as free even right after it was registered, so the next
  // event takes it.
  EXPECT_TRUE(he_ApEventFree(empty));
  EXPECT_EQ(he_RegisterApEvent(5, "next", 1, 0), empty); // the same row again

  // Starts the fill from an empty table, so exactly HE_AP_EVENTS rows fit and the one after them
  // is refused with null and a message box.
  he_ClearApEvents();
  for (int i = 0; i < HE_AP_EVENTS; ++i) ASSERT_NE(he_RegisterApEvent(1, "v", 1, 0), nullptr);
  host_ClearMessageBoxes();
  EXPECT_EQ(he_RegisterApEvent(1, "v", 1, 0), nullptr);
  EXPECT_GT(host_MessageBoxCount(), 0);
}

TEST_F(Bar, BuildingEventsAgeToTheirEndAndFillTheRoundAccount) {
  he_GebEvent& e = he_GebEvents[3];
  e.key = 9;
  e.age = 2;
  e.active = 1;
  // Despite its name the field is matched against a person's slot: the account below is asked for
  // by the player's slot and must leave out the other row.
  e.building = player->slot;
  e.value = 250;
  e.date = {1, 2, 3, 4};
  he_GebEvent& other = he_GebEvents[4];
  other.key = 8;
  other.age = 5;
  other.building = player->slot + 1;
  eval_Betriebe account;
  eval_ListBetriebe(player->slot, &account);
  // Packed fields: read into locals before comparing.
  int32_t n = account.n, summe = account.summe, wert = account.zeilen[0].wert, round = account.zeilen[0].zeit.round;
  uint32_t zeile = account.zeilen[0].zeile;
  ASSERT_EQ(n, 1);
  // The account counts table rows from 1, so index 3 shows as 4.
  EXPECT_EQ(zeile, 4u);
  EXPECT_EQ(wert, 250);
  // The event's value is a cost here: the row keeps 250, the sum takes it off.
  EXPECT_EQ(summe, -250);
  EXPECT_EQ(round, 1);
  he_AgeBuildingEvents();
  EXPECT_EQ(e.key, 9);
  // Age 2 falls to 1 and then to 0, and only at 0 is the key cleared, which frees the row. The
  // other event, started at 5, still has three to go.
  he_AgeBuildingEvents();
  EXPECT_EQ(e.key, 0);
  EXPECT_EQ(other.key, 8);
}

} // namespace
