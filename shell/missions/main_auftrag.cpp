// The mission windows and the result screens. Everything here is local to the machine that
// shows it; a decision reaches every machine as system message 10, which this machine sends
// and waits for before its screen closes.
#include "shell/missions/main_auftrag.h"

#include <cstdio>
#include <cstring>

#include "display/io_text.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "shell/ingame/sv_sync.h"
#include "shell/master.h"
#include "shell/menus/menu_aids.h"
#include "shell/sound/snd_queue.h"
#include "shell/start.h"
#include "shell/sv_ops.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/net/net.h"

namespace {

// Runs the modal windows around a mission: choosing a level and a mission, presenting it,
// celebrating its success and settling what comes next. A window loads a form, loops on MASTER
// until its screen is closed, then closes the form. main_ShowAuftragResult picks one of three
// paths: play without a socket, the player whose person is pending, or the other machines, which
// wait until main_AuftragPending turns -1. The first two must get their choice through
// send_decision before the game may go on. The windows share main_AuftragModus, the open counter
// and one speech bank loaded on demand.
constexpr char kFormLevels[] = "Menu\\CHOOSEHISTORY";
constexpr int32_t kGfxArrows = 1747;
// Doubles as the index of the shared option: options 0 to 5 are fixed, so the shared one, when
// offered, is option 6.
constexpr int32_t kLevelOptions = 6; // no mission, levels 0 to 4
constexpr int32_t kTxtOkButton = 5873;

// Speech calls go through main_AuftragOp, which starts as a copy of this table and can be set back
// to it with main_ResetAuftragOps.
const main_AuftragOps kDefaultOps = {
    .load_bank = snd_LoadVoiceBank,
    .kill_bank = sb_KillSampleBank,
    .play_voice = snd_PlayVoice,
    .is_playing = sb_IsPlaying,
    .stop_sample = sb_StopSample,
    .library_active = sb_IsActive,
};

// Nesting adds up: the result screen counts 1, the next-level choice inside it 2, the mission list
// 3 and the presentation 4. main_ShowAuftragResult does not start while this is above 0.
int32_t g_open = 0; // mission windows running, one inside the other
tp_sb_bank* g_bank = nullptr;
// Remembers a failed load too, so that a missing bank is not looked for again with each spoken
// line.
bool g_bank_tried = false;

// Counts a window as open for the frame driver while it runs.
struct OpenWindow {
  OpenWindow() { ++g_open; }
  // Being a destructor, this also covers the early returns, such as a form that did not load.
  ~OpenWindow() { --g_open; }
  // A copy would count down a second time without having counted up.
  OpenWindow(const OpenWindow&) = delete;
  OpenWindow& operator=(const OpenWindow&) = delete;
};

// A word that already carries the bit passes unchanged, which happens when the mission list hands
// its own word to the presentation.
int32_t with_bit(int32_t word) { return word | MAIN_AUFTRAG_WORD_BIT; }

bool cancel_input() { return menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE || d2_ClickId == MENU_ID_CANCEL; }
bool ok_input() { return d2_ClickId == MENU_ID_OK || inp_LastKey == MENU_KEY_RETURN; }
// A handle of -1, from a button that was not made, never counts as clicked.
bool clicked(int32_t handle) { return handle >= 0 && d2_ClickId != -1 && menu_ClickedObj() == handle; }

// The member of the options the frame's click took, else on Return the group's selection;
// -1 none.
int32_t chosen(const int32_t* objects, int32_t count, int32_t group) {
  // A click on an option goes before the selection. An OK click that hit none of the objects gives
  // -1, and the caller's loop carries on.
  const int32_t i = menu_IndexOf(menu_ClickedObj(), objects, count);
  if (i >= 0) return i;
  if (inp_LastKey == MENU_KEY_RETURN && group >= 0) {
    const int32_t s = d2_RadioGroups[group].selected;
    if (s >= 0 && s < count) return s;
  }
  return -1;
}

// An inline button of a text: the text itself when it brings one. Text 125 is also the
// message boxes' caption: where it brings none, the OK button is the talent screen's, as in
// the city choice; another text becomes a button's label. Its handle, -1 when none was made.
int32_t print_button(int32_t form, int32_t window, int32_t text, bool cancel) {
  // The text is fetched before anything is printed, because the choice below depends on whether it
  // contains "%i".
  char raw[128] = "";
  io_TextBuffer(raw, sizeof raw, text);
  int32_t at;
  if (std::strstr(raw, "%i"))
    at = io_Text(text);
  else if (!cancel)
    at = io_Text(kTxtOkButton);
  else
    at = io_Text("%in[%s]", {io_Id(text)});
  int32_t handle = -1;
  // Exactly one object must have come out of the print; otherwise the caller gets -1, which
  // clicked() ignores.
  if (at < 0 || menu_WinObjects(form, window, at, &handle, 1) != 1) return -1;
  return handle;
}

tp_sb_bank* speech_bank() {
  if (!g_bank && !g_bank_tried) {
    g_bank_tried = true;
    g_bank = main_AuftragOp.load_bank(MAIN_AUFTRAG_BANK, 0);
  }
  return g_bank;
}

tp_sb_voice* speak(int32_t speaker, const char* stem, int32_t variation) {
  return main_AuftragOp.play_voice(speaker, speech_bank(), stem, variation);
}

tp_sb_voice* speak_numbered(const char* format, int32_t number) {
  char name[SND_ENTRY_NAME_SIZE];
  snprintf(name, sizeof name, format, int(number));
  return speak(SND_SPEAKER_WHOLE_NAME, name, -1);
}

// Takes the pointer by reference and nulls it, so a second call on the same voice does nothing;
// main_AuftragErfolg relies on this at its end.
void stop(tp_sb_voice*& voice) {
  if (voice && main_AuftragOp.is_playing(voice) == -1) main_AuftragOp.stop_sample(voice, 0);
  voice = nullptr;
}

// A speech step is over when its line has ended (a missing line at once), or without the
// sample library after the fixed wait.
bool spoken(const tp_sb_voice* voice, uint32_t started) {
  // Without the library no voice can report its end, so the ticks since the step began decide
  // instead.
  if (!main_AuftragOp.library_active()) return tb_Ticks.load() - started >= uint32_t(MAIN_AUFTRAG_WAIT_TICKS);
  // is_playing answers -1 while the line is still running; another value means it is over.
  return !voice || main_AuftragOp.is_playing(voice) != -1;
}

int32_t slot_of(int32_t person_id) {
  const gm_Character* c = gm_FindCharacter(person_id);
  return c ? int32_t(c->slot) : -1;
}

// Counts occupied slots of kind 6 or 7. The shared mission is offered from two upwards.
int32_t humans() {
  int32_t n = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && (c.kind == 6 || c.kind == 7)) ++n;
  return n;
}

