// History texts: the kept state, the town's file, the parsers of dates, texts, placeholders and
// command lines, and the scroll of the due entries at round begin.
#include "scripts/hst.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/io_text.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "scripts/evt_commands.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/net/net.h"

hst_State hst_Historie = {};
char hst_Texts[HST_TEXT_TABLE];
int32_t hst_LabelStart[2] = {-1, -1};
int32_t hst_LabelLast = -1;

namespace {

constexpr char kPrefix[] = "historie\\";
constexpr int32_t kClickText = 1210; // a click area of a text
constexpr int32_t kKeyReturn = 28;
constexpr int kPumpRoundsSingle = 64;
char g_file[TXT_NAME_LEN] = {};
char g_why[256] = {}; // the last parser message; formatted, never shown
// The round's due entries, prepared before the scroll shows the first.
struct DueEntry {
  char text[HST_MAX_TEXT + 1];
  char line[256];
};
DueEntry g_due[HST_MAX_DUE];
int g_due_count = 0, g_due_shown = 0;

void why(const char* format, int32_t label, const char* extra = nullptr) {
  const int32_t offset = hst_LabelStart[0] >= 0 ? label - hst_LabelStart[0] : label;
  if (extra)
    std::snprintf(g_why, sizeof g_why, format, int(offset), extra);
  else
    std::snprintf(g_why, sizeof g_why, format, int(offset));
}

// The group's first four entries emptied and its validity set.
void reset_group(hst_Group& g, int32_t value) {
  g.value = value;
  for (int i = 0; i < 4; ++i) {
    g.slot_value[i] = -1;
    g.slot_byte[i] = HST_NO_ROLE;
  }
}

void reset_groups(int32_t value) {
  for (hst_Group& g : hst_Historie.groups) reset_group(g, value);
}

bool in_file(int32_t label) { return hst_LabelStart[0] >= 0 && label >= hst_LabelStart[0] && label <= hst_LabelLast; }

// The text of a label of the loaded file; null outside it or without text.
const char* label_text(int32_t label) {
  if (!in_file(label) || label < 0 || label >= TXT_MAX_TEXTS) return nullptr;
  return txt_Texts[label];
}

bool starts_with_ci(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix)
    if (std::tolower(uint8_t(*s)) != std::tolower(uint8_t(*prefix))) return false;
  return true;
}

const char* town_name() {
  const gm_Stadt& s = gm_Staedte[sv_CurrentStadt < GM_MAX_STAEDTE ? sv_CurrentStadt : 0];
  return s.anzeige_name[0] ? s.anzeige_name : s.name;
}

// The bracket rule: [a#b] becomes a (first) or b; false on a syntax error or an overlong text.
bool brackets(const char* in, char* out, bool first) {
  size_t n = 0;
  int state = 0; // 0 outside, 1 in the first variant, 2 in the second
  for (const char* p = in; *p; ++p) {
    const char c = *p;
    if (c == '[') {
      if (state != 0) return false;
      state = 1;
      continue;
    }
    if (c == '#') {
      if (state != 1) return false;
      state = 2;
      continue;
    }
    if (c == ']') {
      if (state != 2) return false;
      state = 0;
      continue;
    }
    if (state == 0 || (state == 1) == first) {
      if (n >= size_t(HST_MAX_TEXT)) return false;
      out[n++] = c;
    }
  }
  out[n] = 0;
  return state == 0;
}

bool too_long(const char* text) { return std::strlen(text) > size_t(HST_MAX_TEXT); }

// Characters 1 to 4 "_SET" or "_USE" and the group digit at 6: the group, -1 for no group
// word, -2 for a wrong digit.
int32_t line_group(const char* line, bool* set) {
  if (std::strlen(line) < 7) return -1;
  *set = std::strncmp(line + 1, "_SET", 4) == 0;
  if (!*set && std::strncmp(line + 1, "_USE", 4) != 0) return -1;
  if (line[6] < '0' || line[6] > '3') return -2;
  return line[6] - '0';
}

