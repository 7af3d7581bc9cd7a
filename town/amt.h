// Offices: the lists of holders and voters that other subsystems read. Stand-in bodies in
// amt.cpp answer empty lists until the offices are built.
#pragma once
#include <cstdint>

struct gm_Character;

// The holders of an office group's existing seats, highest slot first, at most n; the count.
int amt_ListGruppeBesetzt(int group, int n, gm_Character** out);
// The voters on an office type, at most n; the count.
int amt_ListWaehler(int type, int n, gm_Character** out);
// Whether the craft-corporation house of the profession group stands (none until the
// corporations come: 0).
int amt_CheckZunfthaus(int group);
