// Occasional visitors and ceremonies. The lease (103) and the bard (107) are decided by the
// machine that requested them, whose draws come from its own stream and whose changes go out
// as commands; the bard's performance and night run on every copy. The title notice (105) is
// an event-bar form on the receiver's machine, the journeyman (74) lives on the machine of
// the event that sent him, and the score broadcast (121) only reads the state and sends it
// on the local network where the broadcast socket is open.
#include "actions/handlers/he_visits.h"

#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_gfxinfo.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "engine3d/d3_town_scene.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "scripts/cut.h"
#include "scripts/evt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/net/net.h"

namespace {

constexpr int32_t kIcon = 1412;
// Titles count from 1, so the male names run from 273 to 279 and the female ones from 280 to 286.
constexpr int32_t kTxtTitelMann = 272, kTxtTitelFrau = 279;
constexpr int32_t kTxtBerufMann = 294, kTxtBerufFrau = 370;
constexpr int32_t kTxtAmtMann = 525, kTxtAmtFrau = 560;
constexpr int32_t kTxtHandwerkMann = 471, kTxtHandwerkFrau = 498;
// Lease.
constexpr int kSite = 0, kMinimum = 4;
constexpr int32_t kTxtPacht = 3617;
constexpr uint8_t kPachtCut = 10, kPachtCutFlags = 34;
constexpr int kBieter = 8;
// Title notice.
constexpr int kTitel = 0, kEmpfaenger = 4, kGeschrieben = 8;
constexpr uint8_t kBuergerrecht = 2, kTitelMax = 7;
constexpr int32_t kTxtTitel = 4650, kTxtBuerger = 4651, kTxtTitelAndere = 4653, kTxtBuergerAndere = 4654;
constexpr int32_t kTxtTitelFuss = 4655;
constexpr char kFormTitel[] = "SPECIAL\\TITEL", kFormTitelAndere[] = "SPECIAL\\TITEL_ANDERE";
constexpr int32_t kCloseAsked = HE_BAR_CLOSE_ASKED;
// Bard.
constexpr int kBuch = 0, kVariante = 2, kScript = 8;
constexpr int32_t kTxtBarde = 6660;
// Journeyman.
constexpr int kSpieler = 0, kWerk = 4, kRaum = 8, kText = 12, kAnstellung = 16;
// Score broadcast.
constexpr int32_t kTxtScoreHead = 4810;

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
// The slot is tested too, because the callers walk the whole character table with its empty
// entries.
bool human(const gm_Character& p) { return p.slot != GM_SLOT_NONE && (p.kind == 6 || p.kind == 7); }


void log_line(const char* text) { err_Log("he_visits", __LINE__, text, ERR_CH_SIM); }

// Id -1 and a person of kind 15 both give null, so callers need a single test.
gm_Character* living(int32_t id) {
  gm_Character* p = id == -1 ? nullptr : gm_FindCharacter(id);
  return p && p->kind != 15 ? p : nullptr;
}

int32_t titel_name(const gm_Character& p, int32_t titel) { return (p.sex == 0 ? kTxtTitelMann : kTxtTitelFrau) + titel; }

// Writes the low byte first whatever the machine's own order, and needs no alignment: 0x0102
// becomes 02 01. The score rows have 32-bit fields at offsets such as 6 and 10.
void put16(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
// A text into a field of its own: at most size - 1 bytes, the rest zeros.
void put_text(uint8_t* at, int size, const char* text) {
  std::memset(at, 0, size_t(size));
  // Leaving out the last byte keeps a zero at the end of the field even when the text is cut.
  const size_t n = text ? strnlen(text, size_t(size - 1)) : 0;
  std::memcpy(at, text, n);
}
// Resolves the text in a larger buffer first, so that put_text makes the cut to the field's size.
void put_text_id(uint8_t* at, int size, int32_t id) {
  char buffer[256] = {};
  io_TextBuffer(buffer, int32_t(sizeof buffer), io_TextRef(id));
  put_text(at, size, buffer);
}

void broadcast_default(const void* data, int length) { nt_SendBroadcast(data, length); }
// The way out for score packets; he_SetBroadcastProc can replace it.
he_BroadcastProc g_broadcast = broadcast_default;

} // namespace

// ---- lease ----

int32_t he_PachtBieter(int32_t minimum, int32_t* out) {
  // Human players come first in table order and the richest persons of kinds 3 to 5 fill the
  // places left. The caller's array must hold eight ids; fewer may be returned, down to none.
  int32_t n = 0;
  for (const gm_Character& c : gm_Characters) {
    if (n >= kBieter) break;
    // A person already taken up by an action cannot bid, nor can one with less money than the
    // minimum.
    if (human(c) && c.active && !c.handlung && eval_GetCharGeld(&c) >= minimum) out[n++] = c.id;
  }
  const gm_Character* rich[kBieter] = {};
  int32_t money[kBieter] = {};
  int32_t m = 0;
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.kind < 3 || c.kind > 5 || !c.active || c.handlung) continue;
    const int32_t g = eval_GetCharGeld(&c);
    if (g < minimum) continue;
    // Finds the place in a list sorted by falling wealth. With 500 and 300 in it a person with 400
    // goes to place 1. The strict comparison leaves equal fortunes in table order.
    int32_t at = m;
    while (at > 0 && money[at - 1] < g) --at;
    if (at >= kBieter) continue;
    // Shifts the poorer ones down from the end; when eight are held the last one drops out.
    for (int32_t i = (m < kBieter ? m : kBieter - 1); i > at; --i) rich[i] = rich[i - 1], money[i] = money[i - 1];
    rich[at] = &c;
    money[at] = g;
    if (m < kBieter) ++m;
  }
  // With six humans in the list only the two richest of the others get in.
  for (int32_t i = 0; i < m && n < kBieter; ++i) out[n++] = rich[i]->id;
  return n;
}

