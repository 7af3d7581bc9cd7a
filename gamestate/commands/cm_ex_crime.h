// Executors of a person's current action (71), crimes and evidence (34 to 37, 60), offices
// and laws (68, 69, 70, 92, with the validators of 68 and 69) and the disaster trigger (86).
// The names are declared in cm_executors.h.
#pragma once
#include <cstdint>

#include "gamestate/commands/cm_executors.h"

// Record offsets of the payloads.
constexpr int CM_HE_PERSON = 16;       // 71: person id
constexpr int CM_HE_SERIAL = 20;       // 71: serial of the new action, 0 none
constexpr int CM_HE_TARGET = 24;       // 71: id of the object to walk to, 0 none
constexpr int CM_STRAFTAT_RECORD = 16; // 34: the 45-byte crime row
constexpr int CM_STRAFTAT_OPFER = 34;
constexpr int CM_STRAFTAT_TAETER = 38;
constexpr int CM_STRAFTAT_ART = 44;    // the law number, the crime's kind
constexpr int CM_STRAFTAT_ORT = 49;
constexpr int CM_STRAFTAT_SEED = 57;
constexpr int CM_BEWEIS_HOLDER = 16;   // 36, 37
constexpr int CM_BEWEIS_STRAFTAT = 20;
constexpr int CM_AMT_RECORD = 16;      // 68, 69, 70, 86, 92: the module's record
constexpr int CM_TRIGGER_CODE = 36;    // 86: the code behind the trigger's nine fields
// Mission event of an offence of the local player; the watched person in a spying action's
// type data.
constexpr int32_t CM_EVENT_STRAFTAT = 23;
constexpr uint8_t CM_HE_SPIONAGE = 24;
constexpr int32_t CM_SPIONAGE_ZIEL = 24;
