// Game model: the fixed tables of building and goods prototypes, building and object
// instances, persons, dynasties, towns and markets, and the one id counter. Opened once at
// program start, cleared before each game, changed only by the command executors.
// Records that files and commands address keep their byte layout: packed, little-endian.
// Pointers inside them are 32-bit handles (slot index + 1, 0 = none) behind accessors.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian");

constexpr int GM_MAX_GEB_PROT = 72;
constexpr int GM_MAX_OBJ_PROT = 731;
constexpr int GM_MAX_GEBAEUDE = 256;
constexpr int GM_MAX_OBJEKTE = 8192;
constexpr int GM_MAX_CHARACTERS = 768;
constexpr int GM_MAX_DYNASTIEN = 16;
constexpr int GM_MAX_STAEDTE = 4;
constexpr int GM_MAX_MAERKTE = 5;
constexpr int GM_MARKT_WAREN = 62;
constexpr int GM_PRODUCER_GROUPS = 25;
constexpr int GM_PROT_SLOTS = 64;
constexpr int GM_NAME_LEN = 32;
// Walks up parent ids stop here, so a cyclic chain from a loaded file cannot hang the game.
constexpr int GM_MAX_PARENT_STEPS = 8192;

constexpr long GM_GEB_FILE_SIZE = 72L * 589;  // 42,408 bytes
constexpr long GM_OBJ_FILE_SIZE = 731L * 65;  // 47,515 bytes

constexpr uint16_t GM_SLOT_NONE = 0xffff;

#pragma pack(push, 1)

struct gm_GebaeudeProt {
  uint8_t klasse;
  char name[GM_NAME_LEN];
  uint8_t raeume;
  uint8_t slot_count;
  int16_t slots[GM_PROT_SLOTS]; // bits 0-14 object prototype, bit 15 made with the building
  int16_t slot_werte[GM_PROT_SLOTS][2];
  uint8_t slot_art[GM_PROT_SLOTS];
  uint8_t slot_wert[GM_PROT_SLOTS];
  int8_t berufe[6];
  uint8_t lohn_art[6];
  uint8_t arbeiter[4]; // 559: the worker type; 560: a second one; 561, 562: the two worker counts
  uint8_t lohn_slot[2];
  uint8_t aufbau[8];
  uint8_t lager1;
  uint8_t lager2;
  uint8_t lager3;
  uint8_t lager_slots[2];
  uint8_t sonst;
  int32_t preis;
  uint8_t level;
  uint8_t max_level;
  int32_t basis_wert;
};
static_assert(sizeof(gm_GebaeudeProt) == 589);
static_assert(offsetof(gm_GebaeudeProt, slots) == 35);
static_assert(offsetof(gm_GebaeudeProt, slot_werte) == 163);
static_assert(offsetof(gm_GebaeudeProt, slot_art) == 419);
static_assert(offsetof(gm_GebaeudeProt, slot_wert) == 483);
static_assert(offsetof(gm_GebaeudeProt, berufe) == 547);
static_assert(offsetof(gm_GebaeudeProt, lohn_art) == 553);
static_assert(offsetof(gm_GebaeudeProt, arbeiter) == 559);
static_assert(offsetof(gm_GebaeudeProt, lohn_slot) == 563);
static_assert(offsetof(gm_GebaeudeProt, lager1) == 573);
static_assert(offsetof(gm_GebaeudeProt, preis) == 579);
static_assert(offsetof(gm_GebaeudeProt, level) == 583);
static_assert(offsetof(gm_GebaeudeProt, basis_wert) == 585);

struct gm_ObjektProt {
  uint8_t klasse;
  char name[GM_NAME_LEN];
  uint8_t produzent; // producer group
  uint32_t zeit;
  uint16_t mengen[4];
  int16_t inputs[4]; // 0 ends the list, -1 a missing input
  int16_t ausstoss;
  int32_t preis; // units of 32 base money; 0 until first priced
  uint8_t reserve[4];
  uint8_t extra;
};
static_assert(sizeof(gm_ObjektProt) == 65);
static_assert(offsetof(gm_ObjektProt, zeit) == 34);
static_assert(offsetof(gm_ObjektProt, inputs) == 46);
static_assert(offsetof(gm_ObjektProt, preis) == 56);
static_assert(offsetof(gm_ObjektProt, extra) == 64);

