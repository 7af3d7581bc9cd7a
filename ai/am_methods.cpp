// The NPC method table: registration of the 60 methods, the .dfn reader and, in the
// development mode, the INI reader and the .dfn writer.
#include "ai/am_methods.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/am_aemter.h"
#include "ai/am_items.h"
#include "ai/am_kauf.h"
#include "ai/am_others.h"
#include "ai/am_personal.h"
#include "ai/am_zunft.h"
#include "ai/amt_helpers.h"
#include "platform/prof.h"
#include "platform/vfs.h"

// Builds the table of NPC methods from two sources: callbacks and user masks fixed in the code,
// and desire effects read as data. am_LoadMethods clears the table and then takes one of two
// paths. The normal path registers the rows and lays the .dfn records over them; registration has
// to come first, because it stores a whole method and would wipe effects already read. The
// development path fills the effects from the INI while it registers and then writes the table out
// as records. A method's id is also its slot number, on both paths.
NpcMethod am_Methods[AM_METHODS];
bool am_DevelopmentMode = false;

namespace {

// The part of a method that is fixed in the code. The rows must stand in id order without gaps,
// since registration finds the row of an id at kRows[id - 1]. Desire effects have no column here:
// they come from the INI or the .dfn.
struct Row {
  uint8_t id;
  const char* name;
  uint16_t mask;
  am_EvaluateFn evaluate;
  am_PrepareFn prepare;
  am_ExecuteFn execute;
};

// By id; the names keep their spelling, since they name the INI sections.
constexpr Row kRows[60] = {
    {1, "DummyUnversehrtheit", 0x001, amt_EvalDefault, am_PreparePlaceholder<1>, am_ExecuteDone},
    {2, "DummyBeruf", 0x001, amt_EvalDefault, am_PreparePlaceholder<2>, am_ExecuteDone},
    {3, "DummyVergnuegen", 0x001, amt_EvalDefault, am_PreparePlaceholder<3>, am_ExecuteDone},
    {4, "Bildung", 0x001, amt_EvalDefault, am_PrepareBildung, am_ExecuteBildung},
    {5, "Bildung (Beruf)", 0x001, amt_EvalDefault, am_PrepareBildungBeruf, am_ExecuteBildungBeruf},
    {6, "DummyRechtschaffenheit", 0x001, amt_EvalDefault, am_PreparePlaceholder<6>, am_ExecuteDone},
    {7, "DummySicherheit", 0x001, amt_EvalDefault, am_PreparePlaceholder<7>, am_ExecuteDone},
    {8, "DummyFortpflanzung", 0x001, amt_EvalDefault, am_PreparePlaceholder<8>, am_ExecuteDone},
    {9, "Bestechung", 0x019, am_EvalBestechung, am_PrepareBestechung, am_ExecuteBestechung},
    {10, "Amtsbewerbung", 0x01b, am_EvalAmtsbewerbung, am_PrepareAmtsbewerbung, am_ExecuteAmtsbewerbung},
    {11, "Objekt kaufen", 0x001, amt_EvalDefault, am_PrepareObjektKaufen, am_ExecuteObjektKaufen},
    {12, "Objekt Kaufen (Markt)", 0x0ff, amt_EvalDefault, am_PrepareObjektKaufenMarkt, am_ExecuteObjektKaufenMarkt},
    {13, "Objekt kaufen (AP)", 0x001, amt_EvalDefault, am_PrepareNever, am_ExecuteNone},
    {14, "Raum kaufen", 0x0ff, amt_EvalDefault, am_PrepareRaumKaufen, am_ExecuteRaumKaufen},
    {15, "Repair Building", 0x0ff, amt_EvalDefault, am_PrepareRepairBuilding, am_ExecuteRepairBuilding},
    {16, "Wohnsitz kaufen", 0x003, amt_EvalDefault, am_PrepareWohnsitzKaufen, am_ExecuteWohnsitzKaufen},
    {17, "Wohnsitz bauen", 0x003, amt_EvalDefault, am_PrepareWohnsitzBauen, am_ExecuteWohnsitzBauen},
    {18, "Wohnsitz upgraden (Credits)", 0x003, amt_EvalDefault, am_PrepareWohnsitzUpgradenCredits, am_ExecuteNone},
    {19, "Betrieb bauen", 0x003, amt_EvalDefault, am_PrepareBetriebBauen, am_ExecuteBetriebBauen},
    {20, "Betrieb upgraden (AP)", 0x003, amt_EvalDefault, am_PrepareNever, am_ExecuteNone},
    {21, "Betrieb upgraden (Credits)", 0x003, amt_EvalDefault, am_PrepareBetriebUpgradenCredits, am_ExecuteNone},
    {22, "Medicus ausfsuchen", 0x03b, amt_EvalDefault, am_PrepareMedicusAusfsuchen, am_ExecuteMedicusAusfsuchen},
    {23, "Sabotieren", 0x1c3, am_EvalSabotieren, am_PrepareSabotieren, am_ExecuteSabotieren},
    {24, "Verpruegeln", 0x1c9, am_EvalVerpruegeln, am_PrepareVerpruegeln, am_ExecuteVerpruegeln},
    {25, "Buergerrecht", 0x01b, amt_EvalDefault, am_PrepareBuergerrecht, am_ExecuteBuergerrecht},
    {26, "ApsSparen", 0x001, amt_EvalDefault, am_PrepareApsSparen, am_ExecuteDone},
    {27, "UseObject (Military)", 0x003, amt_EvalDefault, am_PrepareUseObjectMilitary, am_ExecuteUseObjectMilitary},
    {28, "UseObject (Ansehen)", 0x019, amt_EvalDefault, am_PrepareUseObjectAnsehen, am_ExecuteUseObjectAnsehen},
    {29, "UseObject (APS)", 0x039, amt_EvalDefault, am_PrepareUseObjectAPS, am_ExecuteUseObjectAPS},
    {30, "UseObject (Bildung)", 0x03b, amt_EvalDefault, am_PrepareUseObjectBildung, am_ExecuteUseObjectBildung},
    {31, "UseObject (Unversehrtheit)", 0x03f, amt_EvalDefault, am_PrepareUseObjectUnversehrtheit, am_ExecuteUseObjectUnversehrtheit},
    {32, "UseObject (Dynastie)", 0x017, amt_EvalDefault, am_PrepareUseObjectDynastie, am_ExecuteUseObjectDynastie},
    {33, "UseObject (Gemeinheit)", 0x0c9, amt_EvalDefault, am_PrepareUseObjectGemeinheit, am_ExecuteUseObjectGemeinheit},
    {34, "UseObject (Sicherheit)", 0x039, amt_EvalDefault, am_PrepareUseObjectSicherheit, am_ExecuteUseObjectSicherheit},
    {35, "Use Parfuem", 0x0ff, am_EvalUseParfuem, am_PrepareUseParfuem, am_ExecuteUseParfuem},
    {36, "Use Trank", 0x0ff, am_EvalUseTrank, am_PrepareUseTrank, am_ExecuteUseTrank},
    {37, "Spionage", 0x069, amt_EvalDefault, am_PrepareSpionage, am_ExecuteSpionage},
    {38, "Ablass Kaufen", 0x039, amt_EvalDefault, am_PrepareAblassKaufen, am_ExecuteAblassKaufen},
    {39, "UseAmt", 0x0ff, amt_EvalDefault, am_PrepareUseAmt, am_ExecuteUseAmt},
    {40, "Drohen", 0x05d, am_EvalDrohen, am_PrepareDrohen, am_ExecuteDrohen},
    {41, "Pamphlete", 0x05d, am_EvalPamphlete, am_PreparePamphlete, am_ExecutePamphlete},
    {42, "Anschwaerzen", 0x039, amt_EvalDefault, am_PrepareAnschwaerzen, am_ExecuteAnschwaerzen},
    {43, "Beleidigen", 0x0c9, am_EvalBeleidigen, am_PrepareBeleidigen, am_ExecuteBeleidigen},
    {44, "Erpressen", 0x0c9, am_EvalErpressen, am_PrepareErpressen, am_ExecuteErpressen},
    {45, "UsePrivs", 0x0ff, amt_EvalDefault, am_PrepareUsePrivs, am_ExecuteUsePrivs},
    {46, "Buergermeister", 0x039, am_EvalBuergermeister, am_PrepareBuergermeister, am_ExecuteBuergermeister},
    {47, "Baumeister", 0x03b, amt_EvalDefault, am_PrepareBaumeister, am_ExecuteBaumeister},
    {48, "Buergermeister upgrade", 0x039, amt_EvalDefault, am_PrepareBuergermeisterUpgrade, am_ExecuteNone},
    {49, "Buergermeister Rathaus", 0x039, amt_EvalDefault, am_PrepareBuergermeisterRathaus, am_ExecuteBuergermeisterRathaus},
    {50, "Dunkle Ecke", 0x069, am_EvalDunkleEcke, am_PrepareDunkleEcke, am_ExecuteDunkleEcke},
    {51, "Kredit Nehmen", 0x007, amt_EvalDefault, am_PrepareKreditNehmen, am_ExecuteKreditNehmen},
    {52, "Change Profession", 0x007, am_EvalChangeProfession, am_PrepareChangeProfession, am_ExecuteChangeProfession},
    {53, "Stammtisch", 0x019, amt_EvalDefault, am_PrepareStammtisch, am_ExecuteStammtisch},
    {54, "Zunft Preismanipulation", 0x003, amt_EvalDefault, am_PrepareZunftPreismanipulation, am_ExecuteZunftPreismanipulation},
    {55, "Zunft Aufruhr", 0x043, amt_EvalDefault, am_PrepareZunftAufruhr, am_ExecuteZunftAufruhr},
    {56, "Zunft Level 3", 0x04b, amt_EvalDefault, am_PrepareZunftLevel3, am_ExecuteZunftLevel3},
    {57, "Upgrade Zunft", 0x01b, am_EvalUpgradeZunft, am_PrepareUpgradeZunft, am_ExecuteUpgradeZunft},
    {58, "Berufsausbildung", 0x01f, am_EvalBerufsausbildung, am_PrepareBerufsausbildung, am_ExecuteBerufsausbildung},
    {59, "Studium", 0x013, amt_EvalDefault, am_PrepareStudium, am_ExecuteStudium},
    {60, "Buergermeister Kerker", 0x039, amt_EvalDefault, am_PrepareBuergermeisterKerker, am_ExecuteBuergermeisterKerker},
};

// The registration order.
constexpr uint8_t kOrder[60] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 12, 38, 39, 40,
                                41, 42, 43, 44, 45, 46, 47, 48, 49, 60, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59};

