// The driver's feast and informant (--feast): in the first round the machine that decides
// has its own head give a feast at home for two computer persons, with an invitation for
// each (their answers the computer's), and hire an informant at the first tavern with a dark
// corner, as the feast planning dialog and the dark corner's dialog would. After every round
// the feast object's list and the dark corner's crimes are printed from the state every
// machine holds alike: "round R feast home H guests A B live L" (the guests still listed,
// -1 for a cleared entry; L 1 while the feast action waits for its evening) and "round R
// informant tavern T crimes C1 C2 C3 evidence E live L" (E: those crimes the tavern's
// operator holds evidence of).
#pragma once
#include <cstdint>
#include <cstdio>

// Forgets the last run; request: this machine asks for the feast and the informant.
void drv_FestStart(bool print, bool request);
// At the driver's clock steps, counted from the first round's first.
void drv_FestRequest(int32_t step, FILE* out);
void drv_FestPrint(FILE* out, int32_t round);