// Polls the command stream until system message 5 cleared the flag (or the connection is lost).
void wait_for_seed() {
  for (int round = 0; hst_RoundCounter != 0; ++round) {
    if (nt_ConnLost || main_QuitGame) return;
    if (nt_Socket < 0 && round >= kPumpRoundsSingle) return;
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
}

// The next due entry prepared into text with its date line; false when none is left.
bool next_due(int32_t execute, char* text, char* line) {
  while (hst_Historie.enabled != HST_AUS) {
    const uint8_t mode = hst_Historie.enabled;
    const int32_t label = hst_Historie.label[0];
    if (label > hst_LabelLast) {
      hst_Historie.enabled = HST_AUS;
      return false;
    }
    int32_t round = 0;
    if (!hst_ParseDate(label, HST_DATE_KEEP | HST_DATE_LINE, &round, line)) {
      hst_Historie.enabled = HST_AUS;
      return false;
    }
    const int32_t d = gm_CurrentDate.round - round;
    if (d <= 0) return false;
    hst_Historie.label[0] = label + 3;
    if (hst_Historie.label[0] > hst_LabelLast) hst_Historie.enabled = HST_AUS;
    if (d >= 2) continue;
    bool ok;
    if (mode == HST_REAL) {
      ok = hst_ParseText_Real(text, label + 1);
    } else {
      ok = hst_ParseText_Fake_1st_Pass(text, label + 1);
      if (ok) ok = hst_ParseText_Fake_2nd_Pass(text, label + 1, hst_ParseCommandline_1st_Pass(label + 2));
      if (ok && execute) hst_ParseCommandline_2nd_Pass(label + 2);
    }
    if (ok && text[0]) {
      char log[96];
      std::snprintf(log, sizeof log, "history entry %i shown in round %i", int(label - hst_LabelStart[0]),
                    int(gm_CurrentDate.round));
      err_Log("hst_ShowDueTexts", __LINE__, log, ERR_CH_DBG);
      return true;
    }
  }
  return false;
}

// Fills the open scroll with the entry: the title and the picture, the text, the date line
// as a click area (its object handle).
int32_t fill_scroll(int32_t form, const char* text, const char* line) {
  const int32_t current = d2_CurrentWin;
  int32_t area = -1;
  for (int n = 1; n <= 3; ++n) {
    const int32_t w = d2_GetFormWin(form, n);
    if (w < 0) continue;
    d2_ClearWin(w, 0);
    d2_CurrentWin = w;
    if (n == 2) {
      io_Text(HST_TXT_TITLE);
      d2_AddObj(0, 0, HST_GFX_PICTURE, w);
    } else if (n == 1) {
      io_Text("$C%s", {io_Str(text)});
    } else {
      const int32_t first = io_Text("$C$Z$[%s$]", {io_Str(line)});
      if (first >= 0) area = d2_GetFormObj(form, 3, first);
    }
  }
  d2_CurrentWin = current;
  return area;
}

// The prepared entries one after another; a click on the date line (or Return) shows the next.
void show_scroll() {
  const int32_t form = gm_Hook.sv_OpenScroll();
  if (form < 0) return;
  g_due_shown = 0;
  int32_t area = fill_scroll(form, g_due[0].text, g_due[0].line);
  bool done = false;
  while (gm_Hook.MASTER(hst_ScreenId(), HST_SCROLL_WORD)) {
    gm_Hook.sv_AnimateScroll();
    if (done) continue;
    const bool clicked = d2_ClickId == kClickText && d2_MouseObj >= 0 && d2_MouseObj == area;
    if (!clicked && inp_LastKey != kKeyReturn) continue;
    if (g_due_shown + 1 < g_due_count) {
      ++g_due_shown;
      area = fill_scroll(form, g_due[g_due_shown].text, g_due[g_due_shown].line);
    } else {
      done = true;
      gm_Hook.sv_CloseTopScreens(1);
    }
  }
  gm_Hook.sv_CloseScroll();
}

} // namespace

// ---- state and file ----

void hst_ResetAll() {
  reset_groups(0);
  for (const tp_txt_file& f : txt_Files)
    if (f.name[0] && starts_with_ci(f.name, kPrefix)) txt_CloseTextFile(f.name);
}

void hst_SetHistorieEnabled(int32_t modus) {
  hst_Historie.enabled = uint8_t(modus == HST_REAL || modus == HST_GENERIERT ? modus : HST_AUS);
}

uint8_t hst_Modus() { return hst_Historie.enabled; }