// A type of 0 in the line means that the record or its table row was not found.
void log_result(int32_t type, int32_t person_id) {
  char line[64];
  snprintf(line, sizeof line, "mission %d met by %d", int(type), int(person_id));
  err_Log("mission", 0, line, ERR_CH_ERROR);
}

// The game ends as after "end the game": every screen from the game runner up closes.
void end_game() {
  // The flag also ends the waits in send_decision and watch_result, since wait_broken tests it.
  main_QuitGame = 1;
  sv_CloseScreensTo(sv_ScreenIdOf(gm_Hook.main_RunGame));
}

// A wait that can never end any more: the connection is gone, or the game or program ends.
bool wait_broken() { return nt_ConnLost != 0 || main_QuitGame || main_QuitProgram; }

// Message 10 with the decision, polled until it is done; false when it could not be queued or
// the wait ended without it (then this machine no longer waits for the result).
bool send_decision(int32_t person_id, int32_t end_flag, int32_t type) {
  // Message layout: person id in bytes 0 to 3, end flag in bytes 16 to 19, mission type in byte
  // 32, all others zero. The integers are copied in the machine's own byte order.
  uint8_t data[CM_SYSMSG_DATA] = {};
  std::memcpy(data, &person_id, 4);
  std::memcpy(data + 16, &end_flag, 4);
  data[32] = uint8_t(type);
  const int32_t slot = cm_RequestSysMessage(MAIN_AUFTRAG_MSG_RESULT, data);
  if (slot < 0) {
    err_Log("mission", 0, "mission result: message 10 not queued", ERR_CH_ERROR);
    return false;
  }
  char line[64];
  snprintf(line, sizeof line, "mission decision: end %d type %d", int(end_flag), int(type));
  err_Log("mission", 0, line, ERR_CH_ERROR);
  int32_t state = cm_GetRequestState(slot);
  // No MASTER loop runs here, so the commands are polled by hand while the function blocks.
  while (state == CM_STATE_PENDING && !wait_broken()) {
    sv_PollCommands();
    state = cm_GetRequestState(slot);
  }
  // Still pending means that wait_broken ended the loop. Any other state counts as done, whichever
  // it is.
  return state != CM_STATE_PENDING;
}

