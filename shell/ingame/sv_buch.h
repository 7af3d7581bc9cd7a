// The bard's books: a fixed catalogue of 51 skill books, profession books and stories, the
// draws the bard makes from it, the price for a reader and the purchase. The draws run on
// one machine and come from the local stream; what the purchase changes goes by requests.
#pragma once
#include <cstdint>

struct gm_Character;

constexpr int BUCH_ANZAHL = 51;
constexpr int BUCH_VARIANTEN = 10;
constexpr int32_t BUCH_PREIS_MIN = 1600;
constexpr int32_t BUCH_PREIS_MAX = 16000;
constexpr int BUCH_TALENT_MAX = 252;
// The reader's mark: bit 0x20000 of the word two bytes before the flag word.
constexpr uint32_t BUCH_FLAG_GEKAUFT = 0x02;

enum : uint8_t { BUCH_TALENT = 0, BUCH_BERUF = 1, BUCH_GESCHICHTE = 2 };

struct buch_Entry {
  uint8_t art;       // BUCH_TALENT, BUCH_BERUF, BUCH_GESCHICHTE
  uint8_t null;
  uint16_t wert;     // talent index 0..4, profession group 1..12, or 0
  uint16_t textsatz; // 1: the second set of variant texts
  uint16_t titel;    // title text id
  char name[32];     // "gedichte\%s.mp3", "Gedichte_Announcement\%s.mp3"
};

int buch_Count();
int buch_GetRandomOther(int n);
int buch_GetRandomVariante(int book);
int32_t buch_GetTextId(int book, int variant);
const buch_Entry* buch_GetEntry(int book);
int32_t buch_CalcPreis(const gm_Character* person);
void buch_Lesen(const gm_Character* person, int32_t price, int book);
