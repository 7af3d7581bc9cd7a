/*
 * Runs the text loader against real files. Each test writes .res images below a temporary root,
 * has vfs_init scan that root, loads one file or a list of includes, and then reads the loader's
 * global tables directly. Since those tables, the memory manager and the error handler are
 * process-wide, the fixture sets them up and takes them down around every test. Files must be on
 * disk before build_tree is called; one written later needs another call. Refused input is
 * recognised by the return value, the recorded message boxes and an unchanged count of memory
 * blocks.
 */
#include "platform/txt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "tests/fixtures/res_writer.h"

namespace {

// Both handlers do nothing, so an error that reaches them leaves the test process running.
void no_exit() {}
void no_crash(int) {}

// Texts first..last labelled LABEL_<id>, reading "text <id>".
std::vector<uint8_t> numbered(int32_t first, int32_t last) {
  // Both vectors are complete before t is built from them; an entry that merely views its strings
  // would dangle if the vectors grew afterwards.
  std::vector<std::string> labels, texts;
  for (int32_t id = first; id <= last; ++id) {
    labels.push_back("LABEL_" + std::to_string(id));
    texts.push_back("text " + std::to_string(id));
  }
  std::vector<resw_Text> t;
  // The class follows the position in the file, not the id: in numbered(100, 249) id 181 sits at
  // position 81 and gets class 81 % 3 = 0.
  for (size_t i = 0; i < labels.size(); ++i) t.push_back({labels[i], uint8_t(i % 3), texts[i]});
  return resw_Build(first, t);
}

struct Txt : ::testing::Test {
  std::string root;
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/txttestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    // Just the German directory is prepared; a test that wants another language makes its own.
    std::filesystem::create_directories(root + "/textbin_german/historie");
    m_init(256);
    host_SetHeadless(true);
    err_Start(no_exit, no_crash, nullptr, ERR_FLAG_MSGBOX);
    host_ClearMessageBoxes();
    txt_Reset();
  }
  // Loaded texts occupy blocks of the memory manager and the tree has blocks of its own, so both
  // are released before m_shutdown. The directory goes last, when nothing reads from it.
  void TearDown() override {
    txt_Reset();
    vfs_exit(0);
    err_Stop();
    m_shutdown();
    std::filesystem::remove_all(root);
  }
  // A failing ASSERT leaves just this helper; the calling test goes on with the failure recorded.
  void write_res(const std::string& name, const std::vector<uint8_t>& image) {
    ASSERT_TRUE(resw_WriteFile((root + "/textbin_german/" + name + ".res").c_str(), image));
  }
  std::string write_list(const std::string& text) {
    std::string path = root + "/vobra_loc_text.def";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void build_tree() { ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1); }
  std::string last_box() {
    int n = host_MessageBoxCount();
    return n ? host_MessageBoxText(n - 1) : "";
  }
  // Standard set: a (0..99), c (100..249), the history file (250..299); b is excluded.
  void load_standard() {
    write_res("a", numbered(0, 99));
    write_res("c", numbered(100, 249));
    write_res("historie/text_H_Augsburg", numbered(250, 299));
    build_tree();
    // The list mixes both line ends, a blank line, a backslash in a name and a last line without a
    // line end. With b commented out, the files take slots 0 (a), 1 (c) and 2 (history).
    std::string list = write_list("// the game's texts\r\n"
                                  "#include \"a.txt\"\r\n"
                                  "// #include \"b.txt\"\r\n"
                                  "#include \"c.txt\"\n"
                                  "\n"
                                  "#include \"historie\\text_H_Augsburg.txt\"");
    ASSERT_EQ(txt_LoadTextFiles(list.c_str()), 1) << last_box();
  }
};