constexpr int kIniValue = 128; // at most 127 characters of a value

// Reads one effect from two keys of the method's section. With kind "Short" and i = 2 these are
// "ShortDesire2" for the desire's name and "ShortChange2" for the amount. The change is only
// looked up once the desire is known.
am_DesireEffect ini_effect(const char* section, const char* kind, int i) {
  char key[32], text[kIniValue];
  std::snprintf(key, sizeof key, "%sDesire%d", kind, i);
  prof_GetProgramString(AM_INI_NAME, section, key, "", text, kIniValue);
  // The result for a missing key or an unknown desire name: none, with change 0, so an unused
  // effect needs no entry in the INI.
  am_DesireEffect e{AI_DESIRE_NONE, 0.0f};
  if (!text[0]) return e;
  uint8_t d = amt_GetDesireByName(text);
  if (d >= AI_DESIRES) return e;
  e.desire = d;
  std::snprintf(key, sizeof key, "%sChange%d", kind, i);
  prof_GetProgramString(AM_INI_NAME, section, key, "", text, kIniValue);
  // A missing or non-numeric change gives 0, because strtod returns 0 when it finds no number.
  e.change = float(std::strtod(text, nullptr));
  return e;
}

// A record's effect as it enters: a desire byte that is no desire is none with change 0, and
// a change that is no number counts as 0.
am_DesireEffect checked(const uint8_t* bytes) {
  am_DesireEffect e;
  e.desire = bytes[0];
  // The change starts one byte into the effect and so may be unaligned; copying the bytes avoids
  // reading a float through a misaligned pointer.
  std::memcpy(&e.change, bytes + 1, 4);
  if (e.desire >= AI_DESIRES) e = {AI_DESIRE_NONE, 0.0f};
  if (!std::isfinite(e.change)) e.change = 0.0f;
  return e;
}

