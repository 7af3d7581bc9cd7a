// The construction of a new building (type 13): payment, the building record, the stage group
// beside the building's own group in the town scene, the builders who clear the site's plants,
// the stages shown as working time passes, and the completion (owner's colours, path, notices,
// home and workplace). Type-data layout by offset.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

struct HE;
struct gm_GebaeudeInst;

constexpr uint8_t HE_GEBAEUDE_BAUEN = 13;

namespace he_bau {
constexpr int32_t PAYER = 0;      // the person who pays and owns
constexpr int32_t PROT = 4;       // 8-bit building prototype
constexpr int32_t COST = 8;       // the cost; from the end of phase 6 the minutes carried over
constexpr int32_t BUILDING = 12;  // the building's id once it exists
constexpr int32_t SCRIPT = 16;    // running id of the stage-phase builders' script (this machine's own)
constexpr int32_t PER_STAGE = 20; // working minutes per stage
constexpr int32_t STAGES = 24;    // number of stages
constexpr int32_t STAGE = 28;     // current stage, -1 while the stage group is hidden
constexpr int32_t REQUEST = 32;   // request slot of the payment, then of the creation
constexpr int32_t WALKS = 36;     // 8-bit: builder walks still running
constexpr int32_t POS = 40;       // 3 floats: the site's world position
constexpr int32_t CLEAR_DUE = 52; // 8-bit: the end of the site clearing is still to do
constexpr int32_t ANGLES = 56;    // 3 floats: the building's angles
constexpr int32_t FILE = 68;      // the building's own group file, zero-terminated
constexpr int32_t FILE_SIZE = 92;
} // namespace he_bau

// Phases.
enum : int32_t {
  HE_BAU_ZAHLEN = 0,
  HE_BAU_ZAHLUNG = 1,
  HE_BAU_ANLEGEN = 2,
  HE_BAU_ANLAGE = 3,
  HE_BAU_STUFEN_ANLEGEN = 4,
  HE_BAU_RAEUMEN = 5,
  HE_BAU_ARBEITER = 6,
  HE_BAU_STUFEN = 7,
};

constexpr int32_t HE_BAU_TAG_MINUTEN = 1020; // the fixed working day 06:00 to 23:00
constexpr int32_t HE_BAU_SYSMSG_WEGE = 12;   // system message: rebuild the town's walk map
constexpr int32_t HE_BAU_MAX_OBJEKTE = 64;   // stage-group objects collected
constexpr int32_t HE_BAU_WOHNSITZ_MIN = 4, HE_BAU_WOHNSITZ_MAX = 7; // residences

enum : int32_t {
  HE_TXT_BAU_FERTIG = 6196,
  HE_TXT_BAU_WOHNSITZ = 6204,
  HE_TXT_BAU_ANDERE = 6205,
  HE_ICON_BAU_FERTIG = 1423,
  HE_ICON_BAU_ANDERE = 1412,
};

void he_AllocGebaeudeBauen(HE* action);
void he_RunGebaeudeBauen(HE* action);

// Loads the stage group and the building's own group into the town scene at the position
// and angles; the building's scene object (hidden until completion), or null when a group
// fails to load.
d3_Object* he_BauenStageCreate(const d3_Vec3* angles, const d3_Vec3* pos, gm_GebaeudeInst* geb, const char* file,
                               HE* action);
// The highest stage number among the stage group's objects (the root left out); 0 when none.
int32_t he_BauenStages(HE* action);
// A builder walk's end: the plant turned over, one walk less.
void he_BauenWalkCallback(d3_Object* obj, HE* action);
// Walk callback: collects objects into a list of at most HE_BAU_MAX_OBJEKTE.
struct he_ObjektListe {
  d3_Object* obj[HE_BAU_MAX_OBJEKTE];
  int32_t n;
};
int32_t he_CollectChildren(d3_Object* obj, void* list);

// The stage numbers at the end of an object's name (an '_' followed by a digit, read from
// the end backwards, the up to two characters after it): their number (0 to 2), out[0] the
// one before the last and out[1] the last (one number: both the same).
int32_t he_BauStufenNummern(const char* name, int32_t out[2]);
// Whether an object with those numbers shows at the stage: one number n from stage n on,
// two from a to b.
bool he_BauStufeSichtbar(int32_t count, const int32_t numbers[2], int32_t stage);
// Minutes per stage: build days x 1020 / stages, at least 1; a stage count of 0 counts as one.
int32_t he_BauMinutenProStufe(int32_t days, int32_t stages);
// The stage-group file of a building prototype ("*bau_HAUS_a.ogr" when none is listed).
const char* he_BauStufenDatei(int prototype);
// Whether a group-file name of a request may be loaded: terminated within the field, no
// absolute part or parent step, ending in ".ogr".
bool he_BauDateiGueltig(const uint8_t* field, int32_t size);
