// The game model's sections. Each record is one table of fields over the model's record (or
// a staging record where the file holds ids in place of handles); the counted sections check
// their counts against the tables before a record is read, and each record is checked before
// the next one is read, so a refused file leaves no slot, prototype or handle outside its
// table behind.
#include "gamestate/savegame/ls_sections.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "actions/he.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "gamestate/savegame/ls_field.h"
#include "platform/txt.h"
#include "scripts/cmb.h"
#include "town/town_services.h"

// Saves and loads the game model's tables, from objects and buildings to the town state. A save
// function opens a writer on the file, sends records through a field table and reports success
// only if the closing flush works. Its load partner walks the same table in the same order,
// because nothing in the stream names a field. References that cannot be resolved while reading,
// such as a person's workplace or the current player, are parked in ls_Refs as ids, serials or
// slots for the later fix-ups. Records whose position matters carry their slot, while objects and
// buildings are packed from slot 0 on loading.
ls_LoadRefs ls_Refs;

namespace {

constexpr int32_t FARBE_BASIS = 1342;    // a person's colour code is stored relative to it
constexpr int32_t PORTRAIT_BASIS = 1462; // and the portrait to this
constexpr int PLANT_MAP_BYTES = GM_PLANT_ENTRIES * GM_PLANT_ENTRY_SIZE;

// ---- objects ----

constexpr ls_Field kObjekt[] = {
    ls_Int(LS_M(gm_ObjektInst, prototype)), ls_Int(LS_M(gm_ObjektInst, id)),
    ls_Int(LS_M(gm_ObjektInst, parent_id)), ls_Int(LS_M(gm_ObjektInst, holder_id)),
    ls_Int(LS_M(gm_ObjektInst, amount)),    ls_Int(LS_M(gm_ObjektInst, condition)),
    ls_Int(LS_M(gm_ObjektInst, flag)),      ls_Bytes(LS_M(gm_ObjektInst, class_data)),
};
static_assert(ls_FitsRecord(kObjekt, sizeof(gm_ObjektInst)));

// ---- buildings ----

// A plant map entry: id, a kept value, x, y, kind, the link in the fifth word, size and
// stage; the 3D object in the last word is not stored.
struct PlantEntry {
  // The layout must match the raw entries of the plant map: class_area casts nothing per field but
  // hands the map's bytes to kPlant, and marks free entries by the offset of stufe. The two pad
  // bytes bring link to offset 16 and the whole entry to 24 bytes.
  int32_t id;
  int32_t wert;
  uint8_t x, y;
  int16_t art;
  uint8_t groesse;
  uint8_t stufe;
  uint8_t pad[2];
  int32_t link;
  uint32_t objekt;
};
static_assert(sizeof(PlantEntry) == GM_PLANT_ENTRY_SIZE);
static_assert(offsetof(PlantEntry, stufe) == 13 && offsetof(PlantEntry, link) == 16);

// The order here is the file's, not the memory's: link comes before groesse and stufe although it
// lies behind them in the entry. The object word is set to 0, so no 3D object of an earlier
// session survives in a loaded map.
constexpr ls_Field kPlant[] = {
    ls_Int(LS_M(PlantEntry, id)),    ls_Int(LS_M(PlantEntry, wert)),    ls_Int(LS_M(PlantEntry, x)),
    ls_Int(LS_M(PlantEntry, y)),     ls_Int(LS_M(PlantEntry, art)),     ls_Int(LS_M(PlantEntry, link)),
    ls_Int(LS_M(PlantEntry, groesse)), ls_Int(LS_M(PlantEntry, stufe)), ls_Set(LS_M(PlantEntry, objekt), 0),
};
static_assert(ls_FitsRecord(kPlant, sizeof(PlantEntry)));

constexpr ls_Field kKlassenDaten[] = {ls_Bytes(LS_M(gm_GebaeudeInst, klassen_daten))};
static_assert(ls_FitsRecord(kKlassenDaten, sizeof(gm_GebaeudeInst)));

// A map of free entries, written for a garden that has none.
uint8_t free_map[PLANT_MAP_BYTES];

// The class area: a garden's plant map in place of its 48 bytes.
bool class_area(uint8_t* record, bool reading, ls_Nested* out) {
  // The cast holds because class_area is used only by kGebaeude, whose records are
  // gm_GebaeudeInst. The prototype tested next must already be in the record, so its field has to
  // stay ahead of the variant field in that table.
  auto* geb = reinterpret_cast<gm_GebaeudeInst*>(record);
  if (geb->prototype != GM_GARDEN) {
    *out = {kKlassenDaten, std::size(kKlassenDaten), record, 0, 1};
    return true;
  }
  // Reading needs a new map to fill, while writing only looks up the one the garden has. A failed
  // allocation makes the read fail; a missing map at writing is no error and is replaced by
  // free_map.
  uint8_t* map = reading ? gm_AllocPlantMap(geb) : gm_GetPlantMap(geb);
  if (!map && reading) return false;
  if (!map) {
    // A stage of 0xff marks an entry as free. The other bytes of the static array stay 0, and the
    // map has the full GM_PLANT_ENTRIES entries, so a garden takes the same room in the file with
    // or without plants.
    for (int e = 0; e < GM_PLANT_ENTRIES; ++e) free_map[e * GM_PLANT_ENTRY_SIZE + offsetof(PlantEntry, stufe)] = 0xff;
    map = free_map;
  }
  *out = {kPlant, std::size(kPlant), map, GM_PLANT_ENTRY_SIZE, GM_PLANT_ENTRIES};
  return true;
}

// The bit pattern of 1.0 as a 32-bit float, given as an integer because the field's default is set
// through an integer field.
constexpr int32_t FLOAT_ONE = 0x3f800000; // the price factor a building gets at creation

// The sequence is the file format, so moving a line breaks existing saves. Both version bounds are
// inclusive: a file of version 65602 holds neither flags nor script_id, and gets 1 in flags[0] and
// -1 as script_id, while one of 65603 supplies both. The retired 4 bytes are still stepped over up
// to 65585, else the fields after them would be read from the wrong place.
constexpr ls_Field kGebaeude[] = {
    ls_Int(LS_M(gm_GebaeudeInst, prototype)),
    ls_Int(LS_M(gm_GebaeudeInst, id)),
    ls_Text(LS_M(gm_GebaeudeInst, name)),
    ls_Int(LS_M(gm_GebaeudeInst, besitzer)),
    ls_Int(LS_M(gm_GebaeudeInst, betreiber)),
    ls_Int(LS_M(gm_GebaeudeInst, eingang)),
    ls_Int(LS_M(gm_GebaeudeInst, wert7)),
    ls_Int(LS_M(gm_GebaeudeInst, wert8)),
    ls_Set(LS_M(gm_GebaeudeInst, figur), 5000),
    ls_Int(LS_M(gm_GebaeudeInst, prod_zeile)),
    ls_Int(LS_M(gm_GebaeudeInst, wert11)),
    ls_Int(LS_M(gm_GebaeudeInst, budget_wert)),
    ls_Int(LS_M(gm_GebaeudeInst, wert13)),
    ls_State4(LS_M(gm_GebaeudeInst, zustand14)),
    ls_Int(LS_M(gm_GebaeudeInst, wert15)),
    ls_Int(LS_M(gm_GebaeudeInst, faktor)).from(65576).def(FLOAT_ONE),
    ls_Skip("retired", 4).until(65585),
    ls_Int(LS_M(gm_GebaeudeInst, status)),
    ls_Int(LS_M(gm_GebaeudeInst, zustand)),
    ls_Variant(LS_M(gm_GebaeudeInst, klassen_daten), class_area),
    ls_Set(LS_M(gm_GebaeudeInst, wert23), -1),
    ls_Bytes(LS_M(gm_GebaeudeInst, flags)).from(65603),
    ls_Set(LS_E(gm_GebaeudeInst, flags, 0, 1), 1).until(65602),
    ls_Int(LS_M(gm_GebaeudeInst, script_id)).from(65603).def(-1),
};
static_assert(ls_FitsRecord(kGebaeude, sizeof(gm_GebaeudeInst)));

constexpr ls_Field kBauplatz[] = {
    ls_Text(LS_M(stadt_Bauplatz, name)),         ls_Int(LS_M(stadt_Bauplatz, unten), 4),
    ls_Bytes(LS_M(stadt_Bauplatz, unten_extra)), ls_Int(LS_M(stadt_Bauplatz, oben), 4),
    ls_Bytes(LS_M(stadt_Bauplatz, oben_extra)),
};
static_assert(ls_FitsRecord(kBauplatz, sizeof(stadt_Bauplatz)));

// ---- dynasties (words count the record's 32-bit words from 1; words 6 to 28 are worte) ----

constexpr ls_Field kDynastie[] = {
    ls_Int(LS_M(gm_Dynastie, in_use)),
    ls_Text(LS_M(gm_Dynastie, name)),
    ls_Int(LS_E(gm_Dynastie, worte, 0, 1)),           // word 6
    ls_Int(LS_E(gm_Dynastie, worte, 5, 1)).from(65580), // word 11
    ls_Int(LS_E(gm_Dynastie, worte, 2, 2), 4),        // words 8 and 9
    ls_Int(LS_E(gm_Dynastie, worte, 6, 4), 4),        // 12 to 15
    ls_Int(LS_E(gm_Dynastie, worte, 11, 3), 4),       // 17 to 19
    ls_Int(LS_E(gm_Dynastie, worte, 14, 5), 4),       // 20 to 24
    ls_Int(LS_E(gm_Dynastie, worte, 10, 1)),          // 16
    ls_Int(LS_E(gm_Dynastie, worte, 19, 3), 4),       // 25 to 27
    ls_Bytes(LS_M(gm_Dynastie, beste_berufe)),
    ls_Int(LS_M(gm_Dynastie, wort33)),
    ls_Bytes(LS_M(gm_Dynastie, block1)),
    ls_Bytes(LS_M(gm_Dynastie, block2)),
    ls_Int(LS_M(gm_Dynastie, letztes)),
    ls_Int(LS_E(gm_Dynastie, worte, 22, 1)), // 28, between word 27 and the grades
};
// Index i of worte is word i + 6, so index 5 is word 11. Indexes 1 and 4, words 7 and 10, have no
// field here and keep the 0 that ls_LoadDynastien puts there first.
static_assert(ls_FitsRecord(kDynastie, sizeof(gm_Dynastie)));

// ---- person slots ----

// A person as the file holds it: the record, and in place of its handles the ids and serials.
struct PersonRec {
  // Only this part is copied into gm_Characters. Its handles have no field in kPerson; the four
  // members below stand in for them, with -1 for none.
  gm_Character chr;
  int32_t arbeitsplatz_id;
  int32_t wohnsitz_id;
  int32_t handlung_serial;
  int32_t figur_slot;
};

// The table runs over a PersonRec, so offsets of a person's members must be taken through chr and
// not from gm_Character itself.
#define LS_P(member) LS_M(PersonRec, chr.member)

// Order matters inside the table too: for files up to 65597 the field after aktion overwrites its
// first element with 4, so it must follow the field that reads the array. Fields with a default of
// -1 need it because 0 would be a valid-looking value in files that lack them.
constexpr ls_Field kPerson[] = {
    ls_Int(LS_P(slot)),
    ls_Int(LS_P(wert_vor_rivale)).from(65598).def(-1),
    ls_Int(LS_P(kind)),
    ls_Int(LS_P(id)),
    ls_Int(LS_P(active)),
    ls_Int(LS_P(sex)),
    ls_Int(LS_P(age)),
    ls_Int(LS_P(klasse)),
    ls_Int(LS_P(titel)),
    ls_Int(LS_P(vitalitaet), 4),
    ls_Int(LS_P(todes_runde)).from(65595),
    ls_Int(LS_P(zustand)).from(65595),
    ls_Text(LS_P(vorname)),
    ls_Text(LS_P(nachname)).from(65585),
    ls_Int(LS_P(dynastie)),
    ls_Bias(LS_P(farbe), FARBE_BASIS),
    ls_Int(LS_P(generation)),
    ls_Int(LS_P(verwandte), 4),
    ls_Int(LS_P(wert_f)),
    ls_Bytes(LS_P(talente)),
    ls_Bytes(LS_P(wuensche)),
    ls_Int(LS_P(beruf)),
    ls_Int(LS_P(job)),
    ls_Int(LS_P(amt)),
    ls_Bytes(LS_P(amt_extra)),
    ls_Int(LS_M(PersonRec, arbeitsplatz_id)),
    ls_Int(LS_M(PersonRec, wohnsitz_id)),
    ls_Int(LS_P(ausbildung)),
    ls_Int(LS_M(PersonRec, handlung_serial)),
    ls_Int(LS_P(handlung_byte)),
    ls_Bias(LS_P(portrait), PORTRAIT_BASIS),
    ls_Int(LS_P(aktion), 4),
    ls_Set(LS_E(PersonRec, chr.aktion, 0, 1), 4).until(65597),
    ls_Int(LS_P(arbeit_flags)),
    ls_Int(LS_P(arbeit_byte)),
    ls_Bytes(LS_P(arbeit_block1)),
    ls_Int(LS_P(flags)),
    ls_Int(LS_P(arbeit_float)),
    ls_Bytes(LS_P(arbeit_block2)),
    ls_Int(LS_P(werte4), 4),
    ls_Int(LS_P(avatar_id)).from(65578),
    ls_Int(LS_P(arbeit_busy)),
    ls_Int(LS_M(PersonRec, figur_slot)),
    ls_Bytes(LS_P(modell)),
    ls_Int(LS_P(rivale)).from(65590).def(-1),
    ls_Bytes(LS_P(fehde)).from(65590),
    // Ours: the main desire the last tick chose, which the next tick starts from.
    ls_Int(LS_P(ki_wunsch)).from(LS_VERSION_OWN_DESIRE),
    // Ours: the goal and step methods and their plan, which the next turn's choice and
    // execution start from on the machine that decides for the person.
    ls_Int(LS_P(ki_ziel)).from(LS_VERSION_OWN_PLAN),
    ls_Int(LS_P(ki_schritt)).from(LS_VERSION_OWN_PLAN),
    ls_Bytes(LS_P(ki_plan)).from(LS_VERSION_OWN_PLAN),
};
static_assert(ls_FitsRecord(kPerson, sizeof(PersonRec)));

// ---- markets and towns ----

constexpr ls_Field kMarkt[] = {
    ls_Int(LS_M(gm_Markt, einwohner)), ls_Int(LS_M(gm_Markt, promille1)),
    ls_Int(LS_M(gm_Markt, kurve_b)),   ls_Int(LS_M(gm_Markt, promille2)),
};
// The bound is the offset of waren and not the size of gm_Markt: this table covers only the
// market's head, and the goods behind it go through kWare one by one.
static_assert(ls_FitsRecord(kMarkt, offsetof(gm_Markt, waren)));

// The last five fields exist only from LS_VERSION_OWN_MARKET on. For older files they keep the
// values of the default row that ls_LoadStaedte copies in before reading.
constexpr ls_Field kWare[] = {
    ls_Int(LS_M(gm_MarktWare, ware)),
    ls_Int(LS_M(gm_MarktWare, vorraetig)),     // word 2
    ls_Int(LS_M(gm_MarktWare, nachfrage)),     // 3
    ls_Int(LS_M(gm_MarktWare, level)),         // 4
    ls_Int(LS_M(gm_MarktWare, referenz)),      // 9
    ls_Int(LS_M(gm_MarktWare, normal)),        // 10
    ls_Int(LS_M(gm_MarktWare, bestand_fremd)), // 13
    ls_Int(LS_M(gm_MarktWare, bestand)),       // 14
    ls_Int(LS_M(gm_MarktWare, preis)),         // 15, the current price
    ls_Int(LS_M(gm_MarktWare, stand)),
    ls_Int(LS_E(gm_MarktWare, pad1, 3, 4), 4), // word 12
    // What the hour's supply and demand count and the other towns' supply phase.
    ls_Int(LS_M(gm_MarktWare, produziert)).from(LS_VERSION_OWN_MARKET),
    ls_Int(LS_M(gm_MarktWare, verbraucht)).from(LS_VERSION_OWN_MARKET),
    ls_Int(LS_M(gm_MarktWare, gekauft)).from(LS_VERSION_OWN_MARKET),
    ls_Int(LS_M(gm_MarktWare, verkauft)).from(LS_VERSION_OWN_MARKET),
    ls_Int(LS_M(gm_MarktWare, phase)).from(LS_VERSION_OWN_MARKET),
};
static_assert(ls_FitsRecord(kWare, sizeof(gm_MarktWare)));

// The bytes of rest are listed by first index and count. The last long block ends at 213 + 208 =
// 421 and the next begins at 495, so the 74 bytes from 421 to 494 are not stored and stay 0 after
// loading.
constexpr ls_Field kStadt[] = {
    ls_Text(LS_M(gm_Stadt, name)),
    ls_Int(LS_M(gm_Stadt, werte1), 4),
    ls_Int(LS_M(gm_Stadt, byte1)),
    ls_Int(LS_M(gm_Stadt, wert1)),
    ls_Int(LS_M(gm_Stadt, wert2)),
    ls_Int(LS_M(gm_Stadt, waehrung)),
    ls_Bytes(LS_M(gm_Stadt, werte2)),
    ls_Int(LS_M(gm_Stadt, byte2)),
    ls_Int(LS_M(gm_Stadt, byte3)),
    ls_Int(LS_M(gm_Stadt, kurve_a), 4),
    ls_Int(LS_M(gm_Stadt, kurve_b), 4),
    ls_Int(LS_E(gm_Stadt, rest, 0, 1)),
    ls_Int(LS_E(gm_Stadt, rest, 1, 1)),
    ls_Int(LS_E(gm_Stadt, rest, 2, 16), 4),
    ls_Int(LS_E(gm_Stadt, rest, 18, 16), 4),
    ls_Int(LS_E(gm_Stadt, rest, 34, 4), 4),
    ls_Bytes(LS_E(gm_Stadt, rest, 38, 11)),
    ls_Bytes(LS_E(gm_Stadt, rest, 49, 8)),
    ls_Int(LS_E(gm_Stadt, rest, 57, 1)),
    ls_Int(LS_E(gm_Stadt, rest, 58, 1)),
    ls_Int(LS_E(gm_Stadt, rest, 59, 1)),
    ls_Int(LS_E(gm_Stadt, rest, 60, 1)),
    ls_Bytes(LS_E(gm_Stadt, rest, 61, 144)), // 8 x 18 bytes
    ls_Int(LS_E(gm_Stadt, rest, 205, 4), 4),
    ls_Int(LS_E(gm_Stadt, rest, 209, 4), 4),
    ls_Bytes(LS_E(gm_Stadt, rest, 213, 208)),
    ls_Bytes(LS_E(gm_Stadt, rest, 495, 8)).from(65591), // the record's last 8 bytes
};
static_assert(ls_FitsRecord(kStadt, sizeof(gm_Stadt)));
// Pins the last block to the record's end: a change to gm_Stadt that moves its final 8 bytes stops
// the build here.
static_assert(offsetof(gm_Stadt, rest) + 495 + 8 == sizeof(gm_Stadt));

// ---- favour: squares by version, read into the top-left corner ----

constexpr uint16_t ROW = GM_MAX_CHARACTERS;
// The version ranges meet without overlap, so one square applies to a file: version 65593 holds
// 256 x 256, 65594 holds 512 x 512 and 65602 holds 768 x 768. ROW is the row length in memory,
// which lets a smaller square land at the start of each full row.
constexpr ls_Field kGunst[] = {
    ls_Square("gm_GunstMatrix", 256, ROW).until(65593),
    ls_Square("gm_GunstMatrix", 512, ROW).from(65594).until(65601),
    ls_Square("gm_GunstMatrix", 768, ROW).from(65602),
};
// The same sizes as above, but starting at 65590; an older file holds no such square and nothing
// is read for it.
constexpr ls_Field kGedaechtnis[] = {
    ls_Square("gm_GunstGedaechtnis", 256, ROW).from(65590).until(65593),
    ls_Square("gm_GunstGedaechtnis", 512, ROW).from(65594).until(65601),
    ls_Square("gm_GunstGedaechtnis", 768, ROW).from(65602),
};
static_assert(ls_FitsRecord(kGunst, sizeof(gm_GunstMatrix)));
static_assert(ls_FitsRecord(kGedaechtnis, sizeof(gm_GunstGedaechtnis)));

// ---- town state ----

constexpr ls_Field kZensus[] = {ls_Int("StadtZensus", 0, sizeof(StadtZensus), 4)};
// The census travels as plain 32-bit words. Some of them carry float bits, which
// ls_LoadStadtStatus copies out again unchanged.
static_assert(ls_FitsRecord(kZensus, sizeof(StadtZensus)));

constexpr ls_Field kStatus[] = {
    ls_Int(LS_M(stadt_Status, zensus_wert)), ls_Int(LS_M(stadt_Status, wert1)),
    ls_Int(LS_M(stadt_Status, wert2)),       ls_Int(LS_M(stadt_Status, wert3)),
    ls_Int(LS_M(stadt_Status, wert4)),       ls_Int(LS_M(stadt_Status, tuning), 4),
    ls_Int(LS_M(stadt_Status, katastrophe), 4), ls_Int(LS_M(stadt_Status, eintraege), 4),
    ls_Int(LS_M(stadt_Status, steuern), 4),
};
static_assert(ls_FitsRecord(kStatus, sizeof(stadt_Status)));

constexpr ls_Field kBezirk[] = {
    ls_Int(LS_M(stadt_Bezirk, wert)),     ls_Int(LS_M(stadt_Bezirk, kriminalitaet)),
    ls_Int(LS_M(stadt_Bezirk, gebaeude)), ls_Int(LS_M(stadt_Bezirk, mittelwert)),
};
static_assert(ls_FitsRecord(kBezirk, sizeof(stadt_Bezirk)));

// ---- helpers ----

int finish(ls_Writer* w) { return ls_Flush(w) ? 1 : 0; }

// GM_SLOT_NONE passes as well, since a building may have no owner and a save no current player.
bool person_slot_ok(uint16_t slot) { return slot < GM_MAX_CHARACTERS || slot == GM_SLOT_NONE; }
// 0 passes here, for references that may be empty. The object loader makes its own stricter test,
// because a prototype of 0 there means a free slot.
bool prototype_ok(int32_t p) { return p >= 0 && p < GM_MAX_OBJ_PROT; }

// Written as an unsigned word, -1 becomes 0xffffffff; the cast back to int32_t at loading gives -1
// again.
int32_t id_of(const gm_Character* c) { return c ? c->id : -1; }

// A building read into its slot is refused: it goes again with what it allocated.
void drop_building(gm_GebaeudeInst* geb) {
  // A prototype of 0 means that no garden map was allocated, so clearing the slot is enough.
  // Otherwise the deletion must come before the memset, which would wipe the handles it needs.
  if (geb->prototype != 0) gm_DeleteGebaeude(geb);
  std::memset(geb, 0, sizeof(*geb));
}

} // namespace

