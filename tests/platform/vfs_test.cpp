// Virtual file system: trees of loose files and archives, collisions, lookups, modes,
// zip members, memory buffers and the refused write names.
#include "platform/vfs.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// Keeps an error from ending the test process, should the handler call it.
void no_exit() {}

// Gives each test an empty temporary root and an error handler that records boxes. The tree is not
// built in SetUp: a test first writes its loose files and archives and then calls init() or
// vfs_init, which scans what is there.
class Vfs : public ::testing::Test {
 protected:
  void SetUp() override {
    m_init(65536);
    host_SetHeadless(true);
    err_Start(no_exit, nullptr, nullptr, ERR_FLAG_MSGBOX);
    host_ClearMessageBoxes();
    // The dots in the root's name must not keep it from being scanned.
    root = ftree_MakeTemp("vfs.root.");
    ASSERT_FALSE(root.empty());
  }
  // vfs_exit comes first so that the block count can show a leak, and the count is taken while the
  // memory manager still runs. Tests that shut the file system down themselves get here as well,
  // so a second vfs_exit must do no harm.
  void TearDown() override {
    vfs_exit(0);
    EXPECT_EQ(m_GetStats().cur_blocks, 0) << "the file system left blocks behind";
    err_Stop();
    ftree_Remove(root);
    m_shutdown();
  }

  std::string at(const std::string& rel) const { return root + "/" + rel; }
  // Call it after the files are on disk. A repeated call replaces the tree, which tests use to
  // pick up files they wrote in the meantime.
  bool init(int32_t mode = VFS_MODE_UPPER) { return vfs_init(root.c_str(), mode) == 1; }

  // The whole content of a file opened with mode, or "<null>" when it does not open.
  static std::string slurp(const char* name, const char* mode = "rb") {
    tp_vfs_file* f = vfs_Tfopen(name, mode, vfs_Root);
    if (!f) return "<null>";
    std::string out;
    // Smaller than most contents read here, so larger files take several reads. The loop stops at
    // 0 and at negative results alike, so a read error shows up as shortened content.
    char chunk[300];
    int32_t n;
    while ((n = vfs_fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, size_t(n));
    vfs_fclose(f);
    return out;
  }

  // Looks through all boxes since the last host_ClearMessageBoxes, not just the newest one.
  static bool box_contains(const char* text) {
    for (int i = 0; i < host_MessageBoxCount(); ++i)
      if (strstr(host_MessageBoxText(i), text)) return true;
    return false;
  }

  std::string root;
};

std::string pattern(size_t n) {
  std::string s(n, 0);
  // Since 7 and 26 share no factor, each run of 26 bytes holds every letter once, and the next run
  // is shifted by one: byte 0 is 'a', byte 26 is 'b'. The sequence repeats after 676 bytes, so
  // data read from a slightly wrong offset does not match.
  for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 26) % 26);
  return s;
}

struct Stamp {
  int year, month, day; // year 0: no such file
};

// The loose directory Scenes, SCENES.BIN and scenes.bin5 all supply the path SCENES/A.ED3. The
// latest date wins; for equal dates the loose file beats both archives and BIN5 beats BIN.
TEST_F(Vfs, CollisionsFollowDateThenRank) {
  struct Case {
    const char* what;
    Stamp loose, bin, bin5;
    const char* winner;
  };
  const Case cases[] = {
      {"loose later than BIN", {2003, 1, 1}, {2002, 1, 1}, {0, 0, 0}, "loose"},
      {"loose equal to BIN", {2002, 1, 1}, {2002, 1, 1}, {0, 0, 0}, "loose"},
      {"BIN later than loose", {2001, 1, 1}, {2002, 1, 1}, {0, 0, 0}, "bin"},
      {"BIN5 equal to BIN", {0, 0, 0}, {2002, 1, 1}, {2002, 1, 1}, "bin5"},
      {"BIN5 later than BIN", {0, 0, 0}, {2002, 1, 1}, {2003, 1, 1}, "bin5"},
      {"BIN later than BIN5", {0, 0, 0}, {2003, 1, 1}, {2002, 1, 1}, "bin"},
      {"loose equal to BIN5", {2002, 1, 1}, {0, 0, 0}, {2002, 1, 1}, "loose"},
      {"BIN newest of three", {2001, 1, 1}, {2003, 1, 1}, {2002, 1, 1}, "bin"},
      {"loose newest of three", {2004, 1, 1}, {2003, 1, 1}, {2003, 1, 1}, "loose"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own root, so files of an earlier case cannot take part.
    std::string dir = at("case" + std::to_string(index++));
    if (c.loose.year) {
      ASSERT_TRUE(ftree_WriteFile(dir + "/Scenes/a.ed3", "loose"));
      ASSERT_TRUE(ftree_SetTime(dir + "/Scenes/a.ed3", c.loose.year, c.loose.month, c.loose.day, 12, 0, 0));
    }
    // Without a loose file nothing has made the directory yet, and the archives are written
    // straight into it.
    ASSERT_TRUE(ftree_MakeDirs(dir));
    if (c.bin.year) {
      zipw_Member m{"A.ED3", "bin", zipw_DosDate(c.bin.year, c.bin.month, c.bin.day, 12, 0, 0)};
      ASSERT_TRUE(zipw_Write((dir + "/SCENES.BIN").c_str(), {&m, 1}));
    }
    if (c.bin5.year) {
      // The last argument stores this member uncompressed, while the one in the BIN is deflated,
      // so the winner is read through both methods over the cases.
      zipw_Member m{"a.ed3", "bin5", zipw_DosDate(c.bin5.year, c.bin5.month, c.bin5.day, 12, 0, 0), false};
      ASSERT_TRUE(zipw_Write((dir + "/scenes.bin5").c_str(), {&m, 1}));
    }
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    EXPECT_EQ(slurp("scenes\\a.ed3"), c.winner);
    const tp_vfs_entry* e = vfs_FindPath("SCENES/A.ED3", vfs_Root, nullptr);
    ASSERT_NE(e, nullptr);
    // A null archive marks a loose file, so the entry itself has to agree with the content that
    // was read.
    EXPECT_EQ(e->archive == nullptr, std::string(c.winner) == "loose");
    // The lower rank wins between archives of equal date: 0 for BIN5 against 6 for BIN. A loose
    // file has rank 0 too, so its win over BIN5 does not come from the rank.
    EXPECT_EQ(e->rank, std::string(c.winner) == "bin" ? 6u : 0u);
    vfs_exit(0);
  }
}

TEST_F(Vfs, WrittenFileShadowsArchiveAndWins) {
  // The member is dated 2030 so that an ordinary date comparison would favour it. The written file
  // wins because its entry carries VFS_DATE_WRITTEN instead of the clock's date.
  zipw_Member m{"A.ED3", "member", zipw_DosDate(2030, 1, 1, 0, 0, 0)};
  ASSERT_TRUE(zipw_Write(at("SCENES.BIN").c_str(), {&m, 1}));
  ASSERT_TRUE(init());
  tp_vfs_file* f = vfs_Tfopen("scenes/a.ed3", "wbn", vfs_Root);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vfs_fwrite("fresh", 1, 5, f), 5);
  EXPECT_EQ(vfs_fclose(f), 0);
  const tp_vfs_entry* e = vfs_FindPath("SCENES/A.ED3", vfs_Root, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->date, VFS_DATE_WRITTEN);
  EXPECT_EQ(e->archive, nullptr);
  EXPECT_EQ(slurp("SCENES/A.ED3"), "fresh");
  EXPECT_EQ(ftree_ReadFile(at("scenes/a.ed3")), "fresh"); // new directory in the caller's case
}

