// Engine events. The name table is fixed (two rows share "TEST"); registration allocates a
// subject's table on its first binding and frees it with its last. The section reader checks
// the count against the six codes that can be registered before reading any string.
#include "engine3d/d3_events.h"

#include <cstdio>
#include <cstring>

#include "engine3d/d3_universe.h"
#include "platform/bio.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

// Binds event codes to handlers and texts for objects and scenes, and reads and writes those
// bindings as a file section. Both register calls end in register_in, which owns the table's
// lifetime through the subject's pointer. Reading turns each name into a code, asks
// d3e_HandlerFactory for a handler and registers the pair, so the game's factory has to be
// installed before files are read.
struct EventRow {
  const char* name;
  int32_t code;
};

// Lookups take the first match, so row order decides between rows with the same name or code.
constexpr EventRow kRows[] = {
    {"NONE", D3E_NONE},
    {"TEST", D3E_TEST},
    {"ZOOM_IN_OBJECT", D3E_ZOOM_IN_OBJECT},
    {"ZOOM_OUT_OBJECT", D3E_ZOOM_OUT_OBJECT},
    {"TEST", D3E_TEST},
    {"SCENE_ENTER", D3E_SCENE_ENTER},
    {"SCENE_EXIT", D3E_SCENE_EXIT},
    {"SCENE_SUPERVISOR", D3E_SCENE_SUPERVISOR},
};

// A real function rather than null, since registering null removes a binding; with the default
// factory, bindings read from a file are kept and can be written out again.
int32_t do_nothing(void*, int32_t, const char*) { return 1; }

bool registrable(int32_t code) { return code > D3E_NONE && code < D3E_CODES; }

int32_t register_in(d3e_EventTable** link, int32_t code, d3e_Handler handler, const char* text, const char* tag) {
  if (!registrable(code)) return 1;
  if (handler) {
    if (!*link) *link = static_cast<d3e_EventTable*>(m_alloc_debug(sizeof(d3e_EventTable), tag));
    if (!*link) return 1;
    d3e_Event& e = (*link)->entries[code];
    // Leaves room for the terminator, so longer text is cut; null text is stored as an empty
    // string.
    size_t n = text ? strnlen(text, D3E_TEXT - 1) : 0;
    if (n) std::memcpy(e.text, text, n);
    e.text[n] = 0;
    e.handler = handler;
    return 1;
  }
  if (!*link || !(*link)->entries[code].handler) return 1;
  (*link)->entries[code] = d3e_Event{};
  // The table is released only once no handler remains, and the subject's pointer is cleared with
  // it.
  for (const d3e_Event& e : (*link)->entries)
    if (e.handler) return 1;
  m_free_debug(*link);
  *link = nullptr;
  return 1;
}

void log_error(const char* what) { err_Log(__FILE__, __LINE__, what, ERR_CH_D3); }

// Reads the section and hands each binding to the callback; false for a bad count or a cut.
template <typename Bind>
bool read_section(tp_vfs_file* file, Bind bind) {
  int32_t count = 0;
  if (bio_rd_dword(file, &count) != 4) {
    log_error("d3e_ReadEvents: event section cut off");
    return false;
  }
  if (count < 0 || count > D3E_CODES - 1) {
    char text[80];
    std::snprintf(text, sizeof text, "d3e_ReadEvents: invalid event count %d", int(count));
    log_error(text);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    char name[D3E_STRING], text[D3E_STRING];
    // Bindings handed over before a cut stay registered, although the read as a whole reports
    // false.
    if (bio_rd_string(file, name, D3E_STRING) != 1 || bio_rd_string(file, text, D3E_STRING) != 1) {
      log_error("d3e_ReadEvents: event section cut off");
      return false;
    }
    // An unknown name becomes D3E_NONE, which registration ignores, so the remaining entries are
    // still read.
    bind(d3e_EventCode(name), text);
  }
  return true;
}

} // namespace

d3e_Handler d3e_DefaultFactory(void*, int32_t, const char*) { return do_nothing; }
d3e_Factory d3e_HandlerFactory = d3e_DefaultFactory;

int32_t d3e_EventCode(const char* name) {
  if (!name) return D3E_NONE;
  for (const EventRow& r : kRows)
    if (bio_NameCompare(r.name, name) == 0) return r.code;
  return D3E_NONE;
}

const char* d3e_EventName(int32_t code) {
  for (const EventRow& r : kRows)
    if (r.code == code) return r.name;
  return "NONE";
}

int32_t RegisterEvent(d3_Object* obj, int32_t code, d3e_Handler handler, const char* text) {
  if (!obj) return 0;
  return register_in(&obj->events, code, handler, text, "d3e:RegisterEvent(eventtable)");
}

int32_t RegisterSceneEvent(d3_Universe* scene, int32_t code, d3e_Handler handler, const char* text) {
  if (!scene) return 0;
  return register_in(&scene->events, code, handler, text, "d3e:RegisterSceneEvent(eventtable)");
}

// The owner's pointer is not cleared here; the caller must drop it.
void d3e_FreeTable(d3e_EventTable* table) { m_free_debug(table); }

bool d3e_WriteEvents(tp_vfs_file* file, const d3e_EventTable* table) {
  int32_t count = 0;
  // Entries are counted first because the count precedes them in the section; a null table writes
  // just a zero.
  if (table)
    for (const d3e_Event& e : table->entries)
      if (e.handler) ++count;
  bool ok = bio_wr_dword(file, uint32_t(count)) == 4;
  for (int32_t code = 0; table && code < D3E_CODES; ++code) {
    const d3e_Event& e = table->entries[code];
    if (!e.handler) continue;
    const char* name = d3e_EventName(code);
    // The call stands before "&& ok" so that writing goes on after a failure; success means the
    // length plus the terminator was written.
    ok = bio_wr_string(file, name) == int32_t(std::strlen(name) + 1) && ok;
    ok = bio_wr_string(file, e.text) == int32_t(std::strlen(e.text) + 1) && ok;
  }
  return ok;
}

bool d3e_ReadObjectEvents(tp_vfs_file* file, d3_Object* obj) {
  return read_section(file, [obj](int32_t code, const char* text) {
    // Without an object the bindings are dropped, but the section is still read, leaving the file
    // positioned after it.
    if (!obj) return;
    RegisterEvent(obj, code, d3e_HandlerFactory(obj, code, text), text);
  });
}

bool d3e_ReadSceneEvents(tp_vfs_file* file) {
  return read_section(file, [](int32_t code, const char* text) {
    // Bindings go to the universe that is current while reading; the factory is called before
    // RegisterSceneEvent checks for null, so it can receive a null subject.
    d3_Universe* scene = d3_CurrentUniversePtr;
    RegisterSceneEvent(scene, code, d3e_HandlerFactory(scene, code, text), text);
  });
}
