// Engine events: registration and its table's life, the event names, the stored section
// written and read back, and hostile sections (bad counts, cut strings, long strings, a cut
// gzip stream as save games carry them).
#include <string>

#include "engine3d/d3_events.h"
#include "platform/vfs.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/zip_writer.h"

namespace {

using Events = D3Test;

// The tests compare its address, and its 7 differs from the 1 that the default factory's handler
// returns.
int32_t handler(void*, int32_t, const char*) { return 7; }

// One call of the recording factory. The text is a copy, so a record holds even if the caller's
// buffer is reused for the next entry.
struct Bound {
  void* subject;
  int32_t code;
  std::string text;
};
// One list for the whole test program, never emptied by itself, so a test clears it before each
// read whose calls it counts.
std::vector<Bound>& bound() {
  static std::vector<Bound> b;
  return b;
}
// Gives the same handler for every code, so a table read back can be checked against one address.
// The text must not be null, since a std::string is built from it.
d3e_Handler recording_factory(void* subject, int32_t code, const char* text) {
  bound().push_back({subject, code, text});
  return handler;
}

// The section bytes of a table, through a plain memory file.
std::string written(const d3e_EventTable* table) {
  std::string buf(4096, '\0');
  tp_vfs_file* f = vfs_MemOpen(buf.data(), uint32_t(buf.size()), "wn");
  EXPECT_NE(f, nullptr);
  EXPECT_TRUE(d3e_WriteEvents(f, table));
  // The result of the close is taken as the number of bytes written, so the buffer can be trimmed
  // only afterwards. Zero or a negative result leaves an empty string, which no expected section
  // equals.
  int32_t n = vfs_fclose(f);
  buf.resize(size_t(n > 0 ? n : 0));
  return buf;
}

// Builds the bytes by shifting, low byte first, whatever the byte order of the host. The cast to
// unsigned makes negative counts well defined: 2 gives 02 00 00 00 and -1 gives four FF bytes.
std::string le32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(uint32_t(v) >> (8 * i));
  return s;
}
// The terminator is added as a string of length one, because appending the literal "\0" would add
// nothing.
std::string z(const std::string& s) { return s + std::string(1, '\0'); }

// Takes the bytes by value because the memory file wants a writable pointer and an empty string
// gets a byte added. The file is closed whether or not the read succeeds.
bool read_object(std::string bytes, d3_Object* obj, const char* mode = "rn") {
  if (bytes.empty()) bytes.push_back('\0'); // a memory file needs a byte; the reader sees it cut
  tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), mode);
  EXPECT_NE(f, nullptr);
  bool ok = d3e_ReadObjectEvents(f, obj);
  vfs_fclose(f);
  return ok;
}

TEST_F(Events, TheOnlyBindingsTableComesAndGoes) {
  d3_Object* o = make(D3_TYPE_MESH, "door");
  // Counted after the object is made, so that the table is the only block by which the later
  // counts can differ.
  int32_t blocks = m_GetStats().cur_blocks;
  EXPECT_EQ(RegisterEvent(o, D3E_ZOOM_IN_OBJECT, handler, "zoom"), 1);
  ASSERT_NE(o->events, nullptr);
  EXPECT_EQ(m_GetStats().cur_blocks, blocks + 1);
  EXPECT_STREQ(o->events->entries[2].text, "zoom");
  // A null handler removes the binding. As it was the only one, the table must be freed and the
  // pointer cleared.
  EXPECT_EQ(RegisterEvent(o, D3E_ZOOM_IN_OBJECT, nullptr, nullptr), 1);
  EXPECT_EQ(o->events, nullptr);
  EXPECT_EQ(m_GetStats().cur_blocks, blocks);
  EXPECT_EQ(RegisterEvent(o, D3E_ZOOM_IN_OBJECT, nullptr, nullptr), 1); // again: nothing
  EXPECT_EQ(o->events, nullptr);
  EXPECT_EQ(RegisterEvent(nullptr, D3E_ZOOM_IN_OBJECT, handler, "x"), 0);
  EXPECT_EQ(RegisterSceneEvent(nullptr, D3E_SCENE_ENTER, handler, "x"), 0);
  // Two bindings: the table stays until the last one goes.
  RegisterEvent(o, 2, handler, "a");
  RegisterEvent(o, 3, handler, "b");
  RegisterEvent(o, 2, nullptr, nullptr);
  // Code 3 is still bound, so removing code 2 must not free the table under it.
  ASSERT_NE(o->events, nullptr);
  EXPECT_EQ(o->events->entries[3].handler, handler);
}