// Puts the parked references back to "none": -1 for ids and serials, GM_SLOT_NONE for the player
// and 0 for the two counts. A value left from an earlier load would otherwise be taken for one of
// the current file.
void ls_ResetRefs() {
  ls_Refs.objekte = ls_Refs.gebaeude = 0;
  ls_Refs.stadt_id = -1;
  ls_Refs.current_player = GM_SLOT_NONE;
  for (int32_t& id : ls_Refs.richter) id = -1;
  for (int32_t& id : ls_Refs.kaempfer) id = -1;
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i) ls_Refs.arbeitsplatz[i] = ls_Refs.wohnsitz[i] = ls_Refs.handlung[i] = -1;
}

// ---- objects ----

int ls_SaveObjekte(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  uint32_t n = 0;
  // The count stands before the records, so the table is walked twice with the same test; the two
  // tests must stay alike. Without a table the section is just a count of 0.
  for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i) n += lpObjekteINST[i].prototype != 0;
  ls_WriteU32(&w, n);
  // Free slots are left out and the slot number is not written. Objects in slots 0, 5 and 9 come
  // back in 0, 1 and 2, so a reference to an object must go by id and not by slot across a save.
  for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i)
    if (lpObjekteINST[i].prototype != 0) ls_WriteRecord(&w, kObjekt, &lpObjekteINST[i]);
  return finish(&w);
}