void he_AllocPacht(HE* a) {
  // Other copies set nothing here; the phase reaches them through he_SendPhase.
  if (!deciding(a)) return;
  a->next_run = gm_CurrentDate;
  // The first run falls at nine in the morning of the next day.
  gm_AddTime(&a->next_run, 24, 0, 0);
  a->next_run.hour = 9;
  a->next_run.minute = 0;
  he_SendPhase(a, 0);
}

void he_RunPacht(HE* a) {
  // Tested before the deciding flag, so that every copy ends its own action.
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    he_End(a);
    return;
  }
  if (!deciding(a)) return;
  gm_GebaeudeInst* site = gm_FindGebaeude(he_GetData32(a, kSite));
  const int32_t minimum = he_GetData32(a, kMinimum);
  if (a->phase == 0) {
    // The site may have gone since the request; then there is nothing to announce and the action
    // ends.
    if (!site) return he_SendPhase(a, 255);
    for (const gm_Character& c : gm_Characters)
      if (human(c) && c.active) he_MessageBox(c.id, -1, kTxtPacht, 0, kIcon, nullptr, {io_Geb(site), io_Int(minimum)});
    char line[80];
    std::snprintf(line, sizeof line, "lease: site %d announced, minimum %d", int(site->id), int(minimum));
    log_line(line);
    // The auction follows in the next round at 13:30.
    a->next_run.round += 1;
    gm_SetTimeOfDay(&a->next_run, 13, 30, 0);
    return he_SendPhase(a, 1);
  }
  if (a->phase != 1) return;
  int32_t ids[kBieter];
  // A site lost after the announcement gives no bidders, so no auction scene is requested, yet the
  // action still closes normally below.
  const int32_t n = site ? he_PachtBieter(minimum, ids) : 0;
  if (n > 0) {
    gm_Date start = gm_CurrentDate;
    gm_AddTime(&start, 0, 30, 0);
    cut_Cutscene r = cut_NewRequest(kPachtCut, ids, n, start, kPachtCutFlags);
    // The scene gets the site, the minimum and a zero as three 32-bit values at the start of its
    // data.
    const int32_t values[3] = {site->id, minimum, 0};
    std::memcpy(r.daten, values, sizeof values);
    cm_RequestCutscene(&r);
  }
  char line[80];
  std::snprintf(line, sizeof line, "lease: site %d auction, %d bidders", int(site ? site->id : -1), int(n));
  log_line(line);
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 24, 0, 0);
  // Sent with or without bidders: an announced lease gets one auction at most.
  he_SendPhase(a, 255);
}

// ---- title notice ----

