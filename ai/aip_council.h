// The computer's votes in the council: on a dismissal motion and in an election. Pure
// choices; a tie is drawn from this machine's local stream, since only the machine that
// decides for everyone asks them and the outcome travels in the office command.
#pragma once
#include <cstdint>

struct gm_Character;

enum : int { AIP_ABSETZEN = 0, AIP_BEHALTEN = 1, AIP_ENTHALTUNG = 2 };

// The voter's decision on the motion of accuser against holder: 0 dismiss, 1 keep, 2
// abstain; the weight out is 1 or 2.
int aip_CouncilVote(const gm_Character* voter, const gm_Character* holder, const gm_Character* accuser,
                    int32_t* weight);
// The candidate (of four ids, -1 none) the voter elects for the slot, -1 for none; out is
// set to 0.
int32_t aip_ChooseCandidate(int32_t slot, const gm_Character* voter, const int32_t candidates[4], int32_t* out);
