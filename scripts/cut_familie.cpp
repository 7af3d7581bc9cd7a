// The family cutscenes: the wedding in the church, the birth with the child's naming and the
// death with the choice of the heir or the end of the game.
#include <cstdio>
#include <cstring>

#include "engine3d/d3_lightset.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_packets.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "scripts/cut_typen.h"
#include "town/ew_persons.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"

namespace {

// Replaces the whole frame word; cut_ExecCutscene puts the earlier one back after main.
constexpr int32_t kFlagsNoPanels = 0x702C6;
constexpr uint32_t kVerlobt = 0x40000;
constexpr uint8_t kEntfernt = 15;
constexpr uint8_t kKindGeboren = 8;
constexpr int32_t kMissionHochzeit = 40;
constexpr int32_t kStammbaumErbe = 10;
// At the 14 ms per tick the waits count with, about 11.5 seconds.
constexpr int32_t kFogTicks = 825;
constexpr const char* kHochzeit = "cutscenes\\hochzeit\\";

// Lets a wait report a click as 1, so that it differs from the 0 of a wait that ran out.
int32_t click_ends(void*) { return 1; }

// Null is accepted, so that the early exit can pass on whichever partner is missing.
void clear_engaged(const gm_Character* p) {
  if (p) cm_RequestSetBits(p->id, int32_t(GM_CHR_FLAGS), 4, 0, int32_t(kVerlobt));
}

int32_t hochzeit_script(const char* name, const char* args = nullptr) {
  char path[96];
  snprintf(path, sizeof path, "%s%s", kHochzeit, name);
  return args ? cut_RunScriptArgs(path, args) : cut_RunScript(path);
}

// The form's text shown (and hidden again).
void show_form(int32_t form, bool on) {
  if (form >= 0 && !cut_Silent) d2_ShowForm(form, on ? 1 : 0);
}

} // namespace

// ---- wedding ----

int32_t cut_PreHochzeit(cut_Cutscene* c) {
  const gm_Character* a = cut_Person(c->teilnehmer[0]);
  const gm_Character* b = cut_Person(c->teilnehmer[1]);
  if (!a || !b || a->sex == b->sex) {
    clear_engaged(a);
    clear_engaged(b);
    return 0;
  }
  if (cut_IsHead(a)) cut_AnnounceArgs(a, c, 3621, {cut_Name(b->id)}, "_PA_WERBUNG_EVENT_ZUSAGE_M1_00");
  // The other heads get the news before the last check, and the couple themselves are left out.
  if (a->kind >= 5 && a->kind <= 7)
    for (const gm_Character& p : gm_Characters)
      if (p.slot != GM_SLOT_NONE && cut_IsHead(&p) && p.id != a->id && p.id != b->id)
        cut_HeadBox(&p, 3622, {cut_Name(a->id), cut_Name(b->id)}, "_PA_WERBUNG_EVENT_NACHRICHT_HOCHZEIT_M1_00");
  if (cut_IsHead(a)) return 1;
  clear_engaged(a);
  clear_engaged(b);
  return 0;
}