TEST_F(Vfs, DefaultWriteIsGzipAndNIsPlain) {
  ASSERT_TRUE(init());
  const std::string text = pattern(3000);
  for (const char* mode : {"wb", "wbn"}) {
    SCOPED_TRACE(mode);
    std::string name = std::string("out_") + mode + ".dat";
    tp_vfs_file* f = vfs_Tfopen(name.c_str(), mode, vfs_Root);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs_fwrite(text.data(), 1, uint32_t(text.size()), f), int32_t(text.size()));
    vfs_fclose(f);
    std::string disk = ftree_ReadFile(at(name));
    // 1F 8B are the two bytes that begin every gzip stream; the size is tested first so that a
    // short file is not indexed past its end.
    bool gz = disk.size() > 2 && uint8_t(disk[0]) == 0x1F && uint8_t(disk[1]) == 0x8B;
    EXPECT_EQ(gz, strcmp(mode, "wb") == 0);
    if (!gz) {
      EXPECT_EQ(disk, text);
    }
    // Both files are read with "rb", so the reader needs no hint about how a file was written.
    EXPECT_EQ(slurp(name.c_str(), "rb"), text); // a plain file reads unchanged through zlib
  }
}

TEST_F(Vfs, WritingMakesNewDirectories) {
  ASSERT_TRUE(init());
  // Neither level exists yet, and the name mixes both separators. Opening for writing has to
  // create the directories on disk and also enter them in the tree, since no new scan happens
  // before the lookups below.
  tp_vfs_file* f = vfs_Tfopen("new\\dir/file.sav", "wb", vfs_Root);
  ASSERT_NE(f, nullptr);
  vfs_fwrite("save", 1, 4, f);
  vfs_fclose(f);
  EXPECT_TRUE(ftree_Exists(at("new/dir/file.sav")));
  EXPECT_NE(vfs_FindDir("NEW/DIR/", vfs_Root), nullptr);
  EXPECT_EQ(slurp("NEW/DIR/FILE.SAV"), "save");
}