// Replaces the whole object table, packed from slot 0. The count is bounded before the first
// write, and a refused record ends the load with 0 while the objects accepted before it stay.
int ls_LoadObjekte(tp_vfs_file* file) {
  if (!lpObjekteINST) return 0;
  gm_ClearObjekte();
  ls_Refs.objekte = 0;
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  uint32_t n = 0;
  if (!ls_ReadCount(&r, GM_MAX_OBJEKTE, &n)) return 0;
  for (uint32_t k = 0; k < n; ++k) {
    gm_ObjektInst& o = lpObjekteINST[k];
    std::memset(&o, 0, sizeof o);
    bool ok = ls_ReadRecord(&r, kObjekt, &o) && o.prototype > 0 && o.prototype < GM_MAX_OBJ_PROT && o.id >= 0;
    if (!ok) {
      // Without this the half-read record could keep a nonzero prototype and pass for an object in
      // use.
      std::memset(&o, 0, sizeof o);
      return 0;
    }
    // Both counts grow with each accepted record, so they are right at an early return: if the
    // third of three records is refused, they stand at 2.
    gm_ObjektCount = int32_t(k + 1);
    ls_Refs.objekte = int32_t(k + 1);
  }
  return 1;
}

// ---- buildings ----

int ls_SaveGebaeude(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  uint32_t n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) n += lpGebaeudeINST[i].prototype != 0;
  ls_WriteU32(&w, n);
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0) ls_WriteRecord(&w, kGebaeude, &lpGebaeudeINST[i]);
  // Clamps the count to the range the loader accepts and the array holds: -3 is written as 0, and
  // a count above TOWN_MAX_BAUPLAETZE as that maximum.
  int32_t m = stadt_BauplatzCount < 0 ? 0 : stadt_BauplatzCount > TOWN_MAX_BAUPLAETZE ? TOWN_MAX_BAUPLAETZE
                                                                                      : stadt_BauplatzCount;
  ls_WriteU32(&w, uint32_t(m));
  for (int32_t i = 0; i < m; ++i) ls_WriteRecord(&w, kBauplatz, &stadt_Bauplaetze[i]);
  return finish(&w);
}

