// The state checksum. Each record goes in slot order as a copy with its per-machine fields
// zeroed; persons come from gm_CharacterStateCrc, which already counts kinds 6 and 7 alike.
// The fields each machine writes for itself and that are left out here:
//   objects:   ref, figure, a cart's action slot (class data word 8), the flag bits 0x80 and
//              0x20 (the upgrade effect's marks, set for the local player only), a workplace's
//              selected bit (bit 1 of its flag word, class data byte 4: this machine's
//              selection sets and clears it);
//   buildings: objekt3d, konten, eingang (the room this machine entered last), script_id (the
//              running script of this machine's building scene or its chimney smoke);
//   dynasties: the investment and bribe words, the thieves' totals, block1 and block2 (the
//              town camera), letztes, runde;
//   cutscenes: the instances themselves. Each machine frees its copy of one at its own time
//              (one that does not play it once its start has passed, the one that plays it
//              after it played, one that waits for its handshake later still), so only the
//              id counter, which every creation counts up alike, is shared.
#include "gamestate/gm_checksum.h"

#include <cstddef>
#include <cstring>

#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "platform/bio.h"
#include "scripts/cut.h"
#include "town/gs.h"

namespace {

gm_CrcSink g_sink = nullptr;
void* g_sink_arg = nullptr;

void take(int part, int32_t key, const void* data, uint32_t size) {
  if (g_sink) g_sink(g_sink_arg, part, key, data, size);
}

// Chains one more block into a running CRC (a block of no record of its own: not dumped).
uint32_t chain(uint32_t crc, const void* data, uint32_t size) {
  uint32_t parts[2] = {crc, crc32(data, size)};
  return crc32(parts, sizeof parts);
}

uint32_t counters() {
  struct {
    int32_t werte[8];
    gm_Date datum;
  } c{};
  int32_t v[8] = {gm_IdCounter,      gm_ObjektCount,     gm_CharacterCount, gm_DynastieCount,
                  gm_RunningNumber,  cm_LastCharacterId, cm_LastGebaeudeId, cm_LastObjektId};
  memcpy(c.werte, v, sizeof v);
  c.datum = gm_CurrentDate;
  return gm_CrcBlock(GM_CRC_ZAEHLER, -1, &c, sizeof c);
}

constexpr int kDynBeute = 2; // the dynasty's loot counter (record offset 28)
static_assert(offsetof(gm_Dynastie, worte) + 4 * kDynBeute == 28);

// The dynasty table without what each machine keeps for itself.
uint32_t dynastien() {
  gm_Dynastie copy[GM_MAX_DYNASTIEN];
  memcpy(copy, gm_Dynastien, sizeof copy);
  for (gm_Dynastie& d : copy) {
    d.worte[GM_DYN_INVESTITIONEN] = d.worte[GM_DYN_BESTECHUNGEN] = d.worte[GM_DYN_STUDIEN] = 0;
    d.worte[GM_DYN_DIEBE_EINNAHMEN] = d.worte[GM_DYN_EINBRUCH_SUMME] = 0;
    d.worte[GM_DYN_AUSBAU] = d.worte[GM_DYN_RENOVIERUNG] = 0;
    // The loot counter: a combat adds what this machine's run of it counted, a raid or an
    // attack what its one deciding machine drew.
    d.worte[kDynBeute] = 0;
    // The town camera each machine keeps for its own player.
    memset(d.block1, 0, sizeof d.block1);
    memset(d.block2, 0, sizeof d.block2);
    d.letztes = 0;
    d.runde = {};
    // The tavern game's opening value: only the tavern player's machine moves it.
    d.wirtshaus = 0.0f;
    d.wirtshaus_abschlag = 0.0f; // and its entry chance
  }
  return gm_CrcBlock(GM_CRC_DYNASTIEN, -1, copy, sizeof copy);
}

uint32_t objekte() {
  uint32_t crc = 0;
  for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i) {
    if (lpObjekteINST[i].prototype == 0) continue;
    gm_ObjektInst o;
    memcpy(&o, &lpObjekteINST[i], sizeof o);
    o.ref = 0;    // a machine's own reference, not saved
    o.figure = 0; // the cart's 3D figure
    o.flag = uint8_t(o.flag & ~0xa0u); // the new and upgrade marks of the local player
    // A cart's action reference (value 3) is a slot, and slots differ between machines.
    // Its selected bit is this machine's view.
    if (gm_ObjKlasse(o.prototype) == GM_OBJ_CART_KLASSE) {
      gm_SetInt32(o.class_data, GM_CART_HANDLUNG, 0);
      o.class_data[GM_WORKPLACE_FLAGS] = uint8_t(o.class_data[GM_WORKPLACE_FLAGS] & ~GM_WORKPLACE_SELECTED);
    }
    int32_t slot = i;
    crc = chain(crc, &slot, sizeof slot);
    crc = gm_CrcRecord(crc, GM_CRC_OBJEKTE, slot, &o, sizeof o);
  }
  return crc;
}