struct gm_GebaeudeInst {
  uint8_t prototype; // 0 = free slot
  int32_t id;
  char name[GM_NAME_LEN];
  uint16_t besitzer;  // owner slot
  uint16_t betreiber; // operator slot
  int16_t eingang;    // entrance room prototype
  int32_t wert7;
  uint8_t wert8;
  int32_t figur;      // 5000 for public buildings; not saved
  uint8_t prod_zeile; // the production panel's remembered scroll row
  int32_t wert11;
  int32_t budget_wert; // 32000: what a master of the building may spend on arms
  int32_t wert13;     // 100
  int32_t zustand14;  // 2, a state 0 to 4
  int32_t wert15;     // 100
  float faktor;       // price factor
  uint8_t konten[13]; // town accounting; not saved
  uint16_t status;
  uint8_t zustand;    // condition 0-100
  uint32_t objekte;   // handle of the first object
  uint32_t objekt3d;  // handle of the 3D object (side table)
  uint8_t klassen_daten[48];
  int32_t wert23;
  uint8_t flags[12];
  int32_t script_id;
};
static_assert(sizeof(gm_GebaeudeInst) == 169);
static_assert(offsetof(gm_GebaeudeInst, name) == 5);
static_assert(offsetof(gm_GebaeudeInst, besitzer) == 37);
static_assert(offsetof(gm_GebaeudeInst, betreiber) == 39);
static_assert(offsetof(gm_GebaeudeInst, budget_wert) == 57);
static_assert(offsetof(gm_GebaeudeInst, faktor) == 73);
static_assert(offsetof(gm_GebaeudeInst, status) == 90);
static_assert(offsetof(gm_GebaeudeInst, zustand) == 92);
static_assert(offsetof(gm_GebaeudeInst, klassen_daten) == 101);
static_assert(offsetof(gm_GebaeudeInst, flags) == 153);
static_assert(offsetof(gm_GebaeudeInst, script_id) == 165);
// Words of the class area (klassen_daten, byte offsets): the person a thieves' house holds
// captive (-1 none) and a bank's credit rate.
constexpr int GM_KD_GEFANGENER = 0;
constexpr int GM_KD_BANK_ZINS = 0;

struct gm_ObjektInst {
  int16_t prototype; // 0 = free slot
  int32_t id;
  int32_t parent_id;
  int32_t holder_id;
  int32_t amount;
  uint8_t condition;
  uint8_t flag;
  uint32_t children; // handle of the first child
  uint32_t ref;      // a 32-bit reference; not saved
  uint8_t class_data[31];
  uint32_t figure;   // handle of a cart's figure (side table)
  uint32_t next;     // handle of the next sibling
};
static_assert(sizeof(gm_ObjektInst) == 67);
static_assert(offsetof(gm_ObjektInst, amount) == 14);
static_assert(offsetof(gm_ObjektInst, condition) == 18);
static_assert(offsetof(gm_ObjektInst, class_data) == 28);
static_assert(offsetof(gm_ObjektInst, figure) == 59);
static_assert(offsetof(gm_ObjektInst, next) == 63);

