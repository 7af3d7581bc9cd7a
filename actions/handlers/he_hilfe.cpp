// The hints (132) and the help events (131). The help-definition file is outside input: it
// is read in pieces of at most 255 characters into a table of 128 entries, whatever its
// lines hold; numbers that do not parse count 0 and an overlong label is cut.
#include "actions/handlers/he_hilfe.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "actions/he_zustand.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "platform/txt.h"
#include "platform/vfs.h"

// One schedule at a time for the whole program: he_OpenHelpEvents overwrites it and
// he_RunHelpEvents walks it by the index kept in its action.
he_HelpEvent he_HelpEvents[HE_HELP_EVENTS_MAX];

namespace {

constexpr int kShown = 0;     // 132: hints shown; 131: the next entry
constexpr int kHintHour = 8;
constexpr int kHelpDelay = 4; // rounds the hints wait behind running help events
// Counts the terminating zero, so a name has at most 63 characters. With the folder, the extension
// and the zero that makes 77 characters, within the 80 of the path buffer.
constexpr int kNameMax = 64;

// The file's lines in pieces of up to 255 characters, a line's end (CR LF or LF) taken with
// the piece before it; the character that begins the next piece is held back.
struct Lines {
  tp_vfs_file* f;
  // -1 means nothing is held. End of file is negative as well, so holding it does no harm: the
  // next read asks the file again.
  int32_t held = -1;
  int32_t next() {
    if (held < 0) return vfs_fgetc(f);
    const int32_t c = held;
    held = -1;
    return c;
  }
  // False at the end of the file when nothing was read.
  bool piece(char (&line)[HE_HELP_LINE + 1]) {
    // An empty line returns true with an empty string, which is how the caller tells it from the
    // end of the file.
    int32_t n = 0;
    int32_t c = next();
    if (c < 0) return false;
    while (c >= 0 && c != '\n') {
      // The piece is full, so look whether the line ends right here. Without this, a line of
      // exactly 255 characters with CR LF would yield an empty piece after it, and an empty piece
      // ends the schedule. A line of 300 gives pieces of 255 and 45.
      if (n == HE_HELP_LINE) {
        if (c == '\r') c = next();
        if (c != '\n') held = c;
        break;
      }
      if (c != '\r') line[n++] = char(c);
      c = next();
    }
    line[n] = 0;
    return true;
  }
};

// Null and text without leading digits give 0, "12abc" gives 12, and values outside 32 bits are
// clamped to the nearest limit.
int32_t number(const char* field) {
  if (!field) return 0;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(field, &end, 10);
  if (end == field) return 0;
  // Both tests are needed: where long has 32 bits an overflow shows in errno alone, where it has
  // 64 the value itself can lie beyond the limits.
  if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) return v < 0 ? INT32_MIN : INT32_MAX;
  return int32_t(v);
}

// The fields of a line: label:round:hour:minute, the rest ignored.
he_HelpEvent parse(char* line) {
  // All zero, so an empty line returns label 0, the end mark of the table.
  he_HelpEvent e = {};
  if (!line[0]) return e;
  char* fields[4] = {};
  int n = 0;
  // Cuts the line in place by writing zeros over the colons. Fields that are missing stay null and
  // number() turns them into 0: "A:3" is label A, round 3, at 0:00.
  for (char* p = line; n < 4;) {
    fields[n++] = p;
    char* colon = std::strchr(p, ':');
    if (!colon) break;
    *colon = 0;
    p = colon + 1;
  }
  char label[TXT_LABEL_LEN];
  std::snprintf(label, sizeof label, "%s", fields[0]);
  e.label = txt_GetLabelIndex(label);
  e.round = number(fields[1]);
  e.hour = number(fields[2]);
  e.minute = number(fields[3]);
  return e;
}

// Refuses separators, a drive colon, wildcards and "..", which keeps the path built from the name
// inside the tutorial folder.
bool plain_name(const char* name) {
  if (!name || !name[0] || std::strlen(name) >= size_t(kNameMax)) return false;
  return !std::strpbrk(name, "/\\:*") && !std::strstr(name, "..");
}

void report_missing() { host_MessageBox("Error", "he_OpenHelpEvents(): Could not open help-definition!", HOST_MB_WARNING); }

gm_Date date_of(const he_HelpEvent& e) {
  // Starts from the current date so that the members not set here hold valid values.
  gm_Date d = gm_CurrentDate;
  d.round = e.round;
  d.hour = uint16_t(e.hour & 0xffff);
  d.minute = e.minute;
  return d;
}

int32_t local_person() { return gm_CurrentPlayer ? gm_CurrentPlayer->id : -1; }

} // namespace

const char* he_HelpFileOfGruppe(uint8_t gruppe) {
  switch (gruppe) {
    case 1: case 2: case 3: return "help_events_hw";
    case 4: return "help_events_wirt";
    case 5: case 6: return "help_events_alpa";
    case 7: return "help_events_kirche";
    case 11: return "help_events_dieb";
    default: return nullptr;
  }
}

