// The computer's council votes: favour and talent 4 of holder and accuser, and the favour
// plus the move's group factor of each candidate.
#include "ai/aip_council.h"

#include <cmath>

#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "platform/rnd.h"
#include "town/amt.h"

// The two self tests come first, so an accuser votes for dismissal and a holder for staying
// whatever the scores, with weight 0. Otherwise each side scores 0.66 of its favour with the voter
// plus 0.34 of its talent, and needs a lead above 5. With equal talents, favours of 60 and 50
// differ by 6.6 and keep the holder, while 57 and 50 differ by 4.62 and give an abstention.
int aip_CouncilVote(const gm_Character* voter, const gm_Character* holder, const gm_Character* accuser,
                    int32_t* weight) {
  if (weight) *weight = 0;
  if (voter && accuser && voter == accuser) return AIP_ABSETZEN;
  if (voter && holder && voter == holder) return AIP_BEHALTEN;
  const float g1 = eval_CalcGunst(holder, voter, 1), g2 = eval_CalcGunst(accuser, voter, 1);
  const float t1 = gm_GetTalent(holder, 4), t2 = gm_GetTalent(accuser, 4);
  const float s1 = 0.66f * g1 + 0.34f * t1, s2 = 0.66f * g2 + 0.34f * t2;
  if (weight) *weight = 0.33f * std::fabs(std::trunc(t1 - t2)) >= 0.66f * std::fabs(std::trunc(g1 - g2)) ? 2 : 1;
  if (s1 - 5.0f > s2) return AIP_BEHALTEN;
  if (s2 - 5.0f > s1) return AIP_ABSETZEN;
  return AIP_ENTHALTUNG;
}

int32_t aip_ChooseCandidate(int32_t slot, const gm_Character* voter, const int32_t candidates[4], int32_t* out) {
  if (out) *out = 0;
  amt_Slot s;
  if (!candidates || slot < 0 || !amt_GetSlot(slot, &s)) return -1;
  gm_Character* who[4];
  float score[4];
  for (int i = 0; i < 4; ++i) {
    who[i] = gm_FindCharacter(candidates[i]);
    float f = 0.0f;
    // An absent or ineligible candidate gets -1000, far under the starting best of -10, so he can
    // neither win nor join a tie.
    score[i] = who[i] && amt_MayApply(who[i], s.typ, &f) ? eval_CalcGunst(who[i], voter, 1) + f : -1000.0f;
  }
  float best = -10.0f;
  int chosen = -1;
  bool tie = false;
  for (int i = 0; i < 4; ++i) {
    if (!who[i]) continue;
    if (score[i] > best) {
      best = score[i];
      chosen = i;
      tie = false;
    } else if (score[i] == best) {
      tie = true;
    }
  }
  if (chosen < 0) return -1;
  if (tie) {
    // The local stream is drawn only on a tie.
    const int start = rnd_LocalGet(4);
    for (int k = 0; k < 4; ++k) {
      const int i = (start + k) % 4;
      if (who[i] && score[i] == best) return who[i]->id;
    }
  }
  return who[chosen]->id;
}
