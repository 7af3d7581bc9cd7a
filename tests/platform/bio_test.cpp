// Binary records: field forms, bounded strings, checked arrays, CRC-32, names and lines.
#include "platform/bio.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// Drives the binary record readers and writers against memory files, disk files and archive
// members, and checks where the stream stands after each kind of read. Most tests write a record,
// take its length from the closing call, reopen the bytes and read a known value behind the field
// under test; that value only comes out right if exactly the field was consumed. Refused arrays
// are seen through headless message boxes and the block statistics. Name, checksum and line
// helpers are checked against small tables. The fixture starts the memory, error and file layers
// and tears them down again for each test.
void no_exit() {}

class Bio : public ::testing::Test {
 protected:
  // The error handler gets only the box flag, so a refused record shows up as a countable headless
  // box and leaves no log files. Headless mode is set before the handler starts.
  void SetUp() override {
    m_init(4096);
    host_SetHeadless(true);
    err_Start(no_exit, nullptr, nullptr, ERR_FLAG_MSGBOX);
    host_ClearMessageBoxes();
    bio_Reset();
    root = ftree_MakeTemp("bio.");
    ASSERT_FALSE(root.empty());
  }
  // The file tree is closed before the blocks are counted, so whatever is still counted was left
  // by the test: arrays must be freed and files closed by then. The memory layer goes last because
  // the steps above still use it.
  void TearDown() override {
    vfs_exit(0);
    EXPECT_EQ(m_GetStats().cur_blocks, 0);
    err_Stop();
    ftree_Remove(root);
    m_shutdown();
  }
  std::string root;
};

TEST_F(Bio, FieldsRoundTripInTheirByteForms) {
  // Mode "wn" stores the bytes as they are, "w" packs them with gzip. The read below uses plain
  // "r" for both, so it also shows that the reader tells the two apart.
  for (const char* mode : {"wn", "w"}) {
    SCOPED_TRACE(mode);
    std::vector<uint8_t> buf(256, 0xEE);
    tp_vfs_file* w = vfs_MemOpen(buf.data(), uint32_t(buf.size()), mode);
    ASSERT_NE(w, nullptr);
    const float v3[3] = {1.5f, -2.0f, 3.25f}, v4[4] = {0.5f, 1e-3f, -7.0f, 1e9f};
    const int32_t items[3] = {1, -2, 3};
    bio_wr_dword(w, 258u);
    bio_wr_float(w, 1.0f);
    bio_wr_byte(w, 0xAB);
    bio_wr_string(w, "");
    bio_wr_string(w, "K\xF6lner Dom"); // code page 1252 bytes pass unchanged
    bio_wr_vec3(w, v3);
    bio_wr_vec4(w, v4);
    bio_wr_array(w, 4, 3, items);
    // All bits set, read back below into a signed variable as -1. It stands right behind the
    // array, so a wrong array length would spoil it.
    bio_wr_dword(w, 0xFFFFFFFFu);
    int32_t written = vfs_fclose(w);
    ASSERT_GT(written, 0);
    if (mode[1] == 'n') {
      // Little endian throughout: 258 is 0x0102 and gives 02 01 00 00, 1.0f is 0x3F800000 and
      // gives 00 00 80 3F. AB is the single byte, and the empty string is just its terminating 00.
      const uint8_t head[] = {0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0xAB, 0x00};
      EXPECT_EQ(memcmp(buf.data(), head, sizeof head), 0);
    }
    tp_vfs_file* r = vfs_MemOpen(buf.data(), uint32_t(written), "r");
    ASSERT_NE(r, nullptr);
    uint32_t d = 0;
    int32_t last = 0;
    float f = 0, o3[3], o4[4];
    uint8_t b = 0;
    char s[32];
    void* array = nullptr;
    bio_rd_dword(r, &d);
    EXPECT_EQ(d, 258u);
    bio_rd_float(r, &f);
    EXPECT_EQ(f, 1.0f);
    bio_rd_byte(r, &b);
    EXPECT_EQ(b, 0xAB);
    bio_rd_string(r, s, sizeof s);
    EXPECT_STREQ(s, "");
    bio_rd_string(r, s, sizeof s);
    EXPECT_STREQ(s, "K\xF6lner Dom");
    bio_rd_vec3(r, o3);
    EXPECT_EQ(memcmp(o3, v3, sizeof v3), 0);
    bio_rd_vec4(r, o4);
    EXPECT_EQ(memcmp(o4, v4, sizeof v4), 0);
    // The reader makes the block and the caller owns it, hence the free two lines on; without it
    // the count in TearDown would fail.
    ASSERT_EQ(bio_rd_array_quick(r, 4, &array), 3);
    EXPECT_EQ(memcmp(array, items, sizeof items), 0);
    m_free_debug(array);
    bio_rd_dword(r, &last);
    EXPECT_EQ(last, -1);
    vfs_fclose(r);
  }
}