namespace {

int32_t answer(const he_EventBarSlot* slot) { return he_EventBarAnswer(slot); }

void print(int32_t form, int32_t window, io_TextRef text, std::initializer_list<io_Arg> args) {
  d2_Form* f = d2_GetForm(form);
  // A form that is gone or has too few windows prints nothing, so the text cannot land in another
  // form's window.
  if (!f || f->window_count <= window) return;
  d2_SetForm(form, window);
  io_Text(text, args);
}

void say(int32_t channel, const char* name, int32_t variant) {
  gm_Hook.snd_QueueSpeech(channel, nullptr, name, variant, 0);
}

// The bar entry must go first, while the action it belongs to still exists.
void leave(HE* a) {
  he_RemoveFromEventBar(a);
  he_Free(a);
}

bool titel_ok(uint8_t t) { return t >= 1 && t <= kTitelMax; }

// May run more than once for one notice, since a lost bar entry sends the action back to phase 0;
// whatever must happen once has to be guarded here.
void show_titel(HE* a, gm_Character* p, he_EventBarSlot* slot) {
  const uint8_t titel = a->data[kTitel];
  const bool own = gm_CurrentPlayer && p->id == gm_CurrentPlayer->id;
  const bool buerger = titel == kBuergerrecht;
  he_SelectEventBarEntry(slot);
  const int32_t form = slot->form;
  if (d2_GetForm(form)) d2_CenterForm(form);
  const char* gender = p->sex == 0 ? "_TITEL_MAENNLICH" : "_TITEL_WEIBLICH";
  if (own) {
    // The receiver's own machine writes the title as a one-byte change. kGeschrieben keeps a
    // second showing from sending it again. If the packet cannot be begun the mark stays 0 and the
    // notice appears all the same.
    if (he_GetData32(a, kGeschrieben) != 1 && cm_BeginDeltaPacket(p, p->id)) {
      cm_AddDelta(1, 1, int(offsetof(gm_Character, titel)), &titel);
      cm_SendDeltaPacket();
      he_SetData32(a, kGeschrieben, 1);
    }
    // One byte longer than the name, so the copy ends in a zero even when the name fills its
    // field.
    char town[GM_NAME_LEN + 1] = {};
    std::memcpy(town, gm_Staedte[sv_CurrentStadt % GM_MAX_STAEDTE].name, GM_NAME_LEN);
    print(form, 1, io_TextRef(buerger ? kTxtBuerger : kTxtTitel),
          {io_Str(town), io_Dat(&gm_CurrentDate), io_Int(p->slot), io_Id(titel_name(*p, titel))});
    // Titles 1 to 3 get the short fanfare, 4 and 5 the middle one, 6 and 7 the long one.
    say(-7, titel <= 3 ? "FanfarePositivHeldenhaftKurz"
            : titel <= 5 ? "FanfarePositivHeldenhaftMittel"
                         : "FanfarePositivHeldenhaftLang",
        -1);
    say(-8, buerger ? "_VERLEIHUNG_BUERGERRECHT" : "_VERLEIHUNG_TITEL", -1);
    // The title number selects the spoken variant.
    say(-8, gender, titel);
    say(-7, "MausclickLinks_s_01", -1);
  } else {
    if (buerger)
      print(form, 1, io_TextRef(kTxtBuergerAndere), {io_Int(p->slot)});
    else
      print(form, 1, io_TextRef(kTxtTitelAndere),
            {io_Int(p->slot), io_Int(p->slot), io_Id(titel_name(*p, titel)), io_Int(p->slot)});
    say(-8, buerger ? "_VERLEIHUNG_BUERGERRECHT_KONKURENT" : "_VERLEIHUNG_TITEL_KONKURENT", -1);
    if (!buerger) say(-8, gender, titel);
  }
  print(form, 2, io_TextRef(kTxtTitelFuss), {});
}

} // namespace

// A peer's request carries the type data: a title outside 1..7 never reaches a person.
void he_AllocTitelVergabe(HE* a) {
  if (!titel_ok(a->data[kTitel])) {
    he_Free(a);
    return;
  }
  a->next_run = a->start_date;
  a->phase = 0;
  // Marks the title as not yet written, whatever the request carried in this place.
  he_SetData32(a, kGeschrieben, 0);
}