// One person slot. Field order as the person section writes them; the AI block (82 bytes)
// and the work-state blocks take the widths that make the record 536 bytes.
struct gm_Character {
  uint16_t slot; // own index; 0xffff = free
  uint8_t kind;
  int32_t id;
  uint8_t active;
  uint8_t sex;
  uint16_t age;
  uint8_t klasse;
  uint8_t titel;
  float vitalitaet[6];
  uint16_t todes_runde;
  uint32_t zustand; // timed illnesses
  char vorname[16];
  char nachname[16];
  uint16_t dynastie; // bits 0-3 index, bit 15 member of a dynasty
  int32_t farbe;     // colour code, 1342 the base shape
  uint8_t generation;
  int32_t verwandte[8]; // spouse, father, mother, five children
  float wert_f;
  uint8_t talente[5];
  uint8_t wuensche[14][12];
  int32_t ki_wunsch;
  int32_t ki_ziel;
  int32_t ki_schritt;
  uint8_t ki_plan[70];
  uint8_t beruf;
  uint8_t job;
  uint8_t amt;
  uint8_t amt_extra[3]; // the last the special office 30 to 33
  uint32_t arbeitsplatz; // building handle
  uint32_t wohnsitz;     // building handle
  int32_t ausbildung;
  uint32_t objekte; // handle of the first object
  uint32_t handlung; // current scheduled action
  uint8_t handlung_byte;
  uint32_t figur;
  int32_t portrait;
  int32_t aktion[8];
  uint8_t arbeit_flags; // bit 0: works
  uint8_t arbeit_byte;
  uint8_t arbeit_block1[16];
  uint32_t flags; // the person's flag word: bits 2-7 once-per-round marks, 0x40000 engaged, bit 23 a lover
  float arbeit_float;
  uint8_t arbeit_busy;
  uint8_t arbeit_block2[16];
  int32_t werte4[3];
  int32_t avatar_id;
  char modell[24];
  int32_t wert_vor_rivale;
  int32_t rivale;
  uint8_t fehde[5];
};
static_assert(sizeof(gm_Character) == 536);
static_assert(offsetof(gm_Character, wuensche) == 123);
static_assert(offsetof(gm_Character, beruf) == 373);
static_assert(offsetof(gm_Character, arbeitsplatz) == 379);
static_assert(offsetof(gm_Character, aktion) == 408);
static_assert(offsetof(gm_Character, rivale) == 527);
// The type of the person's current action (0 none), published to every machine by the worker
// switch: a byte of the work block that nothing else uses. The byte after the action
// reference is his prison counter alone.
constexpr int GM_WORK_HE_TYP = 8;
constexpr size_t GM_CHR_HE_TYP = offsetof(gm_Character, arbeit_block1) + GM_WORK_HE_TYP;
inline uint8_t gm_HandlungTyp(const gm_Character* p) { return p->arbeit_block1[GM_WORK_HE_TYP]; }