TEST_F(Txt, ListLoadsAdjacentRangesAndSkipsCommentedIncludes) {
  load_standard();
  EXPECT_TRUE(txt_EngineOpen);
  EXPECT_EQ(std::string(txt_ListDir), root + "/");
  for (int32_t id = 0; id < 300; ++id) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_EQ(std::string(txt_Texts[id]), "text " + std::to_string(id));
  }
  // One past the highest loaded id, 299: the last file must not write beyond its own range.
  EXPECT_EQ(txt_Texts[300], nullptr);
  EXPECT_EQ(txt_Classes[181], (181 - 100) % 3);
  // Labels and file names are looked up without regard to case, hence the lower-case label here
  // and the upper-case names below.
  EXPECT_EQ(txt_GetLabelIndex("label_180"), 180);
  EXPECT_EQ(txt_GetLabelIndex("LABEL_299"), 299);
  EXPECT_EQ(txt_GetLabelIndex("LABEL_300"), -1);
  EXPECT_EQ(txt_FindTextFile("b"), -1);
  EXPECT_EQ(txt_FindTextFile("A"), 0);
  EXPECT_EQ(txt_FindTextFile("HISTORIE\\TEXT_H_AUGSBURG"), 2);
  EXPECT_EQ(txt_Files[1].first, 100);
  EXPECT_EQ(txt_Files[1].last, 249);
  EXPECT_EQ(host_MessageBoxCount(), 0);
}

TEST_F(Txt, CloseKeepsTheSlotAndReloadRestores) {
  load_standard();
  int32_t blocks = m_GetStats().cur_blocks;
  EXPECT_EQ(txt_CloseTextFile("c"), 0);
  EXPECT_EQ(txt_FindTextFile("c"), 1);
  EXPECT_EQ(txt_Files[1].data, nullptr);
  // Exactly one block goes with the file, so its texts and labels share a single allocation. The
  // counts after the reloads and after txt_CloseAll rely on the same rule.
  EXPECT_EQ(m_GetStats().cur_blocks, blocks - 1);
  // Closed texts read as empty, up to the eighth part; their labels are passed over, the
  // labels above them still found.
  EXPECT_EQ(txt_Texts[150], txt_EmptyText);
  // Form 4 of the plural is part 4 + 4 = 8, so txt_EmptyText needs enough terminators to be walked
  // that far.
  EXPECT_STREQ(txt_GetPart(txt_Texts[150], 4, TXT_PART_PLURAL), "");
  EXPECT_EQ(txt_GetLabelIndex("LABEL_180"), -1);
  EXPECT_EQ(txt_GetLabelIndex("LABEL_260"), 260);
  EXPECT_EQ(txt_GetLabelIndex("LABEL_5"), 5);
  EXPECT_EQ(txt_CloseTextFile("c"), 0); // already closed: nothing to do
  EXPECT_EQ(txt_CloseTextFile("nope"), -1);

  EXPECT_EQ(txt_ReloadTextFile("C"), 1);
  EXPECT_STREQ(txt_Texts[150], "text 150");
  EXPECT_EQ(txt_GetLabelIndex("LABEL_180"), 180);
  EXPECT_EQ(m_GetStats().cur_blocks, blocks);
  // Reloading a file still loaded releases its old data first.
  EXPECT_EQ(txt_ReloadTextFile("historie\\text_H_Augsburg"), 1);
  EXPECT_EQ(m_GetStats().cur_blocks, blocks);
  EXPECT_EQ(txt_ReloadTextFile("nope"), 0);

  txt_CloseAll();
  EXPECT_FALSE(txt_EngineOpen);
  // Unlike closing one file, txt_CloseAll leaves null pointers instead of txt_EmptyText and
  // forgets the slots' names.
  EXPECT_EQ(txt_Texts[0], nullptr);
  EXPECT_EQ(txt_FindTextFile("a"), -1);
  EXPECT_EQ(m_GetStats().cur_blocks, blocks - 3);
}

