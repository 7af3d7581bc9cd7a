// Game calendar. Integer division truncates toward zero, as the game always did: negative
// minutes or seconds larger than the stored value stay negative, only hours borrow.
#include "gamestate/gm_date.h"

// Holds the game clock and does the arithmetic, comparison and display conversion on calendar
// records. Apart from gm_ResetDate, the functions work on the record passed in, so the clock moves
// only when a caller hands over its address. gm_AddTime carries seconds into minutes, minutes into
// hours and hours into rounds, and comparison puts the round before the time of day.
gm_Date gm_CurrentDate;

void gm_ResetDate() { gm_CurrentDate = gm_Date{}; }

int32_t gm_AddTime(gm_Date* date, int32_t hours, int32_t minutes, int32_t seconds) {
  date->second += seconds;
  date->minute += date->second / 60;
  date->second %= 60;
  date->minute += minutes;
  // The carry is handed on before the remainder is taken: 23:59:30 plus 45 seconds gives second 15
  // and minute 60, then hour 24, which the loop below turns into hour 0 of the next round.
  date->hour = uint16_t(date->hour + date->minute / 60);
  date->minute %= 60;
  int32_t h = int32_t(date->hour) + hours;
  while (h >= 24) {
    ++date->round;
    h -= 24;
  }
  while (h < 0) {
    --date->round;
    h += 24;
  }
  date->hour = uint16_t(h);
  return h;
}

int32_t gm_AddTime2(gm_Date* date, int32_t hours, int32_t minutes, int32_t seconds) {
  return gm_AddTime(date, hours, minutes, seconds);
}

void gm_SetTimeOfDay(gm_Date* date, int32_t hour, int32_t minute, int32_t second) {
  date->hour = uint8_t(hour);
  date->minute = uint8_t(minute);
  date->second = uint8_t(second);
}

int gm_CompareDate(const gm_Date* a, const gm_Date* b) {
  if (a->round < b->round) return -1;
  if (a->round > b->round) return 1;
  // Seconds of the day are summed in 64 bits because minute is a 32-bit field.
  int64_t ta = int64_t(a->hour) * 3600 + int64_t(a->minute) * 60 + a->second;
  int64_t tb = int64_t(b->hour) * 3600 + int64_t(b->minute) * 60 + b->second;
  if (ta < tb) return -1;
  return ta > tb ? 1 : 0;
}

int32_t gm_DiffMinutes(const gm_Date* from, const gm_Date* to) {
  // Seconds do not count: 10:00:59 to 10:01:00 is one minute.
  int64_t m = (int64_t(to->round) - from->round) * 1440 + (int64_t(to->hour) - from->hour) * 60 +
              (int64_t(to->minute) - from->minute);
  return int32_t(m < INT32_MIN ? INT32_MIN : m > INT32_MAX ? INT32_MAX : m);
}

int gm_IsGameDate(const gm_Date* date) {
  if (!date) return 0;
  return date->round >= 0 && date->round <= GM_MAX_ROUNDS && date->hour < 24 && date->minute >= 0 &&
         date->minute < 60 && date->second >= 0 && date->second < 60;
}

void gm_Date2Display(const gm_Date* date, gm_DisplayDate* out) {
  out->year = int16_t(uint16_t(1400 + date->round));
  out->day = 1;
  // Four rounds fill the months 1, 4, 7 and 10: round 5 shows month 4 of 1405.
  out->month = uint8_t((date->round % 4) * 3 + 1);
  out->hour = uint8_t(date->hour);
  out->minute = uint8_t(date->minute);
  out->second = date->second;
}

uint8_t gm_GetSeason(const gm_Date* date) { return uint8_t(date->round % 4); }

uint8_t gm_GetDisplaySeason(const gm_DisplayDate* display) { return uint8_t(display->year % 4); }