// Plays four speech scripts in step with the texts. Before the next speech starts, the one before
// is waited for, and speech holds the latest id so that the exit can stop it after a click. In a
// silent run the waits return 0 at once, so the same path is walked without delay.
void cut_MainHochzeit(cut_Cutscene* c) {
  const gm_Character* p0 = cut_Person(c->teilnehmer[0]);
  const gm_Character* p1 = cut_Person(c->teilnehmer[1]);
  if (!p0 || !p1) return;
  for (const gm_Character* p : {p0, p1})
    if (cut_IsHumanHead(p)) main_AuftragCountEvent(p, kMissionHochzeit);
  cut_MasterFlags = kFlagsNoPanels;
  // Sent by one machine only, as the request changes the bits for everyone.
  if (cut_IsMasterHere(c)) {
    clear_engaged(p0);
    clear_engaged(p1);
  }
  // a is the partner of sex 0, whichever slot he came from, and b the other. The script arguments
  // and the texts rely on this order.
  const gm_Character* a = p0->sex == 0 ? p0 : p1;
  const gm_Character* b = a == p0 ? p1 : p0;
  char args[80];
  snprintf(args, sizeof args, "%s %s %i", cut_ModelOf(a, "buerger_MANN"), cut_ModelOf(b, "buergerin2_FRAU"), 1);
  // The scene first: the figures are placed at its dummies by a script of the cutscene room.
  cut_LoadScene("KIRCHE_HOCHZEIT.ed3");
  hochzeit_script("hochzeit-create.esc", args);
  cut_PlayMusic("cd2\\Hochzeit.mp3");
  const int32_t form = d2_LoadForm(0, 0, "cutscenes\\hochzeit");
  show_form(form, false);
  const int32_t form_before = cut_Form;
  if (form >= 0) cut_Form = form; // the wedding's words go to its own form
  cut_WaitScript(hochzeit_script("hochzeit-intro.esc"));
  int32_t speech = hochzeit_script("hochzeit-reden1.esc");
  cut_Note("wedding of %d and %d", a->id, b->id);
  // Any click during a wait ends the wedding through its exit.
  auto wait = [](int32_t ms) { return cut_WaitTimeOrClick(ms, click_ends, nullptr) != 0; };
  auto wait_script = [](int32_t id) { return cut_WaitScriptOrClick(id, click_ends, nullptr) != 0; };
  auto say = [form](int32_t text, std::initializer_list<io_Arg> args) {
    show_form(form, true);
    cut_Say(text, args);
  };
  auto clear = [form] {
    cut_Print("");
    show_form(form, false);
  };
  // A loop that runs once: break leads from any step straight to the exit, so the cleanup stands
  // in one place. A click in the first wait of a condition also skips the second.
  do {
    if (wait_script(speech) || wait(1500)) break;
    say(5814, {cut_Name(a->id), cut_Name(b->id)});
    if (wait(6500)) break;
    clear();
    if (wait_script(speech) || wait(1000)) break;
    speech = hochzeit_script("hochzeit-reden2.esc");
    say(5817, {cut_Name(a->id), cut_Name(b->id)});
    if (wait(3000)) break;
    clear();
    if (wait(500)) break;
    say(5816, {});
    if (wait(2500) || wait_script(speech)) break;
    speech = hochzeit_script("hochzeit-reden3.esc");
    show_form(form, false);
    if (wait(1500)) break;
    say(5815, {cut_Name(b->id), cut_Name(a->id)});
    if (wait(3000)) break;
    clear();
    if (wait(500)) break;
    say(5816, {});
    if (wait(2500) || wait_script(speech)) break;
    speech = hochzeit_script("hochzeit-reden4.esc");
    say(5818, {});
    if (wait(3500)) break;
    clear();
    wait_script(speech);
  } while (false);
  // The exit.
  cut_FadeOut();
  // Put back before the form is closed, so that later texts aren't aimed at a closed form.
  cut_Form = form_before;
  if (form >= 0) d2_CloseForm(form);
  cut_StopScript(speech);
  cut_WaitScript(hochzeit_script("hochzeit-exit.esc"));
  cut_EndScene();
  cut_StopMusic();
}

// ---- birth ----

void cut_GeburtName(char out[16], const uint8_t* sent, int32_t length) {
  memset(out, 0, 16);
  if (!sent || length <= 0) return;
  const int32_t n = length < 15 ? length : 15;
  for (int32_t i = 0; i < n && sent[i]; ++i) out[i] = char(sent[i]);
}

namespace {

// The naming field of the birth's form: the child's name in it, focused, until Enter is
// pressed with a name in it. A player who names nobody keeps the shown name after
// kNamingSeconds of the decision clock, so that an unattended game goes on.
constexpr int32_t kNamingSeconds = 120;
constexpr int32_t kNameField = 200, kNameFieldHeight = 20, kNameFieldX = 20, kNameFieldY = 60;
} // namespace

// Changes name only if the field could be made and holds text at the end; otherwise the caller's
// name stays as it was.
void cut_AskGeburtName(int32_t form, char name[16]) {
  const int32_t window = form >= 0 ? d2_GetFormWin(form, 0) : -1;
  const int32_t field = window >= 0 ? d2_AddInputIcon(kNameFieldX, kNameFieldY, kNameField, kNameFieldHeight,
                                                      D2_FF_TEXT, window)
                                    : -1;
  const d2_Obj* o = d2_GetObj(field);
  d2_InputIcon* f = o && o->kind == D2_OBJ_INPUT ? d2_GetInputIcon(o->kind_value) : nullptr;
  if (!f) return;
  d2_SetInputMax(field, 15);
  d2_CopyInputText(f, name);
  d2_SetInputFocus(field);
  // An Enter pressed before the field appeared would otherwise end the naming on the first frame.
  inp_LastKey = 0;
  const int32_t from = cut_Seconds.load();
  while (cut_Frame(CUT_WAIT_BIT) && cut_Seconds.load() - from < kNamingSeconds) {
    // The focus can move elsewhere while the player types or clicks, so it is fetched back on each
    // frame.
    if (d2_FocusObj != field) d2_SetInputFocus(field);
    if (inp_LastKey == D2_KEY_RETURN && f->text[0]) break;
  }
  // Read before the object is deleted, since f points to that object's input data. This also takes
  // what was typed when the time ran out.
  if (f->text[0]) cut_GeburtName(name, reinterpret_cast<const uint8_t*>(f->text), 15);
  // The Enter that ended the naming must not be seen by the next reader of the key.
  inp_LastKey = 0;
  d2_DropInputFocus();
  d2_DeleteObj(field);
}