// After a failed decision: the local result is given up and the game ends.
void give_up() {
  // With -1 here main_ShowAuftragResult returns at once and does not open the same result again.
  main_AuftragPending = -1;
  end_game();
}

// The presentation of a mission: OK and, with cancel, the cancel button. True on OK.
bool present(int32_t type, int32_t word, bool with_cancel) {
  const main_AuftragTypRow* row = main_GetAuftragTyp(type);
  if (!row) return false;
  OpenWindow open;
  // Both public entry points share this body, so the screen id has to be that of the one that was
  // called.
  const sv_ScreenId self = with_cancel ? sv_ScreenIdOf(main_ShowAuftragVergabe) : sv_ScreenIdOf(main_ShowAuftragTyp);
  const int32_t form = menu_LoadForm(MAIN_FORM_MISSION, with_cancel ? "main_ShowAuftragVergabe" : "main_ShowAuftragTyp");
  if (!form) return false;
  d2_CenterForm(form);
  int32_t cancel = -1;
  if (menu_SetWin(form, 1)) {
    // A mission's texts follow one another: text is its label in the mission list, text + 1 the
    // presentation and text + 2 its success line.
    io_Text(row->text + 1);
    io_Text("$N");
    print_button(form, 1, MAIN_TXT_AUFTRAG_OK, false);
    if (with_cancel) {
      io_Text("$N");
      cancel = print_button(form, 1, MAIN_TXT_AUFTRAG_BACK, true);
    }
  }
  tp_sb_voice* voice = speak_numbered(MAIN_AUFTRAG_SPEECH_GIVE, row->speech);
  bool result = false;
  while (MASTER(self, with_bit(word))) {
    // With a cancel button, cancelling is tested before OK and wins if both arrive in one frame.
    // Without one, Escape merely closes the window, as OK does.
    if (with_cancel ? (cancel_input() || clicked(cancel)) : inp_LastKey == MENU_KEY_ESCAPE) {
      sv_CloseTopScreens(1);
    } else if (ok_input()) {
      result = true;
      sv_CloseTopScreens(1);
    }
  }
  // The window may be closed in mid-sentence, so the line is cut off here.
  stop(voice);
  d2_CloseForm(form);
  return result;
}

// The decision window of the successful player in a network game.
enum Decision { STOP, END, FURTHER };

Decision ask_decision(int32_t text, int32_t slot, bool further, int32_t word) {
  const sv_ScreenId self = sv_ScreenIdOf(main_ShowAuftragResult);
  const int32_t form = menu_LoadForm(MAIN_FORM_MISSION, "main_ShowAuftragResult");
  if (!form) return STOP; // the game goes on without missions
  d2_CenterForm(form);
  if (menu_SetWin(form, 1)) io_Text(text, {io_Int(slot)});
  int32_t options[3] = {-1, -1, -1}; // further, stop, end
  if (menu_SetWin(form, 2)) {
    const int32_t labels[3] = {MAIN_TXT_RESULT_FURTHER, MAIN_TXT_RESULT_STOP, MAIN_TXT_RESULT_END};
    // Starting at 1 leaves out the further mission but keeps the positions, so the mapping from
    // index to decision below holds in both cases.
    for (int32_t i = further ? 0 : 1; i < 3; ++i) {
      const int32_t at = io_Text(MAIN_TXT_RESULT_OPTION, {io_Id(labels[i])});
      if (at < 0 || menu_WinObjects(form, 2, at, &options[i], 1) != 1) options[i] = -1;
    }
  }
  // STOP remains the answer if the screen is closed from elsewhere. The loop itself looks at
  // neither Return nor Escape, just at clicks on the options.
  Decision d = STOP;
  while (MASTER(self, with_bit(word))) {
    const int32_t i = menu_IndexOf(menu_ClickedObj(), options, 3);
    if (i < 0) continue;
    d = i == 0 ? FURTHER : i == 1 ? STOP : END;
    sv_CloseTopScreens(1);
  }
  d2_CloseForm(form);
  return d;
}

