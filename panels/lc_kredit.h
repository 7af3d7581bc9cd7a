// The money lender's dialogs: the visitor's credits (the offers, taking one, repaying one
// early), the lender's debtors and the release of capital and interest, the exchange of coins
// between currencies for visitors and for the lender with his fees and the money courier, and
// the wealth overview. The rules each dialog applies are plain functions here, so that the
// dialogs only show, read and send; every change goes out as commands.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"

struct HE;
struct gm_Character;
struct gm_GebaeudeInst;

constexpr const char* LC_FORM_KREDIT_AUFNEHMEN = "locations\\geldleihe\\geldleihe_kreditaufnehmen";
constexpr const char* LC_FORM_NEUER_KREDIT = "locations\\geldleihe\\geldleihe_neuerkredit";
constexpr const char* LC_FORM_KREDIT_GEBER = "locations\\geldleihe\\geldleihe_KreditGeber";
constexpr const char* LC_FORM_KREDIT_FREIGABE = "locations\\geldleihe\\geldleihe_KreditFreigabe";
constexpr const char* LC_FORM_WECHSEL = "locations\\geldleihe\\geldleihe_Wechsel";
constexpr const char* LC_FORM_WECHSEL_GEBUEHREN = "locations\\geldleihe\\geldleihe_WechselGebuehren";
constexpr const char* LC_FORM_WECHSEL_GELDBOTE = "locations\\geldleihe\\geldleihe_WechselGeldbote";
constexpr const char* LC_FORM_VERMOEGEN = "locations\\geldleihe\\geldleihe_info";

constexpr char LC_GRUPPE_KREDIT[] = "kredit";
constexpr char LC_GRUPPE_TILGEN[] = "kredit tilgen";
constexpr char LC_GRUPPE_GELDBOTE[] = "geldbote";

// The class area of the lender's house: base interest, second fee and exchange fee (32-bit
// words at these bytes); the stored offers from byte 12.
constexpr int LC_BANK_ZINS = 0, LC_BANK_GEBUEHR2 = 4, LC_BANK_GEBUEHR = 8;
constexpr int32_t LC_ZINS_MIN = 5, LC_ZINS_MAX = 40, LC_GEBUEHR_MIN = 3, LC_GEBUEHR_MAX = 15;
constexpr int LC_KREDITE_HIER = 3;   // credits at one house before it lends no more
constexpr double LC_BOTE_ANTEIL = 0.03; // the courier's share of the amount
constexpr uint8_t LC_KREDIT_FLAGS = 0x12;
constexpr uint8_t LC_BOTE_FLAGS = 0x01;
constexpr int LC_VERMOEGEN_KREDITE = 9;

