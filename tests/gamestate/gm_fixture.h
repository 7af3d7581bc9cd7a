// A small prototype set written to a temporary directory and opened as the game model.
#pragma once
#include <memory>
#include <string>

#include "tests/fixtures/proto_writer.h"

#include <gtest/gtest.h>

class GmModel : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the set (optionally shortened) and opens it; the result of gm_Open.
  int Open(long geb_bytes = FX_FULL, long obj_bytes = FX_FULL);
  // Puts a person into a slot by hand (persons are created by a later module).
  gm_Character* Person(uint16_t slot, int32_t id, uint8_t kind = 3);

  std::unique_ptr<fx_ProtoSet> set;
  std::string dir;
};