// 1. No connection: the success, the outro and the next-level choice.
void single_result(int32_t pending, int32_t word) {
  main_AuftragRec* rec = main_FindAuftrag(pending);
  const main_AuftragTypRow* row = rec ? main_GetAuftragTyp(rec->type) : nullptr;
  log_result(row ? row->type : 0, pending);
  // The lowest level still on offer: after a mission of level 2 this is 3. An unknown mission
  // gives 255, which rules out all levels in main_ChooseNextLevel.
  const int32_t next = row ? row->level + 1 : 255;
  // The row must be looked up before this, because clearing the record wipes its type.
  if (rec) *rec = {};
  main_AuftragErfolg(row, word);
  sv_Op.main_PlayOutro();
  const int32_t choice = main_ChooseNextLevel(next);
  bool sent;
  if (choice == 0) {
    main_AuftragModus = MAIN_AUFTRAG_NONE;
    sent = send_decision(pending, 0, 0);
  } else if (choice == MAIN_AUFTRAG_CANCELLED) {
    main_AuftragModus = MAIN_AUFTRAG_NONE;
    sent = send_decision(pending, 1, 0);
    // The game is ended after the message is done, not before: end_game sets main_QuitGame, which
    // would break off the wait in send_decision.
    if (sent) end_game();
  } else {
    // main_ChooseNextLevel has already set main_AuftragModus to the chosen level.
    main_AllocAuftrag(pending, choice);
    sent = send_decision(pending, 0, 0);
  }
  if (!sent) give_up();
}

// 2. and 3. The own result of a network game, of the levels or of the shared mode.
void own_result(int32_t pending, int32_t word, bool shared) {
  // The shared mission sits in record 0 whoever met it, while a level mission is found by its
  // person. Type 0 marks an empty record.
  main_AuftragRec* rec = shared ? (main_Auftrag[0].type ? &main_Auftrag[0] : nullptr) : main_FindAuftrag(pending);
  const main_AuftragTypRow* row = rec ? main_GetAuftragTyp(rec->type) : nullptr;
  log_result(row ? row->type : 0, pending);
  const int32_t next = row ? row->level + 1 : -1;
  if (rec) *rec = {};
  main_AuftragErfolg(row, word);
  // In level mode a mission of level 2 gives next 3 and allows another, level 3 gives 4 and does
  // not, and an unknown row gives -1 and does not. In shared mode a known row is enough.
  const bool further = shared ? row != nullptr : next >= 0 && next <= 3;
  const Decision d =
      ask_decision(shared ? MAIN_TXT_RESULT_SHARED : MAIN_TXT_RESULT_OWN, slot_of(pending), further, word);
  if (d != FURTHER) {
    main_AuftragModus = MAIN_AUFTRAG_NONE;
    // STOP and END differ in the end flag: with 0 the game goes on without missions, with 1 it is
    // over.
    const bool sent = send_decision(pending, d == END ? 1 : 0, 0);
    if (!sent) give_up();
    else if (d == END) end_game();
    return;
  }
  // The further mission is drawn here, on the deciding machine only.
  const uint8_t type = main_PickAuftragTyp(shared ? MAIN_AUFTRAG_GEMEINSAM : next);
  // A level mission is entered here and message 10 carries type 0; in shared mode the drawn type
  // itself travels in the message.
  if (!shared) main_AllocAuftrag(pending, type);
  if (!send_decision(pending, 0, shared ? type : 0)) {
    give_up();
    return;
  }
  // Shown after the message is done, so the waiting machines are not held up while this player
  // reads.
  main_ShowAuftragTyp(type, word);
}