void he_RunTitelVergabe(HE* a) {
  // On the machines of other players the action rests here untouched.
  if (!gm_CurrentPlayer || a->character_slot != gm_CurrentPlayer->slot) return;
  // The notice waits for the main view and for its time; this holds for its clean-up as well,
  // which comes after this test.
  if (!gm_Hook.sv_MainViewOpen() || gm_CompareDate(&gm_CurrentDate, &a->next_run) < 0) return;
  // If the person honoured has died by now, the notice is dropped.
  gm_Character* p = living(he_GetData32(a, kEmpfaenger));
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE || !gm_CharacterAt(a->character_slot) || !p ||
      !titel_ok(a->data[kTitel]))
    return leave(a);
  if (a->phase == 0) {
    if (!he_EventBarSlotOf(a)) {
      const bool own = p->id == gm_CurrentPlayer->id;
      he_AddToEventBar(a, 0, 0, own ? kFormTitel : kFormTitelAndere, kIcon);
    }
    // Looked up again, because adding the entry can fail; without an entry there is nothing to
    // remove and the action is simply freed.
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    if (!slot) {
      he_Free(a);
      return;
    }
    show_titel(a, p, slot);
    a->phase = 1;
    return;
  }
  // The entry has vanished without an answer, so the next run builds the notice anew.
  if (!he_EventBarSlotOf(a)) {
    a->phase = 0;
    return;
  }
  const int32_t id = answer(he_EventBarSlotOf(a));
  if (id == HE_CLICK_CONFIRM || id == kCloseAsked) leave(a);
}

// ---- bard ----

namespace {

// An id alone is not enough, since it could by now belong to another script; the marker that
// perform writes into the first four bytes of the name proves it is the bard's.
evt_Script* bard_script(const HE* a) {
  evt_Script* s = evt_GetScriptById(he_GetData32(a, kScript));
  if (!s) return nullptr;
  uint32_t marker;
  std::memcpy(&marker, s->name, 4);
  return marker == HE_BARDE_MARKER ? s : nullptr;
}

void perform(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, 5, 0);
  // Tested on the time of the next run: a run at 19:55 looks at 20:00, stops the script and leaves
  // the stage to night.
  if (a->next_run.hour >= 20) {
    if (evt_Script* s = bard_script(a)) evt_StopScript(s);
    gm_AddTime(&a->next_run, 0, 5, 0);
    // Set directly and not sent, because each copy goes through the performance by its own clock.
    a->phase = 3;
    return;
  }
  // Runs every five minutes, so a script that has finished or failed to start is loaded again
  // until evening.
  if (!bard_script(a)) {
    he_SetData32(a, kScript, -1);
    evt_Script* s;
    {
      // The town scene is held only while the script loads; the block ends it before the script
      // runs.
      d3_TownScene town;
      s = evt_LoadScriptFile(HE_BARDE_SCRIPT);
    }
    if (s) {
      const uint32_t marker = HE_BARDE_MARKER;
      // Must be written before the next run, or bard_script would not recognise the script and a
      // second one would start.
      std::memcpy(s->name, &marker, 4);
      he_SetData32(a, kScript, s->id);
      const intptr_t args[1] = {intptr_t(gm_Hook.buch_GetTextsatz(uint16_t(he_GetData16(a, kBuch))))};
      if (!evt_RunScriptArgs(s, 1, args)) he_SetData32(a, kScript, -1);
    }
  }
  // The icon has done its work on this machine once the local player carries the flag.
  if (a->icon >= 0 && gm_CurrentPlayer && (gm_CurrentPlayer->flags & HE_FLAG_BUCH_GEKAUFT)) he_FreeGfxInfo(a->icon);
}

void night(HE* a) {
  // The flag goes back by command from one copy, and only for persons who carry it, so that the
  // next visit starts with nobody marked.
  if (deciding(a))
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && (c.flags & HE_FLAG_BUCH_GEKAUFT))
        cm_RequestSetBits(c.id, int32_t(GM_CHR_FLAGS), 4, 0, int32_t(HE_FLAG_BUCH_GEKAUFT));
  a->next_run.round = gm_CurrentDate.round + 1;
  gm_SetTimeOfDay(&a->next_run, 6, 0, 0);
  if (a->icon >= 0) he_FreeGfxInfo(a->icon);
  // Phase 0 draws the next visit, so the bard keeps returning until the action is ended.
  if (deciding(a)) he_SendPhase(a, 0);
}

} // namespace

void he_AllocBarde(HE* a) {
  if (!deciding(a)) return;
  he_SetData16(a, kBuch, int16_t(gm_Hook.buch_Count()));
  he_SetData16(a, kVariante, 0);
  // -1 stands for no script, so bard_script finds nothing before the first performance.
  he_SetData32(a, kScript, -1);
  a->next_run = gm_CurrentDate;
  he_SendPhase(a, 0);
}