// Places inside the person's fields that the computer characters name (accessors in
// ai/ai_persons.h; field-change packets address them by these offsets).
constexpr size_t GM_CHR_VITALITY_MOD = offsetof(gm_Character, vitalitaet) + 20; // 32-bit signed
constexpr size_t GM_CHR_PLAN_BLOCK = 21; // a kind byte and five 32-bit words
constexpr size_t GM_CHR_PLAN_NEED = offsetof(gm_Character, ki_plan);
constexpr size_t GM_CHR_PLAN_TARGET = offsetof(gm_Character, ki_plan) + GM_CHR_PLAN_BLOCK;
constexpr size_t GM_CHR_MONEY_FACTOR = offsetof(gm_Character, werte4);      // 32-bit float
constexpr size_t GM_CHR_ROUND_PERMITS = offsetof(gm_Character, werte4) + 4; // 32-bit
// The person's 32-bit flag word, and its bits the masters set once per round (cleared at the
// round begin).
constexpr size_t GM_CHR_FLAGS = offsetof(gm_Character, flags);
// The confession (the faith byte, 0 or 1) and the indulgence total (32-bit, the money paid for
// indulgences: the score field, the last action-point word).
constexpr size_t GM_CHR_KONFESSION = offsetof(gm_Character, klasse);
constexpr size_t GM_CHR_ABLASS = offsetof(gm_Character, aktion) + 4 * 7;
constexpr uint32_t GM_FLAG_TRAINED = 0x04;        // trained this round; on a master: the training chosen
constexpr uint32_t GM_FLAG_INVESTED = 0x08;       // an investment was decided this round
constexpr uint32_t GM_FLAG_DEPOSIT_SEARCH = 0x10; // the deposit search was requested this round
// The day routine's bits: sent home today (by command) and sent to work today (kept by the
// machine that runs the routine only, so the checksum leaves it out).
constexpr uint32_t GM_FLAG_SENT_HOME = 0x800;
constexpr uint32_t GM_FLAG_SENT_TO_WORK = 0x1000;
// Reserved by a worker hire in progress: set by the requesting machine only, cleared at the
// round begin, so the checksum leaves it out too.
constexpr uint32_t GM_FLAG_HIRE_RESERVED = 0x2000;
// The action-point block (aktion): the action points, then the round's spending and income
// (other subsystems add to them; the town's tax pass clears them).
enum : int { GM_AKTION_PUNKTE = 1, GM_AKTION_AUSGABEN = 2, GM_AKTION_EINNAHMEN = 3 };
// The three tax bases the town's tax pass reads (the third is cleared when it is booked).
enum : int { GM_AKTION_STEUER_A = 4, GM_AKTION_STEUER_B = 5, GM_AKTION_STEUER_C = 6 };
// Faith (0 or 1, a byte), its strength (float 0..1), piety (a byte), the age of full growth
// (float) and the wealth of the last four rounds (32-bit, oldest first).
constexpr size_t GM_CHR_FAITH = offsetof(gm_Character, klasse);
constexpr size_t GM_CHR_FAITH_STRENGTH = offsetof(gm_Character, arbeit_float);
constexpr size_t GM_CHR_PIETY = offsetof(gm_Character, arbeit_busy);
constexpr size_t GM_CHR_PEAK_AGE = offsetof(gm_Character, vitalitaet) + 16;
constexpr size_t GM_CHR_WEALTH_HISTORY = offsetof(gm_Character, arbeit_block2);
// The five feud bytes, by index into fehde.
enum : int { GM_FEHDE_BASIS = 0, GM_FEHDE_LEVEL = 1, GM_FEHDE_LIMIT = 2, GM_FEHDE_KLASSE = 3, GM_FEHDE_AI_KLASSE = 4 };
constexpr size_t GM_CHR_RIVAL_BASIS = offsetof(gm_Character, fehde) + GM_FEHDE_BASIS; // signed
constexpr size_t GM_CHR_FEUD_LEVEL = offsetof(gm_Character, fehde) + GM_FEHDE_LEVEL;
constexpr size_t GM_CHR_FEUD_LIMIT = offsetof(gm_Character, fehde) + GM_FEHDE_LIMIT;
constexpr size_t GM_CHR_FEUD_CLASS = offsetof(gm_Character, fehde) + GM_FEHDE_KLASSE;
constexpr size_t GM_CHR_AI_CLASS = offsetof(gm_Character, fehde) + GM_FEHDE_AI_KLASSE;
static_assert(GM_CHR_VITALITY_MOD == 33);
static_assert(GM_CHR_PLAN_NEED == 303 && GM_CHR_PLAN_TARGET == 324);
static_assert(GM_CHR_PLAN_TARGET + GM_CHR_PLAN_BLOCK <= offsetof(gm_Character, beruf));
static_assert(GM_CHR_MONEY_FACTOR == 483 && GM_CHR_ROUND_PERMITS == 487);
static_assert(GM_CHR_FLAGS == 458);
static_assert(GM_CHR_KONFESSION == 11 && GM_CHR_ABLASS == 436);
static_assert(GM_CHR_RIVAL_BASIS == 531 && GM_CHR_AI_CLASS == 535);

// A dynasty's round statistics on this machine, which its local round end shows and totals:
// the day's running amounts (moved into their totals at the round end), the round values of
// the day's debts and credits (cleared there) and the running total of the player's day
// amounts (income less spending).
constexpr int GM_RUNDE_BETRAEGE = 5, GM_RUNDE_POSTEN = 6;
enum : int {
  GM_RUNDE_INVESTITIONEN = 0, // the day's running amounts, by index
  GM_RUNDE_BESTECHUNGEN = 1,
  GM_RUNDE_RENOVIERUNG = 2,
  GM_RUNDE_AUSBAU = 3,
  GM_RUNDE_GEBAEUDE = 4, // the round values of the buildings listed at the round end
};
constexpr int GM_POSTEN_TILGUNG = 2; // the round value of repaid credits
struct gm_DynRunde {
  int32_t tag[GM_RUNDE_BETRAEGE];
  int32_t summe[GM_RUNDE_BETRAEGE];
  int32_t posten[GM_RUNDE_POSTEN];
  int32_t gesamt;
};

