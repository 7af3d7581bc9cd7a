// The language as scripts rely on it: each row a script and what it reports through Out (or
// the error it leaves in the ring); the step rules of loops; the bounds on hostile text.
#include <climits>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "scripts/evt.h"
#include "tests/scripts/evt_fixture.h"

namespace {

// The values in outs must match in full and in order, while error need only be part of some entry
// in the ring. A null error skips that check; it does not demand an empty ring.
struct Case {
  const char* name;
  const char* text;
  std::vector<int32_t> outs;
  const char* error; // a text the ring must hold, null none
};

// Operators are applied from left to right, so 2 + 3 * 4 is 5 * 4 = 20, but comparisons group to
// the right: 1 < 2 < 3 is 1 < 1 = 0. The logical signs work on bits: 5 && 2 is 0 and 5 || 2 is 7.
// A byte keeps the low eight bits, so 300 becomes 44. Some errors let the script go on, such as a
// division by zero, which gives 0; others end it, such as a bad array index, and then the later
// Out is absent from outs.
const Case kCases[] = {
    {"no precedence", "void main() { Out(2 + 3 * 4); }\n", {20}, nullptr},
    {"comparisons group to the right", "void main() { Out(1 < 2 < 3); Out(3 > 2); }\n", {0, 1}, nullptr},
    {"logical and is bitwise", "void main() { Out(5 && 2); Out(5 || 2); }\n", {0, 7}, nullptr},
    {"two comparisons joined", "int a = 1; int b = 2; void main() { Out(a == 1 && b == 2); Out(a == 2 || b == 2); }\n",
     {1, 1}, nullptr},
    {"leading minus", "void main() { Out(-3); }\n", {-3}, nullptr},
    {"operator after operator", "void main() { Out(4 - -3); }\n", {-3}, nullptr},
    {"parenthesised negative", "int x = 2; void main() { Out(x * (-5)); }\n", {-10}, nullptr},
    {"integer literal stops at a letter", "void main() { Out(12ab); }\n", {12}, nullptr},
    {"both sides of && run", "void main() { Out(rnd(0) && rnd(0)); }\n", {0}, nullptr},
    {"division by zero", "void main() { Out(7 / 0); Out(1); }\n", {0, 1}, "Division by zero"},
    {"smallest by minus one", "void main() { Out(2147483648 / (0 - 1)); }\n", {0}, "Division by zero"},
    {"division truncates", "void main() { Out(7 / 2); Out(-7 / 2); }\n", {3, -3}, nullptr},
    {"arithmetic wraps", "void main() { Out(2147483647 + 1); }\n", {INT_MIN}, nullptr},
    {"iffy reads as if", "void main() { iffy; Out(5); }\n", {5}, "Line 1:Syntax error: '(' missing!"},
    {"elsewhere reads as else", "void main() { elsewhere; Out(2); }\n", {2}, nullptr},
    {"slash slash is no comment", "void main() { // Out(1);\n Out(2); }\n", {1, 2}, nullptr},
    {"block comments are blanks", "void main() { /* Out(1); */ Out(2); }\n", {2}, nullptr},
    {"if and else", "void main() { if (1) Out(1); else Out(2); if (0) Out(3); else Out(4); }\n", {1, 4}, nullptr},
    {"braced if false skips", "void main() { if (0) { Out(1); } Out(2); }\n", {2}, nullptr},
    {"braced else has its block", "void main() { if (0) { Out(1); } else { Out(2); } Out(3); }\n", {2, 3}, nullptr},
    {"while false skips its body", "void main() { while (0) { Out(1); } while (0) Out(2); Out(3); }\n", {3}, nullptr},
    {"nested calls and parameters",
     "void add(int a, int b) { Out(a + b); } void main() { add(2, 3); add(4, 0 - 1); }\n", {5, 3}, nullptr},
    {"return leaves the function", "void f() { Out(1); return; Out(2); } void main() { f(); Out(3); }\n", {1, 3},
     nullptr},
    {"locals hide globals", "int x = 4; void f() { int x; x = 9; Out(x); } void main() { f(); Out(x); }\n", {9, 4},
     nullptr},
    {"byte wraps", "byte b = 255; void main() { b++; Out(b); b = 300; Out(b); }\n", {0, 44}, nullptr},
    {"arrays", "int a[3]; void main() { a[0] = 1; a[2] = a[0] + 5; Out(a[2]); }\n", {6}, nullptr},
    {"reading past an array stops",
     "int a[3]; void main() { Out(a[3]); Out(1); }\n", {}, "Array index out of bounce: 'a'"},
    {"writing past an array stops",
     "int a[3]; void main() { a[3] = 1; Out(1); }\n", {}, "Array index out of bounce: 'a'"},
    {"writing before an array stops",
     "int a[3]; void main() { a[0 - 1] = 1; Out(1); }\n", {}, "Array index out of bounce: 'a'"},
    {"unknown symbol in an expression", "void main() { Out(nothing); Out(1); }\n", {}, "Unknown symbol: 'nothing'"},
    {"unknown symbol as a statement", "void main() { nothing; Out(1); }\n", {}, "Unknown symbol : 'nothing'"},
    {"initializers of locals are not supported", "void main() { int x = 5; Out(1); }\n", {}, "Unknown symbol : '5'"},
    {"duplicate local in a loop", "int n; void main() { while (n < 2) { int a; n++; } Out(n); }\n", {},
     "Syntax error: Propably duplicate symbol..."},
    {"ninth block", "void main() { if (1) { if (1) { if (1) { if (1) { if (1) { if (1) { if (1) { if (1) { if (1) {"
                    " Out(9); } } } } } } } } } }\n",
     {9}, "Too many looplevel..."},
    {"seventeenth call", "int d; void f() { d = d + 1; f(); } void main() { f(); Out(d); }\n", {15},
     "evt_EnterFunction: Callstack overflow..."},
    {"ninth local", "void main() { int a; int b; int c; int d; int e; int f; int g; int h; int i; Out(1); }\n", {1},
     "Too many locals!"},
    {"value stack bound", "void main() { string a[9]; string b[3]; Out(1); }\n", {}, "Stack Overflow!"},
    {"blank before a command's parenthesis", "void main() { Out (5); Out(6); }\n", {},
     "Expecting ')'...possible wrong parameter-count"},
    {"too many arguments", "void main() { Out(5, 6); Out(7); }\n", {}, "Expecting ')'...possible wrong parameter-count"},
    {"too few arguments", "void main() { RunScriptInt(\"x\"); Out(7); }\n", {},
     "Expecting ')'...possible wrong parameter-count"},
    {"error lines count from one", "void main()\n{\n  Out(1);\n  oops;\n}\n", {1}, "Line 4:Unknown symbol : 'oops'"},
    {"speaker constants", "void main() { Out(SND_W2); Out(SND_NONE); Out(SND_VAR); }\n", {-1, -7, -8}, nullptr},
    {"illegal array size stands as one element", "int a[99999999]; void main() { a[0] = 3; Out(a[0]); }\n", {3},
     "Illegal array size..."},
    {"largest array", "int a[4096]; void main() { a[4095] = 3; Out(a[4095]); }\n", {3}, nullptr},
    {"array above the largest", "int a[4097]; void main() { Out(1); }\n", {1}, "Illegal array size..."},
};

// Joins the engine set-up of ScriptTest with one row of the table, so every row runs in a fresh
// script module.
class Language : public ScriptTest, public testing::WithParamInterface<Case> {};

TEST_P(Language, ReportsWhatTheScriptComputes) {
  const Case& c = GetParam();
  // Rows that expect an error must start as well: their errors do not make the start fail. Sources
  // that fail the pre-pass belong in kBroken.
  ASSERT_NE(start(c.text), nullptr) << evt_LastError();
  run_out();
  // This also shows whether an error stopped the script: {0, 1} after a division by zero means
  // that it went on, an empty list that it stopped before its first Out.
  EXPECT_EQ(outs(), c.outs);
  if (c.error) {
    EXPECT_TRUE(ring_has(c.error)) << "last: " << evt_LastError();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Language, testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case>& i) {
  std::string n;
  // Test names may hold only letters, digits and underscores, so "byte wraps" becomes byte_wraps.
  // Two rows must not end up with the same name. The cast is needed because isalnum is undefined
  // for negative values.
  for (const char* p = i.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

// Pre-passes that fail: the slot is freed and the error is in the ring.
struct Broken {
  const char* text;
  const char* error;
};
// The texts in error differ from row to row. The ring keeps earlier entries during the test, so a
// shared text could be matched by the row before.
const Broken kBroken[] = {
    {"void main() { Out(1); }", "Syntax Error: Wrong braces-count..."}, // the last "}" is never read
    {"void main() { Out(1); } }\n", "Syntax Error: too many '}'..."},
    {"void main() { Print(\"abc); }\n", "Syntax error: unclosed string!"},
    {"int g; void main(int g) { }\n", "Dublicate symbolname!"},
    {"void main(int Out) { }\n", "Missing operand!"},
    {"#include 5\nvoid main() { }\n", "Wrong include parameter!"},
    {"#include \"missing.esc\"\nvoid main() { }\n", "Error including the script!"},
};

TEST_F(ScriptTest, FailedPrePassesFreeTheSlot) {
  for (const Broken& b : kBroken) {
    evt_Script* sc = load(b.text);
    // Loading succeeds even for a broken source; the pre-pass runs, and fails, when the script is
    // started.
    ASSERT_NE(sc, nullptr) << b.text;
    EXPECT_EQ(evt_RunScript(sc), 0) << b.text;
    // Nothing is killed between the rows, so a count of 0 shows that the failed start gave back
    // the slot itself, also for the row whose include is missing.
    EXPECT_EQ(evt_CountScripts(), 0) << b.text;
    EXPECT_TRUE(ring_has(b.error)) << b.text << " last: " << evt_LastError();
  }
}

// Tries both tables from above and then at a size that fits: 129 globals fail and 128 pass, 65
// functions besides main fail and 63 pass.
TEST_F(ScriptTest, TableBoundsFailThePrePass) {
  std::string globals, functions;
  for (int i = 0; i < 129; ++i) globals += "int g" + std::to_string(i) + ";\n";
  for (int i = 0; i < 65; ++i) functions += "void f" + std::to_string(i) + "() { }\n";
  // Each text overfills one table only, so each of the two messages must come from its own script.
  for (const std::string& text : {globals, functions}) {
    evt_Script* sc = load(text + "void main() { }\n");
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(evt_RunScript(sc), 0);
  }
  EXPECT_TRUE(ring_has("Syntax Error: too many globals..."));
  EXPECT_TRUE(ring_has("Syntax Error: too many functions..."));
  // 128 globals and 63 functions besides main are fine.
  std::string fits;
  for (int i = 0; i < 128; ++i) fits += "int g" + std::to_string(i) + ";\n";
  for (int i = 0; i < 63; ++i) fits += "void f" + std::to_string(i) + "() { }\n";
  // g127 is the last of the 128 globals; writing and reading it shows that the final entry is
  // usable.
  ASSERT_NE(start(fits + "void main() { g127 = 4; Out(g127); }\n"), nullptr);
  run_out();
  EXPECT_EQ(outs(), std::vector<int32_t>{4});
}

TEST_F(ScriptTest, BracedLoopsTakeAStepPerPassBracelessOnesDoNot) {
  // The two scripts need names of their own, as both are loaded at once. Sleep(-1) keeps them
  // there, so that their globals can be read after the loops are done.
  evt_Script* braced = start("int x; void main() { while (x < 3) { x = x + 1; } Sleep(-1); }\n", "a.esc");
  evt_Script* braceless = start("int y; void main() { while (y < 5) y = y + 1; Sleep(-1); }\n", "b.esc");
  ASSERT_NE(braced, nullptr);
  ASSERT_NE(braceless, nullptr);
  for (int step = 1; step <= 4; ++step) {
    steps(1);
    // The braced loop makes one pass a step: x is 1, 2, 3 and then stays at 3. The braceless one
    // has brought y to 5 within the first step.
    EXPECT_EQ(global(braced, "x"), std::min(step, 3)) << step;
    EXPECT_EQ(global(braceless, "y"), 5) << step;
  }
}

// The first step runs a = 1, b = 2 and a++, and ends there with both at 2. b++ waits for the
// second step and makes b 3.
TEST_F(ScriptTest, AnIncrementEndsTheStepConsecutiveAssignmentsDoNot) {
  evt_Script* sc = start("int a; int b; void main() { a = 1; b = 2; a++; b++; Sleep(-1); }\n");
  ASSERT_NE(sc, nullptr);
  steps(1);
  EXPECT_EQ(global(sc, "a"), 2);
  EXPECT_EQ(global(sc, "b"), 2);
  steps(1);
  EXPECT_EQ(global(sc, "b"), 3);
}

TEST_F(ScriptTest, FloatsTakeALoneFloatOrTheIntegerConverted) {
  ASSERT_NE(start("float f; void main() { OutF(1.5); OutF(3); OutF(0); f = 2.5; OutF(f); f = 7; OutF(f);"
                  " OutF(-1.5); OutF(1.5 + 1); }\n"),
            nullptr);
  run_out();
  // Only a float standing alone keeps its fraction: 1.5 + 1 arrives as 1.0, not 2.5. The values
  // can be compared exactly because binary floats hold all of them without rounding.
  EXPECT_EQ(floats(), (std::vector<float>{1.5f, 3.0f, 0.0f, 2.5f, 7.0f, -1.5f, 1.0f}));
}

// Assigning 0 to a string leaves its text as it was, so the last OutS still reports "abc" and s !=
// 0 is true.
TEST_F(ScriptTest, StringsAreCopiedNeverPointedAt) {
  ASSERT_NE(start("string s; string t[2]; void show(string a) { OutS(a); }\n"
                  "void main() { s = \"abc\"; t[1] = s; OutS(t[1]); show(\"xyz\"); s = 0; OutS(s); Out(s != 0); }\n"),
            nullptr);
  run_out();
  EXPECT_EQ(texts(), (std::vector<std::string>{"abc", "xyz", "abc"}));
  EXPECT_EQ(outs(), std::vector<int32_t>{1}); // a string's value is a small reference
}

TEST_F(ScriptTest, IncludedScriptsAreReachedByQualifiedNames) {
  write("lib", "int v = 7; void twice(int a) { Out(a + a); }\n");
  ASSERT_NE(start("#include \"lib\"\nvoid main() { lib.twice(4); Out(lib.v); lib.v = 8; Out(lib.v); }\n"), nullptr);
  // The included script takes a slot of its own, so there are two scripts though only one was
  // started by the test.
  EXPECT_EQ(evt_CountScripts(), 2);
  run_out();
  // twice(4) gives 8, then lib.v is read as 7. The assignment through the qualified name reaches
  // the library's own variable, which reads as 8 afterwards.
  EXPECT_EQ(outs(), (std::vector<int32_t>{8, 7, 8}));
  evt_KillAllScripts();
  EXPECT_EQ(evt_CountScripts(), 0);
}

TEST_F(ScriptTest, MainWithParametersStartedWithoutArgumentsGetsZeroAndEmpty) {
  const char* text = "void main(int a, string s) { Out(a); OutS(s); }\n";
  evt_Script* sc = load(text);
  // Arguments travel as intptr_t so that one array can hold both numbers and pointers to text.
  const intptr_t args[2] = {42, reinterpret_cast<intptr_t>("left")};
  ASSERT_EQ(evt_RunScriptArgs(sc, 2, args), 1);
  run_out();
  // The same script runs again, now without arguments. It must report 0 and an empty text, not the
  // 42 and "left" of the run before.
  ASSERT_NE(start(text), nullptr);
  run_out();
  EXPECT_EQ(outs(), (std::vector<int32_t>{42, 0}));
  EXPECT_EQ(texts(), (std::vector<std::string>{"left", ""}));
}

// Feeds in sources that are cut short, too large or nested too deep. Most of them are not checked
// for a result: it is enough that they end without harm and leave no script behind.
TEST_F(ScriptTest, HostileSourcesStayInTheirBounds) {
  const std::string good = "int x; void main() { x = 1; while (x < 4) { x = x + 1; } Out(x); }\n";
  std::vector<std::string> texts_;
  // Takes every third length from 0 up, so the cuts fall inside words, numbers and blocks, and the
  // first text is empty.
  for (size_t cut = 0; cut < good.size(); cut += 3) texts_.push_back(good.substr(0, cut));
  texts_.push_back(good + std::string(70000, ' ') + "void tail() { }\n");    // past 64000 bytes
  texts_.push_back(std::string(3000, '\n') + good + std::string(3000, '\n')); // past the line table
  // The name is declared, assigned and read with all its 200 characters. If one of these places
  // cut it at another length, the lookup would fail.
  texts_.push_back("int " + std::string(200, 'n') + "; void main() { " + std::string(200, 'n') + " = 5; Out(" +
                   std::string(200, 'n') + "); }\n");
  texts_.push_back("int a[99999999];\nvoid main() { a[1] = 2; }\n");
  texts_.push_back(std::string("void main() { Out(\"") + std::string(300, 'q') + "\"); OutS(\"" +
                   std::string(300, 'q') + "\"); }\n");
  texts_.push_back(std::string("void main() { ! ! ! Out(1); }\n"));
  texts_.push_back("void main() { Out(" + std::string(60000, '(') + "1); }\n"); // nesting past the bound
  // A long chain without parentheses tests the depth bound in another way than the open
  // parentheses above, since comparisons group to the right.
  std::string chain = "void main() { Out(1";
  for (int i = 0; i < 6000; ++i) chain += "<1&&1";
  texts_.push_back(chain + "); }\n");
  texts_.push_back(std::string(5000, '{') + "\n");
  texts_.push_back(std::string("/* open comment\nvoid main() { }\n"));
  texts_.push_back(std::string("void main() { while (1) x = 1; }\nint x;\n"));
  for (const std::string& t : texts_) {
    evt_Script* sc = load(t);
    // A refusal by the loader is a valid outcome here, as is a failed start, so neither ends the
    // test.
    if (!sc) continue;
    evt_RunScript(sc);
    // A few steps will do; some of these texts hold loops without an end.
    run_out(5);
    evt_KillAllScripts();
  }
  EXPECT_EQ(evt_CountScripts(), 0);
  EXPECT_TRUE(ring_has("Expression too deep!"));
  // The long name is cut the same way everywhere it is read.
  ASSERT_NE(start(texts_[texts_.size() - 9]), nullptr);
  run_out();
  // The loop above left its own values in outs, so only the newest is looked at.
  EXPECT_EQ(outs().back(), 5);
  // Lines past the table still count.
  ASSERT_NE(start(std::string(3000, '\n') + "void main() { oops; }\n"), nullptr);
  run_out();
  EXPECT_TRUE(ring_has("Unknown symbol : 'oops'"));
}

// Makes 400 damaged scripts from two seeds and runs each for up to three steps. The results do not
// matter; what counts is that loading and running survive and that no script is left over.
TEST_F(ScriptTest, MutatedScriptsNeverLeaveTheirBounds) {
  const std::string seeds[] = {
      "int a[3]; string s; float f; byte b; void g(int x, string t) { a[x] = x; s = t; }\n"
      "void main(int n) { while (n < 3) { g(n, \"v\"); n++; } if (a[2] == 2 && 1) s = \"ok\"; else Sleep(14);"
      " f = 1.5; b = 300; OutF(f); while (b) b = b - 1; Out(a[0] + a[1] * 2 / (1 - 1)); }\n"
      "void exit() { OutS(s); return; }\n",
      "void f() { f(); } void main() { if (1) { if (0) { } else { f(); } } iffy; 4 - -3; x[1] = 2; }\n",
  };
  // The width of 12 just fits "#singlestep", 11 characters and the terminator. A longer piece
  // needs a wider array.
  const char pieces[][12] = {"{", "}", "(", ")", ";", ",", "\"", "[", "]", ".", "!", "=", "==", "&&", "||", "-",
                             "/", "*", "/*", "*/", "while", "if", "else", "return", "int ", "string ",
                             "#include", "#multistep", "#singlestep", "Sleep(", "main", "exit", "99999999", " "};
  // A fixed seed and a generator whose sequence the standard defines make the texts the same in
  // each run, so a failure can be repeated.
  std::minstd_rand gen(7);
  int ran = 0;
  for (int i = 0; i < 400; ++i) {
    std::string t = seeds[i % 2];
    const int edits = 1 + int(gen() % 4);
    // Stops when an erase has left nothing, as the modulo by the size below would then divide by
    // zero.
    for (int e = 0; e < edits && !t.empty(); ++e) {
      const size_t at = gen() % t.size();
      switch (gen() % 3) {
      // May ask for more characters than are left; erase then stops at the end of the text.
      case 0: t.erase(at, 1 + gen() % 6); break;
      case 1: t.insert(at, pieces[gen() % (sizeof pieces / sizeof pieces[0])]); break;
      default: t[at] = char(gen() % 256); break;
      }
    }
    // The length goes along because an edit may have put a zero byte into the text, where a plain
    // C string would end.
    evt_Script* sc = evt_LoadScriptText("scripts\\m.esc", t.c_str(), int32_t(t.size()));
    ASSERT_NE(sc, nullptr);
    // The "1" serves as the parameter n of the first seed's main. The counter guards the test
    // itself: if no text got past the pre-pass, the interpreter would not have been tried at all.
    if (evt_RunScriptArgLine(sc, "1")) ++ran;
    run_out(3);
    evt_KillAllScripts();
    ASSERT_EQ(evt_CountScripts(), 0) << t;
  }
  EXPECT_GT(ran, 0);
}

// Uses no fixture, since the two functions under test work on the buffers they are handed.
TEST(Preparation, BlanksCommentsAndLines) {
  struct Row {
    const char* in;
    const char* out;
    std::vector<int32_t> lines;
  };
  // A run of blanks, line ends and comments becomes one blank, while a comment left open stays as
  // text. The line table holds offsets into the prepared text, one entry more than there are
  // newlines, and its last entry is -1 once there is a newline. In "x\n\n\ny" the blank lines
  // share offset 2, which gives 0, 2, 2, -1.
  const Row rows[] = {
      {"a\tb\r\nc\n", "a b c ", {0, 4, -1}},
      {"a  /* x\n y */  b\n", "a b ", {0, 2, -1}},
      {"a /* open\nb", "a /* open b", {0, -1}},
      {"x\n\n\ny", "x y", {0, 2, 2, -1}},
      {"", "", {0}},
  };
  for (const Row& r : rows) {
    char out[64];
    int32_t lines[EVT_MAX_LINES];
    int32_t count = 0;
    const int32_t len = evt_PrepareSource(r.in, int32_t(std::strlen(r.in)), out, lines, &count);
    EXPECT_STREQ(out, r.out) << r.in;
    // The returned length leaves out the terminator.
    EXPECT_EQ(len, int32_t(std::strlen(r.out))) << r.in;
    EXPECT_EQ(std::vector<int32_t>(lines, lines + count), r.lines) << r.in;
  }
  const int32_t table[] = {0, 4, 9, -1};
  EXPECT_EQ(evt_LineOf(table, 4, 0), 1);
  EXPECT_EQ(evt_LineOf(table, 4, 5), 2);
  EXPECT_EQ(evt_LineOf(table, 4, 50), 3);
  EXPECT_EQ(evt_LineOf(table, 0, 5), 0);
}

} // namespace
