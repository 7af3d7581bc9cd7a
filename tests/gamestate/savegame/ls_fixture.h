// The save game's test fixture: the fixture state's model opened below a temporary root,
// the file's layout measured from the section writers, and loading and checksums.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/savegame/save_state.h"

// Where each part of a full save (or a template) begins in the uncompressed stream.
struct ls_Layout {
  size_t header, globals, objekte, gebaeude, dynastien, personen, staedte, scene, gunst, status, avatare, end;
  // The running game's sections of a full save (0 in a template).
  size_t handlungen, cutscenes, historie, commands, wetter, figuren;
  std::vector<size_t> boundaries() const;
};

class SaveGame : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The uncompressed bytes of a file below the root (empty when unreadable).
  std::vector<uint8_t> Plain(const char* name);
  // The layout of the state as it stands now, for flags (1 or 2).
  ls_Layout Layout(uint8_t flags);
  // The parts of the state checksum that differ from `want`, named.
  std::string CrcDiff(const uint32_t* want);

  std::string dir;
};

uint32_t ls_TestCrc();
// Empty when equal, else where two byte streams first differ and their sizes.
std::string ls_FirstDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
