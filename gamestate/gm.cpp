// Game model tables: allocation and loading of the prototype files, the id lookup, the
// prototype lookups by name, the producer and object level tables, handles and list heads.
#include "gamestate/gm.h"

#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/eval_preis.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/path.h"

#include <cstdio>
#include <cstring>

// The four tables exist from gm_Open to gm_Close and are null otherwise. In the two instance
// tables a prototype of 0 marks a free slot.
gm_GebaeudeProt* lpGebaeudePROT = nullptr;
gm_GebaeudeInst* lpGebaeudeINST = nullptr;
gm_ObjektProt* lpObjektePROT = nullptr;
gm_ObjektInst* lpObjekteINST = nullptr;
gm_Character gm_Characters[GM_MAX_CHARACTERS];
gm_Dynastie gm_Dynastien[GM_MAX_DYNASTIEN];
gm_Stadt gm_Staedte[GM_MAX_STAEDTE];
gm_Markt gm_Maerkte[GM_MAX_MAERKTE];
int8_t gm_ProducerTable[GM_PRODUCER_GROUPS];
int8_t gm_ObjektLevel[GM_MAX_OBJ_PROT];

int32_t gm_IdCounter = 0;
// Must equal the number of object slots in use: the id searches stop after meeting that many, so a
// count that is too low would hide objects near the end.
int32_t gm_ObjektCount = 0;
int32_t gm_CharacterCount = 0;
int32_t gm_DynastieCount = 0;
int32_t gm_RunningNumber = 0;

namespace {

constexpr int ROOM_KLASSE = 2;
constexpr int ENTRANCE_HALL = 253;

// Reads exactly size bytes of directory + name into table; false when the file is missing
// or not exactly that long (a short file must not leave a half-zero table running).
bool load_file(const char* directory, const char* name, void* table, long size) {
  char path[PATH_MAX_LEN];
  int n = std::snprintf(path, sizeof(path), "%s%s", directory ? directory : "", name);
  // A path cut off by the buffer is refused here, so a wrong file is not opened under a shortened
  // name.
  if (n < 0 || n >= int(sizeof(path))) return false;
  FILE* f = path_fopen(path, "rb");
  if (!f) return false;
  // The length is compared before reading, so a file of the wrong size leaves the table untouched.
  bool ok = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == size && std::fseek(f, 0, SEEK_SET) == 0 &&
            std::fread(table, 1, size_t(size), f) == size_t(size);
  std::fclose(f);
  return ok;
}

// Counts the room slots created with the building into its rooms byte.
void add_room_slots() {
  for (int g = 0; g < GM_MAX_GEB_PROT; ++g) {
    gm_GebaeudeProt& p = lpGebaeudePROT[g];
    int rooms = 0;
    for (int s = 0; s < GM_PROT_SLOTS; ++s) {
      int16_t slot = p.slots[s];
      // The empty marker -1 also has the top bit set, so it needs its own test. Otherwise the bit
      // marks a slot created with the building, and the low 15 bits hold the object prototype.
      if (slot == -1 || (uint16_t(slot) & 0x8000) == 0) continue;
      int obj = slot & 0x7fff;
      if (obj != ENTRANCE_HALL && gm_ObjKlasse(obj) == ROOM_KLASSE) ++rooms;
    }
    // Adds to the count read from the file, so it may run only once per load.
    p.raeume = uint8_t(p.raeume + rooms);
  }
}

// Length of the run of consecutive building prototypes from start with start's class.
int class_run(int start) {
  if (start < 0 || start >= GM_MAX_GEB_PROT) return 0;
  int n = 0;
  uint8_t k = lpGebaeudePROT[start].klasse;
  while (start + n < GM_MAX_GEB_PROT && lpGebaeudePROT[start + n].klasse == k) ++n;
  return n;
}

// Groups without an entry in the producer table, or beyond its end, yield prototype 0.
int8_t producer_of(int obj) {
  uint8_t group = lpObjektePROT[obj].produzent;
  return group < GM_PRODUCER_GROUPS ? gm_ProducerTable[group] : 0;
}

} // namespace