// Lays one file record over the slot that registration has already filled. Only the id, name and
// effects are replaced; callbacks and user mask stay as registered, so this has to run after
// am_RegisterAllMethods.
void take_record(int index, const uint8_t* rec) {
  NpcMethod* m = &am_Methods[index];
  uint8_t id = rec[0];
  // An id of 0 is accepted in every slot and marks it as empty; slot 0 itself relies on this.
  // Otherwise the record at position 7, for example, must carry id 7.
  if (id != 0 && id != index) {
    // Goal and step ids index the table: a record that names another slot empties its own.
    std::memset(m, 0, sizeof *m);
    return;
  }
  m->id = id;
  std::memcpy(m->name, rec + 1, AM_NAME_LEN);
  // The file's name field may use all 32 bytes without a terminator, so the extra byte of the
  // table's field ends the string.
  m->name[AM_NAME_LEN] = 0;
  for (int k = 0; k < AM_EFFECTS; ++k) {
    // Effects are 5 bytes apart: one desire byte and a 4-byte float. The third short effect (k =
    // 2) thus starts at byte 33 + 10 = 43, and the last long one at 53 + 15 = 68, which ends
    // exactly at the record's 73 bytes.
    m->shortEffects[k] = checked(rec + offsetof(am_DfnRecord, shortEffects) + 5 * k);
    m->longEffects[k] = checked(rec + offsetof(am_DfnRecord, longEffects) + 5 * k);
    // The pending effects are not in the file. They start equal to the short ones, and a method
    // may scale them later.
    m->pendingEffects[k] = m->shortEffects[k];
  }
}