TEST_F(Txt, PartLookups) {
  // The lengths are given because a plain literal would end at its first NUL: eight parts of two
  // characters and seven separators make 23 bytes.
  const resw_Text texts[] = {
      {"NOUN", 0, std::string_view("s1\0s2\0s3\0s4\0p1\0p2\0p3\0p4", 23)},
      {"GAPS", 1, std::string_view("s1\0\0s3\0s4\0p1\0\0p3\0", 17)},
      {"LAST", 255, "only"}, // the last text of the data, one part
  };
  write_res("n", resw_Build(0, texts));
  build_tree();
  ASSERT_EQ(txt_LoadTextFile("n"), 1);
  struct Case {
    int32_t id, n, kind;
    const char* want;
  };
  // A singular asks for part n and a plural for part n + 4. Text 1 has empty parts 2, 6 and 8, so
  // plural 2 looks at part 6 and falls back to part 5, "p1", while plural -2 looks at part 2 and
  // falls back to the text itself.
  const Case cases[] = {
      {0, 2, TXT_PART_SINGULAR, "s2"}, {0, 2, TXT_PART_PLURAL, "p2"}, {0, 2, 0, "s2"},
      {0, 0, TXT_PART_SINGULAR, "s1"}, {0, 4, TXT_PART_PLURAL, "p4"},
      {1, 2, TXT_PART_SINGULAR, "s1"}, // empty part 2: the text itself
      {1, 2, TXT_PART_PLURAL, "p1"},   // empty part 6: part 5
      {1, 4, TXT_PART_PLURAL, "p3"},   // empty part 8: part 7
      {1, -2, TXT_PART_PLURAL, "s1"},  // empty part 2, n below 1: the text itself
      {1, 2, 0, ""},                   // other kinds take the part as it is
      {2, 8, 0, ""},                   // past the file's data, still inside the block
      {2, 4, TXT_PART_PLURAL, ""},     // parts 8, 7 and 5 all empty
      {2, 9, TXT_PART_SINGULAR, "only"},
      {0, 9, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(txt_GetPart(txt_Texts[c.id], c.n, c.kind), c.want) << c.id << " " << c.n << " " << c.kind;
  EXPECT_STREQ(txt_GetPart(nullptr, 1, TXT_PART_SINGULAR), "");
}

TEST_F(Txt, MalformedFilesAreRefusedBeforeAnyTableIsWritten) {
  const resw_Text texts[] = {{"A", 255, "x"}, {"B", 255, "yy"}};
  // The header holds the count at byte 0, the first id at 4 and the last id at 8; here 2, 10 and
  // 11.
  const std::vector<uint8_t> good = resw_Build(10, texts); // data "x\0yy\0", 5 bytes
  struct Case {
    const char* name;
    size_t at; // where a 32-bit value is patched, or SIZE_MAX
    uint32_t value;
    size_t cut; // bytes cut from the end
  };
  const size_t size_at = resw_SizeAt(2), data_at = resw_DataAt(2);
  // Each case breaks one rule. For "beyondtable" 16383 + 2 exceeds 16384, and the last id is set
  // to 16384 as well, so that the mismatch tested by "wronglast" is not what refuses it. Offset 5
  // is the first one outside five bytes of data, and size 6 is one byte too many.
  const Case cases[] = {
      {"count0", 0, 0, 0},
      {"negfirst", 4, uint32_t(-1), 0},
      {"beyondtable", 4, 16383, 0}, // first + count > 16384 (last patched to match below)
      {"wronglast", 8, 12, 0},
      {"offsetout", resw_OffsetAt(1), 5, 0},
      {"nofinalnul", data_at + 4, 'z', 0}, // the byte is patched through a 32-bit write
      {"size0", size_at, 0, 0},
      {"sizebeyond", size_at, 6, 0},
      {"sizehuge", size_at, 0xFFFFFFF0u, 0},
      {"shortlabels", SIZE_MAX, 0, good.size() - resw_LabelAt(2, 1)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    // This case replaces the single NUL that ends "yy"; a 32-bit write would also touch the three
    // bytes behind it.
    if (c.at == data_at + 4) {
      image[c.at] = uint8_t(c.value);
    } else if (c.at != SIZE_MAX) {
      resw_Put32(image, c.at, c.value);
      if (c.at == 4 && c.value == 16383) resw_Put32(image, 8, 16384);
    }
    image.resize(image.size() - c.cut);
    write_res(c.name, image);
  }
  build_tree();
  for (const Case& c : cases) {
    host_ClearMessageBoxes();
    int32_t blocks = m_GetStats().cur_blocks;
    EXPECT_EQ(txt_LoadTextFile(c.name), 0) << c.name;
    EXPECT_EQ(last_box(), std::string("Could not open textfile:textbin_german\\") + c.name + ".res") << c.name;
    EXPECT_EQ(txt_FindTextFile(c.name), -1) << c.name;
    // A refused file has to give back whatever was allocated before the fault was found.
    EXPECT_EQ(m_GetStats().cur_blocks, blocks) << c.name;
  }
  for (int32_t id = 0; id < TXT_MAX_TEXTS; ++id) ASSERT_EQ(txt_Texts[id], nullptr) << id;
  // The unpatched image loads.
  write_res("good", good);
  // The running tree was scanned before good.res existed, so it is built again.
  build_tree();
  EXPECT_EQ(txt_LoadTextFile("good"), 1);
  EXPECT_STREQ(txt_Texts[11], "yy");
}

TEST_F(Txt, MissingFilesAndBadListsFail) {
  build_tree();
  EXPECT_EQ(txt_LoadTextFiles((root + "/none.def").c_str()), 0);
  ASSERT_EQ(host_MessageBoxCount(), 1);
  EXPECT_STREQ(host_MessageBoxTitle(0), "Error");
  EXPECT_STREQ(host_MessageBoxText(0), "Could not open Textfiledefinition!");
  EXPECT_EQ(host_MessageBoxKind(0), HOST_MB_WARNING);

  struct Case {
    const char* list;
    const char* box; // the last message, "" for none
  };
  // The first list is well formed but names a file that does not exist, which gives a box. The
  // other two, an unclosed quote and an empty name, fail without one.
  const Case cases[] = {
      {"#include \"missing.txt\"\n", "Could not open textfile:textbin_german\\missing.res"},
      {"#include \"half.txt\n", ""},
      {"#include \"\"\n", ""},
  };
  for (const Case& c : cases) {
    host_ClearMessageBoxes();
    EXPECT_EQ(txt_LoadTextFiles(write_list(c.list).c_str()), 0) << c.list;
    EXPECT_EQ(last_box(), c.box) << c.list;
    EXPECT_FALSE(txt_EngineOpen);
  }
  std::string many;
  // The loop includes TXT_MAX_FILES itself, so the list holds one name too many. None of these
  // files exists, so an attempt to open one would show up as a box.
  for (int i = 0; i <= TXT_MAX_FILES; ++i) many += "#include \"f" + std::to_string(i) + ".txt\"\n";
  host_ClearMessageBoxes();
  EXPECT_EQ(txt_LoadTextFiles(write_list(many).c_str()), 0);
  EXPECT_EQ(host_MessageBoxCount(), 0); // refused while reading, before any file is opened
}

TEST_F(Txt, FullLabelIsCutAndLanguageChoosesTheDirectory) {
  const resw_Text texts[] = {{"", 255, "hallo"}};
  std::vector<uint8_t> image = resw_Build(0, texts);
  // All TXT_LABEL_LEN bytes are filled, so the loader has to give up the last character for its
  // terminator.
  memset(image.data() + resw_LabelAt(1, 0), 'L', TXT_LABEL_LEN); // no terminator
  std::filesystem::create_directories(root + "/textbin_english");
  ASSERT_TRUE(resw_WriteFile((root + "/textbin_english/e.res").c_str(), image));
  build_tree();
  EXPECT_EQ(txt_LoadTextFile("e"), 0); // not in textbin_german
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFile("e"), 1);
  EXPECT_EQ(strlen(txt_Labels[0]), size_t(TXT_LABEL_LEN - 1));
  EXPECT_EQ(txt_GetLabelIndex(std::string(TXT_LABEL_LEN - 1, 'l').c_str()), 0);
}

TEST_F(Txt, CompiledSourceLoads) {
  // The ids stand out of order on purpose. A doubled backslash reaches resw_Compile as a single
  // one, so the escapes are decoded there and not by the C++ compiler.
  const char source[] = "# demo texts\r\n"
                        "12 _BUTTON_OK\tOK\r\n"
                        "10 HAUS 2\tHaus\\0Hauses\\0Hause\\0Haus\\0H\\xe4user\\0\\0\\0\n"
                        "\n"
                        "14\tline\\none\\ttab \\\\ back\n";
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(resw_Compile(source, &image, &error)) << error;
  write_res("demo", image);
  build_tree();
  ASSERT_EQ(txt_LoadTextFile("demo"), 1);
  EXPECT_EQ(txt_Files[0].first, 10);
  EXPECT_EQ(txt_Files[0].last, 14);
  EXPECT_STREQ(txt_Texts[11], ""); // a gap becomes an empty text
  EXPECT_EQ(txt_Classes[11], TXT_CLASS_NONE);
  EXPECT_EQ(txt_GetLabelIndex("_button_ok"), -1); // the walk starts at 0, which has no text
  EXPECT_EQ(txt_Classes[10], 2);
  // Plural 1 is part 5. Plural 2 on the next line is part 6, which is empty, and falls back to
  // part 5, giving the same word.
  EXPECT_STREQ(txt_GetPart(txt_Texts[10], 1, TXT_PART_PLURAL), "H\xe4user");
  EXPECT_STREQ(txt_GetPart(txt_Texts[10], 2, TXT_PART_PLURAL), "H\xe4user");
  EXPECT_STREQ(txt_Texts[14], "line\none\ttab \\ back");

  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"1\ta\n1\tb\n", "line 2: id given twice"},
      {"1 a\n", "line 1: no tab after the id"},
      {"x\ta\n", "line 1: bad id"},
      {"16384\ta\n", "line 1: bad id"},
      {"1 L 256\ta\n", "line 1: bad class"},
      {"1\ta\\q\n", "line 1: unknown escape"},
      {"# nothing\n", "line 0: no texts"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(resw_Compile(c.source, &image, &error)) << c.source;
    EXPECT_EQ(error, c.error);
  }
}

} // namespace

