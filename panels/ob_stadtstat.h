// The town statistics (the census figures with their ratings and a chart of their last
// sixteen rounds) and the dynasty comparison (every dynasty's score as a bar). Both only read
// the game model; nothing here sends a command or draws a random number.
#pragma once
#include <cstdint>

struct stadt_Zensus;

constexpr int OB_CHART_KURVEN = 5;
constexpr int OB_CHART_PUNKTE = 16; // history entries; the current value follows them

// The curves shown (bit i = curve i), kept across openings; 0 at an opening becomes 1.
extern uint16_t ob_StatistikMaske;

void ob_ShowStadtStatistik();
void ob_ShowVergleich();
// Redraws the chart window: the history of the town's statistics and the census's current
// values (the inhabitants in the record's inhabitants field).
void ob_DrawStatistikChart(uint16_t mask, const stadt_Zensus* census, int32_t window);

// The inhabitants curve's scale: the first of 500 ... 20000 above the largest value, else the
// largest value.
int32_t ob_ChartSkala(int32_t largest);
// The text ids of the two ratings: the town index (-1 to 1) and the crime fraction.
int32_t ob_StimmungText(float index);
int32_t ob_KriminalitaetText(float fraction);
// A fraction as a whole percentage, negative ones as 0.
int32_t ob_Prozent(float fraction);
// The comparison's form and the y of row i for a number of dynasty persons.
const char* ob_VergleichForm(int count);
int32_t ob_VergleichZeileY(int count, int i);
// The bar graphic of a coat of arms.
int32_t ob_VergleichBalken(int32_t wappen);
