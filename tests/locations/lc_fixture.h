// A small town for the set-up tests: prototypes written to a temporary folder and opened, the
// town file below a temporary game root, and a town scene of named objects made in memory.
#pragma once
#include <memory>
#include <string>

#include "tests/fixtures/proto_writer.h"

#include <gtest/gtest.h>

struct d3_Object;

namespace lct {

// Prototypes of the small town.
constexpr int kGulden = 1, kTaler = 2;  // currencies (class 9)
constexpr int kWohnKl = 4, kWohnGr = 5; // residences
constexpr int kMarkt = 10, kRathaus = 15, kBrunnen = 20, kMine = 31, kKontor = 71;
constexpr int kSchmiede = 41, kSchneider = 42, kZunft = 43;
constexpr int kKasse = 277, kStein = 442, kErz = 443;

class Town : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the prototypes and opens them.
  void Open();
  // Writes root/gamedata/cities/<name>.ini.
  void WriteIni(const std::string& name, const std::string& text);
  std::unique_ptr<fx_ProtoSet> set;
  std::string dir, root;
};

// The scene the loader below builds: a floor, the market, the town hall, a fountain, two
// residences of each kind, three workshops, a trading post and two craft sites.
int32_t BuildScene(const char* stadt);
int32_t NoScene(const char* stadt);
// A mesh object linked below parent (null: a root).
d3_Object* Mesh(d3_Object* parent, const char* name);

} // namespace lct