TEST_F(Vfs, RefusedWriteNames) {
  ASSERT_TRUE(ftree_MakeDirs(at("data")));
  ASSERT_TRUE(init());
  // The longest name accepted is 255 characters, so the table holds one name on each side of the
  // limit.
  const std::string too_long(256, 'x');
  struct Case {
    std::string name;
    bool refused;
  };
  // Going up is refused as soon as it would leave the root, even after an existing directory:
  // data/../../ ends one level above it. Leading slashes and backslashes are dropped, so
  // "\\\\data\\kept.sav" lands in data below the root. "/" names no file, and a star is for
  // searching.
  const Case cases[] = {
      {"../escape.sav", true},       {"data/../../escape.sav", true}, {"data\\..\\..\\escape.sav", true},
      {"C:\\windows\\x.sav", true},  {too_long, true},                {"/", true},
      {"*any.sav", true},            {"\\\\data\\kept.sav", false},   {"/data/kept2.sav", false},
      {std::string(255, 'y'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_ClearMessageBoxes();
    tp_vfs_file* f = vfs_Tfopen(c.name.c_str(), "wbn", vfs_Root);
    EXPECT_EQ(f == nullptr, c.refused);
    // A refusal is reported with exactly one box, an accepted name with none.
    EXPECT_EQ(host_MessageBoxCount(), c.refused ? 1 : 0);
    if (f) vfs_fclose(f);
  }
  EXPECT_TRUE(ftree_Exists(at("data/kept.sav")));
  EXPECT_TRUE(ftree_Exists(at("data/kept2.sav")));
  EXPECT_FALSE(ftree_Exists(root + "/../escape.sav"));
}

TEST_F(Vfs, ArchiveMembersOfEveryKind) {
  std::string gz_bytes;
  for (uint8_t b : zipw_Gzip("inner")) gz_bytes.push_back(char(b));
  const std::string deflated = pattern(5000);
  // One member for each path through the archive reader: stored, deflated with a backslash in its
  // name, a directory, an empty file, and a gzip stream that is itself data.
  const zipw_Member members[] = {
      {"stored.txt", "plain stored", 0, false},
      {"Sub\\deflated.txt", deflated, 0, true},
      {"sub/dir/", "", 0, false},
      {"empty.txt", "", 0, true},
      {"packed.gz", gz_bytes, 0, true},
  };
  ASSERT_TRUE(zipw_Write(at("Pack.bin2").c_str(), members));
  ASSERT_TRUE(init());
  EXPECT_EQ(slurp("pack/stored.txt"), "plain stored");
  EXPECT_EQ(slurp("PACK/SUB/DEFLATED.TXT"), pattern(5000));
  // An empty member gets no entry, so a lookup cannot tell it from one that does not exist.
  EXPECT_EQ(vfs_FindPath("PACK/EMPTY.TXT", vfs_Root, nullptr), nullptr);
  EXPECT_NE(vfs_FindDir("PACK/SUB", vfs_Root), nullptr);
  EXPECT_EQ(vfs_FindDir("PACK/SUB/DIR", vfs_Root), nullptr); // directory members are skipped
  EXPECT_EQ(slurp("PACK/PACKED.GZ"), gz_bytes); // a gzip member is read as stored
  const tp_vfs_entry* e = vfs_FindPath("PACK/STORED.TXT", vfs_Root, nullptr);
  ASSERT_NE(e, nullptr);
  // The digit in the extension decides the rank: 3 for .bin2, compared with 6 for .BIN and 0 for
  // .bin5 in the collision test.
  EXPECT_EQ(e->rank, 3u);
  // Even for the first member this is not 0, because a zip archive's central directory follows the
  // members' data.
  EXPECT_NE(e->pos_in_zip_directory, 0u);
}

TEST_F(Vfs, TextModeOnMemberIsRefused) {
  zipw_Member m{"A.TXT", "text"};
  ASSERT_TRUE(zipw_Write(at("DOCS.BIN").c_str(), {&m, 1}));
  ASSERT_TRUE(init());
  // Text mode is refused for archive members whatever they contain; the same member opens with
  // "rb" below.
  EXPECT_EQ(vfs_Tfopen("DOCS/A.TXT", "rt", vfs_Root), nullptr);
  EXPECT_TRUE(box_contains("Unsupported Read-Mode in vfs:Open (textfile inside zip)"));
  EXPECT_EQ(slurp("DOCS/A.TXT", "rb"), "text");
}

// The star makes the lookup go through the directories below scenes for the name behind it. Both
// towns and other hold a file, and the directory handed back tells which one matched.
TEST_F(Vfs, StarSearchesBelow) {
  ASSERT_TRUE(ftree_WriteFile(at("scenes/towns/stadt_x.ed3"), "town"));
  ASSERT_TRUE(ftree_WriteFile(at("scenes/other/stadt_y.ed3"), "y"));
  ASSERT_TRUE(init());
  char name[64];
  snprintf(name, sizeof name, "scenes/*stadt_%s.ed3", "x");
  tp_vfs_dir* dir = nullptr;
  const tp_vfs_entry* e = vfs_FindPath(name, vfs_Root, &dir);
  ASSERT_NE(e, nullptr);
  // Directory names are kept with their trailing slash, and in VFS_MODE_UPPER in capitals.
  EXPECT_STREQ(dir->name, "TOWNS/");
  EXPECT_EQ(slurp(name), "town");
  // Without the star the lookup stays in scenes itself, and a star with no name behind it matches
  // nothing.
  EXPECT_EQ(vfs_FindPath("scenes/stadt_x.ed3", vfs_Root, nullptr), nullptr);
  EXPECT_EQ(vfs_FindPath("scenes/*", vfs_Root, nullptr), nullptr);
}

TEST_F(Vfs, LookupsIgnoreCaseAndSeparators) {
  ASSERT_TRUE(ftree_WriteFile(at("GameData/Ai/Ai_Data.dfn"), "ai"));
  for (int32_t mode : {VFS_MODE_UPPER, VFS_MODE_KEEPCASE}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(init(mode));
    const tp_vfs_entry* e = vfs_FindPath("gamedata/AI/ai_data.dfn", vfs_Root, nullptr);
    ASSERT_NE(e, nullptr);
    // The mode changes the name that is kept, not the lookup: both modes find the file from the
    // same mixed-case path.
    EXPECT_STREQ(e->name, mode == VFS_MODE_UPPER ? "AI_DATA.DFN" : "Ai_Data.dfn");
    // The same entry must come back, not just an equal one, whichever separators the path uses and
    // whether or not it begins with one.
    EXPECT_EQ(vfs_FindPath("/GAMEDATA/ai/AI_DATA.DFN", vfs_Root, nullptr), e);
    EXPECT_EQ(vfs_FindPath("\\gamedata\\ai\\ai_data.dfn", vfs_Root, nullptr), e);
    EXPECT_EQ(slurp("gamedata\\ai\\AI_DATA.dfn"), "ai");
    char real[1024];
    ASSERT_NE(vfs_GetRealPath("gamedata/ai/ai_data.dfn", vfs_Root, nullptr, real, sizeof real), nullptr);
    // With a null base the path is the one on disk, in the disk's own case even when the tree
    // holds capitals, so it can be opened on a case-sensitive file system.
    EXPECT_EQ(std::string(real), at("GameData/Ai/Ai_Data.dfn"));
    // With vfs_Root as base the path is relative to it and built from the tree's names, so here
    // the mode does show.
    ASSERT_NE(vfs_GetRealPath("gamedata/ai/ai_data.dfn", vfs_Root, vfs_Root, real, sizeof real), nullptr);
    EXPECT_STREQ(real, mode == VFS_MODE_UPPER ? "GAMEDATA/AI/AI_DATA.DFN" : "GameData/Ai/Ai_Data.dfn");
    // Eight bytes cannot hold the path; the call returns null instead of a shortened path.
    EXPECT_EQ(vfs_GetRealPath("gamedata/ai/ai_data.dfn", vfs_Root, nullptr, real, 8), nullptr);
  }
}

TEST_F(Vfs, DottedSubdirectoryIsSkippedAndRootMustExist) {
  ASSERT_TRUE(ftree_WriteFile(at("V1.2/inside.txt"), "x"));
  ASSERT_TRUE(ftree_WriteFile(at("top.txt"), "top"));
  ASSERT_TRUE(init());
  // A dot in a subdirectory's name keeps it out of the tree together with its files, while dots in
  // the root's own path do not matter.
  EXPECT_EQ(vfs_FindDir("V1.2", vfs_Root), nullptr);
  EXPECT_EQ(vfs_FindPath("V1.2/INSIDE.TXT", vfs_Root, nullptr), nullptr);
  EXPECT_EQ(slurp("top.txt"), "top");
  EXPECT_EQ(vfs_init(at("missing").c_str(), VFS_MODE_UPPER), 0);
  // A failed vfs_init leaves no tree at all; the one built above is gone too.
  EXPECT_EQ(vfs_Root, nullptr);
}

// A member is a stream that can only be inflated forwards. Seeking ahead reads and drops bytes,
// and seeking back starts again from the beginning; the calls below depend on each other's
// position.
TEST_F(Vfs, SeeksInsideZipMember) {
  const std::string data = pattern(1000);
  zipw_Member m{"BIG.DAT", data};
  ASSERT_TRUE(zipw_Write(at("Z.BIN").c_str(), {&m, 1}));
  ASSERT_TRUE(init());
  tp_vfs_file* f = vfs_Tfopen("z/big.dat", "rb", vfs_Root);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vfs_BytesLeft(f), 1000);
  char buf[200];
  EXPECT_EQ(vfs_fread(buf, 1, 200, f), 200);
  EXPECT_EQ(vfs_ftell(f), 200);
  EXPECT_EQ(vfs_fseek(f, 100, SEEK_SET), 0); // back: reopen and skip
  EXPECT_EQ(vfs_ftell(f), 100);
  EXPECT_EQ(vfs_fread(buf, 1, 10, f), 10);
  EXPECT_EQ(std::string(buf, 10), data.substr(100, 10));
  EXPECT_EQ(vfs_fseek(f, 50, SEEK_CUR), 0);
  // The position was 110 after the ten bytes read from 100, so 50 further is byte 160.
  EXPECT_EQ(vfs_fgetc(f), uint8_t(data[160]));
  EXPECT_EQ(vfs_fseek(f, 500, SEEK_SET), 0);
  EXPECT_EQ(vfs_fgetc(f), uint8_t(data[500]));
  // Both refusals leave the file usable: an end-relative seek and a step back by SEEK_CUR are
  // unsupported, though SEEK_SET may go back.
  EXPECT_EQ(vfs_fseek(f, 0, SEEK_END), -1);
  EXPECT_TRUE(box_contains("Unsupported vfs_fseek(inzip,SEEK_END)"));
  EXPECT_EQ(vfs_fseek(f, -1, SEEK_CUR), -1);
  EXPECT_TRUE(box_contains("Unsupported vfs_fseek(inzip,SEEK_CUR)"));
  EXPECT_EQ(vfs_fseek(f, 2000, SEEK_SET), -1); // past the end
  vfs_fclose(f);
}

TEST_F(Vfs, ReadCountsBytesExceptPlainDiskFiles) {
  ASSERT_TRUE(ftree_WriteFile(at("plain.dat"), "12345678"));
  ASSERT_TRUE(zipw_WriteGzip(at("packed.dat").c_str(), "12345678"));
  zipw_Member m{"M.DAT", "12345678"};
  ASSERT_TRUE(zipw_Write(at("A.BIN").c_str(), {&m, 1}));
  ASSERT_TRUE(init());
  struct Case {
    const char* name;
    const char* mode;
    int32_t result;
  };
  // Four items of two bytes are requested. Files read through zlib, a member or gzip give the 8
  // bytes read; a plain disk file opened with "n" gives the 4 items, as C's fread does.
  const Case cases[] = {{"packed.dat", "rb", 8}, {"plain.dat", "rb", 8}, {"a/m.dat", "rb", 8}, {"plain.dat", "rbn", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.mode);
    tp_vfs_file* f = vfs_Tfopen(c.name, c.mode, vfs_Root);
    ASSERT_NE(f, nullptr);
    char buf[8];
    EXPECT_EQ(vfs_fread(buf, 2, 4, f), c.result);
    EXPECT_EQ(std::string(buf, 8), "12345678");
    // Writing to a file opened for reading and reading into a null buffer both give -1, not 0, so
    // neither looks like the end of the file.
    EXPECT_EQ(vfs_fwrite(buf, 1, 1, f), -1);
    EXPECT_EQ(vfs_fread(nullptr, 1, 1, f), -1);
    vfs_fclose(f);
  }
  tp_vfs_file* w = vfs_Tfopen("w.dat", "wb", vfs_Root);
  ASSERT_NE(w, nullptr);
  char c;
  // A file open for writing can be neither read nor moved in; just the seek is required to report
  // it with a box.
  EXPECT_EQ(vfs_fread(&c, 1, 1, w), -1);
  EXPECT_EQ(vfs_fseek(w, 0, SEEK_SET), -1);
  EXPECT_TRUE(box_contains("Seeking only supported in read-only files"));
  vfs_fclose(w);
}

TEST_F(Vfs, LinesOfEveryKindOfFile) {
  const std::string text = "first\r\nsecond\n\n\r\nthird line is long\nlast";
  ASSERT_TRUE(ftree_WriteFile(at("lines.txt"), text));
  zipw_Member m{"LINES.TXT", text};
  ASSERT_TRUE(zipw_Write(at("Z.BIN").c_str(), {&m, 1}));
  std::vector<uint8_t> gz = zipw_Gzip(text);
  ASSERT_TRUE(init());
  // vfs_MemOpen takes a writable buffer, so it gets a copy of the constant text.
  std::string plain_copy = text;
  struct Source {
    const char* what;
    tp_vfs_file* file;
  };
  // All five files are open at once, which also shows that they keep separate positions and
  // buffers.
  const Source sources[] = {
      {"gzip disk", vfs_Tfopen("lines.txt", "rb", vfs_Root)},
      {"plain disk", vfs_Tfopen("lines.txt", "rtn", vfs_Root)},
      {"zip member", vfs_Tfopen("z/lines.txt", "rb", vfs_Root)},
      {"plain memory", vfs_MemOpen(plain_copy.data(), uint32_t(plain_copy.size()), "rn")},
      {"gzip memory", vfs_MemOpen(gz.data(), uint32_t(gz.size()), "r")},
  };
  // Empty lines are skipped and line ends removed, whether "\n" or "\r\n". A line longer than the
  // limit is continued by the next call: "third line" fills the 10 characters, and " is long"
  // follows.
  const char* expected[] = {"first", "second", "third line", " is long", "last"};
  for (const Source& s : sources) {
    SCOPED_TRACE(s.what);
    ASSERT_NE(s.file, nullptr);
    // The limit passed to vfs_fgets does not count the terminator, so 10 characters need 11 bytes.
    char line[11];
    for (const char* want : expected) {
      ASSERT_NE(vfs_fgets(line, 10, s.file), nullptr);
      EXPECT_STREQ(line, want);
    }
    EXPECT_EQ(vfs_fgets(line, 10, s.file), nullptr);
    vfs_fclose(s.file);
  }
}

TEST_F(Vfs, FilesLeftOpenAreReportedAndClosed) {
  ASSERT_TRUE(ftree_WriteFile(at("a.txt"), "a"));
  ASSERT_TRUE(init());
  // The handles are dropped on purpose. One file is read through zlib and one plainly, so vfs_exit
  // has to close both kinds; TearDown then finds no blocks left.
  ASSERT_NE(vfs_Tfopen("a.txt", "rb", vfs_Root), nullptr);
  ASSERT_NE(vfs_Tfopen("a.txt", "rbn", vfs_Root), nullptr);
  EXPECT_EQ(vfs_OpenCount(), 2);
  vfs_exit(1);
  EXPECT_TRUE(box_contains("2 vfs_file(s) were left open!"));
  EXPECT_EQ(vfs_OpenCount(), 0);
}

TEST_F(Vfs, MemoryPlainBuffers) {
  // Begins like a gzip stream, but the fixed part of a gzip header alone takes ten bytes, so
  // nothing would be left for data.
  uint8_t ten[10] = {0x1F, 0x8B, 1, 2, 3, 4, 5, 6, 7, 8};
  tp_vfs_file* f = vfs_MemOpen(ten, sizeof ten, "r");
  ASSERT_NE(f, nullptr);
  uint8_t out[16];
  EXPECT_EQ(vfs_fread(out, 1, 16, f), 10); // too short for gzip: read as it stands
  EXPECT_EQ(memcmp(out, ten, 10), 0);
  EXPECT_EQ(vfs_fseek(f, 0, SEEK_SET), -1);
  EXPECT_EQ(vfs_fclose(f), 0);

  uint8_t small[16];
  f = vfs_MemOpen(small, sizeof small, "wn");
  ASSERT_NE(f, nullptr);
  // A plain memory file takes what fits: 16 of the 20 bytes. Closing it returns the number of
  // bytes in the buffer, which is how a caller learns the size to keep.
  EXPECT_EQ(vfs_fwrite(pattern(20).data(), 1, 20, f), 16);
  EXPECT_EQ(vfs_fclose(f), 16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 16), pattern(16));

  EXPECT_EQ(vfs_MemOpen(nullptr, 4, "r"), nullptr);
  EXPECT_EQ(vfs_MemOpen(small, 0, "r"), nullptr);
  // A header of 10 bytes and a trailer of 8 need 18, so 17 is the largest size that is refused.
  EXPECT_EQ(vfs_MemOpen(small, 17, "w"), nullptr); // no room for gzip header and trailer
}