void he_RunBarde(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    // Each copy started its own script and has to stop it itself.
    if (evt_Script* s = bard_script(a)) evt_StopScript(s);
    he_End(a);
    return;
  }
  switch (a->phase) {
    case 0: {
      if (!deciding(a)) return;
      const int book = gm_Hook.buch_GetRandomOther(uint16_t(he_GetData16(a, kBuch)));
      he_SetData16(a, kBuch, int16_t(book));
      he_SetData16(a, kVariante, int16_t(gm_Hook.buch_GetRandomVariante(book)));
      a->next_run = gm_CurrentDate;
      // At least three rounds pass, plus a draw from this machine's own stream; the other copies
      // get the outcome and do not draw.
      a->next_run.round += 3 + rnd_LocalGet(4);
      gm_SetTimeOfDay(&a->next_run, 10, 0, 0);
      char line[64];
      std::snprintf(line, sizeof line, "bard: next visit on day %d, book %d", int(a->next_run.round), book);
      log_line(line);
      return he_SendPhase(a, 1);
    }
    case 1: {
      if (!deciding(a)) return;
      // Human players are told once, on the deciding machine, with this action's serial in the
      // message.
      for (const gm_Character& c : gm_Characters)
        if (human(c)) he_MessageBox(c.id, a->serial, kTxtBarde, 0, kIcon, "");
      log_line("bard: arrives");
      gm_AddTime(&a->next_run, 0, 5, 0);
      return he_SendPhase(a, 2);
    }
    case 2: return perform(a);
    case 3: return night(a);
    default: return;
  }
}

// ---- journeyman ----

void he_AllocRandomGeselle(HE* a) {
  gm_GebaeudeInst* werk = gm_FindGebaeude(he_GetData32(a, kWerk));
  const gm_GebaeudeProt* prot = werk ? gm_GebProt(werk->prototype) : nullptr;
  // Without a workshop or its prototype there is no trade to hire for, and the action ends before
  // requesting anything.
  if (!prot) {
    he_Free(a);
    return;
  }
  // Asks for the first worker type of the workshop's prototype and keeps the request slot for the
  // runs to poll.
  he_SetData32(a, kAnstellung, cm_RequestHireArbeiter(werk->id, 0, prot->arbeiter[0], 0));
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, 6, 0);
}

void he_RunRandomGeselle(HE* a) {
  // Set first, so that a run which finds the request still pending simply comes back four minutes
  // later.
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, 4, 0);
  gm_GebaeudeInst* werk = gm_FindGebaeude(he_GetData32(a, kWerk));
  if (a->phase == HE_PHASE_GONE || a->phase == HE_PHASE_ENDED || !werk) {
    he_End(a);
    return;
  }
  if (a->phase != 0) return;
  const int32_t request = he_GetData32(a, kAnstellung);
  // A negative slot means the request was never placed and is treated as a failure.
  const int32_t state = request >= 0 ? cm_GetRequestState(request) : CM_STATE_FAILED;
  if (state == CM_STATE_PENDING) return;
  // The result is the worker's slot plus one, so 0 can stand for nobody: 13 means slot 12.
  const uint32_t made = state == CM_STATE_DONE ? cm_GetRequestResult(request) : 0;
  gm_Character* worker = made ? gm_CharacterAt(uint16_t(made - 1)) : nullptr;
  if (worker) {
    const int32_t room = he_GetData32(a, kRaum);
    cm_RequestChrGotoBuilding(worker->id, werk->id, room, nullptr, 0, "RndGeselle");
    const int32_t trade = (worker->sex == 0 ? kTxtHandwerkMann : kTxtHandwerkFrau) + worker->job;
    const int32_t player = he_GetData32(a, kSpieler);
    // The text id is stored in 16 bits; the unsigned cast keeps ids above 32767 from turning
    // negative.
    he_MessageBoxQuickjump(player, player, io_TextRef(int32_t(uint16_t(he_GetData16(a, kText)))), 0, kIcon, werk->id,
                           room, nullptr, "_NACHRICHTEN_HS_00", {io_Int(worker->slot), io_Id(trade), io_Geb(werk)});
  }
  // Reached after success and failure alike: there is one attempt and no notice when it fails.
  he_Free(a);
}

// ---- score broadcast ----

void he_SetBroadcastProc(he_BroadcastProc proc) { g_broadcast = proc ? proc : broadcast_default; }

