// The text engine's reads of the game model. The world sits above the 2D layer, so the
// text engine reaches it through this table only, which the world fills with its install
// call (gm_InstallIoHooks). The rules of every hook table stand in gamestate/gm_hooks.h:
// entries named as the operation they reach, defaults that answer none, one install call
// per owner, run from shell_InstallHooks.
#pragma once
#include <cstddef>
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_Date;

constexpr int32_t IO_RECORD_NAME = 16; // a person's name fields
constexpr int32_t IO_STADT_NAME = 32;  // a town's and a building's name field

// What the text engine shows of a person.
struct io_PersonFacts {
  uint8_t sex;
  uint8_t grade; // the profession's grade, 1 to 6; 0 none
  uint8_t titel;
  uint8_t amt;
  uint8_t job;
  char vorname[IO_RECORD_NAME];  // may lack the terminator
  char nachname[IO_RECORD_NAME]; // may lack the terminator
};

enum io_PersonKind : int32_t { IO_NOBODY = 0, IO_PERSON = 1, IO_TOWN_PERSON = 2 };

struct io_Hooks {
  // world: the money amount in the town's currency as text
  void (*eval_Geld2Text)(int32_t amount, int town, char* out, size_t size);
  // world: the current town index, 0 to 3
  int32_t (*io_CurrentStadt)();
  // world: a town's name field (may lack the terminator) and money prototype; false for none
  bool (*io_GetStadt)(int32_t town, char name[IO_STADT_NAME], int16_t* waehrung);
  // world: the person of a slot
  io_PersonKind (*io_GetPerson)(int32_t slot, io_PersonFacts* out);
  // world: a building's prototype index and own name field (may lack the terminator)
  void (*io_GetGebaeude)(const gm_GebaeudeInst* geb, int8_t* prototype, char name[IO_STADT_NAME]);
  // world: the display season (0 to 3) and year of a date; null: the first day of `round`
  void (*io_GetSeasonYear)(const gm_Date* date, int32_t round, int32_t* season, int32_t* year);
};

extern io_Hooks io_Hook;

// Every entry back to its default.
void io_ResetHooks();