// Fills the buildings from slot 0 and then the building plots, which share the section and the
// reader. Unlike an object, a refused building may already own a plant map, so it goes through
// drop_building instead of a plain memset.
int ls_LoadGebaeude(tp_vfs_file* file) {
  if (!lpGebaeudeINST) return 0;
  gm_ClearGebaeude();
  ls_Refs.gebaeude = 0;
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  uint32_t n = 0;
  if (!ls_ReadCount(&r, GM_MAX_GEBAEUDE, &n)) return 0;
  for (uint32_t k = 0; k < n; ++k) {
    gm_GebaeudeInst& g = lpGebaeudeINST[k];
    // The zeroed prototype also tells drop_building that nothing was allocated when the read fails
    // at the very first field.
    std::memset(&g, 0, sizeof g);
    // The prototype first: the class area's layout depends on it.
    bool ok = ls_ReadRecord(&r, kGebaeude, &g);
    // The prototype must be above 0, as 0 marks a free slot, and below the table's end. Owner and
    // operator may be GM_SLOT_NONE, and eingang is checked as an object prototype, for which 0 is
    // accepted.
    ok = ok && g.prototype > 0 && g.prototype < GM_MAX_GEB_PROT && g.id >= 0 && person_slot_ok(g.besitzer) &&
         person_slot_ok(g.betreiber) && prototype_ok(g.eingang);
    if (!ok) {
      drop_building(&g);
      return 0;
    }
    ls_Refs.gebaeude = int32_t(k + 1);
  }
  std::memset(stadt_Bauplaetze, 0, sizeof stadt_Bauplaetze);
  // The count stays 0 until the last plot is read, so after a failure halfway the partly filled
  // array counts as empty.
  stadt_BauplatzCount = 0;
  uint32_t m = 0;
  if (!ls_ReadCount(&r, TOWN_MAX_BAUPLAETZE, &m)) return 0;
  for (uint32_t i = 0; i < m; ++i)
    if (!ls_ReadRecord(&r, kBauplatz, &stadt_Bauplaetze[i])) return 0;
  stadt_BauplatzCount = int32_t(m);
  return 1;
}