TEST_F(Events, CodesOutsideTheTableChangeNothing) {
  d3_Object* o = make(D3_TYPE_MESH, "door");
  // The valid codes are 1 to 6; these are the neighbours on both sides and some far values. The
  // call still returns 1, because 0 is kept for a null object or scene, and no table may be
  // allocated for nothing.
  for (int32_t code : {0, 7, 9, -1, 1000000}) {
    EXPECT_EQ(RegisterEvent(o, code, handler, "x"), 1);
    EXPECT_EQ(o->events, nullptr) << code;
    EXPECT_EQ(RegisterSceneEvent(d3_CurrentUniversePtr, code, handler, "x"), 1);
    EXPECT_EQ(d3_CurrentUniversePtr->events, nullptr) << code;
  }
}

TEST_F(Events, TextsKeepTheirFirst127Characters) {
  d3_Object* o = make(D3_TYPE_MESH, "door");
  std::string text(200, 'x');
  // Index 126 is the 127th character, the last one kept. Keeping 126 would lose the y, and keeping
  // 128 would add an x after it.
  text[126] = 'y';
  RegisterEvent(o, 2, handler, text.c_str());
  EXPECT_EQ(std::string(o->events->entries[2].text), text.substr(0, 127));
  RegisterEvent(o, 3, handler, nullptr);
  EXPECT_STREQ(o->events->entries[3].text, "");
}

TEST_F(Events, NamesAndCodes) {
  struct Case {
    const char* name;
    int32_t code;
  } cases[] = {{"zoom_in_object", 2}, {"ZOOM_OUT_OBJECT", 3}, {"Test", 1},         {"scene_enter", 4},
               {"SCENE_EXIT", 5},     {"scene_supervisor", 6}, {"NONE", 0},        {"nothing", 0},
               {"", 0},               {"SCENE_ENTERED", 0}};
  // Case does not matter but the whole name must match, so SCENE_ENTERED does not pass for
  // SCENE_ENTER. Unknown names give 0, the same as NONE.
  for (const Case& c : cases) EXPECT_EQ(d3e_EventCode(c.name), c.code) << c.name;
  EXPECT_STREQ(d3e_EventName(2), "ZOOM_IN_OBJECT");
  EXPECT_STREQ(d3e_EventName(1), "TEST");
  EXPECT_STREQ(d3e_EventName(6), "SCENE_SUPERVISOR");
  EXPECT_STREQ(d3e_EventName(9), "NONE");
  EXPECT_EQ(d3e_EventCode(nullptr), 0);
}

TEST_F(Events, TheSectionInCodeOrder) {
  d3_Object* o = make(D3_TYPE_MESH, "door");
  // Registered in the reverse of code order, so the expected bytes show that the writer goes by
  // code (2 before 4) and not by time of registration.
  RegisterEvent(o, D3E_SCENE_ENTER, handler, "enter.esc");
  RegisterEvent(o, D3E_ZOOM_IN_OBJECT, handler, "zoom.esc");
  EXPECT_EQ(written(o->events), le32(2) + z("ZOOM_IN_OBJECT") + z("zoom.esc") + z("SCENE_ENTER") + z("enter.esc"));
  // A missing table is still a section: four zero bytes, which keep the reader in step.
  EXPECT_EQ(written(nullptr), le32(0));
}