enum : int32_t {
  LC_TXT_KREDIT_WAEHRUNG = 5336,
  LC_TXT_KREDIT_ANZAHL = 5337, // lender, house, credits here, credits in all
  LC_TXT_KREDIT_ZU_VIELE = 5338,
  LC_TXT_KREDIT_DREI = 5339,
  LC_TXT_KREDIT_KEINER = 5340, // lender, house
  LC_TXT_NEUER_KREDIT = 5341,
  LC_TXT_TILGEN = 5342,
  LC_TXT_ANGEBOT_KOPF = 5343,
  LC_TXT_ANGEBOT_GEBER = 5344, // owner, house
  LC_TXT_ANGEBOT = 5345,       // amount, interest, term, coins icon
  LC_TXT_ANGEBOT_FUSS = 5346,
  LC_TXT_KREDIT_DANK = 5347,
  LC_TXT_TILGEN_FRAGE = 5348, // amount
  LC_TXT_KREDIT_ZEILE = 5349, // amount, interest, due date
  LC_TXT_SCHULDNER_KOPF = 5352,
  LC_TXT_FREIGABE_KNOPF = 5356,
  LC_TXT_SCHULDNER_WAEHRUNG = 5357,
  LC_TXT_SCHULDNER = 5358, // debtor, credits here, their sum
  LC_TXT_SCHULD_BETRAG = 5359,
  LC_TXT_SCHULD_FAELLIG = 5360,
  LC_TXT_SCHULD_ZINS = 5361,
  LC_TXT_FREIGABE_KOPF = 5364,
  LC_TXT_FREIGABE = 5365, // currency: the interest field, the capital field
  LC_TXT_VERMOEGEN_WAHL = 5371,
  LC_TXT_VERMOEGEN_KOPF = 5372,
  LC_TXT_VERMOEGEN_PERSON = 5373,
  LC_TXT_VERMOEGEN = 5374, // wealth, money
  LC_TXT_SEITE_GEBAEUDE = 5375,
  LC_TXT_SEITE_KREDITE = 5376,
  LC_TXT_KEINE_GEBAEUDE = 5377,
  LC_TXT_KEINE_KREDITE = 5378,
  LC_TXT_WECHSEL_SPOT = 5379,
  LC_TXT_WECHSEL_KOPF = 5380,
  LC_TXT_WECHSEL_GEBUEHR = 5381, // second fee, currency, exchange fee
  LC_TXT_WECHSEL_NICHTS = 5382,
  LC_TXT_WECHSEL_VERKAUF = 5383,
  LC_TXT_WECHSEL_KAUF = 5385, // amount, currency
  LC_TXT_WECHSEL_GLEICH = 5387,
  LC_TXT_WECHSEL_ZU_WENIG = 5388, // currency
  LC_TXT_WECHSEL_FERTIG = 5389,
  LC_TXT_VERWALTEN_KOPF = 5391,
  LC_TXT_BOTE_UNTERWEGS = 5392, // town
  LC_TXT_VERWALTEN_GEBUEHR = 5393,
  LC_TXT_KEIN_BOTE = 5394,
  LC_TXT_GEBUEHREN_KNOPF = 5397,
  LC_TXT_GEBUEHREN = 5398,
  LC_TXT_GEBUEHREN_KOPF = 5399,
  LC_TXT_GELDBOTE = 5400, // amount, currency, town, town index
  LC_TXT_KASSE_LEER = 5401,
  LC_TXT_BUCH_KREDIT = 6940, // house, amount, interest, due date
  LC_TXT_WECHSEL_KNOPF = 7339,
  LC_TXT_KEIN_GELD = 117,
  LC_TXT_KEINE_SCHULDNER = 1077,
};
enum : int32_t {
  LC_GFX_WECHSEL_NICHTS = 1186,
  LC_GFX_WECHSEL_KAUF = 1187,
  LC_GFX_WECHSEL_VERKAUF = 1188,
  LC_GFX_PFEIL_AUF = 1211,
  LC_GFX_PFEIL_AB = 1212,
  LC_GFX_KOPF = 1703,
  LC_GFX_KOPF_TITEL = 1707,
};

// The credit window's rule for n credits at this house: the status text and whether a new
// credit may be taken.
struct lc_KreditRegel {
  int32_t text;
  bool neu;
};
lc_KreditRegel lc_KreditZaehlung(int n);
// The person's running credits (not yet ended) at the house, or at all houses without one;
// out: room for 9, or null.
int lc_LaufendeKredite(const gm_Character* person, const gm_GebaeudeInst* bank, HE** out);

// Takes the offer (index 0 to 2) for the borrower: the credit, its payout from the house and
// the offer's mark as taken, as the one group "kredit". The group begin's slot; -1 when
// nothing was sent (no offer, or no action slot free on this machine).
int32_t lc_SendeKredit(gm_GebaeudeInst* bank, gm_Character* borrower, const eval_KreditAngebot& offer, int index);
// Repays the credit: the borrower's money to the house and the credit's end, as the one
// group "kredit tilgen"; the begin's slot, -1 when nothing was sent.
int32_t lc_SendeTilgung(gm_GebaeudeInst* bank, HE* credit);
// The repaid amount into the borrower's dynasty's round account of this machine.
void lc_BucheTilgung(const gm_Character* borrower, int32_t amount);