// ---- dynasties ----

int ls_SaveDynastien(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  // No count is written: the section holds the whole table, used or not, and the loader expects
  // exactly as many records.
  for (const gm_Dynastie& d : gm_Dynastien) ls_WriteRecord(&w, kDynastie, &d);
  return finish(&w);
}

int ls_LoadDynastien(tp_vfs_file* file) {
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  for (gm_Dynastie& d : gm_Dynastien) {
    std::memset(&d, 0, sizeof d);
    if (!ls_ReadRecord(&r, kDynastie, &d)) return 0;
  }
  return 1;
}

// ---- person slots ----

int ls_SaveCharacterSlots(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  uint32_t n = 0;
  for (const gm_Character& c : gm_Characters) n += c.slot != GM_SLOT_NONE;
  // This head has a fixed order that ls_LoadCharacterSlots repeats: the player's slot in 16 bits,
  // the number of persons, the two judges' ids, then the fighters' ids.
  ls_WriteU16(&w, gm_CurrentPlayer ? gm_CurrentPlayer->slot : GM_SLOT_NONE);
  ls_WriteU32(&w, n);
  ls_WriteU32(&w, uint32_t(id_of(gm_RichterKatholisch)));
  ls_WriteU32(&w, uint32_t(id_of(gm_RichterEvangelisch)));
  for (const gm_Character* k : cmb_KaempferRefs) ls_WriteU32(&w, uint32_t(id_of(k)));
  static PersonRec rec;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    std::memcpy(&rec.chr, &c, sizeof c);
    // Handles mean nothing in another session, so each is resolved here and replaced by a lasting
    // id, serial or slot. One that resolves to nothing is stored as -1.
    const gm_GebaeudeInst* a = gm_GetArbeitsplatz(&c);
    const gm_GebaeudeInst* h = gm_GetWohnsitz(&c);
    const HE* he = he_FromRef(c.handlung);
    const ch_Character* fig = gm_GetCharFigur(&c);
    rec.arbeitsplatz_id = a ? a->id : -1;
    rec.wohnsitz_id = h ? h->id : -1;
    rec.handlung_serial = he ? he_GetSerial(he) : -1;
    rec.figur_slot = fig ? ch_GetSlot(fig) : -1;
    ls_WriteRecord(&w, kPerson, &rec);
  }
  return finish(&w);
}

