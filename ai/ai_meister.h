// Computer-run masters of production workshops: the work-block fields the deciding machine
// keeps for them (budget, current product, hour bits), the planner lists rebuilt for each
// master, and the planner that chooses a product, plans its inputs and staffs production.
// Everything shared changes through commands and requested actions.
#pragma once
#include <cstdint>

#include "actions/handlers/he_bande.h"
#include "actions/handlers/he_diebe.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct d3_fl_Floor;

// The work block inside the person record (arbeit_block1): flag byte (bit 0 active, bit 5
// planting done or the trader's action decided this hour, bit 7 carts checked this hour),
// second flag byte (bit 0 re-planned this hour, bit 1 selling rules run this hour), budget,
// current product.
constexpr int AI_WORK_FLAGS = 0;
constexpr int AI_WORK_FLAGS2 = 1;
constexpr int AI_WORK_BUDGET = 2;
constexpr int AI_WORK_PRODUCT = 6;
constexpr uint8_t AI_WORK_ACTIVE = 0x01;
constexpr uint8_t AI_WORK_MAY_HIRE = 0x02;   // a dynasty owner lets the master hire workers
constexpr uint8_t AI_WORK_MAY_RENOVATE = 0x08; // a dynasty owner lets the master renovate and upgrade
constexpr uint8_t AI_WORK_TRAIN = 0x10;        // on a worker: chosen for training
constexpr uint8_t AI_WORK_HIRED_HOUR = 0x40; // the hiring of this hour slot is done
constexpr uint8_t AI_WORK_HOUR_DONE = 0x20;
constexpr uint8_t AI_WORK_CARTS_HOUR = 0x80;
constexpr uint8_t AI_WORK2_REPLANNED = 0x01;
constexpr uint8_t AI_WORK2_SOLD_HOUR = 0x02;
constexpr uint8_t AI_WORK2_RENOVATED_HOUR = 0x04; // the renovation of this hour slot is done

// Actions the planners request whose handlers live with the gathering and harvest work: the
// herb (20) and animal (21) trips with byte 0 the workers listed, the product at +2 and the work
// room (+4) or the trap (+8); the harvest (40) of a garden's plant with the garden at +0, the
// worker at +4 and the plant's id at +12.
enum : uint8_t { HE_KRAEUTER_SAMMELN = 20, HE_GETIER_FANGEN = 21, HE_ERNTEN = 40 };
constexpr int AI_GATHER_PRODUCT = 2;
constexpr int AI_GATHER_ROOM = 4;
constexpr int AI_GATHER_TRAP = 8;
constexpr int AI_HARVEST_GARDEN = 0;
constexpr int AI_HARVEST_WORKER = 4;
constexpr int AI_HARVEST_PLANT = 12;

// A once-per-round mark of the master's flag word (GM_FLAG_INVESTED, GM_FLAG_DEPOSIT_SEARCH):
// set by a bit command for every machine; until it has run, this machine alone reads it as
// set (ai_RoundMarked). The shared flag word is never written here.
void ai_MarkRound(gm_Character* master, uint32_t bit);
bool ai_RoundMarked(const gm_Character* master, uint32_t bit);
// Forgets this machine's pending marks (a new game).
void ai_ResetRoundMarks();

int32_t ai_GetBudget(const gm_Character* master);
void ai_SetBudget(gm_Character* master, int64_t value);
int16_t ai_GetProdukt(const gm_Character* master);
void ai_SetProdukt(gm_Character* master, int16_t prototype);

// Float to 32-bit integer, truncating: NaN gives 0, values clamp to the 32-bit range.
int32_t ai_Trunc(double value);

constexpr int AI_MAX_PRODUKTE = 32;
constexpr int AI_MAX_ROHSTOFFE = 128;
constexpr float AI_NOT_SET = -1e10f;

// Product and input flags.
enum : uint16_t {
  AI_PF_CHOSEN_INPUT = 0x0002, // an input of the chosen product
  AI_PF_NEEDED = 0x0004,       // needed as input by another product here
  AI_PF_PRODUCE = 0x0008,
  AI_PF_GATHER = 0x0010,
  AI_PF_HERBS = 0x0020,
  AI_PF_ALSO_INPUT = 0x0040,
  AI_PF_ANIMALS = 0x0200,
};

