// The round's accounts: taxes, the housing charge, salaries, the wealth trend, the religion
// law and the church collection. Kept apart from stadt.h, whose census reader shares its name
// with the census figure of town_services.h.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct gm_Character;

// One person's tax receipt: per entry the tax kind (0 free; 1 law 8, 2 law 9, 3 law 12, 4
// law 11, 5 law 10), the amount and the law's value used.
constexpr int STADT_BELEG_POSTEN = 6;
struct stadt_SteuerBeleg {
  uint8_t art[STADT_BELEG_POSTEN];
  int32_t betrag[STADT_BELEG_POSTEN];
  int32_t satz[STADT_BELEG_POSTEN];
};
// Flags of the tax functions: request the payments; book the history (and clear base C).
constexpr int32_t STADT_ZAHLEN = 1, STADT_BUCHEN = 2;

// The town's treasury (object 277 of the town hall), null without hall or treasury.
gm_ObjektInst* stadt_GetSchatz();
// All taxes of one person into the receipt: 1, or 0 for a free slot, a dead person, one
// younger than his age of full growth, or a full receipt.
int stadt_CalcSteuern(uint16_t slot, stadt_SteuerBeleg* beleg, int32_t flags);
int stadt_SteuerGesetz8(uint16_t slot, stadt_SteuerBeleg* beleg, int32_t flags);
int stadt_SteuerGesetz9(uint16_t slot, stadt_SteuerBeleg* beleg, int32_t flags);
int stadt_SteuerGesetz10(uint16_t slot, stadt_SteuerBeleg* beleg, int32_t flags);
int stadt_SteuerGesetz11(uint16_t slot, stadt_SteuerBeleg* beleg, int32_t flags);
int stadt_SteuerGesetz12(uint16_t slot, stadt_SteuerBeleg* beleg, int32_t flags);
// The round's tax pass: the history moves on, every person's taxes (flags 3 on the deciding
// machine, which also clears the round's income and spending by field changes and applies
// the religion law; 2 on the others: the history alone).
void stadt_RundenAbrechnung(int32_t flags);
// The law-5 housing charge of townspeople and the removal of the destitute.
void stadt_Wohnabgabe();
// A person's salaries of his town and craft-corporation offices.
struct stadt_AmtsGehalt {
  uint8_t amt;
  uint8_t zunftAmt;
  int32_t gehaltAmt;
  int32_t gehaltZunft;
};
// 1, or 0 for nobody holding an office (and with pay, without a treasury: nothing paid).
int stadt_CalcAmtsGehalt(uint16_t slot, int pay, stadt_AmtsGehalt* out);
void stadt_ZahleGehaelter();
// Wealth history and money-desire figure of every living person.
void stadt_UpdateVermoegensTrend();
// The richest living person (cached for the round): 1 found; 0 with slot 0xffff and 3200.
int stadt_GetReichster(uint16_t* slot, int32_t* wealth);
void stadt_ResetReichster();
// The religion law, every fourth round.
void stadt_ApplyReligionsgesetz();
// A church service's collection: count and sum grow; the named person gains favour with the
// givers. 1, or 0 when the church has no operator.
struct stadt_KollekteInfo {
  int32_t count;
  int32_t sum;
  gm_Character* person; // null: none
};
int stadt_Kollekte(gm_GebaeudeInst* church, stadt_KollekteInfo* info);
// The round's accounts so far, for the log line of each pass: taxes booked, salaries paid,
// persons removed for debt.
struct stadt_Abrechnung {
  int32_t steuern;
  int32_t gehaelter;
  int32_t entfernt;
};
extern stadt_Abrechnung stadt_LetzteAbrechnung;