void hst_OpenHistorie() {
  reset_groups(0);
  hst_RoundCounter = 1; // the first round begin waits for its seed
  hst_LabelStart[0] = hst_LabelStart[1] = -1;
  hst_LabelLast = -1;
  hst_Historie.label[0] = hst_Historie.label[1] = -1;
  std::snprintf(g_file, sizeof g_file, "%s%s%.*s", kPrefix, "text_H_", int(GM_NAME_LEN),
                gm_Staedte[sv_CurrentStadt < GM_MAX_STAEDTE ? sv_CurrentStadt : 0].name);
  // Only a file the text list names is loaded (a town without one has no history).
  int32_t slot = txt_FindTextFile(g_file);
  if (slot >= 0 && !txt_Files[slot].data && !txt_ReloadTextFile(g_file)) slot = -1;
  if (slot < 0 || !txt_Files[slot].data || txt_Files[slot].first < 0 || txt_Files[slot].last < txt_Files[slot].first) {
    hst_Historie.enabled = HST_AUS;
    return;
  }
  hst_LabelStart[0] = txt_Files[slot].first;
  hst_LabelLast = txt_Files[slot].last;
  hst_Historie.label[0] = hst_LabelStart[0];
}

void hst_CloseHistorie() {
  reset_groups(1);
  if (g_file[0]) txt_CloseTextFile(g_file);
  g_file[0] = 0;
  hst_LabelStart[0] = hst_LabelStart[1] = -1;
  hst_LabelLast = -1;
  hst_Historie.label[0] = hst_Historie.label[1] = -1;
}

int32_t hst_LabelOffset(int i) {
  if (i < 0 || i > 1) return 0;
  return int32_t(uint32_t(hst_Historie.label[i]) - uint32_t(hst_LabelStart[i]));
}

void hst_RestoreLabels(int32_t current_offset, int32_t comments_offset) {
  // The save wrote the offsets with wrapping arithmetic; without a file they come back alike.
  hst_Historie.label[1] = int32_t(uint32_t(hst_LabelStart[1]) + uint32_t(comments_offset));
  hst_Historie.label[0] = int32_t(uint32_t(hst_LabelStart[0]) + uint32_t(current_offset));
  if (hst_LabelStart[0] < 0) {
    hst_Historie.enabled = HST_AUS; // no town file
    return;
  }
  if (current_offset < 0 || int64_t(hst_LabelStart[0]) + current_offset > int64_t(hst_LabelLast) + 3) {
    hst_Historie.enabled = HST_AUS;
    hst_Historie.label[0] = hst_LabelStart[0];
  }
}

// ---- parsers ----

int hst_ParseDate(int32_t label, int32_t mode, int32_t* round, char* line) {
  const char* t = label_text(label);
  const bool digits = t && std::strlen(t) == 10 && t[2] == '.' && t[5] == '.' &&
                      std::isdigit(uint8_t(t[0])) && std::isdigit(uint8_t(t[1])) && std::isdigit(uint8_t(t[3])) &&
                      std::isdigit(uint8_t(t[4])) && std::isdigit(uint8_t(t[6])) && std::isdigit(uint8_t(t[7])) &&
                      std::isdigit(uint8_t(t[8])) && std::isdigit(uint8_t(t[9]));
  if (!digits) {
    why("hst_ParseDate() failed: Label %i is not a <<DATE>> ", label);
    return 0;
  }
  const int day = (t[0] - '0') * 10 + (t[1] - '0');
  const int month = (t[3] - '0') * 10 + (t[4] - '0');
  const int year = std::atoi(t + 6);
  gm_Date zero{};
  gm_DisplayDate base{};
  gm_Date2Display(&zero, &base);
  if (round) *round = year - base.year;
  if (mode & HST_DATE_KEEP) {
    std::memset(hst_Historie.flags, 0, sizeof hst_Historie.flags);
    std::memcpy(hst_Historie.flags, t, 10);
  }
  if (line && (mode & HST_DATE_LINE)) {
    char month_name[64] = {};
    if (month >= 1 && month <= 12) io_TextBuffer(month_name, sizeof month_name, HST_TXT_MONTH + month);
    if (day != 0 && month != 0)
      std::snprintf(line, 256, "%s, %i %s %i", town_name(), day, month_name, year);
    else if (month != 0)
      std::snprintf(line, 256, "%s, %s %i", town_name(), month_name, year);
    else
      std::snprintf(line, 256, "%s, %i", town_name(), year);
  } else if (line && (mode & HST_DATE_RAW)) {
    std::snprintf(line, 256, "%s", t);
  }
  return 1;
}