int he_OpenHelpEvents(const char* name) {
  // Cleared before anything can fail, so an error leaves an empty table and not the former
  // schedule.
  std::memset(he_HelpEvents, 0, sizeof he_HelpEvents);
  if (!plain_name(name)) {
    report_missing();
    return 0;
  }
  char path[kNameMax + 16];
  std::snprintf(path, sizeof path, "tutorial\\%s.ini", name);
  tp_vfs_file* f = vfs_Tfopen(path, "rt", vfs_Root);
  if (!f) {
    report_missing();
    return 0;
  }
  char line[HE_HELP_LINE + 1];
  Lines lines{f};
  int n = 0;
  while (n < HE_HELP_EVENTS_MAX && lines.piece(line)) {
    // The marker skips the whole line wherever it stands in it, even behind an entry, and uses up
    // no table place.
    if (std::strstr(line, "//")) continue;
    he_HelpEvents[n] = parse(line);
    // The entry with label 0 stays in the table as its end mark. A full table of 128 has no such
    // mark, which is why he_RunHelpEvents tests the index too.
    if (he_HelpEvents[n++].label == 0) break; // an empty line ends the schedule
  }
  vfs_fclose(f);
  return 1;
}

// ---- 131 ----

void he_AllocHelpEvents(HE* a) {
  const gm_Character* p = gm_CurrentPlayer;
  const char* file = p ? he_HelpFileOfGruppe(gm_GetBerufGruppe(p->beruf)) : nullptr;
  if (file) he_OpenHelpEvents(file);
  else std::memset(he_HelpEvents, 0, sizeof he_HelpEvents);
  he_SetData32(a, kShown, 0);
  // With an empty table this is a date in round 0. The first run then shows nothing and goes to
  // phase 1.
  a->next_run = date_of(he_HelpEvents[0]);
}

void he_RunHelpEvents(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) return he_End(a);
  if (a->phase != 0) return;
  // The index comes from the action's data and is range-checked before it reaches the table.
  const int32_t i = he_CheckedIndex(he_GetData32(a, kShown), HE_HELP_EVENTS_MAX);
  if (i < 0) {
    a->phase = 1;
    return;
  }
  const he_HelpEvent& e = he_HelpEvents[i];
  // An undefined label or a switched-off setting skips the box but not the steps below, so the
  // schedule moves on silently.
  if (e.label != 0 && e.label != -1 && gm_Hook.ls_GameSetting(GM_SETTING_HELP_EVENTS))
    he_MessageBox(local_person(), -1, e.label, HE_BOX_HELP, HE_ICON_HILFE);
  he_SetData32(a, kShown, i + 1);
  if (i + 1 < HE_HELP_EVENTS_MAX && he_HelpEvents[i + 1].label != 0)
    a->next_run = date_of(he_HelpEvents[i + 1]);
  else
    a->phase = 1;
}

// ---- 132 ----

void he_AllocType132(HE* a) {
  a->next_run = gm_CurrentDate;
  if (he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_HELP_EVENTS))) a->next_run.round += kHelpDelay;
  gm_SetTimeOfDay(&a->next_run, kHintHour, 0, 0);
  he_SetData32(a, kShown, 0);
  // Fills the order with a new permutation, so no hint repeats before the action is through.
  rnd_LocalShuffleInts(HE_HINT_ORDER, he_HintOrder);
}

void he_RunType132(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) return he_End(a);
  if (a->phase != 0) return;
  a->next_run = gm_CurrentDate;
  // Switched off: look again in an hour. The count is untouched, so no hint is lost meanwhile.
  if (!gm_Hook.ls_GameSetting(GM_SETTING_HINTS)) {
    gm_AddTime(&a->next_run, 1, 0, 0);
    return;
  }
  const int32_t shown = he_CheckedIndex(he_GetData32(a, kShown), HE_HINT_ORDER);
  // Position and stored hint are checked separately. A bad hint number is passed over; a bad
  // position sets next to the full count and so finishes the action.
  const int32_t hint = shown < 0 ? -1 : he_CheckedIndex(he_HintOrder[shown], HE_HINT_ORDER);
  if (hint >= 0) {
    char line[64];
    std::snprintf(line, sizeof line, "hint %d of %d: text %d", int(shown + 1), int(HE_HINT_ORDER),
                  int(HE_TXT_HINT_FIRST + hint));
    err_Log("he_RunType132", __LINE__, line, ERR_CH_ERROR);
    he_MessageBox(local_person(), -1, HE_TXT_HINT_FIRST + hint, 0, HE_ICON_HILFE);
  }
  const int32_t next = shown < 0 ? HE_HINT_ORDER : shown + 1;
  he_SetData32(a, kShown, next);
  if (next >= HE_HINT_ORDER) a->phase = 1;
  gm_AddTime(&a->next_run, 8 + rnd_LocalGet(4), 0, 0);
}