// The counterpart of take_record, with the same offsets; a change to the layout has to be made in
// both. Pending effects, user mask and callbacks are not written, since loading restores them by
// other means.
void put_record(const NpcMethod& m, uint8_t* rec) {
  std::memset(rec, 0, sizeof(am_DfnRecord));
  rec[0] = m.id;
  std::memcpy(rec + 1, m.name, AM_NAME_LEN);
  for (int k = 0; k < AM_EFFECTS; ++k) {
    uint8_t* s = rec + offsetof(am_DfnRecord, shortEffects) + 5 * k;
    uint8_t* l = rec + offsetof(am_DfnRecord, longEffects) + 5 * k;
    s[0] = m.shortEffects[k].desire;
    std::memcpy(s + 1, &m.shortEffects[k].change, 4);
    l[0] = m.longEffects[k].desire;
    std::memcpy(l + 1, &m.longEffects[k].change, 4);
  }
}

int load_file() {
  // The file is opened before anything is registered, so a missing file leaves the table as
  // am_LoadMethods cleared it.
  tp_vfs_file* f = vfs_Tfopen(AM_DFN_PATH, "rb", vfs_Root);
  if (!f) return 0;
  if (!am_RegisterAllMethods(false)) {
    vfs_fclose(f);
    return 0;
  }
  for (int i = 0; i < AM_METHODS; ++i) {
    uint8_t rec[sizeof(am_DfnRecord)];
    // A short read ends the load with 0. The slots not reached keep their callbacks from
    // registration, but their effects are all zero.
    if (vfs_fread(rec, 1, sizeof rec, f) != int32_t(sizeof rec)) {
      vfs_fclose(f);
      return 0;
    }
    take_record(i, rec);
  }
  vfs_fclose(f);
  return 1;
}