TEST_F(Bio, StringReadStopsAtItsBufferButReadsOn) {
  uint8_t buf[64];
  tp_vfs_file* w = vfs_MemOpen(buf, sizeof buf, "wn");
  bio_wr_string(w, "abcdefg");
  bio_wr_dword(w, 77);
  bio_wr_string(w, "tail");
  int32_t n = vfs_fclose(w);
  struct Case {
    uint32_t size;
    const char* first;
  };
  // "abcdefg" takes 8 bytes with its terminator. Size 4 keeps three letters and the terminator, 8
  // fits exactly, and 1 leaves room for the terminator alone. In each case the rest of the stored
  // text is consumed, so 77 follows.
  const Case cases[] = {{4, "abc"}, {8, "abcdefg"}, {1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    tp_vfs_file* r = vfs_MemOpen(buf, uint32_t(n), "rn");
    // One byte more than the largest size in the table, so out[c.size] is a valid guard byte even
    // for size 8.
    char out[9];
    memset(out, 'X', sizeof out);
    bio_rd_string(r, out, c.size);
    EXPECT_STREQ(out, c.first);
    EXPECT_EQ(out[c.size], 'X'); // nothing past the buffer
    uint32_t d = 0;
    bio_rd_dword(r, &d);
    EXPECT_EQ(d, 77u);
    bio_rd_string(r, out, sizeof out);
    EXPECT_STREQ(out, "tail");
    vfs_fclose(r);
  }
  // At the end of the file the text ends where the bytes do; a short read leaves the rest.
  const char open_text[3] = {'h', 'i', '!'};
  tp_vfs_file* r = vfs_MemOpen(const_cast<char*>(open_text), 3, "rn");
  char out[8];
  bio_rd_string(r, out, sizeof out);
  EXPECT_STREQ(out, "hi!");
  // Preset to a value the file doesn't hold: no bytes are left, and the failed read must not touch
  // it.
  uint32_t d = 5;
  bio_rd_dword(r, &d);
  EXPECT_EQ(d, 5u);
  vfs_fclose(r);
}

TEST_F(Bio, WrongElementSizeSkipsTheArray) {
  ASSERT_TRUE(ftree_MakeDirs(root));
  const float twelve[2][3] = {{1, 2, 3}, {4, 5, 6}};
  // The same record as bytes, for the memory files and the archive member.
  uint8_t raw[64];
  // The record is 36 bytes: count 2, element size 12, 24 bytes of floats, then 4242. Asking for
  // 16-byte elements must skip those 24 bytes using the stored size.
  tp_vfs_file* m = vfs_MemOpen(raw, sizeof raw, "wn");
  bio_wr_array(m, 12, 2, twelve);
  bio_wr_dword(m, 4242);
  const std::string record(reinterpret_cast<char*>(raw), size_t(vfs_fclose(m)));
  zipw_Member member{"ARR.BIN", record};
  ASSERT_TRUE(zipw_Write((root + "/PACK.BIN").c_str(), {&member, 1}));
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  for (const char* mode : {"wb", "wbn"}) {
    // The third character of the mode picks the name: "wb" has none and makes the gzip file, "wbn"
    // makes the plain one.
    tp_vfs_file* w = vfs_Tfopen(mode[2] ? "plain.bin" : "gzip.bin", mode, vfs_Root);
    ASSERT_NE(w, nullptr);
    bio_wr_array(w, 12, 2, twelve);
    bio_wr_dword(w, 4242);
    vfs_fclose(w);
  }
  std::string plain = record;
  std::vector<uint8_t> gz = zipw_Gzip(record);
  struct Source {
    const char* what;
    tp_vfs_file* file;
  };
  const Source sources[] = {
      {"gzip disk", vfs_Tfopen("gzip.bin", "rb", vfs_Root)},
      {"plain disk", vfs_Tfopen("plain.bin", "rbn", vfs_Root)},
      {"zip member", vfs_Tfopen("pack/arr.bin", "rb", vfs_Root)},
      {"plain memory", vfs_MemOpen(plain.data(), uint32_t(plain.size()), "rn")},
      {"gzip memory", vfs_MemOpen(gz.data(), uint32_t(gz.size()), "r")},
  };
  for (const Source& src : sources) {
    SCOPED_TRACE(src.what);
    ASSERT_NE(src.file, nullptr);
    host_ClearMessageBoxes();
    // A non-null start value, so the null seen afterwards must have been stored by the call
    // itself.
    void* out = &out;
    EXPECT_EQ(bio_rd_array_quick(src.file, 16, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(host_MessageBoxCount(), 1);
    EXPECT_STREQ(host_MessageBoxText(0), "bio_rd_array_quick: Tried to load invalid array-sizes...");
    uint32_t d = 0;
    bio_rd_dword(src.file, &d);
    EXPECT_EQ(d, 4242u);
    vfs_fclose(src.file);
  }
}

// A zip64 member bounds an array by its own size, not by the 4 GiB its 32-bit field says.
TEST_F(Bio, Zip64MemberBoundsArrays) {
  uint8_t raw[64];
  tp_vfs_file* m = vfs_MemOpen(raw, sizeof raw, "wn");
  // The claim is 0x01000000 * 16 = 2^28 bytes, while only one dword follows the header.
  bio_wr_dword(m, 0x01000000u); // 256 MiB of 16-byte elements claimed
  bio_wr_dword(m, 16);
  bio_wr_dword(m, 7);
  const std::string record(reinterpret_cast<char*>(raw), size_t(vfs_fclose(m)));
  const zipw_RawMember member{"ARR.BIN", record, false, true};
  ASSERT_TRUE(zipw_WriteRaw((root + "/PACK.BIN").c_str(), {&member, 1}));
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  tp_vfs_file* f = vfs_Tfopen("pack/arr.bin", "rb", vfs_Root);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vfs_BytesLeft(f), int64_t(record.size()));
  void* out = &out;
  EXPECT_EQ(bio_rd_array_quick(f, 16, &out), 0);
  EXPECT_EQ(out, nullptr);
  // The peak stays under 1 MiB, which a 256 MiB request would have broken even if it had been
  // freed again at once.
  EXPECT_LT(m_GetStats().max_bytes, 1 << 20); // refused before any block was made for it
  vfs_fclose(f);
}

TEST_F(Bio, ArrayCountsAreCheckedBeforeAllocating) {
  struct Case {
    const char* what;
    uint32_t count, size;
    uint32_t body; // bytes that really follow
    const char* mode;
    int32_t result;
  };
  // Plain memory knows how much is left, so 5 * 4 = 20 bytes against 16 is refused up front.
  // 0x40000000 * 16 is 2^34, which wraps to 0 in 32 bits and would slip past a narrow check. In
  // the gzip short read, 8 * 4 = 32 bytes are wanted and 16 come, and no block may remain.
  const Case cases[] = {
      {"fits plain memory", 4, 4, 16, "rn", 4},
      {"more than plain memory holds", 5, 4, 16, "rn", 0},
      {"product beyond 32 bits", 0x40000000u, 16, 16, "rn", 0},
      {"count 0", 0, 4, 0, "rn", 0},
      {"over the ceiling in gzip memory", 0x01000001u, 4, 16, "r", 0},
      {"short read in gzip memory", 8, 4, 16, "r", 0},
      {"fits gzip memory", 4, 4, 16, "r", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> buf(256);
    tp_vfs_file* w = vfs_MemOpen(buf.data(), uint32_t(buf.size()), c.mode[1] == 'n' ? "wn" : "w");
    bio_wr_dword(w, c.count);
    bio_wr_dword(w, c.size);
    for (uint32_t i = 0; i < c.body; ++i) bio_wr_byte(w, uint8_t(i));
    int32_t n = vfs_fclose(w);
    ASSERT_GT(n, 0);
    tp_vfs_file* r = vfs_MemOpen(buf.data(), uint32_t(n), c.mode);
    // Taken after the file is open, so blocks held by the open file don't count as the array's.
    int32_t blocks = m_GetStats().cur_blocks;
    void* out = &out;
    EXPECT_EQ(bio_rd_array_quick(r, c.size, &out), c.result);
    EXPECT_EQ(out == nullptr, c.result == 0);
    EXPECT_EQ(m_GetStats().cur_blocks, blocks + (c.result ? 1 : 0));
    m_free_debug(c.result ? out : nullptr);
    vfs_fclose(r);
  }
}

TEST_F(Bio, Crc32) {
  // The well-known check value of CRC-32 for these nine digits.
  EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32("", 0), 0u);
  std::vector<uint8_t> data(10007);
  uint32_t x = 1;
  // A fixed generator gives the same bytes on each run. The odd length of 10007 leaves a tail for
  // code that works in words. The three-argument call below is zlib's own function, used as the
  // reference.
  for (uint8_t& b : data) b = uint8_t((x = x * 214013u + 2531011u) >> 16);
  EXPECT_EQ(crc32(data.data(), uint32_t(data.size())), uint32_t(::crc32(0L, data.data(), uInt(data.size()))));
}

TEST_F(Bio, FileNames) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Everything up to the last slash of either kind goes, then the last dot and what follows:
  // "a\\b/c.d.e" gives "c.d". A path ending in a separator gives an empty name.
  const Case cases[] = {
      {"gfx\\scenes\\Town.ed3", "Town"}, {"gfx/scenes/Town.ed3", "Town"}, {"a\\b/c.d.e", "c.d"},
      {"plain", "plain"},                {"dir\\", ""},
  };
  for (const Case& c : cases) {
    char path[64];
    snprintf(path, sizeof path, "%s", c.path);
    EXPECT_STREQ(bio_GetFileName(path), c.name) << c.path;
  }
  EXPECT_EQ(bio_NameCompare("Ai_Data.DFN", "ai_data.dfn"), 0);
  EXPECT_NE(bio_NameCompare("\xE4", "\xC4"), 0); // only A-Z fold
  // Holds only with folding: as raw bytes 'a' (97) sorts behind 'A' (65) and the result would be
  // positive.
  EXPECT_LT(bio_NameCompare("abc", "ABD"), 0);
}

TEST_F(Bio, ExistsLooksBelowTheRoot) {
  ASSERT_TRUE(ftree_WriteFile(root + "/Data/Thing.txt", "x"));
  EXPECT_EQ(bio_Exists("data/thing.txt"), 0); // no tree yet
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  EXPECT_EQ(bio_Exists("data\\thing.txt"), 1);
  EXPECT_EQ(bio_Exists("data/other.txt"), 0);
}

TEST_F(Bio, LinesWithContent) {
  // Blank lines, lines of white space and lines starting with a semicolon after any indent are
  // skipped. The others come back trimmed and in upper case, and the last one counts although no
  // line feed ends it.
  std::string text = "  ; comment\r\n\r\n\tmesh Box \t\r\nvertex 1 2 3\n   \n;\nend";
  tp_vfs_file* f = vfs_MemOpen(text.data(), uint32_t(text.size()), "rn");
  const char* expected[] = {"MESH BOX", "VERTEX 1 2 3", "END"};
  for (const char* want : expected) {
    const char* line = bio_ReadLine(f);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, want);
  }
  EXPECT_EQ(bio_ReadLine(f), nullptr);
  vfs_fclose(f);
}

} // namespace
