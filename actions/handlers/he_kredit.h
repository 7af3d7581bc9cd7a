// The money lender's two actions: a credit (type 35, a deciding round action) charges
// interest at every round start, seizes what the borrower cannot pay and settles the
// principal after its term; a money messenger (type 39, this machine's own) brings the money
// a player exchanged into another town's currency into the lender's house a day later.
// Registered by the action module; he_ActCharacterRemoved ends a removed borrower's credits.
#pragma once
#include <cstdint>

struct HE;

enum : uint8_t { HE_GELDBOTE = 39 };

// Type 35: type-data offsets.
namespace he_kredit {
constexpr int32_t GEB = 0;       // lender building id
constexpr int32_t BORROWER = 4;  // borrower id
constexpr int32_t PRINCIPAL = 8;
constexpr int32_t TERM = 12;     // in rounds
constexpr int32_t LEFT = 16;     // rounds left, the term at creation
constexpr int32_t RATE = 20;     // percent per round
constexpr int32_t DUE = 24;      // 14-byte date: creation plus the term in days, at 08:00:00
} // namespace he_kredit

// Type 39: type-data offsets.
namespace he_geldbote {
constexpr int32_t GEB = 0;    // lender building id
constexpr int32_t TOWN = 4;   // the town whose currency is delivered
constexpr int32_t AMOUNT = 8; // in that currency
} // namespace he_geldbote

// Texts, picture, speech.
constexpr int32_t HE_TXT_KREDIT_NEU = 5350, HE_TXT_KREDIT_BEGLICHEN = 5351, HE_TXT_KREDIT_OHNE_SCHULDNER = 5366,
                  HE_TXT_KREDIT_ZINS = 5367, HE_TXT_KREDIT_ENDE = 5368, HE_TXT_KREDIT_ENDE_KNAPP = 5369,
                  HE_TXT_GELDBOTE = 5402;
constexpr int32_t HE_ICON_KREDIT = 1412;
constexpr int32_t HE_KREDIT_ICON_GELD = 93; // the coins the lender's message shows
constexpr char HE_SPEECH_PFAENDUNG[] = "_NACHRICHTEN_HS_69";
// The usury law tested at a credit's creation.
constexpr int HE_LAW_WUCHER = 13;
// The lender building's credit income: a 32-bit word of its local accounting figures.
constexpr int HE_KREDIT_EINNAHMEN = 8;
// The message buffers debt collection appends to.
constexpr int32_t HE_KREDIT_TEXT = 512;

void he_AllocKredit(HE* action);
void he_RunKredit(HE* action);
void he_AllocGeldbote(HE* action);
void he_RunGeldbote(HE* action);