int build_file() {
  // Registration reads the INI and comes before the file is opened for writing, so a refused
  // method ends the build before the .dfn is touched.
  if (!am_RegisterAllMethods(true)) return 0;
  tp_vfs_file* f = vfs_Tfopen(AM_DFN_PATH, "wb", vfs_Root);
  if (!f) return 0;
  // Slot 0 is written too, as an empty record. The reader counts on it, because a record's
  // position in the file is its slot.
  for (const NpcMethod& m : am_Methods) {
    uint8_t rec[sizeof(am_DfnRecord)];
    put_record(m, rec);
    if (vfs_fwrite(rec, 1, sizeof rec, f) != int32_t(sizeof rec)) {
      vfs_fclose(f);
      return 0;
    }
  }
  // A failed close counts as a failed build, even when each write reported its full length.
  return vfs_fclose(f) == 0 ? 1 : 0;
}

} // namespace

uint8_t am_PrepareNever(uint8_t, gm_Character*, int32_t, am_PlanNeed*, am_PlanTarget*) { return 0; }
// Paired in the table with methods that never become a step under their own id through
// am_PrepareNever, and with the upgrade rows 18, 21 and 48.
bool am_ExecuteNone(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return false; }
bool am_ExecuteDone(gm_Character*, am_PlanNeed*, am_PlanTarget*) { return true; }

// Zero bytes give each slot id 0, which means empty, and null callbacks.
void am_ClearMethods() { std::memset(am_Methods, 0, sizeof am_Methods); }

int am_RegisterMethod(const NpcMethod* method, bool development) {
  // Slot 0 is reserved for "no method" and the last valid id is 60, so 0 and 61 are both refused
  // before the id is used as an index.
  if (!method || method->id < 1 || method->id >= AM_METHODS) return 0;
  // The work is done on a copy, so the caller's record stays as it was when the INI effects
  // replace its own.
  NpcMethod m = *method;
  if (development) {
    for (int i = 0; i < AM_EFFECTS; ++i) {
      // The INI counts its effects from 1 to 4, the array from 0 to 3. The method's name is the
      // section, so renaming a row cuts it off from its entries.
      m.shortEffects[i] = ini_effect(m.name, "Short", i + 1);
      m.longEffects[i] = ini_effect(m.name, "Long", i + 1);
    }
    std::memcpy(m.pendingEffects, m.shortEffects, sizeof m.pendingEffects);
  }
  // A second registration of the same id replaces the first, effects included.
  am_Methods[m.id] = m;
  return 1;
}

int am_RegisterAllMethods(bool development) {
  for (uint8_t id : kOrder) {
    const Row& r = kRows[id - 1];
    NpcMethod m;
    // Clearing the record gives zero effects, which the normal path leaves in place until the
    // file's records overwrite them.
    std::memset(&m, 0, sizeof m);
    m.id = r.id;
    // Names longer than 32 characters would be cut here, and the cut name would then be the INI
    // section looked up.
    std::snprintf(m.name, sizeof m.name, "%s", r.name);
    m.userMask = r.mask;
    m.evaluate = r.evaluate;
    m.prepare = r.prepare;
    m.execute = r.execute;
    if (!am_RegisterMethod(&m, development)) return 0;
  }
  return 1;
}

int am_LoadMethods() {
  // Both paths start from an empty table, so a failed reload leaves no methods from an earlier
  // load behind.
  am_ClearMethods();
  return am_DevelopmentMode ? build_file() : load_file();
}
