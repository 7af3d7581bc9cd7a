// News to players of the town's events: each operation checks its receiver, composes its text
// into the one news buffer and requests a message action for him (he_MessageBox). Called by
// command executors, action handlers and the computer players; which machine calls, so that a
// receiver gets one message, is the caller's to keep. The variants are drawn from the local
// stream, so a news never moves the shared generator. Each returns the last request slot, -1
// when nothing was requested.
#pragma once

#include <cstdint>
#include <span>

#include "display/io_text.h"

struct gm_Character;
struct gm_GebaeudeInst;

constexpr int32_t HE_NEWS_SIZE = 1024;
constexpr int32_t HE_NEWS_ICON = 1412;
constexpr int32_t HE_NEWS_ICON_PEST = 1413;

// Text ids of the news.
enum : int32_t {
  HE_NEWS_TXT_ABLASS = 7312,      // the variants 7313 (faith 0), 7314 before, 7315 from round 117
  HE_NEWS_TXT_BEICHTE = 7316,
  HE_NEWS_TXT_AMT_WECHSEL = 7317,
  HE_NEWS_TXT_DUNKLE_ECKE = 7318,
  HE_NEWS_TXT_PAMPHLET_ZUVIELE = 7319,
  HE_NEWS_TXT_PAMPHLET_NEU = 7320,
  HE_NEWS_TXT_PAMPHLET = 7321,    // to the target; 7322 to the writer
  HE_NEWS_TXT_GOTTESDIENST = 7323, // to the person; 7324 (7325 a man, 7326 a woman) to the others
  HE_NEWS_TXT_GESETZ = 7327,
  HE_NEWS_TXT_STRAFTAT_NEU = 7328,
  HE_NEWS_TXT_PEST_AUSBRUCH = 7329, // + 0..2
  HE_NEWS_TXT_PEST_OPFER = 7332,    // + 0..1
  HE_NEWS_TXT_PEST_ENDE = 7335,     // + 0..1
  HE_NEWS_TXT_RIVALE1 = 3953,       // salutations 3954 / 3957, lines 3960
  HE_NEWS_TXT_RIVALE2 = 3963,       // 3964 / 3967, 3970
  HE_NEWS_TXT_RIVALE3 = 3973,       // 3974 / 3977, 3980
  HE_NEWS_TXT_STRAFTAT = 4954,
  HE_NEWS_TXT_SESSEL_TAUSCH = 6604, // 6605 to the local player
};
constexpr int32_t HE_ABLASS_REFORMATION = 117; // the round from which the new faith's text holds

// The requests, replaced by recorders in tests: the receiver, the news' text id with its
// arguments, the composed text, box flags, icon, speech name (null none). The default is
// he_MessageBox with the composed text.
struct he_NewsOps {
  int32_t (*request)(int32_t person_id, int32_t text_id, std::span<const io_Arg> args, const char* text,
                     int32_t box_flags, int32_t icon, const char* speech);
};
extern he_NewsOps he_NewsRequests;
void he_ResetNewsOps();
// The news buffer as the last operation composed it.
extern char he_NewsText[HE_NEWS_SIZE];

// An indulgence bought by the buyer, to the receiver (the priest): the church, the priest's
// share and the price.
int32_t main_NachrichtAblass(gm_Character* buyer, gm_Character* receiver, gm_GebaeudeInst* church, int32_t share,
                             int32_t price);
// A confession heard, to the receiver (the priest).
int32_t main_NachrichtBeichte(gm_Character* person, gm_Character* receiver, gm_GebaeudeInst* church);
// The buyer bought the receiver's building's dark corner (value).
int32_t main_NachrichtDunkleEcke(gm_Character* person, gm_Character* receiver, gm_GebaeudeInst* geb, int32_t value);
// The person filed a motion against the receiver's office.
int32_t main_NachrichtAmtWechsel(gm_Character* person, gm_Character* receiver);
// The pamphlet news: too many pamphlets (to the writer), a new one (to the target), one torn
// down on a protected target (to him, then to the writer).
int32_t main_NachrichtPamphletZuviele(gm_Character* writer);
int32_t main_NachrichtPamphletNeu(gm_Character* target);
int32_t main_NachrichtPamphlet(gm_Character* target, gm_Character* writer);
// A church service held by the celebrant with the person preaching: to the person, then to
// every other head but the two.
int32_t main_NachrichtGottesdienst(gm_Character* celebrant, gm_Character* person, gm_GebaeudeInst* church);
// The rival's news to his target: the end of their feud, a new feud, a threat.
int32_t main_NachrichtRivale1(gm_Character* rival, gm_Character* target);
int32_t main_NachrichtRivale2(gm_Character* rival, gm_Character* target);
int32_t main_NachrichtRivale3(gm_Character* rival, gm_Character* target);
// A law the person changed (its display line), to the local player unless it was he.
int32_t main_NachrichtGesetz(gm_Character* person, const char* line);
// A new crime of the offender, to the one who saw it (the victim of the news).
int32_t main_NachrichtStraftatNeu(gm_Character* offender, gm_Character* victim);
// The plague: its outbreak and its end to every head, a victim's news to him (the building
// he lost people in).
int32_t main_NachrichtPestAusbruch();
int32_t main_NachrichtPestOpfer(gm_Character* victim, gm_GebaeudeInst* geb);
int32_t main_NachrichtPestEnde();
// Two seats swapped by the holder: to the human head of the two, else to the local player.
int32_t main_NachrichtSesselTausch(gm_Character* holder, gm_Character* first, gm_Character* second);
// A crime the receiver held evidence of was closed (the offender, or null).
int32_t main_NachrichtStraftat(gm_Character* receiver, gm_Character* offender);