struct ai_Produkt {
  int16_t prototype;
  int32_t input[4]; // index in ai_RohstoffListe, -1 none
  float unit_cost;
  float material_cost;
  float labour_cost;
  float market_price;
  float profit_rate;
  int32_t pending;
  int32_t stock;
  int32_t free;
  int32_t priority;
  int32_t to_sell;
  uint16_t flags;
  // The long-distance trader's sale candidates: where to sell, the room there, the margin.
  int32_t dest;
  int32_t dest_free;
  float margin;
};

struct ai_Rohstoff {
  int16_t prototype;
  int32_t product;  // index in ai_ProduktListe, -1 none
  int32_t supplier; // building id; 0 the current town's market
  int32_t to_buy;
  float price;
  int32_t pending;
  int32_t stock;
  int32_t free;
  int32_t priority;
  uint16_t flags;
  // The long-distance trader's purchase candidates: the amount at the source, the margin.
  int32_t available;
  float margin;
};

extern ai_Produkt ai_ProduktListe[AI_MAX_PRODUKTE];
extern int32_t ai_ProduktCount;
extern ai_Rohstoff ai_RohstoffListe[AI_MAX_ROHSTOFFE];
extern int32_t ai_RohstoffCount;

// The job handed to ai_AssignWork.
struct ai_Arbeitsauftrag {
  uint8_t type;
  gm_Character* master;
  int32_t product; // index in ai_ProduktListe
  gm_ObjektInst* lager;
  gm_ObjektInst* feld;
  int32_t jobs;
  int32_t idle;
  int32_t done;     // jobs handled so far
  int32_t assigned; // workers assigned so far
};

void ai_EvaluateMeister(gm_Character* person);
// Adds the goods on the workshop's trips to the pending fields of the lists.
void ai_AddPendingTrips(const gm_GebaeudeInst* geb);
void ai_StartProduktion(gm_Character* master);
void ai_BuildProduktListen(gm_Character* master, gm_ObjektInst* produktion, gm_ObjektInst* lager);
void ai_CalcProduktWert(int32_t product);
// Sorts the product list by profit rate, highest first; equal rates never move.
void ai_SortProdukte();
int ai_CanProduce(gm_Character* master, int32_t product, int strict);
void ai_PlanRohstoffe(gm_Character* master, int32_t product);
void ai_BuyCheapRohstoffe(gm_Character* master, gm_ObjektInst* lager);
void ai_ClearEmptyLager(gm_ObjektInst* lager);
void ai_WithdrawWorkers(gm_Character* master, uint8_t type);
// Workers a job should have once staffed.
int32_t ai_JobTarget(const ai_Arbeitsauftrag& job);
void ai_AssignWork(ai_Arbeitsauftrag* job);

void ai_StartProduktion2(gm_Character* master);
void ai_Pflanzen(gm_Character* master);
// A garden's planting of one hour on its interior floor: a crop drawn from the product list is
// planted on up to 4 cells of the floor's last layer named "PFLANZBAR". Returns the cells asked for.
int32_t ai_PlantGarden(gm_GebaeudeInst* garden, const d3_fl_Floor* floor);
// The long-distance trader: once in every third hour his idle carts go buying or selling abroad.
void ai_CalcFernhaendler(gm_Character* master);
// How much the trader leans to buying abroad: 0.5 x (budget value / 64000, 128000 or 256000 by
// the workshop's level) + 0.25.
double ai_FernWeight(int32_t budget_value, int32_t level);

void ai_HireWorkers(gm_Character* master);
// The investments (ai_invest.cpp). Each requests its action only while the action's type is
// built, inside a named group with the payment; the budget and the investment bit change
// only when it requests. Storage slots and capacity: the skip chance in percent.
void ai_BuildSlots(gm_ObjektInst* lager, gm_Character* master, int32_t percent);
void ai_ExtendLager(gm_ObjektInst* lager, gm_Character* master, int32_t percent);
// Hours 7, 12 and 18 for a workshop of a dynasty head who allows it: the renovation and then
// the upgrade by the next missing object of the prototype's slots.
void ai_Renovieren(gm_Character* master);
// The day's renovations of every person but the dynasty heads, on the machine that decides for
// everyone: of each one's buildings the one in the worst condition, when its condition is
// below a draw of 0 to 89, is renovated to full condition for a payment the person can make
// with three quarters of his cash.
void ai_TagRenovieren();
// The weapons of the two lines: the list (the input list, priority 129, with what the carts
// bring), the needs of the workers within the money limit, the hand-out from the store.
void ai_BuildWaffenListe(gm_Character* master, gm_ObjektInst* lager);
void ai_CalcWaffenBedarf(gm_Character* master, gm_ObjektInst* lager, int32_t limit);
void ai_Bewaffnen(gm_Character* master, gm_ObjektInst* lager);
// The item a worker should get next: the first of line 1 without a weapon, else the successor
// of the furthest item of line 1 he holds, else of line 2; 0 at the end of a line.
int16_t ai_NextWaffe(const gm_Character* worker);
// Once a round the workers to train are chosen: 1 when some were. Up to two trainings run at a time.
int ai_PlanTraining(gm_Character* master);
void ai_StartTraining(gm_Character* master);

