// The driver's court and pressure test (--crime-test court): the scripted player (this
// machine's head) requests a threat, an intimidation, a denunciation, a blackmail, an insult
// of a computer person, a pamphlet and a trial through the actions' request helpers, with
// the evidence for the trial staged first by the crime commands; one line is printed per
// action event (creation and change), message text, favour change, flag change, money
// instalment and cutscene request.
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

// Forgets the last run; print: the lines (a replay too), request: the player's requests.
void drv_CourtStart(bool print, bool request);
// The requests at the driver's clock steps, counted from the first round's first: 0 a head
// (a game without one), 1 the staged crime, then the rest once the crime is in the table.
void drv_CourtRequest(int32_t step, FILE* out);
// After each executed command; the pamphlet's favour changes towards its readers are summed
// into one line a game day.
void drv_CourtCommand(const cm_Command* cmd, FILE* out);
