// Person names and the language choice. The 16-byte name fields come from peers and save
// games and may lack their terminator: they are read with a bound. The two-line forms are
// meant for the layout, so the names in them are written literally.
#include "display/io_names.h"

#include <cstdio>
#include <cstring>

#include "display/io_hooks.h"
#include "display/io_text.h"
#include "platform/txt.h"

namespace {

// Builds a person's name for display and keeps the index of the chosen language. Both public name
// functions run compose, which has person_of fetch the person through the hook, finds titles by
// adding a number to a base text id picked by sex, and prints the result within the caller's size.
// The lines flag switches the separator, the text for nobody and the escaping of names. The
// language index is the one state kept here.
constexpr int32_t NAME_FIELD = 16;
constexpr int32_t LANGUAGES = 5;
constexpr const char* LANGUAGE_NAMES[LANGUAGES] = {"GERMAN", "ENGLISH", "FRENCH", "ITALIAN", "SPANISH"};
constexpr const char* LANGUAGE_DIRS[LANGUAGES] = {"german", "english", "french", "italian", "spanish"};

uint16_t g_language = IO_LANGUAGE_NONE;

// What a form needs of a person.
struct Person {
  uint8_t sex = 0;
  int32_t grade = 0, rank = 0, office = 0, second = 0;
  char first[IO_NAME_SIZE] = {};
  char family[IO_NAME_SIZE] = {};
};

// Gives an empty string for an id out of range or without text, so callers can print the result
// with no null check.
const char* text_of(int32_t id) {
  if (id < 0 || id >= TXT_MAX_TEXTS || !txt_Texts[id]) return "";
  return txt_Texts[id];
}

// Part `case_digit` (kind 4) of a title text; part 1 without a case.
const char* title(int32_t id, int32_t case_digit) {
  return txt_GetPart(text_of(id), case_digit >= 1 ? case_digit : 1, TXT_PART_SINGULAR);
}

void field(char* out, const char* name, bool literal) {
  char raw[NAME_FIELD + 1];
  // A name that fills its 16 bytes has no terminator, so the count stops there and raw has one
  // byte more for the zero.
  size_t n = strnlen(name, NAME_FIELD);
  memcpy(raw, name, n);
  raw[n] = 0;
  if (literal)
    io_EscapeLiteral(raw, out, IO_NAME_SIZE);
  else
    snprintf(out, IO_NAME_SIZE, "%s", raw);
}

// Hans gives Hans', Karl gives Karls. The byte is read unsigned because 0xDF (sharp s in Latin-1)
// would be negative in a signed char and miss the comparison.
bool takes_apostrophe(const char* name) {
  size_t n = strlen(name);
  if (n == 0) return false;
  uint8_t c = uint8_t(name[n - 1]);
  return c == 's' || c == 'z' || c == 'x' || c == 'S' || c == 'Z' || c == 'X' || c == 0xDF;
}
const char* suffix(const char* name) { return takes_apostrophe(name) ? "'" : "s"; }

// Fills *out even for grade 0 and returns the grade, so a caller tests the result before it uses
// the title.
int32_t grade_title(const Person& p, int32_t case_digit, const char** out) {
  *out = title((p.sex == 0 ? IO_TXT_GRADE : IO_TXT_GRADE_2) + p.grade, case_digit);
  return p.grade;
}
const char* rank_title(const Person& p, int32_t case_digit) {
  return title((p.sex == 0 ? IO_TXT_RANK : IO_TXT_RANK_2) + p.rank, case_digit);
}
// The office title, else the secondary title; null with neither.
const char* office_title(const Person& p, int32_t case_digit) {
  if (p.office != 0) return title((p.sex == 0 ? IO_TXT_OFFICE : IO_TXT_OFFICE_2) + p.office, case_digit);
  if (p.second != 0) return title((p.sex == 0 ? IO_TXT_SECOND : IO_TXT_SECOND_2) + p.second, case_digit);
  return nullptr;
}

// The person of a slot; false for nobody. Lines: 0xfffe counts as nobody too.
bool person_of(int32_t slot, bool lines, bool literal, Person* p, bool* town) {
  *town = false;
  if (slot == IO_SLOT_UNNAMED && !lines) {
    // The unnamed person is just a first name; sex and title numbers stay 0 and the hook is not
    // asked.
    snprintf(p->first, IO_NAME_SIZE, "%s", text_of(IO_TXT_UNNAMED));
    return true;
  }
  io_PersonFacts c = {};
  switch (io_Hook.io_GetPerson(slot, &c)) {
  case IO_NOBODY:
    return false;
  case IO_TOWN_PERSON:
    *town = true;
    return true;
  case IO_PERSON:
    break;
  }
  p->sex = c.sex;
  p->grade = c.grade;
  p->rank = c.titel;
  p->office = int8_t(c.amt);
  p->second = c.job;
  field(p->first, c.vorname, literal);
  field(p->family, c.nachname, literal);
  return true;
}

int32_t compose(int32_t slot, int32_t case_digit, int32_t form, char* out, int32_t size, bool lines) {
  if (!out || size <= 0) return 0;
  const bool gen = case_digit == IO_CASE_GENITIVE;
  Person p;
  bool town = false;
  // The one-line form hands names out unescaped; a caller that puts them in layout text escapes
  // them, as the %N code does.
  if (!person_of(slot, lines, lines, &p, &town)) {
    snprintf(out, size_t(size), "%s", text_of(lines ? IO_TXT_NOBODY_LINES : IO_TXT_NOBODY));
    return 0;
  }
  if (town) {
    char name[IO_STADT_NAME + 1] = {};
    int16_t waehrung = 0;
    int32_t current = io_Hook.io_CurrentStadt();
    // Town 0 serves when the current town cannot be read.
    if (!io_Hook.io_GetStadt(current, name, &waehrung)) io_Hook.io_GetStadt(0, name, &waehrung);
    name[IO_STADT_NAME] = 0;
    snprintf(out, size_t(size), "%s%s", name, gen ? (lines ? "s" : "'s") : "");
    return 1;
  }
  const char* first = p.first;
  const char* family = p.family;
  const bool has_family = family[0] != 0;
  const char* t = nullptr;
  const char* sep = lines ? "$A" : " ";
  switch (form) {
  case 1:
    snprintf(out, size_t(size), "%s%s", first, gen ? suffix(first) : "");
    break;
  case 2:
    // Form 2 gives the name no genitive ending; the case shows in the title part alone.
    // grade_title has to run first, as it sets t.
    if (grade_title(p, case_digit, &t) > 0) {
      if (lines)
        snprintf(out, size_t(size), "%s$A%s", t, first);
      else if (has_family)
        snprintf(out, size_t(size), "%s %s %s", t, first, family);
      else
        snprintf(out, size_t(size), "%s %s", t, first);
    } else {
      snprintf(out, size_t(size), "%s", first);
    }
    break;
  case 3: {
    // The ending goes on the last word printed: the family name if there is one, otherwise the
    // first name.
    const char* g = gen ? suffix(has_family ? family : first) : "";
    if (p.rank > 0) {
      t = rank_title(p, case_digit);
      if (has_family)
        snprintf(out, size_t(size), "%s %s %s%s", t, first, family, g);
      else
        snprintf(out, size_t(size), "%s %s%s", t, first, g);
    } else if (has_family) {
      snprintf(out, size_t(size), "%s %s%s", first, family, g);
    } else {
      snprintf(out, size_t(size), "%s%s", first, g);
    }
    break;
  }
  case 4: {
    const char* g = gen ? suffix(first) : "";
    t = office_title(p, case_digit);
    if (t)
      snprintf(out, size_t(size), "%s%s%s%s", t, sep, first, g);
    else
      snprintf(out, size_t(size), "%s%s", first, g);
    break;
  }
  case 5:
    snprintf(out, size_t(size), "%s", rank_title(p, case_digit));
    break;
  case 6:
    snprintf(out, size_t(size), "%s", has_family ? family : first);
    break;
  case 7:
    if (has_family)
      snprintf(out, size_t(size), "%s%s%s%s", first, sep, family, gen ? suffix(family) : "");
    else
      snprintf(out, size_t(size), "%s%s", first, gen ? suffix(first) : "");
    break;
  case 8:
    // Rank goes before grade. With grade 0 grade_title has still set t, so it is emptied again.
    if (p.rank > 0)
      t = rank_title(p, case_digit);
    else if (grade_title(p, case_digit, &t) <= 0)
      t = "";
    // Without a title the name stands alone, not after a blank.
    snprintf(out, size_t(size), "%s%s%s%s", t, t[0] ? sep : "", first, gen ? suffix(first) : "");
    break;
  default:
    break; // another form writes nothing
  }
  return 1;
}

} // namespace

int32_t io_GetCharName(int32_t slot, int32_t case_digit, int32_t form, char* out, int32_t size) {
  return compose(slot, case_digit, form, out, size, false);
}

int32_t io_GetCharNameLines(int32_t slot, int32_t case_digit, int32_t form, char* out, int32_t size) {
  return compose(slot, case_digit, form, out, size, true);
}

// Compares in ASCII upper case, so "French" gives 2 and selects "french". Null becomes an empty
// copy, which matches no entry.
uint16_t io_SetLanguage(const char* name) {
  char copy[TXT_LANGUAGE_LEN] = {};
  if (name) snprintf(copy, sizeof copy, "%s", name);
  for (char& c : copy)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  // Cleared first, so an unknown name leaves no language chosen; the text resources are not told
  // in that case.
  g_language = IO_LANGUAGE_NONE;
  for (int32_t i = 0; i < LANGUAGES; i++)
    if (strcmp(copy, LANGUAGE_NAMES[i]) == 0) {
      g_language = uint16_t(i);
      txt_SetLanguage(LANGUAGE_DIRS[i]);
      break;
    }
  return g_language;
}

uint16_t io_GetLanguage() { return g_language; }

void io_ResetNames() { g_language = IO_LANGUAGE_NONE; }
