// Scheduled actions between an employer and his staff: hiring workers (6) and masters (7),
// dismissal (49), promotion (50), a worker's notice (51) and theft (52). Type-data layouts
// by offset; the handlers are registered by the action module.
#pragma once
#include <cstdint>

struct HE;

enum : uint8_t {
  HE_ARBEITER_EINSTELLEN = 6,
  HE_MEISTER_EINSTELLEN = 7,
  HE_BEFOERDERN = 50,
  HE_PERSONAL_KUENDIGEN = 51,
  HE_PERSONAL_STEHLEN = 52,
};

// Type 6.
namespace he_hire {
constexpr int32_t GROUP = 0;     // 8-bit worker group for the hire command
constexpr int32_t COUNTERS = 4;  // twelve 32-bit counters of workers still to hire
constexpr int32_t COUNTER_N = 12;
constexpr int32_t ROOM = 52;     // room the newcomers enter; -1 the work room
constexpr int32_t REQUEST = 56;  // slot of the pending hire command, -1 none
constexpr int32_t LAST = 60;     // id of the last hired worker
} // namespace he_hire

// Type 7.
namespace he_hire_master {
constexpr int32_t PROFESSION = 0; // index 0 to 5 into the prototype's professions
constexpr int32_t COUNT = 4;      // masters still to hire
constexpr int32_t ROOM = 8;       // 0 default room, -1 the hall (253), else a room id
constexpr int32_t REQUEST = 12;
constexpr int32_t LAST = 16;
} // namespace he_hire_master

// Types 49 to 52: the person concerned.
constexpr int32_t HE_STAFF_PERSON = 0;

// Texts, pictures and speech.
constexpr int32_t HE_TXT_HIRE_NO_WAGE = 5709;
constexpr int32_t HE_TXT_HIRE_MASTER_NO_WAGE = 5710;
constexpr int32_t HE_TXT_HIRED = 6072;
constexpr int32_t HE_TXT_NOTICE = 6073;
constexpr int32_t HE_TXT_MASTER_HIRED = 6078;
constexpr int32_t HE_TXT_THEFT = 6086;
constexpr int32_t HE_ICON_STAFF = 1419;
constexpr int32_t HE_ICON_MASTER_LIMIT = 1425;
constexpr char HE_TXT_POPULATION_LIMIT[] = "$2AEinwohnerlimit erreicht!";

void he_AllocArbeiterEinstellen(HE* action);
void he_RunArbeiterEinstellen(HE* action);
void he_AllocMeisterEinstellen(HE* action);
void he_RunMeisterEinstellen(HE* action);
void he_AllocEntlassen(HE* action);
void he_RunEntlassen(HE* action);
void he_AllocBefoerdern(HE* action);
void he_RunBefoerdern(HE* action);
void he_AllocPersonalKuendigen(HE* action);
void he_RunPersonalKuendigen(HE* action);
void he_AllocPersonalStehlen(HE* action);
void he_RunPersonalStehlen(HE* action);