// The guards', thieves' and robbers' masters and the bank (ai_meister_kampf.cpp). Once in every
// third hour from 07:00 the fighting houses send their idle people out by requested actions;
// a type whose handler is not built yet is never requested. The bank sets its credit rate and
// its reserves once a round.
void ai_CalcMeisterWache(gm_Character* master);
void ai_CalcMeisterDiebe(gm_Character* master);
void ai_CalcMeisterRaeuber(gm_Character* master);
void ai_CalcBankmeister(gm_Character* master);
// The attack on a rival fighting house, or the spying that must come first: the target when
// one was decided or runs, else null.
gm_GebaeudeInst* ai_CalcAngriff(gm_Character* master, int32_t idle);

// The master's current target, a building id in the work block (-1 none). This machine's
// own, as the rest of the work block: left out of the checksum.
constexpr int AI_WORK_TARGET = 12;
int32_t ai_GetZiel(const gm_Character* master);
void ai_SetZiel(gm_Character* master, int32_t building_id);

// The workshop's people (worker type set, no profession): present ones stand in it, idle
// ones are present without a current action.
struct ai_Leute {
  int32_t present;
  int32_t idle;
  int32_t ids[32]; // the idle ones in slot order
};
// Named in an action of the house or in one of this machine's requests not yet come back
// counts as busy.
ai_Leute ai_CountLeute(const gm_GebaeudeInst* workshop);
// Forgets the requests on their way (a new game).
void ai_ResetKampf();

// The districts' danger: crime of the cell plus an eighth of its surroundings'; the worst
// cell holding buildings (the first of equal ones), false when every cell is empty; the
// district factor of a building, 1 - its cell's danger / the worst danger (0 without a 3D
// object or a cell).
float ai_BezirkGefahr(int32_t x, int32_t y);
bool ai_WorstBezirk(int32_t* x, int32_t* y);
bool ai_GebInBezirk(const gm_GebaeudeInst* geb, int32_t* x, int32_t* y);
float ai_BezirkFaktor(const gm_GebaeudeInst* geb);

// Actions the fighting houses request; their types and layouts are the handlers'
// (actions/handlers/he_diebe.h, he_bande.h; the workers go into the participant words).
namespace ai_kampf {
constexpr int32_t TARGET = he_einbruch::TARGET; // 64, 63, 73: the building
constexpr int32_t WORKSHOP = he_einbruch::BASE; // 64, 63, 73
constexpr int32_t VICTIM = he_entf::VICTIM; // 60: the person to carry off
constexpr int32_t VICTIM_GEB = he_entf::PLACE;
constexpr int32_t VICTIM_HOME = he_entf::DEN; // 60: the workshop
constexpr int32_t THIEF_OWNER = he_tasche::BOSS; // 97: the workshop's owner
constexpr int32_t PROT_WORKER = he_schutz::COLLECTOR; // 98
constexpr int32_t PROT_TARGET = he_schutz::TARGET;
constexpr int32_t PROT_HOME = he_schutz::CAMP;
constexpr int32_t PROT_ROOM = he_schutz::ROOM;
constexpr int32_t SPOT = 0; // 72: a place name, 32 bytes with its terminator
constexpr int32_t SPOT_SIZE = 32;
} // namespace ai_kampf
// The ambush spots of the countryside patrols and the robbers.
constexpr int AI_SPOTS = 8;
extern const char* const ai_LauerSpots[AI_SPOTS];

// Whether a worker counts as present in his workshop: his figure stands in it, or, for a
// person without a figure, the clock is within the season's working day.
bool ai_AtWorkshop(const gm_Character* person, const gm_GebaeudeInst* workshop);
