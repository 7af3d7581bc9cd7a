// Person names and the language choice: composes a person's name in one of eight forms
// (first name, with profession, rank or office title, family name, genitive) for the text
// output's %dNf code and for panels and messages, in one line or in two for narrow panels;
// keeps the chosen language's index and hands the language to the text resources.
#pragma once
#include <cstdint>

constexpr uint16_t IO_LANGUAGE_NONE = 0xffff;
constexpr int32_t IO_NAME_SIZE = 128; // enough for every form
constexpr int32_t IO_CASE_GENITIVE = 2;

enum : int32_t {
  IO_SLOT_NOBODY = 0xffff,
  IO_SLOT_UNNAMED = 0xfffe,
};

// Fixed text ids.
enum : int32_t {
  IO_TXT_NOBODY = 5711,
  IO_TXT_NOBODY_LINES = 1077,
  IO_TXT_UNNAMED = 274,
  IO_TXT_GRADE = 272, // + grade; + 279 - 272 for the second sex
  IO_TXT_GRADE_2 = 279,
  IO_TXT_OFFICE = 294,
  IO_TXT_OFFICE_2 = 370,
  IO_TXT_SECOND = 471,
  IO_TXT_SECOND_2 = 498,
  IO_TXT_RANK = 525,
  IO_TXT_RANK_2 = 560,
};

// Writes the name into out (size bytes, always terminated); 0 for nobody, else 1.
int32_t io_GetCharName(int32_t slot, int32_t case_digit, int32_t form, char* out, int32_t size);
// The same with the title and the name on two lines ("$A" between them).
int32_t io_GetCharNameLines(int32_t slot, int32_t case_digit, int32_t form, char* out, int32_t size);

// "GERMAN", "ENGLISH", "FRENCH", "ITALIAN", "SPANISH" in any case: the index 0 to 4, which
// also selects the text resources' language; else IO_LANGUAGE_NONE and no language chosen.
uint16_t io_SetLanguage(const char* name);
uint16_t io_GetLanguage();
// No language chosen (tests, start).
void io_ResetNames();