uint32_t gebaeude() {
  uint32_t crc = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    if (lpGebaeudeINST[i].prototype == 0) continue;
    gm_GebaeudeInst g;
    memcpy(&g, &lpGebaeudeINST[i], sizeof g);
    g.objekt3d = 0; // the town scene's object
    memset(g.konten, 0, sizeof g.konten); // the local town accounting, not saved
    g.eingang = 0;   // written when this machine's player enters or changes a room
    g.script_id = 0; // the script of this machine's building scene or chimney smoke
    int32_t slot = i;
    crc = chain(crc, &slot, sizeof slot);
    crc = gm_CrcRecord(crc, GM_CRC_GEBAEUDE, slot, &g, sizeof g);
  }
  return crc;
}

uint32_t preise() {
  uint32_t crc = 0;
  for (int i = 0; lpObjektePROT && i < GM_MAX_OBJ_PROT; ++i)
    crc = gm_CrcRecord(crc, GM_CRC_PREISE, i, &lpObjektePROT[i].preis, 4);
  return crc;
}

uint32_t straftaten() {
  uint32_t crc = gm_CrcBlock(GM_CRC_STRAFTATEN, -1, &st_id, sizeof st_id);
  crc = gm_CrcRecord(crc, GM_CRC_STRAFTATEN, 0, Straftat, sizeof Straftat);
  return gm_CrcRecord(crc, GM_CRC_STRAFTATEN, 1, Beweis, sizeof Beweis);
}

uint32_t cutscenes() { return gm_CrcBlock(GM_CRC_CUTSCENES, -1, &cut_NextId, sizeof cut_NextId); }

} // namespace

uint32_t gm_CrcRecord(uint32_t crc, int part, int32_t key, const void* data, uint32_t size) {
  take(part, key, data, size);
  return chain(crc, data, size);
}

uint32_t gm_CrcBlock(int part, int32_t key, const void* data, uint32_t size) {
  take(part, key, data, size);
  return crc32(data, size);
}

void gm_StateCrcParts(uint32_t out[GM_CRC_TEILE]) {
  out[GM_CRC_ZAEHLER] = counters();
  out[GM_CRC_OBJEKTE] = objekte();
  out[GM_CRC_GEBAEUDE] = gebaeude();
  out[GM_CRC_PERSONEN] = gm_CharacterStateCrc();
  out[GM_CRC_DYNASTIEN] = dynastien();
  out[GM_CRC_MAERKTE] = gm_CrcBlock(GM_CRC_MAERKTE, -1, gm_Maerkte, sizeof gm_Maerkte);
  out[GM_CRC_STAEDTE] = gm_CrcBlock(GM_CRC_STAEDTE, -1, gm_Staedte, sizeof gm_Staedte);
  out[GM_CRC_GUNST] = gm_CrcRecord(gm_CrcBlock(GM_CRC_GUNST, 0, gm_GunstMatrix, sizeof gm_GunstMatrix), GM_CRC_GUNST, 1,
                                   gm_GunstGedaechtnis, sizeof gm_GunstGedaechtnis);
  out[GM_CRC_PREISE] = preise();
  out[GM_CRC_HANDLUNGEN] = he_StateCrc();
  out[GM_CRC_STRAFTATEN] = straftaten();
  out[GM_CRC_CUTSCENES] = cutscenes();
  out[GM_CRC_PFLANZEN] = init_PflanzenCrc();
}

uint32_t gm_StateCrc() {
  uint32_t parts[GM_CRC_TEILE];
  gm_StateCrcParts(parts);
  return crc32(parts, sizeof parts);
}

void gm_StateRecords(gm_CrcSink sink, void* arg, uint32_t out[GM_CRC_TEILE]) {
  g_sink = sink;
  g_sink_arg = arg;
  gm_StateCrcParts(out);
  g_sink = nullptr;
  g_sink_arg = nullptr;
}