TEST_F(Vfs, MemoryGzipRoundTrip) {
  const std::string text = pattern(20000);
  std::vector<uint8_t> buf(30000);
  tp_vfs_file* f = vfs_MemOpen(buf.data(), uint32_t(buf.size()), "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vfs_fwrite(text.data(), 1, uint32_t(text.size()), f), int32_t(text.size()));
  int32_t written = vfs_fclose(f);
  // Header and trailer alone make 18 bytes; a larger result means that deflate data was written as
  // well.
  ASSERT_GT(written, 18);
  std::vector<uint8_t> inflated;
  // Unpacking with zlib's own gzip reader first keeps the round trip below from passing merely
  // because writer and reader share the same mistake.
  ASSERT_TRUE(zipw_Gunzip({buf.data(), size_t(written)}, &inflated)); // zlib accepts the trailer
  EXPECT_EQ(std::string(inflated.begin(), inflated.end()), text);

  // Read back from the zero-padded buffer, past the end: the trailer matches, nothing said.
  f = vfs_MemOpen(buf.data(), uint32_t(buf.size()), "r");
  ASSERT_NE(f, nullptr);
  std::string back(30000, 0);
  // 30000 bytes are requested but 20000 exist. The read has to reach the stream's end, where the
  // trailer is compared, and the zeros behind it must not be taken for another member.
  EXPECT_EQ(vfs_fread(back.data(), 1, 30000, f), int32_t(text.size()));
  back.resize(text.size());
  EXPECT_EQ(back, text);
  EXPECT_EQ(vfs_fclose(f), 0);
  EXPECT_EQ(host_MessageBoxCount(), 0);
}

TEST_F(Vfs, MemoryGzipTrailerIsChecked) {
  const std::string text = pattern(500);
  std::vector<uint8_t> gz = zipw_Gzip(text);
  // The trailer is four bytes of CRC-32 followed by four of length, so the eighth byte from the
  // end is the first of the CRC.
  gz[gz.size() - 8] ^= 0xFF; // CRC-32 broken
  struct Case {
    const char* what;
    uint32_t read;
    bool reported;
  };
  // The text has 500 bytes: asking for 1000 runs into the trailer, while stopping after 100 never
  // gets there and gives nothing to compare.
  const Case cases[] = {{"read to the end", 1000, true}, {"stopped early", 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_ClearMessageBoxes();
    tp_vfs_file* f = vfs_MemOpen(gz.data(), uint32_t(gz.size()), "r");
    ASSERT_NE(f, nullptr);
    std::string out(c.read, 0);
    EXPECT_EQ(vfs_fread(out.data(), 1, c.read, f), int32_t(std::min<size_t>(c.read, text.size())));
    EXPECT_EQ(out.substr(0, 100), text.substr(0, 100)); // the read does not fail for it
    vfs_fclose(f);
    EXPECT_EQ(host_MessageBoxCount(), c.reported ? 1 : 0);
  }
}

TEST_F(Vfs, MemoryGzipOutOfSpaceFails) {
  // Data that does not compress cannot fit: the write or the close must say so.
  std::string noise(4000, 0);
  uint32_t x = 12345;
  // A small generator gives the same noise in every run. Its top byte is used because the low bits
  // of such a generator repeat after short cycles and would compress.
  for (char& ch : noise) ch = char((x = x * 1103515245u + 12345u) >> 24);
  std::vector<uint8_t> buf(1000);
  tp_vfs_file* f = vfs_MemOpen(buf.data(), uint32_t(buf.size()), "wz");
  ASSERT_NE(f, nullptr);
  int32_t taken = 0, r;
  // Compressed data may stay in zlib's buffers for a while, so it is not fixed which write notices
  // the full buffer; just the bytes accepted are counted.
  for (int i = 0; i < 4; ++i)
    if ((r = vfs_fwrite(noise.data() + 1000 * i, 1, 1000, f)) > 0) taken += r;
  // The close must fail even if earlier writes seemed to succeed, or the caller would keep a cut
  // stream. Where a good close gives the size, this one gives VFS_CLOSE_FAILED.
  EXPECT_EQ(vfs_fclose(f), VFS_CLOSE_FAILED);
  EXPECT_LE(taken, 4000);
  EXPECT_TRUE(box_contains("vfs_fclose"));
}

// Members of archives written with zip64 records report and read their own sizes, whether
// Info-ZIP wrote them with -fz or not; an empty member stays out of the tree either way.
TEST_F(Vfs, InfoZipMembersKeepTheirSizes) {
  if (!zipw_HaveTool("zip")) GTEST_SKIP() << "Info-ZIP's zip is not installed";
  const std::string deflated = pattern(70000), stored = pattern(3000);
  const zipw_Member members[] = {
      {"deflated.dat", deflated, zipw_DosDate(2004, 5, 6, 7, 8, 10)},
      {"sub/stored.dat", stored, 0, false},
      {"empty.dat", ""},
  };
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "zip -fz" : "zip");
    // zip adds to an archive that already exists, so the first round's file is removed before the
    // second is written.
    ftree_Remove(at("PACK.BIN"));
    ASSERT_TRUE(zipw_WriteInfoZip(at("PACK.BIN").c_str(), members, zip64));
    ASSERT_TRUE(init());
    struct Case {
      const char* name;
      const std::string& data;
    };
    const Case cases[] = {{"pack/deflated.dat", deflated}, {"pack/sub/stored.dat", stored}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      tp_vfs_file* f = vfs_Tfopen(c.name, "rb", vfs_Root);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(vfs_BytesLeft(f), int64_t(c.data.size()));
      vfs_fclose(f);
      // Compared inside EXPECT_TRUE so that a failure does not print both texts of 70000 bytes.
      EXPECT_TRUE(slurp(c.name) == c.data);
    }
    const tp_vfs_entry* e = vfs_FindPath("PACK/DEFLATED.DAT", vfs_Root, nullptr);
    ASSERT_NE(e, nullptr);
    // The member's date must come through unchanged in both forms of the archive, since collisions
    // are decided by it.
    EXPECT_EQ(e->date, zipw_DosDate(2004, 5, 6, 7, 8, 10));
    EXPECT_EQ(vfs_FindPath("PACK/EMPTY.DAT", vfs_Root, nullptr), nullptr);
    vfs_exit(0);
  }
}