struct gm_Dynastie {
  uint16_t in_use; // 0xffff free
  uint8_t pad0[2];
  char name[16];
  int32_t worte[23]; // record words 6 to 28
  uint8_t beste_berufe[14];
  uint8_t pad1[2];
  int32_t wort33;
  uint8_t block1[16];
  uint8_t block2[12];
  int32_t letztes;
  // After the 164 bytes the file holds: this machine's own, not saved, left out of the state
  // checksum.
  gm_DynRunde runde;
  float wirtshaus; // the tavern dice game's opening value, moved by the local player's games
  float wirtshaus_abschlag; // what the visits took off the dice game's entry chance (1 - chance)
};
static_assert(offsetof(gm_Dynastie, runde) == 164);
static_assert(offsetof(gm_Dynastie, beste_berufe) == 112);
// This machine's own totals of what its panels paid: investments (carts, storage places and
// levels) and bribes. Record words 7 and 10, which no save section writes and no executor
// reads; the state checksum leaves them out.
constexpr int GM_DYN_INVESTITIONEN = 1, GM_DYN_BESTECHUNGEN = 4;
static_assert(offsetof(gm_Dynastie, worte) + 4 * GM_DYN_INVESTITIONEN == 24);
static_assert(offsetof(gm_Dynastie, worte) + 4 * GM_DYN_BESTECHUNGEN == 36);
// This machine's own totals of what the computer masters it decides for paid: the upgrade
// total (record word 17, offset 64) and the renovation total (word 18), saved with the dynasty
// and left out of the state checksum (only the deciding machine adds to them).
constexpr int GM_DYN_AUSBAU = 11, GM_DYN_RENOVIERUNG = 12;
static_assert(offsetof(gm_Dynastie, worte) + 4 * GM_DYN_AUSBAU == 64);
static_assert(offsetof(gm_Dynastie, worte) + 4 * GM_DYN_RENOVIERUNG == 68);
// This machine's own count of the university courses its orderers saw finished: record word
// 9, saved with the dynasty, left out of the state checksum.
constexpr int GM_DYN_STUDIEN = 3;
// This machine's own totals of the takings of its thieves and burglars: thief income and
// burglary total, record words 25 and 26, which no save section writes; the state checksum
// leaves them out (a one-machine action raises them).
constexpr int GM_DYN_DIEBE_EINNAHMEN = 19, GM_DYN_EINBRUCH_SUMME = 20;
static_assert(offsetof(gm_Dynastie, worte) + 4 * GM_DYN_EINBRUCH_SUMME == 100);
// This machine's own ransom total, the ransoms its members received: record word 27, saved
// with the dynasty and left out of the state checksum (a one-machine action raises it).
constexpr int GM_DYN_LOESEGELD_SUMME = 21;
static_assert(offsetof(gm_Dynastie, worte) + 4 * GM_DYN_LOESEGELD_SUMME == 104);

struct gm_KurvenPunkt {
  int32_t jahr;
  int32_t wert;
};

constexpr int GM_STADT_PRIVILEGIEN = 11;
constexpr int GM_STADT_UMLAND = 8;
constexpr int GM_UMLAND_WAREN = 8;
constexpr int GM_STADT_KONTOR_WAREN = 16;
// Law groups: constitution, finance, criminal, Zunft, church, thieves and robbers.
constexpr int GM_GESETZ_GRUPPEN = 6;
constexpr int GM_GESETZE_WORTE = 52;

// One surrounding of a town: a building prototype, a number and up to eight goods.
struct gm_Umland {
  uint8_t gebaeude;
  uint8_t anzahl;
  int16_t waren[GM_UMLAND_WAREN];
};
static_assert(sizeof(gm_Umland) == 18);