// 4. and 5. The screen of the others, until the decision has come.
void watch_result(int32_t pending, int32_t word, bool shared) {
  const main_AuftragRec* known = shared ? &main_Auftrag[0] : main_FindAuftrag(pending);
  log_result(known ? known->type : 0, pending);
  // In shared mode the success is shown on the watching machines too; in level mode they go
  // straight to the waiting screen.
  if (shared) main_AuftragErfolg(main_GetAuftragTyp(main_Auftrag[0].type), word);
  const sv_ScreenId self = sv_ScreenIdOf(main_ShowAuftragResult);
  // Without its form the screen still waits: the decision must come before the game goes on.
  const int32_t form = menu_LoadForm(MAIN_FORM_MISSION, "main_ShowAuftragResult");
  if (form) {
    d2_CenterForm(form);
    if (menu_SetWin(form, 1)) {
      if (shared) {
        // The shared text gets the slot of this machine's player, the watching text below that of
        // the person who met the mission.
        io_Text(MAIN_TXT_RESULT_SHARED, {io_Int(gm_CurrentPlayer ? int32_t(gm_CurrentPlayer->slot) : -1)});
      } else {
        const int32_t slot = slot_of(pending);
        io_Text(MAIN_TXT_RESULT_WATCH, {io_Int(slot), io_Int(slot)});
      }
    }
  }
  // Player input is not looked at: the screen closes by itself once the result is settled or the
  // wait is broken.
  while (MASTER(self, with_bit(word)))
    if (main_AuftragPending == -1 || wait_broken()) sv_CloseTopScreens(1);
  if (form) d2_CloseForm(form);
  // Pending still set means the wait was broken; main_QuitGame set means the game is over. Either
  // way no follow-up window is shown.
  if (main_AuftragPending != -1 || main_QuitGame) {
    if (main_AuftragPending != -1) main_AuftragPending = -1;
    if (!main_QuitProgram) end_game();
    return;
  }
  if (!shared) return;
  // Read anew after the wait: a type in record 0 is the mission to go on with, 0 means that the
  // shared missions were stopped.
  if (main_Auftrag[0].type)
    main_ShowAuftragTyp(main_Auftrag[0].type, word);
  else
    main_AuftragBeendet(word);
}

} // namespace

main_AuftragOps main_AuftragOp = kDefaultOps;

void main_ResetAuftragOps() { main_AuftragOp = kDefaultOps; }

bool main_AuftragWindowOpen() { return g_open > 0; }

// Does not load anything: null until a first line has been spoken with the bank found.
tp_sb_bank* main_AuftragSpeechBank() { return g_bank; }

void main_ReleaseAuftragSpeech() {
  if (g_bank) main_AuftragOp.kill_bank(g_bank);
  g_bank = nullptr;
  // Allows a fresh load, so speech works again if another mission window opens later.
  g_bank_tried = false;
}

void main_ShowAuftragResult(int32_t word) {
  const int32_t pending = main_AuftragPending;
  // While another mission window is open the call leaves main_AuftragPending as it is, so a later
  // call can still show the result.
  if (pending < 0 || g_open > 0) return;
  OpenWindow open;
  // Taken before the branches because they may change main_AuftragModus, for instance to
  // MAIN_AUFTRAG_NONE; the release at the end depends on the mode at entry.
  const bool shared = main_AuftragModus == MAIN_AUFTRAG_GEMEINSAM;
  if (nt_Socket < 0)
    single_result(pending, word);
  else if (gm_CurrentPlayer && gm_CurrentPlayer->id == pending)
    own_result(pending, word, shared);
  else
    watch_result(pending, word, shared);
  if (shared) main_ReleaseAuftragSpeech();
}

