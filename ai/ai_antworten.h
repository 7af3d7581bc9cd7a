// The computer's answers that other parts of the game ask for: the company at a church
// service, the heir of a dying person, the university's offers, a feast's invitation and
// outcome, the charm's gain and the beating's winner. They run on the one machine that
// decides for the asking action; their draws are that machine's own (ai_Rnd), and what they
// change goes out as commands (field changes, favour, transfers). The trial's answers are in
// aip_prozess.h.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_ObjektInst;

// The company a computer person seeks at a church service (the service object, prototype
// 437): one value packet writes the partner's id (offset 30), 1 (offset 34) and two draws
// 0..7 (offsets 28, 29), or -1, 1, 255, 255 without a partner; 1 when it wrote, 0 when not.
constexpr int AI_GOTTESDIENST_PARTNER = 30, AI_GOTTESDIENST_FLAG = 34, AI_GOTTESDIENST_WAHL = 28;
int ai_WaehleGottesdienstPartner(gm_Character* person, gm_ObjektInst* service);

// The heir of a dying person (the killing's succession), or null: his spouse, else a grown
// child; a computer dynasty's member (kind 5) passes to a grown child only, and without one
// but with children his spouse's and children's links to him are cleared by field changes.
gm_Character* ai_WaehleNachfolger(gm_Character* dying);

// The university's three offers: subject, variant and cost (a share of 2.5 % of the
// person's wealth by the map distance of towns 1 to 3 from town 0).
struct ai_StudienAngebot {
  uint8_t fach;
  uint8_t variante;
  int32_t kosten;
};
constexpr int AI_STUDIEN_ANGEBOTE = 3;
void ai_CalcStudium(const gm_Character* person, ai_StudienAngebot out[AI_STUDIEN_ANGEBOTE]);

// 1 when the guest accepts the host's feast invitation: never the host's rival; else by the
// guest's favour towards the host and their office levels.
int ai_FestEinladungAnnehmen(const gm_Character* guest, const gm_Character* host);

// A feast: the host, food and drink levels 0 to 5, 1 to 4 guests (ids); receives each
// guest's rating (-2 to 2) and the cost.
constexpr int AI_FEST_GAESTE = 4;
struct ai_Fest {
  int32_t gastgeber;
  uint8_t essen, trinken;
  uint8_t anzahl;
  int32_t gaeste[AI_FEST_GAESTE];
  int8_t wertung[AI_FEST_GAESTE];
  int32_t kosten;
};
// The feast's outcome: 0, or -1 no record, -2 no host, -3 food above 5, -4 drink above 5,
// -5 no or more than 4 guests, -6 a guest missing. With the send flag each guest's favour
// change and the host's payment are requested.
int32_t ai_CalcFest(ai_Fest* fest, int send);
// The favour change of one rating (-2 to 2), drawn.
int32_t ai_FestGunst(int32_t wertung);

// The favour the charm privilege gains with the points spent.
int32_t ai_CalcBecircenGain(const gm_Character* actor, const gm_Character* target, int32_t points);

// 1 when the attacker wins the beating; *code the victim's protection: 13 or 10 (the
// privilege that helped or hurt him), else 47.
int ai_CalcPruegelSieg(const gm_Character* attacker, gm_Character* victim, int32_t* code);
