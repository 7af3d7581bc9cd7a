// Scheduled actions: the type registry (an alloc and a run handler per type), the type-name
// table, the shared handlers and the start and end of the action subsystem for a game.
// The three handler modules fill the registry in one sequence each (actions/handlers).
#pragma once
#include <cstddef>
#include <cstdint>

struct HE;

using he_Handler = void (*)(HE* action);

struct he_TypeEntry {
  he_Handler alloc; // null = not registered
  he_Handler run;
};
extern he_TypeEntry he_Types[136];

// 1 without change for a type of 136 or more, else 0.
int he_Register(int32_t type, he_Handler alloc, he_Handler run);
// One row of a handler module's registration table.
struct he_TypeRow {
  int32_t type;
  he_Handler alloc;
  he_Handler run;
};
// Registers the rows in order; 1 at the first that fails, else 0.
template <size_t N>
int he_RegisterRows(const he_TypeRow (&rows)[N]) {
  for (const he_TypeRow& row : rows)
    if (he_Register(row.type, row.alloc, row.run)) return 1;
  return 0;
}
// Both handlers set.
bool he_TypeUsable(int32_t type);
// Registered, and its run handler is more than the one that frees the action at once: what
// the computer persons ask before they pay for an action of the type.
bool he_TypeBuilt(int32_t type);

// Sets the subsystem up for a game: registry, serial counter's network registration, the
// event and icon tables. 0, or 1 when a module's registration failed.
int he_Init();
// Frees every action.
void he_FreeAll();
// he_FreeAll, then the modules' exit hooks; 1 when a hook failed.
int he_Exit();

// Shared handlers.
void he_AllocNone(HE* action);
void he_RunNone(HE* action);
void he_Nothing(HE* action);
void he_AllocRunSitzung(HE* action);
void he_FreeAtOnce(HE* action);
void he_AllocFreeAtOnce(HE* action);

// The three handler modules: registration, exit hooks, removed persons.
int he_SimRegister();
int he_ActRegister();
int he_ProdRegister();
int he_SimExit();
int he_ActExit();
int he_ProdExit();
void he_ProdCharacterRemoved(uint16_t slot);
// Type 132's order table, shuffled by he_ActRegister.
constexpr int HE_HINT_ORDER = 26;
extern int32_t he_HintOrder[HE_HINT_ORDER];