// Returns 0, or a code from -1 to -6 naming the allocation or file that failed. After a failure
// the tables obtained so far stay allocated until gm_Close. Close an open model before opening
// again, as the table pointers are simply overwritten.
int gm_Open(const char* directory) {
  gm_InitMaerkte();
  lpGebaeudePROT = static_cast<gm_GebaeudeProt*>(
      m_alloc_debug(sizeof(gm_GebaeudeProt) * GM_MAX_GEB_PROT, "q7_gm:lpGebaeudePROT"));
  if (!lpGebaeudePROT) return -1;
  lpGebaeudeINST = static_cast<gm_GebaeudeInst*>(
      m_alloc_debug(sizeof(gm_GebaeudeInst) * GM_MAX_GEBAEUDE, "q7_gm:lpGebaeudeINST"));
  if (!lpGebaeudeINST) return -2;
  // Zeroed before the first file is read, so that gm_Close after a failed load finds no building
  // in use.
  std::memset(lpGebaeudeINST, 0, sizeof(gm_GebaeudeInst) * GM_MAX_GEBAEUDE);
  if (!load_file(directory, "A_Geb.dat", lpGebaeudePROT, GM_GEB_FILE_SIZE)) {
    err_Message("The building prototype file A_Geb.dat is missing or damaged.");
    return -3;
  }
  lpObjektePROT = static_cast<gm_ObjektProt*>(
      m_alloc_debug(sizeof(gm_ObjektProt) * GM_MAX_OBJ_PROT, "q7_gm:lpObjektePROT"));
  if (!lpObjektePROT) return -4;
  lpObjekteINST = static_cast<gm_ObjektInst*>(
      m_alloc_debug(sizeof(gm_ObjektInst) * GM_MAX_OBJEKTE, "q7_gm:lpObjekteINST"));
  if (!lpObjekteINST) return -5;
  std::memset(lpObjekteINST, 0, sizeof(gm_ObjektInst) * GM_MAX_OBJEKTE);
  if (!load_file(directory, "A_Obj.dat", lpObjektePROT, GM_OBJ_FILE_SIZE)) {
    err_Message("The object prototype file A_Obj.dat is missing or damaged.");
    return -6;
  }
  // Needs both prototype files in memory, since it matches the building slots with the objects'
  // producer groups.
  gm_CalcObjektLevels();
  // Price words are filled once, in prototype order, before any screen asks for a price.
  eval_FillPreise();
  gm_ClearCharacters();
  // Comes after the object file because it looks up each slot's class there.
  add_room_slots();
  return 0;
}

// Buildings are deleted while all tables still exist, and only then is the memory released. A
// second call finds null pointers and does nothing.
int gm_Close() {
  if (lpGebaeudeINST) {
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
      if (lpGebaeudeINST[i].prototype != 0) gm_DeleteGebaeude(&lpGebaeudeINST[i]);
  }
  // Holds the addresses of the pointers, so each can be set to null after freeing; the lookups
  // then return nothing instead of reading released memory.
  void** tables[] = {reinterpret_cast<void**>(&lpGebaeudePROT), reinterpret_cast<void**>(&lpGebaeudeINST),
                     reinterpret_cast<void**>(&lpObjektePROT), reinterpret_cast<void**>(&lpObjekteINST)};
  for (void** t : tables) {
    if (*t) m_free_debug(*t);
    *t = nullptr;
  }
  return 0;
}

// Empties the building table but keeps it allocated, unlike gm_Close.
void gm_ClearGebaeude() {
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0) gm_DeleteGebaeude(&lpGebaeudeINST[i]);
  std::memset(lpGebaeudeINST, 0, sizeof(gm_GebaeudeInst) * GM_MAX_GEBAEUDE);
  gm_ResetGebaeudeSideTables();
}

void gm_ClearObjekte() {
  if (!lpObjekteINST) return;
  // Every list and every slot's figure lives in what is zeroed here: no object needs taking
  // out of its list first.
  std::memset(lpObjekteINST, 0, sizeof(gm_ObjektInst) * GM_MAX_OBJEKTE);
  gm_ObjektCount = 0;
  gm_ResetObjektSideTables();
  // No list head may name a slot of the zeroed table.
  if (lpGebaeudeINST)
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) lpGebaeudeINST[i].objekte = 0;
  for (gm_Character& c : gm_Characters) c.objekte = 0;
}