// Needs the parent's partner, found in verwandte[0]. If there is none or he has kind kEntfernt,
// the birth isn't held and the child's existing record is removed by request.
int32_t cut_PreGeburt(cut_Cutscene* c) {
  const gm_Character* parent = cut_Person(c->teilnehmer[0]);
  const gm_Character* child = cut_Person(c->teilnehmer[1]);
  if (!parent || !child) return 0;
  const gm_Character* partner = cut_Person(parent->verwandte[0]);
  if (partner && partner->kind != kEntfernt) {
    if (cut_IsHead(parent)) cut_Announce(parent, c, 3619, 3620);
    return 1;
  }
  cm_RequestRemoveChr(child->id, 0);
  return 0;
}

// Plays the birth, then has the parent's player name the child. Kind and name are changed by sent
// values, the kind by the master's machine and the name by that player's.
void cut_MainGeburt(cut_Cutscene* c) {
  const gm_Character* parent = cut_Person(c->teilnehmer[0]);
  gm_Character* child = cut_Person(c->teilnehmer[1]);
  if (!parent || !child) return;
  if (cut_IsMasterHere(c)) gm_SendValueField(child->id, int32_t(offsetof(gm_Character, kind)), 1, kKindGeboren);
  cut_MasterFlags = kFlagsNoPanels;
  tp_sb_bank* bank = cut_VoiceBank("GEBURT.sbf");
  cut_PlayMusic("cd2\\Geburt.mp3");
  cut_LoadScene("Geburt.ed3");
  const int32_t script = cut_RunScript("cutscenes\\geburt\\enter_Geburt.esc");
  cut_Note("birth of %d to %d", child->id, parent->id);
  // The draws are made whether or not a click cut the waits short.
  const int32_t sexes = (parent->sex ? 2 : 0) + (child->sex ? 1 : 0);
  // Two variants for each pair of sexes. A parent with sex 1 and a child with sex 0 give index 2,
  // which starts at 4, so variant 4 or 5 is spoken.
  constexpr int32_t kFirst[4] = {0, 2, 4, 6};
  const int32_t variant = kFirst[sexes] + int32_t(cut_rnd(2));
  const int32_t cries = int32_t(cut_rnd(4)) + 2;
  // Six places are enough, since a draw of 0 to 3 plus 2 makes at most five cries.
  int32_t cry[6];
  for (int i = 0; i < cries; ++i) cry[i] = int32_t(cut_rnd(5));
  bool clicked = cut_WaitTimeOrClick(6500, click_ends, nullptr) != 0;
  if (!clicked) {
    cut_Speech(bank, "_GEBURT", variant, 0);
    clicked = cut_WaitTimeOrClick(1000, click_ends, nullptr) != 0;
  }
  if (!clicked) {
    // The delay uses the local generator because this loop is skipped after a click. A shared draw
    // here would put the machines at different places in the sequence.
    for (int i = 0; i < cries; ++i) cut_Speech(bank, "_GEBURT_GESCHREI", cry[i], 1000 + rnd_LocalGet(2048));
    cut_WaitTimeOrClick(7000, click_ends, nullptr);
  }
  // The name: chosen on the parent's player's machine and sent to every machine.
  if (gm_CurrentPlayer && gm_CurrentPlayer->id == parent->id && !cut_Silent) {
    const int32_t form = d2_LoadForm(0, 0, "cutscenes\\geburt");
    if (form >= 0 && d2_SetForm(form, 0) >= 0) io_Text(io_TextRef(child->sex ? 5820 : 5819), {});
    char name[16];
    // The child's present name is what the field starts with, and it stays if the player enters
    // nothing.
    cut_GeburtName(name, reinterpret_cast<const uint8_t*>(child->vorname), 16);
    cut_AskGeburtName(form, name);
    // The 16 bytes go out as four words at offsets 0, 4, 8 and 12. All four are sent even for a
    // short name, so the zeros overwrite the old one completely.
    for (int w = 0; w < 4; ++w) {
      int32_t word;
      memcpy(&word, name + 4 * w, 4);
      gm_SendValueField(child->id, int32_t(offsetof(gm_Character, vorname)) + 4 * w, 4, word);
    }
    if (form >= 0) d2_CloseForm(form);
  }
  cut_FadeOut();
  cut_StopScript(script);
  // Speeches with a delay may still be queued, so the queue is emptied before their bank is freed.
  if (!cut_Silent) gm_Hook.snd_ClearQueue();
  cut_FreeVoiceBank(bank);
  cut_EndScene();
  cut_StopMusic();
}