// Returns the chosen mission type, 0 for a game without missions, or MAIN_AUFTRAG_CANCELLED, also
// when the form does not load.
int32_t main_ChooseAuftragLevel() {
  OpenWindow open;
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseAuftragLevel);
  const int32_t form = menu_LoadForm(kFormLevels, "main_ChooseAuftragLevel");
  if (!form) return MAIN_AUFTRAG_CANCELLED;
  d2_CenterForm(form);
  const int32_t options = kLevelOptions + (humans() > 1 ? 1 : 0);
  // Room for the six fixed options, the shared one and the back button.
  int32_t objects[kLevelOptions + 2];
  int32_t count = 0;
  if (menu_SetWin(form, 0)) {
    const int32_t first =
        io_Text(MAIN_TXT_LEVEL_CHOICE, {io_Id(MAIN_TXT_LEVEL_NONE), io_Id(MAIN_TXT_LEVEL_NONE + 1),
                                        io_Id(MAIN_TXT_LEVEL_NONE + 2), io_Id(MAIN_TXT_LEVEL_NONE + 3),
                                        io_Id(MAIN_TXT_LEVEL_NONE + 4), io_Id(MAIN_TXT_LEVEL_NONE + 5)});
    if (options > kLevelOptions) io_Text(MAIN_TXT_LEVEL_SHARED);
    io_Text(MAIN_TXT_AUFTRAG_BACK);
    if (first >= 0) count = menu_WinObjects(form, 0, first, objects, options + 1);
  }
  // The back button comes right after the options: index 6 for one human player, 7 for more. If
  // fewer objects were found there is no handle for it, and Escape or a right click still cancels.
  const int32_t back = count > options ? objects[options] : -1;
  const int32_t group = menu_MakeGroup(objects, count);
  d2_SetRadioSelection(group, 0);
  int32_t result = MAIN_AUFTRAG_CANCELLED;
  while (MASTER(self, MAIN_AUFTRAG_CHOICE_WORD | MAIN_AUFTRAG_WORD_BIT)) {
    if (group >= 0) d2_UpdateRadioGroup(group);
    if (cancel_input() || clicked(back)) {
      sv_CloseTopScreens(1);
      continue;
    }
    if (!ok_input()) continue;
    const int32_t option = chosen(objects, count, group);
    // Uses up the click and the key, so that the same input does not carry over into the mission
    // list opened below.
    d2_ClickId = -1;
    inp_LastKey = 0;
    if (option < 0) continue;
    if (option >= options) { // the back member, taken with Return
      sv_CloseTopScreens(1);
      continue;
    }
    if (option == 0) {
      main_AuftragModus = MAIN_AUFTRAG_NONE;
      result = 0;
      sv_CloseTopScreens(1);
      continue;
    }
    // Option 1 is level 0 and option 5 is level 4; option 6 stands for the shared mission.
    const int32_t level = option == kLevelOptions ? MAIN_AUFTRAG_GEMEINSAM : option - 1;
    main_AuftragModus = int8_t(level);
    d2_SetRadioSelection(group, 0);
    d2_ShowForm(form, 0);
    const int32_t type = main_ChooseAuftrag(level);
    d2_ShowForm(form, 1);
    // Backing out of the mission list returns to this choice instead of closing it.
    if (type != MAIN_AUFTRAG_CANCELLED) {
      result = type;
      sv_CloseTopScreens(1);
    }
  }
  if (group >= 0) d2_ClearRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