// Closing comes first because deleting the buildings works on the model that the following lines
// wipe.
void gm_Reset() {
  gm_Close();
  std::memset(gm_Characters, 0, sizeof(gm_Characters));
  std::memset(gm_Dynastien, 0, sizeof(gm_Dynastien));
  std::memset(gm_Staedte, 0, sizeof(gm_Staedte));
  std::memset(gm_Maerkte, 0, sizeof(gm_Maerkte));
  std::memset(gm_ProducerTable, 0, sizeof(gm_ProducerTable));
  std::memset(gm_ObjektLevel, 0, sizeof(gm_ObjektLevel));
  gm_IdCounter = gm_ObjektCount = gm_CharacterCount = gm_DynastieCount = gm_RunningNumber = 0;
  gm_ResetDate();
  gm_ResetGebaeudeSideTables();
  gm_ResetObjektSideTables();
  gm_ResetGebaeudeQuery();
  gm_ResetObjektQuery();
  gm_ResetMarkt();
}

// The non-null output pointers choose which tables are searched, in the order characters,
// buildings, objects. The result tells which one was filled: 3, 1 or 2, and 0 for no match.
int gm_FindById(gm_GebaeudeInst** geb, gm_ObjektInst** obj, gm_Character** chr, int32_t id) {
  // This return leaves the outputs as they were, so callers must go by the result and not by the
  // pointers.
  if (!lpObjektePROT) return 0;
  if (geb) *geb = nullptr;
  if (obj) *obj = nullptr;
  if (chr) *chr = nullptr;
  if (chr) {
    for (gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && c.id == id) {
        *chr = &c;
        return 3;
      }
  }
  if (geb && lpGebaeudeINST) {
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
      if (lpGebaeudeINST[i].prototype != 0 && lpGebaeudeINST[i].id == id) {
        *geb = &lpGebaeudeINST[i];
        return 1;
      }
  }
  if (obj && lpObjekteINST) {
    // Counting the used slots lets the search stop after the last object instead of walking the
    // free rest of the table.
    int seen = 0;
    for (int i = 0; i < GM_MAX_OBJEKTE && seen < gm_ObjektCount; ++i) {
      if (lpObjekteINST[i].prototype == 0) continue;
      ++seen;
      if (lpObjekteINST[i].id == id) {
        *obj = &lpObjekteINST[i];
        return 2;
      }
    }
  }
  return 0;
}

// The walk ends after the last object in use: the table is mostly free slots.
gm_ObjektInst* gm_FindObjekt(int32_t id) {
  if (!lpObjekteINST) return nullptr;
  for (int i = 0, seen = 0; i < GM_MAX_OBJEKTE && seen < gm_ObjektCount; ++i) {
    if (lpObjekteINST[i].prototype == 0) continue;
    ++seen;
    if (lpObjekteINST[i].id == id) return &lpObjekteINST[i];
  }
  return nullptr;
}

gm_GebaeudeInst* gm_FindGebaeude(int32_t id) {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0 && lpGebaeudeINST[i].id == id) return &lpGebaeudeINST[i];
  return nullptr;
}

int gm_CompareName(const char* a, const char* b) { return path_CompareNoCase(a, b); }

// Returns the first match without regard to case. 0 means not found, so a match on prototype 0
// cannot be told from a failure.
int gm_FindObjektProt(const char* name) {
  if (!lpObjektePROT || !name) return 0;
  for (int i = 0; i < GM_MAX_OBJ_PROT; ++i) {
    // A name may fill its field without a closing zero; the extra byte in the copy supplies it.
    char n[GM_NAME_LEN + 1] = {};
    std::memcpy(n, lpObjektePROT[i].name, GM_NAME_LEN);
    if (gm_CompareName(n, name) == 0) return i;
  }
  return 0;
}

int gm_FindGebaeudeProt(const char* name) {
  if (!lpGebaeudePROT || !name) return 0;
  for (int i = 0; i < GM_MAX_GEB_PROT; ++i) {
    // The same closing zero is needed here for building names.
    char n[GM_NAME_LEN + 1] = {};
    std::memcpy(n, lpGebaeudePROT[i].name, GM_NAME_LEN);
    if (gm_CompareName(n, name) == 0) return i;
  }
  return 0;
}

int gm_CheckObjektKlasse(int prototype) {
  // An unknown prototype has class 0 and so falls to the default.
  switch (gm_ObjKlasse(prototype)) {
  case 1: case 3: case 4: case 11: case 26: case 27: case 28: return 1;
  default: return 0;
  }
}

