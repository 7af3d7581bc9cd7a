// The parchment scroll drawn over the screen, with an upper and a lower roll that animate:
// the round screens print their reports into its window 1 (and 3).
#pragma once
#include <cstdint>

constexpr char SV_SCROLL_FORM[] = "misc\\scroll_perga";
constexpr int32_t SV_SCROLL_ROLL_GFX = 1612;
constexpr int32_t SV_SCROLL_ROLL_FRAMES = 12;
constexpr int32_t SV_SCROLL_LOWER_Y = 465;

// The scroll's form and its two rolls; -1 while closed.
extern int32_t sv_ScrollForm;
extern int32_t sv_ScrollRolls[2];

// The form handle, or -1 when the scroll is open already or the form does not load.
int32_t sv_OpenScroll();
// Once a frame while the scroll shows: window 1 becomes current and both rolls take frame
// (frame clock / 6) mod 12. Nothing while closed.
void sv_AnimateScroll();
void sv_CloseScroll();
// Makes window n of the open scroll current; false while closed (its texts then go nowhere).
bool sv_ScrollWindow(int32_t n);
// The 2D system's frame clock the rolls follow.
uint32_t sv_ScrollClock();
// Puts the scroll into the world's hook table (the history texts show on it).
void sv_InstallScrollHooks();