// Reads the head into ls_Refs, then each person into the slot named in the record. Workplace, home
// and action are only parked in ls_Refs under that slot; the person has no valid handles until the
// fix-ups have run.
int ls_LoadCharacterSlots(tp_vfs_file* file) {
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  uint16_t player = 0;
  uint32_t n = 0, ids[2 + LS_PERSON_FIGHTERS];
  if (!ls_ReadU16(&r, &player) || !ls_ReadCount(&r, GM_MAX_CHARACTERS, &n)) return 0;
  for (uint32_t& id : ids)
    if (!ls_ReadU32(&r, &id)) return 0;
  if (!person_slot_ok(player)) return 0;
  ls_Refs.current_player = player;
  ls_Refs.richter[0] = int32_t(ids[0]);
  ls_Refs.richter[1] = int32_t(ids[1]);
  for (int i = 0; i < LS_PERSON_FIGHTERS; ++i) ls_Refs.kaempfer[i] = int32_t(ids[2 + i]);
  static PersonRec rec;
  // Marks the slots filled by this file. It refuses a second person for the same slot, which would
  // silently replace the first, and later shows whether the current player was among them.
  bool seen[GM_MAX_CHARACTERS] = {};
  for (uint32_t k = 0; k < n; ++k) {
    std::memset(&rec, 0, sizeof rec);
    if (!ls_ReadRecord(&r, kPerson, &rec)) return 0;
    uint16_t slot = rec.chr.slot;
    if (slot >= GM_MAX_CHARACTERS || seen[slot] || rec.chr.id < 0) return 0;
    seen[slot] = true;
    // Handles are never taken from the file: the fix-ups set them from the ids.
    rec.chr.arbeitsplatz = rec.chr.wohnsitz = rec.chr.objekte = rec.chr.handlung = rec.chr.figur = 0;
    // The index is the person's own slot, not the loop counter k, so other records that name a
    // person by slot still point to the same one.
    std::memcpy(&gm_Characters[slot], &rec.chr, sizeof rec.chr);
    ls_Refs.arbeitsplatz[slot] = rec.arbeitsplatz_id;
    ls_Refs.wohnsitz[slot] = rec.wohnsitz_id;
    ls_Refs.handlung[slot] = rec.handlung_serial;
    gm_CharacterCount = int32_t(k + 1);
  }
  // Covers n = 0, where the loop never runs and an older count would remain.
  gm_CharacterCount = int32_t(n);
  // A save without a player is accepted, but a named slot must have been filled by this section.
  if (player != GM_SLOT_NONE && !seen[player]) return 0;
  return 1;
}