// Gives each object the lowest building prototype, within its producer's run of equal classes,
// that matches the buildings listing it. Objects in no slot list fall back to their producer's
// first prototype.
void gm_CalcObjektLevels() {
  static constexpr struct { int group; int8_t prot; } kProducers[] = {
      {6, 41}, {7, 50}, {8, 47}, {9, 20}, {10, 33}, {11, 23}, {12, 53}, {14, 30}, {15, 31}, {16, 32}};
  std::memset(gm_ProducerTable, 0, sizeof(gm_ProducerTable));
  for (auto p : kProducers) gm_ProducerTable[p.group] = p.prot;
  // GM_MAX_GEB_PROT serves as "not listed yet": it lies above any real prototype, so the first
  // candidate replaces it. Filling by bytes works because the elements are one byte wide.
  std::memset(gm_ObjektLevel, GM_MAX_GEB_PROT, sizeof(gm_ObjektLevel));
  if (!lpGebaeudePROT || !lpObjektePROT) return;
  int run_start = 0;
  for (int g = 0; g < GM_MAX_GEB_PROT; ++g) {
    if (g == 0 || lpGebaeudePROT[g].klasse != lpGebaeudePROT[g - 1].klasse) run_start = g;
    int c = g - run_start;
    // At least 1, since the run contains g itself, so the division below cannot be by zero.
    int m = class_run(run_start);
    const gm_GebaeudeProt& p = lpGebaeudePROT[g];
    int count = p.slot_count < GM_PROT_SLOTS ? p.slot_count : GM_PROT_SLOTS;
    for (int s = 0; s < count; ++s) {
      if (p.slots[s] == -1) continue;
      int obj = p.slots[s] & 0x7fff;
      if (obj >= GM_MAX_OBJ_PROT) continue;
      int h = producer_of(obj);
      int i = class_run(h);
      // Maps the building's place in its own run onto the producer's run. With h = 41, a producer
      // run of 3 and the fourth of six buildings, this is 41 + 3 * 3 / 6 = 42.
      int8_t candidate = int8_t(h + c * i / m);
      if (gm_ObjektLevel[obj] > candidate) gm_ObjektLevel[obj] = candidate;
    }
  }
  for (int o = 0; o < GM_MAX_OBJ_PROT; ++o)
    if (gm_ObjektLevel[o] == GM_MAX_GEB_PROT) gm_ObjektLevel[o] = producer_of(o);
}

// Returns null for an index outside the table or before loading, so callers must test the result.
gm_GebaeudeProt* gm_GebProt(int prototype) {
  if (!lpGebaeudePROT || prototype < 0 || prototype >= GM_MAX_GEB_PROT) return nullptr;
  return &lpGebaeudePROT[prototype];
}

gm_ObjektProt* gm_ObjProt(int prototype) {
  if (!lpObjektePROT || prototype < 0 || prototype >= GM_MAX_OBJ_PROT) return nullptr;
  return &lpObjektePROT[prototype];
}

// Class 0 also stands for an unknown prototype.
uint8_t gm_ObjKlasse(int prototype) {
  const gm_ObjektProt* p = gm_ObjProt(prototype);
  return p ? p->klasse : 0;
}

uint8_t gm_GebKlasse(const gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* p = geb ? gm_GebProt(geb->prototype) : nullptr;
  return p ? p->klasse : 0;
}

// Handles are the slot number plus one: slot 0 becomes 1, and 0 is left to mean none. Zeroed
// memory therefore reads as "no link".
uint32_t gm_ObjektHandle(const gm_ObjektInst* obj) {
  int slot = gm_ObjektSlot(obj);
  return slot < 0 ? 0 : uint32_t(slot + 1);
}

// A handle names a slot, not a particular object: a freed slot gives null, but a reused one gives
// its new occupant. Links have to be cleared when an object goes.
gm_ObjektInst* gm_ObjektFromHandle(uint32_t handle) {
  if (!lpObjekteINST || handle == 0 || handle > uint32_t(GM_MAX_OBJEKTE)) return nullptr;
  gm_ObjektInst* o = &lpObjekteINST[handle - 1];
  return o->prototype != 0 ? o : nullptr;
}

uint32_t gm_GebaeudeHandle(const gm_GebaeudeInst* geb) {
  int slot = gm_GebaeudeSlot(geb);
  return slot < 0 ? 0 : uint32_t(slot + 1);
}

gm_GebaeudeInst* gm_GebaeudeFromHandle(uint32_t handle) {
  if (!lpGebaeudeINST || handle == 0 || handle > uint32_t(GM_MAX_GEBAEUDE)) return nullptr;
  gm_GebaeudeInst* g = &lpGebaeudeINST[handle - 1];
  return g->prototype != 0 ? g : nullptr;
}

