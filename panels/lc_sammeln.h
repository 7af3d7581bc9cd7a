// The collecting panels, which send the highlighted persons out to gather herbs (the
// perfumery, the mixing workshop) or to catch animals (the collecting place's pond), with the
// building's storage beside them; and the town information of a trading post: which goods of
// its two storages the market of its town trades, at that town's prices. Every change goes out
// as a request.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct HE_request;

constexpr const char* LC_FORM_SUCHEN = "HANDEL\\HANDEL_SUCHEN";
constexpr const char* LC_FORM_STADTINFO = "Handel\\Handel_Stadtinfo";

constexpr uint8_t LC_HE_KRAEUTER_SAMMELN = 20, LC_HE_GETIER_FANGEN = 21;
constexpr int LC_SAMMELN_WAREN = 3;
constexpr int LC_SAMMELN_PERSONEN = 6;
constexpr int LC_PROT_SAMMEL_LAGER = 42;
constexpr int LC_PROT_KONTOR = 71, LC_PROT_KONTOR_LAGER1 = 475, LC_PROT_KONTOR_LAGER2 = 476;
constexpr int LC_STADTINFO_MAX = 64; // cells of one storage

enum : int32_t {
  LC_GFX_SUCHEN_KOPF = 1659,
  LC_GFX_SUCHEN_TITEL = 1709,
  LC_GFX_ZELLE = 1226,
  LC_GFX_PREIS_MARKE = 1714,
  LC_TXT_SAMMELN_NIEMAND = 5136,
  LC_TXT_STADTINFO_KOPF = 5664,
  LC_TXT_STADTINFO_LAGER1 = 5665,
  LC_TXT_STADTINFO_LAGER2 = 5666,
  LC_TXT_STADTINFO_STADT = 5667, // the town's name, the first value of its market
};

// One of the two panels: its goods, title, label texts (one, several), action type and where
// the room object's id goes in the type data.
struct lc_SammelArt {
  int16_t waren[LC_SAMMELN_WAREN];
  int32_t titel, label_einer, label_mehrere;
  uint8_t typ;
  int raum_offset;
};
extern const lc_SammelArt lc_Kraeuter;
extern const lc_SammelArt lc_Getier;

// The goods the panel offers in the building: two herbs where the building's class is 8 or
// its level below 2, else all three.
int lc_SammelWaren(const lc_SammelArt& art, const gm_GebaeudeInst* geb);
// The workers already out for each offered good: the first type-data byte of every running
// action of the panel's type owned by the building, by the good at 2.
void lc_SammelZaehlen(const lc_SammelArt& art, const gm_GebaeudeInst* geb, int n, int32_t* counts);
// The label of a good with that count of workers into out: its name, or text one/several.
void lc_SammelLabel(const lc_SammelArt& art, int16_t ware, int32_t count, char* out, int32_t size);
// A click on a good: the highlighted persons (at most six) sent out by request, waited for,
// the highlights cleared; with nobody highlighted text 5136 and nothing sent. The request
// slot, -1 when none was sent.
int32_t lc_SammelnSenden(const lc_SammelArt& art, gm_GebaeudeInst* geb, gm_ObjektInst* room, int16_t ware);

int32_t lc_SammelnPanel(gm_GebaeudeInst* geb, gm_ObjektInst* room);
int32_t lc_FangenPanel(gm_GebaeudeInst* geb, gm_ObjektInst* room);

// The goods of the trading post's storage of that prototype which its town's market trades
// (their market record's trade flag set), into out up to max: the count; -1 when the post
// lacks either storage.
int lc_StadtinfoWaren(gm_GebaeudeInst* geb, int prototype, int16_t* out, int max);
// One goods cell of the town information at x, y of the window: frame, icon, marker and the
// good's price in that town's currency.
void lc_StadtinfoZelle(int32_t x, int32_t y, int32_t window, int16_t ware, int town);
// The town information of a trading post (only prototype 71).
int32_t lc_Stadtinfo(gm_GebaeudeInst* geb, int32_t unused);

void lc_InstallSammelnHooks();
