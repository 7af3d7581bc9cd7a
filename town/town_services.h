// Town-life services the game model calls: the census and the laws. The town modules that
// own them replace these bodies.
#pragma once
#include <cstdint>

constexpr int TOWN_GESETZE = 26;
constexpr int TOWN_GESETZ_WORTE = 9;
constexpr int TOWN_GESETZ_WERT = 6; // the word that holds a law's current value

// The census's smoothed inhabitant figure of the current town. Until the census comes it is
// the inhabitant figure of market block 0, which every machine computes from the town record.
int32_t stadt_GetZensusEinwohner();
// Copies law n (0 to 25) into out; 0 for a number above 25. Until the laws come every law
// reads as value 0.
int gs_GetGesetz(int n, int32_t out[TOWN_GESETZ_WORTE]);