// ---- markets and towns ----

int ls_StadtLabel(const char* name, char* out, int size) {
  // Builds the text label from the town's name: "Dresden" gives "_STADTAUSWAHL_DRESDEN_INFO+0" and
  // the result 28. The name is cut at GM_NAME_LEN - 1 characters, which leaves room for the NUL
  // and needs none in the source.
  char upper[GM_NAME_LEN];
  size_t len = strnlen(name, GM_NAME_LEN - 1);
  for (size_t i = 0; i < len; ++i) {
    char c = name[i];
    upper[i] = c >= 'a' && c <= 'z' ? char(c - 32) : c; // bytes above 127 stay as they are
  }
  upper[len] = 0;
  int n = std::snprintf(out, size_t(size), "_STADTAUSWAHL_%s_INFO+0", upper);
  // snprintf returns the length it wanted, so n >= size means a cut label; -1 keeps the caller
  // from looking that up. A label of 28 characters needs a buffer of at least 29.
  return n < 0 || n >= size ? -1 : n;
}

int ls_SaveStaedte(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  // Each market's head is followed directly by its own goods, and the towns come after the last
  // market. Neither table has a count.
  for (const gm_Markt& m : gm_Maerkte) {
    ls_WriteRecord(&w, kMarkt, &m);
    for (const gm_MarktWare& ware : m.waren) ls_WriteRecord(&w, kWare, &ware);
  }
  for (const gm_Stadt& s : gm_Staedte) ls_WriteRecord(&w, kStadt, &s);
  return finish(&w);
}