int hst_ParseText_Real(char* out, int32_t label) {
  out[0] = 0;
  const char* t = label_text(label);
  if (!t) return 0;
  if (too_long(t) || !brackets(t, out, true)) {
    out[0] = 0;
    why("hst_ParseText_Real() failed: Syntax Error in Label %i", label);
    return 0;
  }
  return 1;
}

int hst_ParseText_Fake_1st_Pass(char* out, int32_t label) {
  out[0] = 0;
  const char* t = label_text(label);
  if (!t) return 0;
  if (too_long(t)) {
    why("hst_ParseText_Fake_1st_Pass() failed: Label %i is too long", label);
    return 0;
  }
  if (!brackets(t, out, false)) {
    out[0] = 0;
    why("hst_ParseText_Fake_1st_Pass() failed: Syntax Error in Label %i", label);
    return 0;
  }
  return 1;
}

int hst_ParseText_Fake_2nd_Pass(char* text, int32_t label, int32_t group) {
  char result[HST_MAX_TEXT + 1];
  size_t n = 0;
  for (const char* p = text; *p;) {
    if (*p != '_') {
      if (n >= size_t(HST_MAX_TEXT)) break;
      result[n++] = *p++;
      continue;
    }
    // A placeholder: no blank, at most two '-', at least one digit after the second.
    const char* q = p;
    int dashes = 0;
    bool bad = false;
    while (*q && *q != ' ') {
      if (*q == '-' && ++dashes == 2) break;
      ++q;
    }
    if (dashes == 2) {
      ++q;
      if (!std::isdigit(uint8_t(*q))) bad = true;
      while (std::isdigit(uint8_t(*q))) ++q;
    } else {
      bad = true;
    }
    char placeholder[HST_NAME * 4];
    const size_t len = size_t(q - p);
    std::snprintf(placeholder, sizeof placeholder, "%.*s", int(len < sizeof placeholder ? len : sizeof placeholder - 1), p);
    if (bad || len >= sizeof placeholder) {
      why("hst_ParseText_Fake_2nd_Pass() failed: Syntax Error in Label %i < %s >", label, placeholder);
      return 0;
    }
    char replacement[HST_MAX_TEXT + 1] = {};
    if (!hst_ParseContext(placeholder, replacement, sizeof replacement, group)) {
      if (group >= 0 && group < HST_GROUPS) hst_Historie.groups[group].value = 0;
      return 0;
    }
    for (const char* r = replacement; *r && n < size_t(HST_MAX_TEXT); ++r) result[n++] = *r;
    p = q;
  }
  result[n] = 0;
  std::memcpy(text, result, n + 1);
  return 1;
}

int hst_ParseContext(const char* placeholder, char* out, int32_t size, int32_t group) {
  out[0] = 0;
  int mode = HST_PLAIN;
  if (std::strncmp(placeholder, "_NEW", 4) == 0) mode = HST_NEW;
  else if (std::strncmp(placeholder, "_USE", 4) == 0) mode = HST_USE;
  else if (std::strncmp(placeholder, "_REL", 4) == 0) mode = HST_REL;
  int32_t slot = HST_NO_SLOT;
  const char* role_text = placeholder + 1;
  if (mode != HST_PLAIN) {
    if (group < 0 || group >= HST_GROUPS) {
      std::snprintf(g_why, sizeof g_why, "hst_ParseContext() failed: Wrong group reference");
      return 0;
    }
    const size_t len = std::strlen(placeholder);
    slot = len > 5 && std::isdigit(uint8_t(placeholder[5])) ? placeholder[5] - '0' : HST_NO_SLOT;
    if (slot < 0 || slot >= HST_GROUP_SLOTS) {
      std::snprintf(g_why, sizeof g_why, "hst_ParseContext() failed: Wrong slot reference %i", int(slot));
      return 0;
    }
    if (len < 7) {
      std::snprintf(g_why, sizeof g_why, "hst_ParseContext() failed: Unknown Replacement");
      return 0;
    }
    role_text = placeholder + 7;
  }
  int32_t length = 0;
  const int named = hst_FindRolle(role_text, &length);
  int role = named;
  if (mode == HST_USE) {
    const uint8_t stored = hst_Historie.groups[group].slot_byte[slot];
    role = stored < HST_ROLES ? stored : -1; // a role byte from a file above 14 counts as none
  }
  if (role < 0) {
    std::snprintf(g_why, sizeof g_why, "hst_ParseContext() failed: Unknown Replacement");
    return 0;
  }
  if (mode == HST_NEW) hst_Historie.groups[group].slot_byte[slot] = uint8_t(role);
  // "_USE" names its role too; the parameter follows the name in the text either way.
  const char* parameter = role_text + (named >= 0 ? length : 0);
  return hst_RollenHandler[role](mode, group, slot, parameter, out, size);
}

