// The screens between two game days and the round's accounting: the local player's round
// end (the day's account on the parchment scroll and the bankruptcy test), the round begin on
// every machine (with the town's accounting on the machine with the master role), the round
// accounting of one person's buildings and workers, and the per-person checks.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"

// Texts of the round screens.
enum : int32_t {
  MAIN_TXT_REPORT_HEAD = 125,
  MAIN_TXT_DAY_MONEY = 6874,
  MAIN_TXT_DAY_HEAD = 6868,
  MAIN_TXT_DAY_AP = 6869,
  MAIN_TXT_DAY_ROW = 6872,
  MAIN_TXT_DAY_DATE = 7212,
  MAIN_TXT_END_HEAD = 7138,
  MAIN_TXT_END_INCOME = 7139,
  MAIN_TXT_END_SPENDING = 7140,
  MAIN_TXT_END_BUILDINGS = 7136,
  MAIN_TXT_END_INTEREST_PAID = 7203,
  MAIN_TXT_END_OFFICE_TAX = 7204,
  MAIN_TXT_OFFICE_NAME = 560,   // + office type
  MAIN_TXT_OFFICE_FEMALE = 35,  // less for a woman's title
  MAIN_TXT_DEBT_NAME = 6975,    // + kind of debt
  MAIN_TXT_END_COSTS = 7205,
  MAIN_TXT_END_INTEREST_GOT = 7206,
  MAIN_TXT_END_BALANCE = 7207,
  MAIN_TXT_END_ZERO = 7161,
  MAIN_TXT_END_GREW = 7208,
  MAIN_TXT_END_SHRANK = 7209,
  MAIN_TXT_END_LEFT = 7172,
  MAIN_TXT_END_TOTAL = 7160, // the dynasty's running total
};
// The texts of the dynasty's round statistics, in the order the round end shows them: its
// round values, then its first four running amounts.
constexpr int32_t MAIN_TXT_END_POSTEN[GM_RUNDE_POSTEN] = {7151, 7153, 7158, 7157, 7152, 7159};
constexpr int32_t MAIN_TXT_END_TAG[] = {7144, 7143, 7142, 7147};
constexpr int32_t MAIN_OFFICES = 2;
constexpr int32_t MAIN_DEBT_KINDS = 6;
constexpr char MAIN_DEBT_LINE[] = "$L%s %i%%:$R-%T$A";
constexpr int32_t MAIN_REPORT_PICTURE = 1773;
constexpr int32_t MAIN_REPORT_ARROW = 1747;
constexpr char MAIN_REPORT_SOUND[] = "RollenKurz_s_01";
constexpr int32_t MAIN_CLICK_NEXT = 1210;
constexpr uint8_t MAIN_KEY_RETURN = 28;
// The accounting.
constexpr int32_t MAIN_SUBSIDY_LIMIT = 159999;
constexpr int32_t MAIN_SUBSIDY_PER_LEVEL = 16000;
constexpr int32_t MAIN_UNREST_LIMIT = -26;
constexpr int32_t MAIN_FAVOUR_FLOOR = -119;
constexpr uint8_t MAIN_HE_NOTICE = 51, MAIN_HE_THEFT = 52;
constexpr int32_t MAIN_REQUESTS_PER_PAUSE = 32;
constexpr uint32_t MAIN_PAUSE_SHORT_MS = 20, MAIN_PAUSE_STEP_MS = 100;
// The round begin keeps these bits of every person's flag word and clears the rest.
constexpr uint32_t MAIN_ROUND_KEPT_FLAGS = 0xE0874703u;
// The building's state bit the round accounting clears, and its day counters there: the
// first three 32-bit words of its local accounting figures (konten).
constexpr uint16_t MAIN_GEB_DAY_FLAG = 0x08;
constexpr int32_t MAIN_GEB_DAY_COUNTERS = 3;
// A church's collection of the day (class area +4), cleared on every machine at the round begin.
constexpr int32_t MAIN_CHURCH_COLLECTION = 4;
// The owner of a building whose buildings pass to the town (besides kind 0 and id -1).
constexpr uint8_t MAIN_KIND_GONE = 13;
// The master's examination of a person whose training is complete.
constexpr uint8_t MAIN_HE_EXAMINATION = 36;
constexpr uint8_t MAIN_EXAM_FLAGS = 0x11; // a round action on the deciding machine alone
constexpr int32_t MAIN_EXAM_HOURS = 17;
constexpr int32_t MAIN_EXAM_REPUTATION = -4;

void main_RundenEnde();
void main_RundenBeginnScreen();
void main_RundenAbrechnung(uint16_t slot);
void main_JahresCheck();
// The round's interest of a person's credits: what he pays on his loans and what the credits
// given by the banks he runs bring him, principal x rate x 0.01 each (truncated).
void main_CreditInterest(uint16_t slot, int32_t* paid, int32_t* received);

// The screens the round loop waits on for Return or a click on 1210 (the day report, the
// round end): their identities on the frame driver's stack.
bool main_IsReportScreen(uintptr_t identity);
// Runs a report screen on the scroll until Return or a click on 1210.
void main_WaitReport(uintptr_t identity);