// ---- death ----

int32_t cut_PreTod(cut_Cutscene* c) {
  const gm_Character* p = cut_Person(c->teilnehmer[0]);
  return p && !(ew_GetVitalitaet(p) > 0.0f) ? 1 : 0;
}

// Plays the funeral and then settles what follows the death. A click shortens the scene, but the
// settlement below runs in any case, also when the run is silent.
void cut_MainTod(cut_Cutscene* c) {
  gm_Character* p = cut_Person(c->teilnehmer[0]);
  if (!p) return;
  cut_MasterFlags = kFlagsNoPanels;
  cut_PlayMusic("cd2\\AmKuehlenGrabe.mp3");
  tp_sb_bank* bank = cut_VoiceBank("tod.sbf");
  cut_LoadScene("Tod.ed3");
  cut_CreateSky("Sky_Schoen_02");
  cut_SetLight(cut_LichtsetByHour(gm_CurrentDate.hour), 0);
  const int32_t script = cut_RunScript("cutscenes\\tod\\enter_TOD.esc");
  bool clicked = cut_WaitTimeOrClick(3000, click_ends, nullptr) != 0;
  if (!clicked) {
    // Read in pairs: variant 2 goes with a delay of 4000, variant 3 with 3000. Variant 1 is left
    // out.
    constexpr int32_t kVariant[6] = {0, 2, 3, 4, 5, 6}, kDelay[6] = {0, 4000, 3000, 2000, 4000, 500};
    for (int i = 0; i < 6; ++i) cut_Speech(bank, "_TOD_HS", kVariant[i], kDelay[i]);
    clicked = cut_WaitTimeOrClick(11000, click_ends, nullptr) != 0;
  }
  if (!clicked && !cut_Silent && d3_CurrentUniversePtr) {
    // Blends the fog from 0 to 1 by the time elapsed, so a slow frame rate makes the steps coarser
    // but not the blend longer; after 412 ticks it is at about a half. A refused frame counts like
    // a click.
    const uint32_t from = tb_Ticks.load();
    for (;;) {
      const uint32_t elapsed = tb_Ticks.load() - from;
      if (elapsed >= uint32_t(kFogTicks)) break;
      d3_SetFogSet(0, 1, float(elapsed) / float(kFogTicks));
      if (!cut_Frame(0) || inp_Frame.left_released) {
        clicked = true;
        break;
      }
    }
    // Set once more after the loop, so the fog is complete even when a click cut the blend short.
    d3_SetFogSet(0, 1, 1.0f);
  }
  if (!clicked) cut_WaitTimeOrClick(11500, click_ends, nullptr);
  cut_Sample(nullptr, "GLOCKEN_r");
  int children = 0;
  const int older = gm_CountKinder(p, &children);
  // Three outcomes. With children the heir is chosen in the family tree. Without any, the local
  // player's death ends a game that runs in the deciding mode. In the other mode a human head's
  // estate is worked out instead.
  if (children > 0) {
    cut_Note("heir of %d chosen in the family tree", p->id);
    if (!cut_Silent) gm_Hook.ob_OpenStammbaum(p->id, kStammbaumErbe, 5823, 0);
  } else if ((main_GameMode & MAIN_MODE_DECIDES) && p == gm_CurrentPlayer) {
    // Only the player's own death ends the game; a computer head's death asks nothing here.
    cut_Note("game over for %d", p->id);
    // These two are game logic and are set in a silent run too; only the message box is left out.
    p->active = 0;
    main_QuitGame = 1;
    if (!cut_Silent) {
      const io_Arg arg = cut_Name(p->id);
      // older, the result of gm_CountKinder, chooses between the two closing texts.
      gm_Hook.cut_MessageBox(io_TextRef(older ? 5825 : 5824), 0, &arg, 1);
    }
    gm_Hook.sv_CloseScreensTo(sv_ScreenIdOf(gm_Hook.main_RunGame));
  } else if (!(main_GameMode & MAIN_MODE_DECIDES) && cut_IsHumanHead(p)) {
    char text[GM_NACHLASS_TEXT] = {};
    // Called in silent runs as well, because working out the estate belongs to the game logic;
    // only the box that shows the text is skipped.
    gm_CalcNachlass(p, text, 1);
    if (!cut_Silent) gm_Hook.cut_MessageBox(io_TextRef(text), 16, nullptr, 0);
  }
  cut_FadeOut();
  cut_StopScript(script);
  cut_FreeSky();
  cut_EndScene();
  // As at the birth, the queue is emptied before the bank its sounds come from is freed.
  if (!cut_Silent) gm_Hook.snd_ClearQueue();
  cut_FreeVoiceBank(bank);
  cut_StopMusic();
}