// Central-directory records whose sizes lie in a zip64 record, written byte by byte: the
// record gives the size; one that is missing, cut, or names a size the archive cannot hold
// keeps the member out of the tree, and so does a packed size minizip cannot bound. The
// member after it always reads whole.
TEST_F(Vfs, Zip64RecordsAreCheckedBeforeUse) {
  const std::string data = pattern(4000);
  const uint64_t tib = uint64_t(1) << 40;
  const uint64_t zero = 0, size_only[1] = {4000}, huge[1] = {tib}, huge_packed[2] = {4000, tib};
  // A record that is not zip64: two bytes of id, a little-endian length of 5 and five bytes of
  // data. The reader has to step over 4 + 5 = 9 bytes to reach the next one.
  const std::string other_record = std::string("UT\x05\0", 4) + std::string(5, '\1');
  // A record with one value is 4 bytes of head and 8 of value. Cut to 8 bytes, its head promises
  // more than the field holds.
  const std::string cut_record = zipw_Zip64Record({&zero, 1}).substr(0, 8);
  struct Case {
    const char* what;
    zipw_RawMember member;
    bool listed;
  };
  // The marked sizes have to be plausible as well as present. A stored member is as long packed as
  // unpacked, so 4000 bytes cannot become a tebibyte, and deflate expands by a little over a
  // thousand times at most. A packed size given in the record keeps the member out even when it is
  // correct.
  const Case cases[] = {
      {"plain sizes", {"M.DAT", data}, true},
      {"size in the record", {"M.DAT", data, false, true}, true},
      {"size in the record, deflated", {"M.DAT", data, true, true}, true},
      {"packed size in the record", {"M.DAT", data, false, true, true}, false},
      {"record after another one", {"M.DAT", data, false, true, false, other_record + zipw_Zip64Record(size_only)}, true},
      {"marked without a record", {"M.DAT", data, false, true, false, ""}, false},
      {"record without the value", {"M.DAT", data, false, true, false, zipw_Zip64Record({&zero, 0})}, false},
      {"record longer than the field", {"M.DAT", data, false, true, false, cut_record}, false},
      {"record says empty", {"M.DAT", data, false, true, false, zipw_Zip64Record({&zero, 1})}, false},
      {"stored size changes", {"M.DAT", data, false, true, false, zipw_Zip64Record(huge)}, false},
      {"more than deflate makes", {"M.DAT", data, true, true, false, zipw_Zip64Record(huge)}, false},
      {"packed past the archive", {"M.DAT", data, true, true, true, zipw_Zip64Record(huge_packed)}, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = at("case" + std::to_string(index++));
    // The second member shows that a bad record costs just its own member: the scan has to find
    // the next directory record regardless.
    const zipw_RawMember members[] = {c.member, {"NEXT.DAT", "next member"}};
    ASSERT_TRUE(zipw_WriteRaw((dir + "/Z.BIN").c_str(), members));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    EXPECT_EQ(vfs_FindPath("Z/M.DAT", vfs_Root, nullptr) != nullptr, c.listed);
    if (c.listed) {
      tp_vfs_file* f = vfs_Tfopen("z/m.dat", "rb", vfs_Root);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(vfs_BytesLeft(f), 4000);
      // The size from the zip64 record also limits seeking. The failed call has already consumed
      // the data on its way, so the position is left at the end, 4000, and not where it was
      // before.
      EXPECT_EQ(vfs_fseek(f, 4001, SEEK_SET), -1); // no further than the member
      EXPECT_EQ(vfs_ftell(f), 4000);
      vfs_fclose(f);
      EXPECT_TRUE(slurp("z/m.dat") == data);
    }
    EXPECT_EQ(slurp("z/next.dat"), "next member");
    vfs_exit(0);
  }
}

// Puts whole streams one after another without anything between them, which is how gzip files with
// several members are made.
std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The whole content of a memory file, read in small pieces so reads cross member ends.
std::string read_memory(std::vector<uint8_t> bytes, const char* mode, bool* opened) {
  // bytes is the function's own copy: callers pass constant data where a writable buffer is
  // needed, and the copy outlives the file that reads from it.
  tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), mode);
  *opened = f != nullptr;
  if (!f) return "";
  std::string out;
  char chunk[7];
  int32_t n;
  while ((n = vfs_fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, size_t(n));
  vfs_fclose(f);
  return out;
}