// A number field's range and start value.
struct lc_Feld {
  int32_t min, max, start;
};
// The capital field for the lender's money and the house's capital (both as shown): 0 to the
// larger of the two, starting at the capital.
lc_Feld lc_KapitalFeld(int32_t money_shown, int32_t capital_shown);
// The release: the capital from now to chosen (base money) and the base interest; the
// money request (a transfer of 0 when unchanged) and the interest's field packet.
int32_t lc_SendeFreigabe(gm_GebaeudeInst* bank, gm_Character* lender, int32_t chosen, int32_t now, int32_t zins);
// The two fees in one field-change packet, the second fee first.
int32_t lc_SendeGebuehren(gm_GebaeudeInst* bank, int32_t gebuehr, int32_t gebuehr2);
// A value read from a field, clamped to its range.
int32_t lc_FeldWert(int32_t value, const lc_Feld& feld);

// One move of an exchange: receiver and giver ids (-1 nobody), currency, base money.
struct lc_Geldzug {
  int32_t empfaenger, geber;
  int16_t prototype;
  int32_t betrag;
};
constexpr int LC_GELDZUEGE = 4;
// An exchange worked out: its status (0 the moves are to be sent, else the text that refuses
// it), the fee and the four moves.
struct lc_Wechsel {
  int32_t text;
  int32_t gebuehr;
  lc_Geldzug zug[LC_GELDZUEGE];
};
// The fee of an exchange of amount (base money) at the percent: none for the lender, else at
// least one unit of the currency given (base money of one unit).
int32_t lc_WechselGebuehr(int32_t amount, int32_t percent, int32_t unit, bool lender);
// Buying: the player holds units of the house's currency x and pays with his currency h.
lc_Wechsel lc_WechselKauf(const gm_GebaeudeInst* bank, const gm_Character* player, int16_t x, int32_t units,
                          int16_t h);
// Selling: the player holds units of his currency p and wants the house's currency x.
lc_Wechsel lc_WechselVerkauf(const gm_GebaeudeInst* bank, const gm_Character* player, int16_t p, int32_t units,
                             int16_t x);
// Sends the four moves as the group "kredit"; the begin's slot.
int32_t lc_SendeWechsel(const lc_Wechsel& w);

// The courier's fee for an amount (base money) of a currency: 3 %, at least one unit.
int32_t lc_GeldboteGebuehr(int32_t amount, int16_t prototype);
// The house's running courier, null when none.
HE* lc_LaufenderGeldbote(const gm_GebaeudeInst* bank);
// Sends a courier with the amount (base money) of the currency to the town: the money out of
// the house and the courier, as the group "geldbote"; the begin's slot, -1 when not sent.
int32_t lc_SendeGeldbote(gm_GebaeudeInst* bank, gm_Character* lender, int16_t prototype, int32_t amount, int32_t town);

void lc_KreditAufnehmen(gm_GebaeudeInst* bank);
void lc_NeuerKredit(gm_GebaeudeInst* bank);
void lc_KreditTilgen(gm_GebaeudeInst* bank, HE* credit);
void lc_KreditGeber(gm_GebaeudeInst* bank);
void lc_KreditSchuldner(gm_GebaeudeInst* bank, uint16_t debtor);
void lc_KreditFreigabe(gm_GebaeudeInst* bank);
void lc_GeldWechsel(gm_GebaeudeInst* bank);
void lc_WechselVerwalten(gm_GebaeudeInst* bank);
void lc_WechselGebuehren(gm_GebaeudeInst* bank);
bool lc_WechselGeldbote(gm_GebaeudeInst* bank, int16_t prototype, int32_t units, int32_t town);
void lc_VermoegensUebersicht(gm_GebaeudeInst* bank);
int32_t lc_VermoegensInfo(gm_Character* person, gm_GebaeudeInst* bank);

void lc_InstallKreditHooks();