TEST_F(Events, TheSectionReadsBackThroughTheFactory) {
  d3_Object* o = make(D3_TYPE_MESH, "door");
  for (int32_t code = 1; code < D3E_CODES; ++code)
    RegisterEvent(o, code, handler, (std::string("script") + char('0' + code)).c_str());
  std::string bytes = written(o->events);
  d3_Object* copy = make(D3_TYPE_MESH, "copy");
  bound().clear();
  // Must be set before the read. The section stores names and texts but no handlers, so the reader
  // asks this factory for each one.
  d3e_HandlerFactory = recording_factory;
  ASSERT_TRUE(read_object(bytes, copy));
  ASSERT_NE(copy->events, nullptr);
  for (int32_t code = 1; code < D3E_CODES; ++code) {
    EXPECT_EQ(copy->events->entries[code].handler, handler);
    EXPECT_STREQ(copy->events->entries[code].text, o->events->entries[code].text);
  }
  // One call for each code from 1 to 6, starting with code 1, as the section is in code order.
  ASSERT_EQ(bound().size(), 6u);
  EXPECT_EQ(bound()[0].subject, copy);
  EXPECT_EQ(bound()[0].code, 1);
  // A scene's section binds the current universe; a gzip stream reads alike.
  bound().clear();
  std::vector<uint8_t> gz = zipw_Gzip(le32(1) + z("scene_enter") + z("town.esc"));
  tp_vfs_file* f = vfs_MemOpen(gz.data(), uint32_t(gz.size()), "r");
  ASSERT_TRUE(d3e_ReadSceneEvents(f));
  vfs_fclose(f);
  ASSERT_EQ(bound().size(), 1u);
  EXPECT_EQ(bound()[0].subject, d3_CurrentUniversePtr);
  ASSERT_NE(d3_CurrentUniversePtr->events, nullptr);
  EXPECT_STREQ(d3_CurrentUniversePtr->events->entries[D3E_SCENE_ENTER].text, "town.esc");
  // Without an object the section is read past and nothing is bound.
  bound().clear();
  EXPECT_TRUE(read_object(bytes, nullptr));
  EXPECT_TRUE(bound().empty());
}

TEST_F(Events, HostileSections) {
  std::string long_text(300, 'q');
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    const char* text2; // the entry of code 2 after reading, null for no table
  } cases[] = {
      {"a count of 7", le32(7) + z("ZOOM_IN_OBJECT") + z("a"), false, nullptr},
      {"a negative count", le32(-1), false, nullptr},
      {"a huge count", le32(0x7FFFFFFF), false, nullptr},
      {"a cut count", std::string("\x01\x00", 2), false, nullptr},
      {"nothing at all", "", false, nullptr},
      {"a name cut off", le32(1) + "ZOOM_IN", false, nullptr},
      {"a text cut off", le32(1) + z("ZOOM_IN_OBJECT") + "scr", false, nullptr},
      {"a second entry missing", le32(2) + z("ZOOM_IN_OBJECT") + z("a"), false, "a"},
      {"an unknown name is dropped", le32(1) + z("EXPLODE") + z("boom"), true, nullptr},
      {"a long text is cut and the next entry read", le32(2) + z("ZOOM_OUT_OBJECT") + z(long_text) +
                                                        z("ZOOM_IN_OBJECT") + z("after"),
       true, "after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d3_Object* o = make(D3_TYPE_MESH, "target");
    EXPECT_EQ(read_object(c.bytes, o), c.ok);
    // Both outcomes count as unbound: no table at all, or a table whose entry 2 is empty. The
    // count of 7 exceeds the six codes, so even its complete first entry must not be bound, while
    // entries read before a later cut stay.
    if (!c.text2) {
      EXPECT_TRUE(!o->events || !o->events->entries[2].handler);
    } else {
      ASSERT_NE(o->events, nullptr);
      EXPECT_STREQ(o->events->entries[2].text, c.text2);
    }
    // Only the long text case binds code 3. Its 300 characters are cut to 127 and the rest must be
    // skipped, or the next name would start inside the text.
    if (o->events && o->events->entries[3].handler) {
      EXPECT_EQ(std::string(o->events->entries[3].text), long_text.substr(0, 127));
    }
    d3_KillObject(o);
  }
  // A gzip stream cut in the middle, as a damaged save game holds it.
  std::vector<uint8_t> gz = zipw_Gzip(le32(2) + z("ZOOM_IN_OBJECT") + z(std::string(500, 'a')) +
                                      z("SCENE_EXIT") + z("b"));
  // Half the stream lacks the gzip trailer and the later data, so the read must end in failure.
  gz.resize(gz.size() / 2);
  d3_Object* o = make(D3_TYPE_MESH, "target");
  tp_vfs_file* f = vfs_MemOpen(gz.data(), uint32_t(gz.size()), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(d3e_ReadObjectEvents(f, o));
  vfs_fclose(f);
}

TEST_F(Events, TheDefaultFactorysHandlerReturnsOne) {
  d3e_Handler h = d3e_HandlerFactory(nullptr, 2, "any");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h(nullptr, 2, "any"), 1);
}

} // namespace