int32_t main_ChooseAuftrag(int32_t level) {
  OpenWindow open;
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseAuftrag);
  const int32_t word = MAIN_AUFTRAG_CHOICE_WORD | MAIN_AUFTRAG_WORD_BIT;
  const int32_t form = menu_LoadForm(MAIN_FORM_CHOOSE_MISSION, "main_ChooseAuftrag");
  if (!form) return MAIN_AUFTRAG_CANCELLED;
  d2_CenterForm(form);
  if (menu_SetWin(form, 1)) io_Text(MAIN_TXT_MISSION_LIST);
  int32_t types[MAIN_AUFTRAG_LIST_MAX];
  int32_t objects[MAIN_AUFTRAG_LIST_MAX];
  int32_t count = 0;
  if (menu_SetWin(form, 2)) {
    for (const main_AuftragTypRow& t : main_AuftragTyp) {
      // Takes the used rows of the wanted level, in table order, until the list is full.
      if (t.type == 0 || t.level != level || count == MAIN_AUFTRAG_LIST_MAX) continue;
      const int32_t at = io_Text("%ia[%s]$N", {io_Id(t.text)});
      // A row without exactly one object is left out of both arrays, so types[i] always belongs to
      // objects[i].
      if (at < 0 || menu_WinObjects(form, 2, at, &objects[count], 1) != 1) continue;
      types[count++] = t.type;
    }
  }
  d2_AddScrollArrows(-1, -1, d2_GetFormWin(form, 0), d2_GetFormWin(form, 2), kGfxArrows);
  const int32_t group = menu_MakeGroup(objects, count);
  int32_t result = MAIN_AUFTRAG_CANCELLED;
  while (MASTER(self, word)) {
    if (group >= 0) d2_UpdateRadioGroup(group);
    if (cancel_input()) {
      sv_CloseTopScreens(1);
      continue;
    }
    if (!ok_input()) continue;
    const int32_t i = chosen(objects, count, group);
    d2_ClickId = -1;
    inp_LastKey = 0;
    if (i < 0) continue;
    d2_ShowForm(form, 0);
    // Picking a mission is not final: the presentation asks for OK, and cancelling there brings
    // the list back.
    const bool taken = main_ShowAuftragVergabe(types[i], word);
    d2_ShowForm(form, 1);
    if (taken) {
      result = types[i];
      sv_CloseTopScreens(1);
    }
  }
  if (group >= 0) d2_ClearRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

bool main_ShowAuftragVergabe(int32_t type, int32_t word) { return present(type, word, true); }

void main_ShowAuftragTyp(int32_t type, int32_t word) { present(type, word, false); }

// Shows the person's missions one after another, each until it is closed; without a mission
// nothing opens.
void main_ShowAuftraege(int32_t person_id) {
  for (const main_AuftragRec& r : main_Auftrag)
    if (r.type != 0 && r.owner == person_id) main_ShowAuftragTyp(r.type, sv_MasterFlags);
}

void main_AuftragErfolg(const main_AuftragTypRow* row, int32_t word) {
  // Callers pass the row unchecked, so an unknown mission simply skips the celebration.
  if (!row) return;
  OpenWindow open;
  const sv_ScreenId self = sv_ScreenIdOf(main_AuftragErfolg);
  // Drops queued sounds before the success lines are spoken, even if the form then fails to load.
  snd_ClearQueue();
  const int32_t form = menu_LoadForm(MAIN_FORM_MISSION, "main_AuftragErfolg");
  if (!form) return;
  d2_CenterForm(form);
  if (menu_SetWin(form, 2)) {
    io_Text("$C");
    print_button(form, 2, MAIN_TXT_AUFTRAG_OK, false);
  }
  constexpr int32_t kSteps = 4; // three general lines, then the mission's own
  int32_t step = 0;
  tp_sb_voice* voice = nullptr;
  uint32_t started = 0;
  // Prints and speaks the current step and notes its start, which spoken() needs without the
  // sample library. Steps 0 to 2 use the general texts and voice variations, step 3 the mission's
  // own.
  auto show = [&] {
    d2_ClearWin(d2_GetFormWin(form, 1), 0);
    if (menu_SetWin(form, 1)) {
      if (step < kSteps - 1)
        io_Text(MAIN_TXT_ERFOLG_1 + step);
      else
        io_Text("$C%s%s", {io_Id(MAIN_TXT_ERFOLG_LAST), io_Id(row->text + 2)});
    }
    voice = step < kSteps - 1 ? speak(SND_SPEAKER_NONE, MAIN_AUFTRAG_SPEECH_ALL, step)
                              : speak_numbered(MAIN_AUFTRAG_SPEECH_MET, row->erfolg);
    started = tb_Ticks.load();
  };
  show();
  while (MASTER(self, with_bit(word))) {
    // OK skips the rest of the line; otherwise the step moves on by itself when the line is over.
    if (!ok_input() && !spoken(voice, started)) continue;
    d2_ClickId = -1;
    inp_LastKey = 0;
    stop(voice);
    // The fourth advance brings step from 3 to 4 and closes the screen, so show() never runs with
    // a step beyond the last.
    if (++step == kSteps)
      sv_CloseTopScreens(1);
    else
      show();
  }
  stop(voice);
  d2_CloseForm(form);
}