// A town record as the town definition file fills it. The names of the unnamed areas
// (werte1, byte1, wert1, wert2, werte2, byte2, byte3, rest) stay for the save game, which
// walks the record in its saved order. The faith byte and the trading post's import and
// export lists live in bytes the save game does not carry: only the template set-up reads
// them, before the template is written.
struct gm_Stadt {
  char name[GM_NAME_LEN]; // empty: slot not in use
  char anzeige_name[GM_NAME_LEN];
  union {
    uint8_t werte1[8];
    int32_t karten_position[2];
  };
  union {
    uint8_t byte1;
    uint8_t max_player;
  };
  union {
    int32_t wert1;
    int32_t historie_start;
  };
  union {
    int32_t wert2;
    int32_t historie_ende;
  };
  int16_t waehrung; // object prototype of the town's money (class 9)
  uint8_t werte2[8];
  union {
    uint8_t byte2;
    uint8_t land;
  };
  union {
    uint8_t byte3;
    uint8_t sprache;
  };
  gm_KurvenPunkt kurve_a[10]; // inhabitants
  gm_KurvenPunkt kurve_b[10]; // splendour
  union {
    uint8_t rest[503];
    struct {
      uint8_t rest_a[2];
      int32_t regen[4]; // by season
      int32_t schnee[4];
      int32_t zufrieren;
      uint8_t privilegien[GM_STADT_PRIVILEGIEN];
      uint8_t rest_b[12];
      gm_Umland umland[GM_STADT_UMLAND];
      uint8_t rest_c[8];
      // 12 constitutional, 8 finance, 12 criminal, 6 Zunft, 7 church, 7 thieves' laws.
      int32_t gesetze[GM_GESETZE_WORTE];
      uint8_t glaube;                              // not saved
      int16_t import_waren[GM_STADT_KONTOR_WAREN]; // not saved
      int16_t export_waren[GM_STADT_KONTOR_WAREN]; // not saved
      uint8_t rest_d[9];
      int32_t karten_offset[2];
    };
  };
};
static_assert(sizeof(gm_Stadt) == 756);
static_assert(offsetof(gm_Stadt, karten_position) == 64);
static_assert(offsetof(gm_Stadt, max_player) == 72);
static_assert(offsetof(gm_Stadt, historie_start) == 73);
static_assert(offsetof(gm_Stadt, historie_ende) == 77);
static_assert(offsetof(gm_Stadt, waehrung) == 81);
static_assert(offsetof(gm_Stadt, land) == 91);
static_assert(offsetof(gm_Stadt, sprache) == 92);
static_assert(offsetof(gm_Stadt, kurve_a) == 93);
static_assert(offsetof(gm_Stadt, kurve_b) == 173);
static_assert(offsetof(gm_Stadt, rest) == 253);
static_assert(offsetof(gm_Stadt, regen) == 255);
static_assert(offsetof(gm_Stadt, schnee) == 271);
static_assert(offsetof(gm_Stadt, zufrieren) == 287);
static_assert(offsetof(gm_Stadt, privilegien) == 291);
static_assert(offsetof(gm_Stadt, umland) == 314);
static_assert(offsetof(gm_Stadt, gesetze) == 466);
static_assert(offsetof(gm_Stadt, glaube) == 674);
static_assert(offsetof(gm_Stadt, import_waren) == 675);
static_assert(offsetof(gm_Stadt, export_waren) == 707);
static_assert(offsetof(gm_Stadt, karten_offset) == 748);

struct gm_MarktBedarf {
  uint8_t klasse;
  uint8_t pad[3];
  float gewicht;
};

struct gm_MarktWare {
  int16_t ware;
  uint8_t pad0[2];
  int32_t vorraetig;
  float nachfrage;
  int32_t level;
  int32_t produziert;
  int32_t verbraucht;
  int32_t gekauft;
  int32_t verkauft;
  float referenz;
  float normal;
  uint8_t phase;
  uint8_t pad1[7];
  int32_t bestand_fremd;
  int32_t bestand;
  float preis;
  int16_t stand; // market stall room prototype 146 to 151
  uint8_t pad2[2];
  gm_MarktBedarf bedarf[4];
  uint8_t frei[32];
};
static_assert(sizeof(gm_MarktWare) == 128);
static_assert(offsetof(gm_MarktWare, stand) == 60);
static_assert(offsetof(gm_MarktWare, bedarf) == 64);

struct gm_Markt {
  int32_t einwohner;
  int32_t promille1;
  int32_t kurve_b;
  int32_t promille2;
  gm_MarktWare waren[GM_MARKT_WAREN];
};
static_assert(sizeof(gm_Markt) == 7952);

#pragma pack(pop)