// Gzip headers in memory are read by their flags, as zlib reads them on disk; a header that
// is cut, too long for its buffer, of another method, with reserved flags or a wrong CRC
// does not open.
TEST_F(Vfs, MemoryGzipHeadersByTheirFlags) {
  ASSERT_TRUE(init());
  const std::string text = pattern(3000);
  // One subfield in the layout gzip prescribes: the id "AB", a little-endian length of 4 and four
  // bytes of data.
  const std::string extra = std::string("AB\x04\0wxyz", 8);
  zipw_GzHeader every;
  every.name = "saved.dat";
  every.comment = "a comment";
  every.extra = extra;
  every.hcrc = true;
  zipw_GzHeader named, commented, extended, checked;
  named.name = "saved.dat";
  commented.comment = "only a comment";
  extended.extra = extra;
  checked.hcrc = true;
  const std::vector<uint8_t> with_name = zipw_GzipWith(text, named), with_extra = zipw_GzipWith(text, extended);
  const std::vector<uint8_t> with_crc = zipw_GzipWith(text, checked);
  // Works on a copy, so several cases can be derived from the same good stream.
  auto changed = [](std::vector<uint8_t> b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
  };
  auto cut = [](std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* mode;
    bool opens;
  };
  // The fixed part is ten bytes, with the method at 2 and the flags at 3; the first optional field
  // starts at 10. So cutting at 14 ends inside the name, cutting at 11 splits the two-byte extra
  // length, and 0x28 is the name flag 0x08 plus the reserved 0x20. The six-byte case uses "rz"
  // because a buffer too short for gzip is read as it stands with "r".
  const Case cases[] = {
      {"no optional field", zipw_Gzip(text), "r", true},
      {"name", with_name, "r", true},
      {"comment", zipw_GzipWith(text, commented), "r", true},
      {"extra field", with_extra, "r", true},
      {"header CRC", with_crc, "r", true},
      {"every field", zipw_GzipWith(text, every), "rz", true},
      {"name cut", cut(with_name, 14), "r", false},
      {"extra length past the end", changed(with_extra, 10, 0xFF), "r", false},
      {"extra length cut", cut(with_extra, 11), "r", false},
      {"reserved flag", changed(with_name, 3, 0x28), "r", false},
      {"not deflate", changed(with_name, 2, 7), "r", false},
      {"header CRC wrong", changed(with_crc, 10, uint8_t(with_crc[10] ^ 1)), "r", false},
      {"fixed part cut", cut(with_name, 6), "rz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool opened = false;
    std::string got = read_memory(c.bytes, c.mode, &opened);
    EXPECT_EQ(opened, c.opens);
    if (!c.opens) continue;
    EXPECT_EQ(got, text);
    ASSERT_TRUE(ftree_WriteFile(at("disk.gz"), std::string(c.bytes.begin(), c.bytes.end())));
    // disk.gz is written after the last scan, so the tree is built again before it can be opened
    // by name.
    vfs_init(root.c_str(), VFS_MODE_UPPER);
    EXPECT_EQ(slurp("disk.gz"), got); // gzread on disk reads the same
  }
  EXPECT_EQ(host_MessageBoxCount(), 0);
}

TEST_F(Vfs, MemoryGzipFromTheGzipTool) {
  if (!zipw_HaveTool("gzip")) GTEST_SKIP() << "gzip is not installed";
  const std::string text = pattern(5000);
  std::vector<uint8_t> bytes = zipw_GzipTool("Saved Game.dat", text);
  // Byte 3, the flags, is looked at next, so the stream has to be long enough first.
  ASSERT_GT(bytes.size(), 10u);
  ASSERT_TRUE(bytes[3] & 0x08); // the tool keeps the file name
  bool opened = false;
  EXPECT_EQ(read_memory(bytes, "r", &opened), text);
  EXPECT_TRUE(opened);
}

// Every member of a stream in memory is read, as gzread reads the same bytes on disk; bytes
// after the last member that begin no member are ignored. A damaged later member ends the
// read with a message.
TEST_F(Vfs, MemoryGzipReadsEveryMember) {
  ASSERT_TRUE(init());
  const std::string a = pattern(2500), b = "second member", c = pattern(333).substr(100);
  zipw_GzHeader named, checked;
  named.name = "part.dat";
  checked.hcrc = true;
  std::vector<uint8_t> broken_header = zipw_GzipWith(b, named);
  // Sets a reserved flag. The stream still begins as a gzip member, so it counts as damaged and
  // not as unrelated bytes to be ignored.
  broken_header[3] |= 0x40;
  std::vector<uint8_t> cut_header = zipw_GzipWith(b, named);
  // The fixed part takes ten bytes, which leaves three characters of the name and no terminator.
  cut_header.resize(13);
  std::vector<uint8_t> bad_trailer = zipw_Gzip(a);
  bad_trailer[bad_trailer.size() - 8] ^= 0xFF;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string text;
    bool reported;
  };
  // What follows a member decides the outcome: zeros or "PK" do not begin a gzip member and end
  // the stream quietly, whereas a damaged or cut header does begin one and is reported. With a
  // wrong trailer the text of that member is still delivered, but the next member is not read.
  const Case cases[] = {
      {"two members", joined({zipw_Gzip(a), zipw_Gzip(b)}), a + b, false},
      {"three with headers", joined({zipw_GzipWith(a, named), zipw_Gzip(b), zipw_GzipWith(c, checked)}), a + b + c, false},
      {"an empty member between", joined({zipw_Gzip(a), zipw_Gzip(""), zipw_Gzip(c)}), a + c, false},
      {"zeros after the member", joined({zipw_Gzip(a), std::vector<uint8_t>(64, 0)}), a, false},
      {"other bytes after the member", joined({zipw_Gzip(b), {'P', 'K', 3, 4, 1, 2, 3, 4, 5, 6, 7, 8}}), b, false},
      {"next header damaged", joined({zipw_Gzip(a), broken_header}), a, true},
      {"next header cut", joined({zipw_Gzip(a), cut_header}), a, true},
      {"trailer wrong before the next", joined({bad_trailer, zipw_Gzip(b)}), a, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    host_ClearMessageBoxes();
    bool opened = false;
    EXPECT_EQ(read_memory(k.bytes, "r", &opened), k.text);
    EXPECT_TRUE(opened);
    EXPECT_EQ(host_MessageBoxCount(), k.reported ? 1 : 0);
    // The comparison with the disk reader is made for intact streams only.
    if (k.reported) continue;
    ASSERT_TRUE(ftree_WriteFile(at("disk.gz"), std::string(k.bytes.begin(), k.bytes.end())));
    vfs_init(root.c_str(), VFS_MODE_UPPER);
    EXPECT_EQ(slurp("disk.gz"), k.text);
  }
}

// A stream in memory cut inside its deflate data gives what was inflated and then an error
// with a message, as gzread does on disk; it never reads as a clean end.
TEST_F(Vfs, MemoryGzipCutInsideItsDataIsAReadError) {
  ASSERT_TRUE(init());
  const std::string text = pattern(40000);
  // Twelve bytes leave two of deflate data after the header; the other lengths stop further into
  // it. Each stream has a whole header, so it opens and fails while being read.
  for (size_t keep : {size_t(12), size_t(200), zipw_Gzip(text).size() / 2}) {
    SCOPED_TRACE(keep);
    host_ClearMessageBoxes();
    std::vector<uint8_t> bytes = zipw_Gzip(text);
    bytes.resize(keep);
    tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), "r");
    ASSERT_NE(f, nullptr);
    std::string got;
    char chunk[1000];
    int32_t n;
    while ((n = vfs_fread(chunk, 1, sizeof chunk, f)) > 0) got.append(chunk, size_t(n));
    vfs_fclose(f);
    // n still holds the result that ended the loop. It must be negative, since 0 would pass the
    // cut text off as complete.
    EXPECT_LT(n, 0);
    EXPECT_LT(got.size(), text.size());
    // Whatever was delivered before the error has to be a true beginning of the text, with no
    // stray bytes behind it.
    EXPECT_EQ(got, text.substr(0, got.size()));
    EXPECT_EQ(host_MessageBoxCount(), 1);
  }
}