void he_ScoreHeader(uint8_t* out, int32_t rows) {
  std::memset(out, 0, HE_SCORE_HEADER);
  // Header and row begin alike with 1, a kind (3 for the header, 2 for a row) and the packet's
  // length.
  put16(out + 0, 1);
  put16(out + 2, 3);
  put16(out + 4, HE_SCORE_HEADER);
  // Five headings of 24 bytes at 6, 30, 54, 78 and 102 end at 126, where the town's name starts;
  // the offsets must move together.
  for (int i = 0; i < 5; ++i) put_text_id(out + 6 + 24 * i, 24, kTxtScoreHead + i);
  put_text(out + 126, 32, gm_Staedte[sv_CurrentStadt % GM_MAX_STAEDTE].name);
  // The escape is the o with two dots in the one-byte Western code page.
  put_text(out + 158, 24, "Verm\xF6gen");
  put_text(out + 182, 24, "Gewinnpunkte");
  out[206] = uint8_t(rows);
}

void he_ScoreRow(uint8_t* out, const gm_Character& c, int32_t wealth, int32_t points, int32_t rows) {
  // Clears the packet first, so fields that are skipped below go out as zeros and not as old stack
  // contents.
  std::memset(out, 0, HE_SCORE_ROW);
  put16(out + 0, 1);
  put16(out + 2, 2);
  put16(out + 4, HE_SCORE_ROW);
  put32(out + 6, uint32_t(c.id));
  put32(out + 10, uint32_t(wealth));
  put32(out + 14, uint32_t(points));
  out[18] = uint8_t(rows);
  // 1 marks a human player, 2 anyone else.
  out[19] = c.kind == 6 || c.kind == 7 ? 1 : 2;
  std::memcpy(out + 20, c.talente, 5);
  char name[40];
  // The precisions stop the read at the end of each name field, even if it has no closing zero;
  // put_text then cuts the whole to 23 characters.
  std::snprintf(name, sizeof name, "%.*s %.*s", int(sizeof c.vorname), c.vorname, int(sizeof c.nachname), c.nachname);
  put_text(out + 25, 24, name);
  const bool other = c.sex != 0;
  put_text_id(out + 49, 32, (other ? kTxtBerufFrau : kTxtBerufMann) + c.beruf);
  put_text_id(out + 81, 32, (other ? kTxtTitelFrau : kTxtTitelMann) + c.titel);
  // Office 0 means none; adding it to the base would print a wrong text, so the field stays empty.
  if (c.amt) put_text_id(out + 113, 36, (other ? kTxtAmtFrau : kTxtAmtMann) + c.amt);
  if (c.amt_extra[2]) put_text_id(out + 149, 36, (other ? kTxtAmtFrau : kTxtAmtMann) + c.amt_extra[2]);
}

void he_AllocGewinnpunkte(HE* a) {
  a->phase = 0;
  a->next_run = gm_CurrentDate;
  gm_SetTimeOfDay(&a->next_run, 7, 0, 0);
}

void he_RunGewinnpunkte(HE* a) {
  // The night's pause: this run sends nothing and only sets the next one to seven the following
  // morning.
  if (a->phase == 1) {
    gm_AddTime(&a->next_run, 24, 0, 0);
    gm_SetTimeOfDay(&a->next_run, 7, 0, 0);
    a->phase = 0;
    return;
  }
  if (a->phase != 0) return;
  int count = 0;
  gm_ScoreRecord scores[GM_MAX_SCORES] = {};
  gm_CalcPlayerScores(&count, scores);
  if (count < 0) count = 0;
  // Keeps the count within the row limit and, with the test above, within a byte field.
  if (count > HE_SCORE_ROWS) count = HE_SCORE_ROWS;
  uint8_t head[HE_SCORE_HEADER];
  he_ScoreHeader(head, count);
  g_broadcast(head, HE_SCORE_HEADER);
  for (int i = 0; i < count; ++i) {
    const gm_Character* c = gm_CharacterAt(scores[i].slot);
    // A score whose slot has no character gets no row.
    if (!c) continue;
    uint8_t row[HE_SCORE_ROW];
    // Wealth goes out converted to the currency of the current town.
    he_ScoreRow(row, *c, gm_Geld2Waehrung(scores[i].vermoegen, sv_CurrentStadt), scores[i].punkte, count);
    g_broadcast(row, HE_SCORE_ROW);
  }
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 1, 0, 0);
  // Broadcasts follow hourly. The run at 20:00 sets the next to 21:00 and phase 1, and that run
  // then moves on to 7:00 of the next day.
  if (a->next_run.hour >= 21) a->phase = 1;
}
