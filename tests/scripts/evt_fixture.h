// Shared set-up of the script tests: headless error handler (boxes recorded), tracked
// memory, the manual time base, the engine core, a game folder of its own whose scripts
// folder the test fills, the script module with every command family and three recording
// commands: Out (int), OutS (string) and OutF (float).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/evt.h"
#include "scripts/evt_cmd.h"

struct ScriptTest : testing::Test {
  void SetUp() override;
  void TearDown() override;

  // Writes scripts/<name> below the game folder and rebuilds the folder tree.
  void write(const std::string& name, const std::string& text);
  // Writes and loads t.esc; null when it does not load.
  evt_Script* load(const std::string& text, const std::string& name = "t.esc");
  // Writes, loads and starts t.esc; null when it does not start.
  evt_Script* start(const std::string& text, const std::string& name = "t.esc");
  // Steps every running script n times.
  static void steps(int n);
  // Steps until no script runs (at most limit steps); the steps made.
  static int run_out(int limit = 200);
  // The ticks of the time base go on by n.
  static void ticks(int n);
  // Whether any entry of the error ring holds the text.
  static bool ring_has(const std::string& text);
  // The int global of a loaded script (or -999 when there is none).
  static int32_t global(const evt_Script* sc, const char* name);

  static std::vector<int32_t>& outs();
  static std::vector<std::string>& texts();
  static std::vector<float>& floats();

  std::string dir;
  int32_t base_blocks = 0;
};