// A pointer from outside the table, such as one to a copied building, gives -1 and therefore
// handle 0.
int gm_GebaeudeSlot(const gm_GebaeudeInst* geb) {
  if (!geb || !lpGebaeudeINST || geb < lpGebaeudeINST || geb >= lpGebaeudeINST + GM_MAX_GEBAEUDE) return -1;
  return int(geb - lpGebaeudeINST);
}

int gm_ObjektSlot(const gm_ObjektInst* obj) {
  if (!obj || !lpObjekteINST || obj < lpObjekteINST || obj >= lpObjekteINST + GM_MAX_OBJEKTE) return -1;
  return int(obj - lpObjekteINST);
}

// A free entry is marked by its own slot field, not by a prototype as in the building and object
// tables.
gm_Character* gm_CharacterAt(uint16_t slot) {
  if (slot >= GM_MAX_CHARACTERS || gm_Characters[slot].slot == GM_SLOT_NONE) return nullptr;
  return &gm_Characters[slot];
}

// The head is the address of the field holding the first handle. This lets the same list functions
// serve buildings, objects and characters without knowing which one owns the list.
gm_ListHead gm_GebListe(gm_GebaeudeInst* geb) {
  return geb ? reinterpret_cast<uint8_t*>(geb) + offsetof(gm_GebaeudeInst, objekte) : nullptr;
}

gm_ListHead gm_ObjListe(gm_ObjektInst* obj) {
  return obj ? reinterpret_cast<uint8_t*>(obj) + offsetof(gm_ObjektInst, children) : nullptr;
}

gm_ListHead gm_CharListe(gm_Character* chr) {
  return chr ? reinterpret_cast<uint8_t*>(chr) + offsetof(gm_Character, objekte) : nullptr;
}

gm_ObjektInst* gm_ListFirst(const void* head) {
  if (!head) return nullptr;
  uint32_t h;
  // Copied bytewise because the head arrives as an untyped address.
  std::memcpy(&h, head, sizeof(h));
  return gm_ObjektFromHandle(h);
}

// A null object writes handle 0 and so empties the list; the head itself must not be null.
void gm_ListSetFirst(void* head, gm_ObjektInst* obj) {
  uint32_t h = gm_ObjektHandle(obj);
  std::memcpy(head, &h, sizeof(h));
}

gm_ObjektInst* gm_FirstObjekt(const gm_GebaeudeInst* geb) { return geb ? gm_ObjektFromHandle(geb->objekte) : nullptr; }
gm_ObjektInst* gm_Children(const gm_ObjektInst* obj) { return obj ? gm_ObjektFromHandle(obj->children) : nullptr; }
gm_ObjektInst* gm_Next(const gm_ObjektInst* obj) { return obj ? gm_ObjektFromHandle(obj->next) : nullptr; }
gm_ObjektInst* gm_CharObjekte(const gm_Character* chr) { return chr ? gm_ObjektFromHandle(chr->objekte) : nullptr; }

gm_GebaeudeInst* gm_GetArbeitsplatz(const gm_Character* chr) {
  return chr ? gm_GebaeudeFromHandle(chr->arbeitsplatz) : nullptr;
}
gm_GebaeudeInst* gm_GetWohnsitz(const gm_Character* chr) { return chr ? gm_GebaeudeFromHandle(chr->wohnsitz) : nullptr; }
// A null building clears the workplace, as its handle is 0. Unlike the getters, the two setters
// need a real character.
void gm_SetArbeitsplatz(gm_Character* chr, const gm_GebaeudeInst* geb) { chr->arbeitsplatz = gm_GebaeudeHandle(geb); }
void gm_SetWohnsitz(gm_Character* chr, const gm_GebaeudeInst* geb) { chr->wohnsitz = gm_GebaeudeHandle(geb); }

// Copying allows an offset that is not aligned for a 32-bit read. The value is in the machine's
// own byte order, and the caller must ensure that four bytes exist from the offset on.
int32_t gm_GetInt32(const uint8_t* bytes, int offset) {
  int32_t v;
  std::memcpy(&v, bytes + offset, sizeof(v));
  return v;
}

void gm_SetInt32(uint8_t* bytes, int offset, int32_t value) { std::memcpy(bytes + offset, &value, sizeof(value)); }