int32_t hst_ParseCommandline_1st_Pass(int32_t label) {
  const char* t = label_text(label);
  if (!t) return -1;
  if (too_long(t)) {
    why("hst_ParseCommandline_1st_Pass() failed: Label %i is too long", label);
    return -1;
  }
  bool set = false;
  const int32_t group = line_group(t, &set);
  if (group == -2) {
    why("hst_ParseCommandline_1st_Pass() failed: Wrong group index in Label %i", label);
    return -1;
  }
  if (group < 0) return -1;
  if (set) reset_group(hst_Historie.groups[group], 1);
  return group;
}

int hst_ParseCommandline_2nd_Pass(int32_t label) {
  const char* t = label_text(label);
  if (!t || !t[0]) return 0;
  if (too_long(t)) {
    why("hst_ParseCommandline_2nd_Pass() failed: Label %i is too long", label);
    return 0;
  }
  bool set = false;
  const int32_t group = line_group(t, &set);
  if (group < 0) {
    why("hst_ParseCommandline_2nd_Pass() failed: Invalid GROUP reference in Label %i", label);
    return 0;
  }
  if (hst_Historie.groups[group].value == 0) return 0;
  char token[HST_MAX_TEXT + 1];
  for (const char* p = t + 7; *p;) {
    while (*p == ' ') ++p;
    size_t n = 0;
    while (p[n] && p[n] != ' ') ++n;
    if (n == 0) break;
    std::snprintf(token, sizeof token, "%.*s", int(n), p);
    p += n;
    int32_t slot = HST_NO_SLOT;
    const char* keyword = nullptr;
    if (n > 8 && std::strncmp(token + 1, "_USE", 4) == 0) {
      slot = std::atoi(token);
      keyword = token + 8;
    } else if (n > 2) {
      keyword = token + 2;
    }
    if (!keyword) continue;
    int32_t length = 0;
    const int command = hst_FindBefehl(keyword, &length);
    if (command < 0) continue;
    // A command's result does not stop the others.
    hst_BefehlHandler[command](group, slot, keyword + length);
  }
  return 1;
}

// ---- the round begin ----

uintptr_t hst_ScreenId() { return sv_ScreenIdOf(hst_ShowDueTexts); }

const char* hst_ScrollText() { return g_due_shown < g_due_count ? g_due[g_due_shown].text : ""; }

void hst_ShowDueTexts(int32_t execute) {
  if (hst_Historie.enabled == HST_AUS) return;
  // The seed every machine prepares the entries with: a local draw, sent in the command. The
  // flag it clears was set a round before, so a seed executed early is never waited for.
  if (execute || nt_Socket < 0) {
    uint32_t seed[31] = {rnd_LocalWord()};
    cm_RequestSysMessage(5, seed);
  }
  wait_for_seed();
  hst_RoundCounter = 1; // armed for the next round's seed
  if (nt_ConnLost) return;
  // Every due entry is prepared here, right behind the seed: the role handlers' draws on the
  // shared generator then lie at one place of the command stream on every machine, not among
  // the commands the scroll's frames execute.
  g_due_count = g_due_shown = 0;
  while (g_due_count < HST_MAX_DUE && next_due(execute, g_due[g_due_count].text, g_due[g_due_count].line))
    ++g_due_count;
  if (g_due_count > 0) show_scroll();
  g_due_count = g_due_shown = 0;
}

void hst_RunDueTexts() {
  const bool deciding = nt_Socket < 0 || (cm_NetGameFlags & CM_NET_MASTER);
  hst_ShowDueTexts(deciding ? 1 : 0);
}