// The count includes "." and ".." and the descriptor opendir itself uses. These are the same in
// each call, so results are meant for comparison with one another.
int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// Archives stay open between member reads: members open at the same time each read on their
// own, a handle is kept for each of a few archives only, and shut-down closes them all.
TEST_F(Vfs, ArchivesKeptOpenBetweenMemberReads) {
  // More than the eight additional descriptors allowed below, so keeping every archive open would
  // be noticed.
  constexpr int ARCHIVES = 12;
  for (int a = 0; a < ARCHIVES; ++a) {
    // Both contents depend on the archive's number, so a handle mixed up between archives gives
    // wrong text or a wrong length.
    const std::string one = "one of " + std::to_string(a), two = pattern(3000 + size_t(a));
    const zipw_Member members[] = {{"ONE.DAT", one}, {"TWO.DAT", two, 0, false}};
    ASSERT_TRUE(zipw_Write(at("A" + std::to_string(a) + ".BIN").c_str(), members));
  }
  // Taken before the tree is built, so anything the scan leaves open counts as well.
  const int before = open_descriptors();
  ASSERT_TRUE(init());
  // Two members of one archive, read in turns, and the same member twice.
  tp_vfs_file* f[3] = {vfs_Tfopen("a0/one.dat", "rb", vfs_Root), vfs_Tfopen("a0/two.dat", "rb", vfs_Root),
                       vfs_Tfopen("a0/two.dat", "rb", vfs_Root)};
  for (tp_vfs_file* file : f) ASSERT_NE(file, nullptr);
  std::string got[3];
  // Goes on until a whole round brings nothing from any of the three files, as they end at
  // different times.
  for (bool more = true; more;) {
    more = false;
    for (int i = 0; i < 3; ++i) {
      char chunk[100];
      // The second reader of two.dat takes 37 bytes at a time against 100, so the two drift apart
      // and would disturb each other if they shared a position.
      int32_t n = vfs_fread(chunk, 1, i == 2 ? 37 : sizeof chunk, f[i]);
      if (n > 0) got[i].append(chunk, size_t(n)), more = true;
    }
  }
  EXPECT_EQ(got[0], "one of 0");
  EXPECT_TRUE(got[1] == pattern(3000));
  EXPECT_TRUE(got[2] == pattern(3000));
  EXPECT_EQ(vfs_fseek(f[1], 10, SEEK_SET), 0); // back: the member reopens on its own handle
  EXPECT_EQ(vfs_fgetc(f[1]), uint8_t(pattern(3000)[10]));
  for (tp_vfs_file* file : f) vfs_fclose(file);
  // Every archive in turn, twice: what stays open between reads is bounded.
  for (int round = 0; round < 2; ++round)
    for (int a = 0; a < ARCHIVES; ++a) {
      SCOPED_TRACE(a);
      std::string dir = "a" + std::to_string(a) + "/";
      EXPECT_EQ(slurp((dir + "one.dat").c_str()), "one of " + std::to_string(a));
      EXPECT_TRUE(slurp((dir + "two.dat").c_str()) == pattern(3000 + size_t(a)));
    }
  // All twelve archives have been read twice by now and no member is open, so what remains are the
  // handles kept for reuse.
  EXPECT_LE(open_descriptors(), before + 8);
  tp_vfs_file* left = vfs_Tfopen("a3/two.dat", "rb", vfs_Root);
  ASSERT_NE(left, nullptr);
  vfs_exit(0); // closes the member left open and every kept archive
  // Equality, not a limit: the member left open and the kept archives must all be gone.
  EXPECT_EQ(open_descriptors(), before);
  // A new tree over other archives of the same names reads the new ones.
  const zipw_Member changed{"ONE.DAT", "changed"};
  ASSERT_TRUE(zipw_Write(at("A0.BIN").c_str(), {&changed, 1}));
  ASSERT_TRUE(init());
  // A handle kept from the earlier tree would still read the old archive and give "one of 0".
  EXPECT_EQ(slurp("a0/one.dat"), "changed");
}

} // namespace