// Tables: the four allocated ones (null until gm_Open) and the static ones.
extern gm_GebaeudeProt* lpGebaeudePROT;
extern gm_GebaeudeInst* lpGebaeudeINST;
extern gm_ObjektProt* lpObjektePROT;
extern gm_ObjektInst* lpObjekteINST;
extern gm_Character gm_Characters[GM_MAX_CHARACTERS];
extern gm_Dynastie gm_Dynastien[GM_MAX_DYNASTIEN];
extern gm_Stadt gm_Staedte[GM_MAX_STAEDTE];
extern gm_Markt gm_Maerkte[GM_MAX_MAERKTE];
extern int8_t gm_ProducerTable[GM_PRODUCER_GROUPS];
extern int8_t gm_ObjektLevel[GM_MAX_OBJ_PROT];

// Counters (saved with the game).
extern int32_t gm_IdCounter;
extern int32_t gm_ObjektCount;
extern int32_t gm_CharacterCount;
extern int32_t gm_DynastieCount;
extern int32_t gm_RunningNumber;

// Opening, clearing, closing. gm_Open returns 0, or -1/-2 (building tables not allocated),
// -3 (A_Geb.dat missing or short), -4/-5 (object tables not allocated), -6 (A_Obj.dat).
int gm_Open(const char* directory);
int gm_Close();
void gm_ClearGebaeude();
void gm_ClearObjekte();
// Back to the state before gm_Open: tables freed, every global zero (tests run one by one).
void gm_Reset();

// Lookups.
int gm_FindById(gm_GebaeudeInst** geb, gm_ObjektInst** obj, gm_Character** chr, int32_t id);
gm_ObjektInst* gm_FindObjekt(int32_t id);
gm_GebaeudeInst* gm_FindGebaeude(int32_t id);
int gm_FindObjektProt(const char* name);
int gm_FindGebaeudeProt(const char* name);
int gm_CheckObjektKlasse(int prototype);
void gm_CalcObjektLevels();

// Prototype records by index; null without the table or out of range.
gm_GebaeudeProt* gm_GebProt(int prototype);
gm_ObjektProt* gm_ObjProt(int prototype);
// The class of an object prototype (0 without table or out of range), of a building's prototype.
uint8_t gm_ObjKlasse(int prototype);
uint8_t gm_GebKlasse(const gm_GebaeudeInst* geb);

// Handles: slot index + 1, 0 for none; a handle to a free slot reads as none.
uint32_t gm_ObjektHandle(const gm_ObjektInst* obj);
gm_ObjektInst* gm_ObjektFromHandle(uint32_t handle);
uint32_t gm_GebaeudeHandle(const gm_GebaeudeInst* geb);
gm_GebaeudeInst* gm_GebaeudeFromHandle(uint32_t handle);
int gm_GebaeudeSlot(const gm_GebaeudeInst* geb);
int gm_ObjektSlot(const gm_ObjektInst* obj);
gm_Character* gm_CharacterAt(uint16_t slot); // null for 0xffff, out of range or a free slot

// List heads: the address of a record's 4-byte first-object field (read and written with
// memcpy, since the field is unaligned).
using gm_ListHead = void*;
gm_ListHead gm_GebListe(gm_GebaeudeInst* geb);
gm_ListHead gm_ObjListe(gm_ObjektInst* obj);
gm_ListHead gm_CharListe(gm_Character* chr);
gm_ObjektInst* gm_ListFirst(const void* head);
void gm_ListSetFirst(void* head, gm_ObjektInst* obj);
gm_ObjektInst* gm_FirstObjekt(const gm_GebaeudeInst* geb);
gm_ObjektInst* gm_Children(const gm_ObjektInst* obj);
gm_ObjektInst* gm_Next(const gm_ObjektInst* obj);
gm_ObjektInst* gm_CharObjekte(const gm_Character* chr);

// A person's workplace and home (building handles behind accessors).
gm_GebaeudeInst* gm_GetArbeitsplatz(const gm_Character* chr);
gm_GebaeudeInst* gm_GetWohnsitz(const gm_Character* chr);
void gm_SetArbeitsplatz(gm_Character* chr, const gm_GebaeudeInst* geb);
void gm_SetWohnsitz(gm_Character* chr, const gm_GebaeudeInst* geb);

// Unaligned 32-bit values inside byte areas (class data, class areas).
int32_t gm_GetInt32(const uint8_t* bytes, int offset);
void gm_SetInt32(uint8_t* bytes, int offset, int32_t value);

// Prototype names compare ignoring the case of A-Z only.
int gm_CompareName(const char* a, const char* b);
