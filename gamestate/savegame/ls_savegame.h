// The save-game file: a gzip stream of the header with its thumbnail, the block of global
// values and the sections in one fixed order with their version gates, read back with the
// fix-ups that rebuild the trees and references. The same file serves as full save (flags
// 1), network pair (5 and 6) and city template (2: it ends after the scene). Every byte read
// is untrusted: a file of a peer loads through the same checks. The shell's screens choose
// the names and call the writer and reader; the load list reads headers alone.
#pragma once
#include <cstdint>

#include "gamestate/gm_date.h"
#include "gamestate/savegame/ls_field.h"
#include "platform/vfs.h"

constexpr int LS_THUMB_W = 160;
constexpr int LS_THUMB_H = 120;
constexpr int LS_THUMB_BYTES = LS_THUMB_W * LS_THUMB_H * 3; // 57,600 bytes of 8-bit RGB
constexpr int LS_DESC_SIZE = 96;  // 95 characters and the NUL
constexpr int LS_CHECKS = 8;
constexpr int LS_HEADER_CHECKED = 94; // bytes of header fields 1 to 16 at this build's version

// Header flags.
enum : uint8_t {
  LS_FLAG_SAVE = 0x01,     // a full save game
  LS_FLAG_TEMPLATE = 0x02, // ends after the scene; the load list skips it
  LS_FLAG_NETWORK = 0x04,  // the receiver of a transfer does not read the scene
};

// The header as the load list and the network save see it (the thumbnail goes to ls_Thumbnail).
struct ls_Header {
  uint32_t version;
  uint8_t flags;
  char stadt[32];
  int32_t stadt_info[2]; // the two values after the town's name and display name
  uint8_t stadt_byte;
  uint8_t spieler_anzahl; // human players
  gm_Date datum;
  char spieler[16];       // the current player's name, or "SCENARIO"
  uint8_t beruf;
  uint8_t amt;
  uint8_t titel;
  int32_t vermoegen;      // in the current town's currency
  uint8_t geschlecht;
  uint8_t art;            // the save kind the saving screen set
  int32_t gebaeude_id;    // the building entered, else the selected building; -1 none
  int32_t objekt_id;      // the room entered (a public hall: the building), -1 outdoors
  int32_t checks[LS_CHECKS]; // the header checksums of the network save's players
  int32_t spielmodus;
  char beschreibung[LS_DESC_SIZE];
};

// The game's current header and description, the thumbnail (160 x 120 screen pixels, rows
// top to bottom), the save kind the saving screen sets, and the time of the last load.
extern ls_Header ls_CurrentHeader;
extern char ls_Description[LS_DESC_SIZE];
extern uint16_t ls_Thumbnail[LS_THUMB_W * LS_THUMB_H];
extern uint8_t ls_SaveKind;
extern gm_Date ls_LoadTime;
extern int32_t ls_Reserved; // the globals' reserved value, kept only for the file

// The save: written into a temporary file beside `name`, which takes its place only when
// every write and the close succeeded (an old file stays whole otherwise). 1 or 0.
int ls_SaveGame(const char* name, const char* description, uint8_t flags);
// The same at another file version, for writing files of older builds (tests).
int ls_SaveGameAt(int32_t version, const char* name, const char* description, uint8_t flags);
// Loads a file of versions 65574 to 65608; 1, or 0: a refused file leaves a running game as
// it was (else the tables may be partly filled, never with a handle outside a table). The
// second argument is ignored.
int ls_LoadGame(const char* name, int32_t mode);
// Loads from an open file and closes it; with `transfer` a network template (flag 4) is read
// without its scene.
int ls_LoadFile(tp_vfs_file* file, bool transfer);

// The header alone: written at ls_Version (1 or 0); read into a record and ls_Thumbnail (1,
// or 0 on a short read or a version outside 65573 to 65608). Reading sets ls_Version.
int ls_WriteHeader(tp_vfs_file* file, uint8_t flags);
int ls_ReadHeader(tp_vfs_file* file, ls_Header* header);
// The CRC-32 of header fields 1 to 16 as the file holds them at the header's version.
uint32_t ls_HeaderCrc(const ls_Header* header);
// The network save's check: a header-only file (flags 5) under `name` read back; its CRC
// goes to every machine with the player character's id (system message 16). 1 or 0.
int ls_ReportHeaderCheck(const char* name);

// A folder of the game data such as "Gamedata/network": the path as given when it exists below
// the root, else without its first part ("network"), since the game path is often the data
// folder itself.
const char* ls_DataDir(const char* path);

// The reading primitive: 1 when the file delivered size x count bytes, else 0.
int ls_Read(void* buffer, uint32_t size, uint32_t count, tp_vfs_file* file);

// The reference conversions around a save, and the fix-ups after reading.
void ls_PrepareSave();
void ls_RestoreAfterSave();
int ls_FixPointers();

// The scene section: universe 0 with the building ids in the objects' user words.
int ls_SaveScene(tp_vfs_file* file);
int ls_LoadScene(tp_vfs_file* file);

// Every value of the module back to its start (tests, a new game).
void ls_Reset();
