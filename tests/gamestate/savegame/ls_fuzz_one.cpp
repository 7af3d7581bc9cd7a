/*
 * Loads one fuzz input of up to 64 MiB, accepting refusal as well as success.
 */
#include "tests/gamestate/savegame/ls_fuzz_one.h"

#include <vector>

#include "tests/fixtures/savegame/save_state.h"

int ls_FuzzOne(const uint8_t* data, size_t size) {
  if (size > (64u << 20)) return 0;
  fx_SaveLoadBytes(std::vector<uint8_t>(data, data + size));
  fx_SaveClear();
  return 0;
}