int ls_LoadStaedte(tp_vfs_file* file) {
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  for (gm_Markt& m : gm_Maerkte) {
    if (!ls_ReadRecord(&r, kMarkt, &m)) return 0;
    for (int k = 0; k < GM_MARKT_WAREN; ++k) {
      // What the file does not carry starts from the default row, as on every machine.
      gm_MarktWare& ware = m.waren[k];
      std::memcpy(&ware, gm_GetDefaultWare(k), sizeof ware);
      if (!ls_ReadRecord(&r, kWare, &ware)) return 0;
      // Both values are object prototype numbers and are checked before the next row is read, so a
      // bad one ends the load here.
      if (!prototype_ok(ware.ware) || !prototype_ok(ware.stand)) return 0;
    }
  }
  for (gm_Stadt& s : gm_Staedte) {
    std::memset(&s, 0, sizeof s);
    if (!ls_ReadRecord(&r, kStadt, &s)) return 0;
    if (!prototype_ok(s.waehrung)) return 0;
  }
  // The first town's display name: its label's text in the town choice, else its name.
  gm_Stadt& first = gm_Staedte[0];
  char label[TXT_LABEL_LEN];
  const char* text = nullptr;
  if (ls_StadtLabel(first.name, label, sizeof label) >= 0) {
    int32_t id = txt_GetLabelIndex(label);
    // The bounds check covers a label that was not found, and a text entry may still be null; in
    // both cases the town's plain name is used below.
    if (id >= 0 && id < TXT_MAX_TEXTS) text = txt_Texts[id];
  }
  if (!text) text = first.name;
  std::memset(first.anzeige_name, 0, sizeof first.anzeige_name);
  // At most one byte less than the field is copied over the zeroed buffer, so the name always ends
  // in a NUL.
  std::memcpy(first.anzeige_name, text, strnlen(text, sizeof first.anzeige_name - 1));
  return 1;
}

// ---- favour ----

int ls_SaveGunst(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  ls_WriteRecord(&w, kGunst, gm_GunstMatrix);
  ls_WriteRecord(&w, kGedaechtnis, gm_GunstGedaechtnis);
  return finish(&w);
}

int ls_LoadGunst(tp_vfs_file* file) {
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  // Both squares come from one reader, so the matrix must be read first, as it was written. If it
  // fails, the second is not tried.
  return ls_ReadRecord(&r, kGunst, gm_GunstMatrix) && ls_ReadRecord(&r, kGedaechtnis, gm_GunstGedaechtnis) ? 1 : 0;
}

// ---- town state ----

namespace {

// The census's growth and date ride in the census value and the town-state block. The date
// is the census's own: a loaded game adds the growth since then at its next update, as the
// running one did.
void put_growth(stadt_Status* s) {
  // The float's bits are copied, not converted, so the growth comes back exactly. take_growth
  // undoes this and relies on the same order of round, hour, minute and second.
  std::memcpy(&s->zensus_wert, &stadt_EinwohnerZuwachs, 4);
  s->wert1 = stadt_ZensusDatum.round;
  s->wert2 = int16_t(stadt_ZensusDatum.hour);
  s->wert3 = stadt_ZensusDatum.minute;
  s->wert4 = stadt_ZensusDatum.second;
}

bool take_growth(const stadt_Status& s) {
  float growth;
  std::memcpy(&growth, &s.zensus_wert, 4);
  const gm_Date date{s.wert1, uint16_t(s.wert2), s.wert3, s.wert4};
  // The checks come before the assignments, so refused values never reach the globals. The hour is
  // tested for its sign because the cast would turn -1 into 65535; infinite and NaN growth is
  // refused as well.
  if (!std::isfinite(growth) || s.wert2 < 0 || !gm_IsGameDate(&date)) return false;
  stadt_EinwohnerZuwachs = growth;
  // Both dates are set to the stored one, so the inhabitants' growth and the census go on from the
  // same moment.
  stadt_EinwohnerDatum = stadt_ZensusDatum = date;
  return true;
}

} // namespace

int ls_SaveStadtStatus(tp_vfs_file* file) {
  ls_Writer w;
  ls_WriterOpen(&w, file);
  // Must run before kStatus is written, since it stores the live growth and date in stadt_State.
  // The running game's state is changed by this, but only in these five members.
  put_growth(&stadt_State);
  ls_WriteRecord(&w, kZensus, StadtZensus);
  ls_WriteRecord(&w, kStatus, &stadt_State);
  for (auto& row : Bezirk)
    for (const stadt_Bezirk& b : row) ls_WriteRecord(&w, kBezirk, &b);
  return finish(&w);
}

int ls_LoadStadtStatus(tp_vfs_file* file) {
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  if (!ls_ReadRecord(&r, kZensus, StadtZensus) || !ls_ReadRecord(&r, kStatus, &stadt_State)) return 0;
  // Needs stadt_State already read, and comes before the inhabitant figures so that a bad date or
  // growth leaves them as they were.
  if (!take_growth(stadt_State)) return 0;
  // The inhabitant figures come with the census record.
  std::memcpy(&stadt_MoeglicheEinwohner, &StadtZensus[TOWN_ZENSUS_MOEGLICHE], sizeof(float));
  std::memcpy(&stadt_Einwohner, &StadtZensus[TOWN_ZENSUS_EINWOHNER], sizeof(float));
  // The districts form a fixed grid without a count, read row by row in the order of the save.
  for (auto& row : Bezirk)
    for (stadt_Bezirk& b : row)
      if (!ls_ReadRecord(&r, kBezirk, &b)) return 0;
  return 1;
}
