// Game calendar: the game time record, the game clock and pure operations on dates.
// The clock moves only through the clock-tick command, so every machine sees one time.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct gm_Date {
  int32_t round; // one game day; round 0 is the first
  uint16_t hour;
  int32_t minute;
  int32_t second;
};
static_assert(sizeof(gm_Date) == 14);
static_assert(offsetof(gm_Date, minute) == 6 && offsetof(gm_Date, second) == 10);

struct gm_DisplayDate {
  uint8_t day;
  uint8_t month;
  int16_t year;
  uint8_t hour;
  uint8_t minute;
  int32_t second;
};
static_assert(sizeof(gm_DisplayDate) == 10);
#pragma pack(pop)

extern gm_Date gm_CurrentDate;

// A game lasts at most this many rounds; the clock never passes the end of the last one.
constexpr int32_t GM_MAX_ROUNDS = 800;

void gm_ResetDate(); // the clock back to round 0, 00:00:00

// Adds a span in place; only hours carry into rounds. Returns the new hour.
int32_t gm_AddTime(gm_Date* date, int32_t hours, int32_t minutes, int32_t seconds);
int32_t gm_AddTime2(gm_Date* date, int32_t hours, int32_t minutes, int32_t seconds);
// Each argument counts by its low byte; the round stays.
void gm_SetTimeOfDay(gm_Date* date, int32_t hour, int32_t minute, int32_t second);
int gm_CompareDate(const gm_Date* a, const gm_Date* b);
// Counted in 64 bits and clamped to the 32-bit range.
int32_t gm_DiffMinutes(const gm_Date* from, const gm_Date* to);
// 1 for a date some game reaches: round 0 to GM_MAX_ROUNDS, hour 0 to 23, minute and second
// 0 to 59.
int gm_IsGameDate(const gm_Date* date);
void gm_Date2Display(const gm_Date* date, gm_DisplayDate* out);
uint8_t gm_GetSeason(const gm_Date* date);
uint8_t gm_GetDisplaySeason(const gm_DisplayDate* display);