// Here level is the lowest one still allowed. Returns a mission type, 0 to go on without missions,
// or MAIN_AUFTRAG_CANCELLED to end the game.
int32_t main_ChooseNextLevel(int32_t level) {
  OpenWindow open;
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseNextLevel);
  const int32_t form = menu_LoadForm(kFormLevels, "main_ChooseNextLevel");
  if (!form) { // the game goes on without missions
    main_AuftragModus = MAIN_AUFTRAG_NONE;
    return 0;
  }
  d2_CenterForm(form);
  int32_t objects[MAIN_NEXT_OPTIONS];
  int32_t count = 0;
  if (menu_SetWin(form, 0)) {
    const int32_t first = io_Text(MAIN_TXT_NEXT_LEVEL);
    if (first >= 0) count = menu_WinObjects(form, 0, first, objects, MAIN_NEXT_OPTIONS);
  }
  // Option n stands for level n - 1. With level 2, options 1 and 2 are disabled and option 3 is
  // the first one open; the first and last options always stay open.
  auto disabled = [&](int32_t option) { return option >= 1 && option <= MAIN_AUFTRAG_LEVELS && option - 1 < level; };
  for (int32_t i = 0; i < count; ++i)
    if (disabled(i)) d2_EnableObj(objects[i], 0);
  const int32_t group = menu_MakeGroup(objects, count);
  // Preselects the first open level, so level 2 selects option 3. Outside the range, as with 255,
  // it selects going on without missions.
  d2_SetRadioSelection(group, level >= 0 && level < MAIN_AUFTRAG_LEVELS ? level + 1 : 0);
  const int32_t word = MAIN_AUFTRAG_CHOICE_WORD | MAIN_AUFTRAG_WORD_BIT;
  int32_t result = 0;
  while (MASTER(self, word)) {
    if (group >= 0) d2_UpdateRadioGroup(group);
    // There is no cancel input here: the player must choose, and ending the game is an option of
    // its own.
    if (!ok_input()) continue;
    const int32_t option = chosen(objects, count, group);
    d2_ClickId = -1;
    inp_LastKey = 0;
    // Tested again because Return takes the group's selection, not a click on an enabled object.
    if (option < 0 || disabled(option)) continue;
    if (option == 0 || option == MAIN_NEXT_OPTIONS - 1) {
      main_AuftragModus = MAIN_AUFTRAG_NONE;
      result = option == 0 ? 0 : MAIN_AUFTRAG_CANCELLED;
      sv_CloseTopScreens(1);
      continue;
    }
    main_AuftragModus = int8_t(option - 1);
    d2_ShowForm(form, 0);
    const int32_t type = main_ChooseAuftrag(option - 1);
    d2_ShowForm(form, 1);
    if (type != 0 && type != MAIN_AUFTRAG_CANCELLED) {
      result = type;
      sv_CloseTopScreens(1);
    }
  }
  if (group >= 0) d2_ClearRadioGroup(group);
  d2_CloseForm(form);
  return result;
}

// Tells the watching machines of a shared game that the missions have been stopped. The label of
// the stop option serves as the message.
void main_AuftragBeendet(int32_t word) {
  OpenWindow open;
  const sv_ScreenId self = sv_ScreenIdOf(main_AuftragBeendet);
  const int32_t form = menu_LoadForm(MAIN_FORM_MISSION, "main_AuftragBeendet");
  if (!form) return;
  d2_CenterForm(form);
  if (menu_SetWin(form, 1)) io_Text("%s$N", {io_Id(MAIN_TXT_RESULT_STOP)});
  if (menu_SetWin(form, 2)) print_button(form, 2, MAIN_TXT_AUFTRAG_OK, false);
  while (MASTER(self, with_bit(word)))
    if (ok_input() || inp_LastKey == MENU_KEY_ESCAPE) sv_CloseTopScreens(1);
  d2_CloseForm(form);
}