// The set check of the text build: a later file's range blanks an earlier file's ids or
// defines them again; too many files; a comment or a blank line names no id.
TEST(TxtSet, TheCheckFindsWhatTheLoaderWouldLose) {
  struct Case {
    const char* what;
    std::vector<resw_Source> files;
    int32_t max;
    std::vector<std::string> faults;
  };
  // A file's range runs from its lowest to its highest id. In "blanked" text_0013 covers 13 to 20
  // without defining 15, so the 15 of text_0010 is lost although text_0013 is given first. In
  // "apart" the commented 11 must not count, or the range 11 to 14 would take in id 12.
  const Case cases[] = {
      {"apart", {{"text_0010", "10 A\ta\n12\tb\n"}, {"text_0013", "13\tc\n# 11 is a comment\n\n14\td\n"}}, 8, {}},
      {"blanked",
       {{"text_0013", "13\tc\n20\td\n"}, {"text_0010", "10\ta\n15\tb\n"}},
       8,
       {"text 15 of text_0010 is blanked by text_0013 (ids 13 to 20)"}},
      {"again",
       {{"text_0010", "10\ta\n15\tb\n"}, {"text_0015", "15\tb2\n"}},
       8,
       {"text 15 of text_0010 is defined again by text_0015 (ids 15 to 15)"}},
      {"too many", {{"a", "1\tx\n"}, {"b", "2\tx\n"}, {"c", "3\tx\n"}}, 2, {"3 text files, the loader takes at most 2"}},
      {"empty and cut", {{"a", ""}, {"b", "7"}, {"c", "99999999999\tcut\n"}}, 8, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> faults;
    // The result is true exactly when no fault is listed.
    EXPECT_EQ(resw_CheckSet(c.files, c.max, &faults), c.faults.empty()) << c.what;
    EXPECT_EQ(faults, c.faults) << c.what;
  }
}
