// The tutorial's content: the step table of the main intro, the five chapters and the main
// outro, and the filters, event callbacks, step callbacks and pointer selectors the steps
// name by letter. The step callbacks change the world only through the operations below
// (requests and the quick jump); tests put a recorder in.
#pragma once
#include <cstdint>

#include "shell/tutorial/ft.h"

struct gm_GebaeudeInst;
struct gm_Character;

struct FTChapterOps {
  // Money to the person, unchecked and from nobody; the request slot or -1.
  int32_t (*give_money)(int32_t person_id, int32_t amount);
  // Bits of a record's field set (and the mask's cleared first).
  int32_t (*set_bits)(int32_t record_id, int32_t offset, int32_t width, int32_t bits, int32_t mask);
  // Goods made in a storage, free of charge.
  int32_t (*produce)(int32_t storage_id, int16_t good, int32_t amount);
  // The quick jump into the building's room (-1 none).
  void (*quick_jump)(gm_GebaeudeInst* geb, int32_t room_id);
  // The person put into the building's room and walking to its entrance.
  int32_t (*move_worker)(int32_t person_id, int32_t building_id, int32_t room_id);
  // Office type opened for election; an application of the person.
  int32_t (*open_office)(int32_t type);
  int32_t (*apply)(gm_Character* person, int32_t type);
  // The council session cutscene with every dynasty head, when one is due.
  int32_t (*council)();
};
extern FTChapterOps ft_ChapterOps;
void ft_DefaultChapterOps();

using FTFilterFn = int32_t (*)(const FTEvent* event);
using FTStepFn = void (*)(int32_t phase);
using FTSelectorFn = int32_t (*)(int32_t phase);
// By the table's letters: filters 'A' to 'Q' ('-' deny all), event callbacks 'a' to 'l',
// step callbacks 1 to 10, selectors 'X', 'Y', 'Z'; null for a letter the table has not.
FTFilterFn ft_Filter(char letter);
FTFilterFn ft_EventCallback(char letter);
FTStepFn ft_StepCallback(int n);
FTSelectorFn ft_Selector(char letter);
// The script callback of 'c3s4': the book turns forward after the second entry, back after
// the third.
void ft_BookScript(int32_t entry);
// The book turns for the script callback (default: the shell's book).
extern void (*ft_TurnBook)(const void* book, int32_t forward);

// The room prototype of a room's report: 25 the room of a visit shown (the building entered
// there), 26 the room left; -1 for other events or without the room.
int32_t ft_EnteredRoom(const FTEvent* event);
