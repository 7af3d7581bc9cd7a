// Combat: the weapon table and the weapon operations, the fighter copies with their side
// records, the fighters' order records, the combat's set-up and tear-down, the fight loop with
// its actions, hits and damage, and the master's order execution.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gamestate/gm.h"

struct d3_Vec3;
struct d3_Object;
struct d3_ObjAnim;
struct ch_Character;
struct d3sm_SuperMap;
struct cut_Info;
struct cut_Cutscene;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

// True while a combat set-up is live (from cmb_SetupSzenario to cmb_Abbau).
bool cmb_ScenarioRunning();

// ---- weapons (cmb_waffe.cpp) ----

// One row of the weapon table; the table never changes.
struct cmb_Waffe {
  uint16_t prototype; // 0 the bare-hands row
  uint8_t accuracy;
  uint8_t minDamage, maxDamage;
  uint8_t ranged; // not read
  uint8_t bomb;   // not read
  uint8_t speed;  // walking speed in units of 2/7
  uint32_t plain; // not read
  float range;
  uint8_t spare; // not read
  char animation[67];
  uint32_t nameText;
  uint8_t kind; // 0 close combat, 1 firearm or crossbow, 2 thrown
};
constexpr int CMB_WAFFEN = 10;
extern const cmb_Waffe cmb_Waffen[CMB_WAFFEN];
const cmb_Waffe* cmb_BareHands();
enum : uint16_t {
  CMB_KNUEPPEL = 340, CMB_KAMPFSTAB = 342, CMB_STREITKOLBEN = 344, CMB_PISTOLE = 350, CMB_ARMBRUST = 352,
  CMB_GIFTDOLCH = 366, CMB_STILETT = 370, CMB_BOMBE = 372, CMB_TOPF = 374,
};

// The weapon's charge counter: the first 32-bit word of its object's class data.
constexpr int CMB_LADUNG = 0;
constexpr size_t CMB_LADUNG_OFFSET = offsetof(gm_ObjektInst, class_data) + CMB_LADUNG;
int32_t cmb_GetLadung(const gm_ObjektInst* weapon);
// The person's has-fought bit and the weapon wear counter (the last byte of the work block).
constexpr uint32_t CMB_FLAG_GEKAEMPFT = 0x20000000u;
constexpr size_t CMB_VERSCHLEISS_OFFSET = offsetof(gm_Character, arbeit_block1) + 15;
static_assert(CMB_VERSCHLEISS_OFFSET + 1 == offsetof(gm_Character, flags));
uint8_t cmb_GetVerschleiss(const gm_Character* person);

// The first row of that prototype, null when it is no weapon.
const cmb_Waffe* cmb_GetWaffe(int16_t prototype);
// The row of the person's first weapon (bare hands when none); the same but bare hands for a
// ranged first weapon out of charges; that weapon's object (null none or out of charges).
const cmb_Waffe* cmb_GetErsteWaffe(const gm_Character* person);
const cmb_Waffe* cmb_GetCharacterWaffe(const gm_Character* person);
gm_ObjektInst* cmb_GetWaffenObjekt(const gm_Character* person);
// Every weapon of the person sold to nobody (destroyed).
void cmb_EntferneWaffen(const gm_Character* person);
// The weapon wear after a fight (master's machine): 1 when the weapons were lost.
int32_t cmb_Waffenverlust(const gm_Character* person);
// Fighting strength: talent 3 x the weapon's factor x health.
float cmb_GetWaffenFaktor(const gm_Character* person);
// The weapon shown in the right hand of the person's figure (a copy's own figure for a copy).
void cmb_AttachWaffe(gm_Character* person);
// 2 for a thieves' building, 1 for a robbers' camp, 0 otherwise.
int32_t cmb_GetSzenarioTyp(const gm_GebaeudeInst* building);
// The escort of a raided transport added as defenders of the cutscene record (276 bytes),
// taken from the eight fighter places (cmb_KaempferRefs) at the entry's index.
void cmb_AddUeberfallKaempfer(cut_Cutscene* record, int32_t escortKind);

// ---- fighter copies ----

// A fighter copy is a byte copy of the person; state in `active`: 100 fit, 4 to 2 poisoned,
// 0 out. What a 32-bit field cannot hold lives in the slot's side record.
struct cmb_CombatChar : gm_Character {};
static_assert(sizeof(cmb_CombatChar) == sizeof(gm_Character));
constexpr int CMB_COMBAT_CHARS = 32;
extern cmb_CombatChar cmb_CombatChars[CMB_COMBAT_CHARS];
struct cmb_Seite {
  ch_Character* figure;     // the copy's own figure
  d3_Object* carriedGoods;  // the goods it carries, null none
  gm_Character* leader;     // its side's leader
  uint8_t selected;         // selected by the local player
  uint8_t orderClass;       // the computer tactics' order class
  uint8_t flags;            // CMB_SEITE_*: the figure's combat marks
};
enum : uint8_t { CMB_SEITE_FLAGGE = 0x04, CMB_SEITE_KAEMPFER = 0x80 };
extern cmb_Seite cmb_Seiten[CMB_COMBAT_CHARS];
cmb_Seite* cmb_SeiteOf(const cmb_CombatChar* fighter);
ch_Character* cmb_Figur(const cmb_CombatChar* fighter);
gm_Character* cmb_Leader(const cmb_CombatChar* fighter);
// The active list: the copies whose figure stands in the current scene slot.
extern cmb_CombatChar* cmb_Aktive[CMB_COMBAT_CHARS];
extern int32_t cmb_AktivCount;
void cmb_UpdateAktive();

cmb_CombatChar* cmb_FindCombatChar(int32_t person_id);
// The copy made at the entry dummy (null none); the copy's vitality values.
cmb_CombatChar* cmb_CreateCombatChar(int32_t id, const char* entryDummy);
float cmb_GrownVitalitaet(const gm_Character* fighter);
int32_t cmb_GetModifier(const gm_Character* fighter);
void cmb_SetModifier(gm_Character* fighter, int32_t value);
// A copy's figure position and angles (zero without figure).
void cmb_GetPosition(const cmb_CombatChar* fighter, d3_Vec3* out);
void cmb_GetAngles(const cmb_CombatChar* fighter, d3_Vec3* out);

// The persons of the eight fighter places of a combat scenario (null when empty); the save
// game stores their ids.
constexpr int CMB_KAEMPFER_REFS = 8;
extern gm_Character* cmb_KaempferRefs[CMB_KAEMPFER_REFS];

// ---- order records ----

constexpr int CMB_KAEMPFER = 16;
constexpr int CMB_KAEMPFER_SIZE = 44;
constexpr int CMB_NAME_SIZE = 16;
enum : uint8_t {
  CMB_ORDER_NONE = 0, CMB_ORDER_WALK = 1, CMB_ORDER_ATTACK = 2, CMB_ORDER_FLEE = 3, CMB_ORDER_CONQUER = 4,
  CMB_ORDER_GIVE_UP = 5, CMB_ORDER_GOODS = 6, CMB_ORDER_FALL_BACK = 7, CMB_ORDER_HOLD = 8,
  CMB_ORDER_LOOT = 9, // no fight order: the master's count of a raid's loot, in `target`
};
#pragma pack(push, 1)
struct cmb_Kaempfer {
  int32_t fighter; // person id, -1 free
  uint8_t order;
  uint8_t reserved1[3];
  int32_t pending;
  uint8_t underway;
  uint8_t reserved2[3];
  int32_t target;   // order 2: the target's id; 1, 3, 7: cell x; 4, 6: the name's first bytes
  int32_t cellX;    // order 2: throw cell x; 1, 3, 7: cell y (+20)
  int32_t cellY;
  uint8_t stay;
  uint8_t inRange;
  uint8_t reserved3[2];
  int32_t hit;      // order 4: cell x; order 6: cell x, y, phase bytes
  int32_t damage;   // order 4: cell y
  int32_t targetVitality;
};
#pragma pack(pop)
static_assert(sizeof(cmb_Kaempfer) == CMB_KAEMPFER_SIZE);
static_assert(offsetof(cmb_Kaempfer, order) == 4 && offsetof(cmb_Kaempfer, target) == 16);
static_assert(offsetof(cmb_Kaempfer, stay) == 28 && offsetof(cmb_Kaempfer, hit) == 32);
static_assert(offsetof(cmb_Kaempfer, targetVitality) == 40);
// The name of orders 4 and 6 (at target, 16 bytes) and the bytes of order 6's cell and phase.
char* cmb_Name(cmb_Kaempfer* record);
uint8_t* cmb_Bytes(cmb_Kaempfer* record);

// The fighter's record in an answer block: his own, else the first free one cleared with his
// id; null when all 16 are used. The record in every participant's block.
cmb_Kaempfer* cmb_GetKaempfer(cut_Info* block, int32_t fighter_id);
cmb_Kaempfer* cmb_FindKaempfer(int32_t fighter_id);

// ---- the walk grid ----

// The combat's walk grid (set at set-up; tests may set it) and its cell size.
extern d3sm_SuperMap* cmb_Raster;
extern float cmb_ZellGroesse;
int32_t cmb_IsZelleFrei(int32_t x, int32_t y);
int32_t cmb_FindFreieZelle(int32_t x, int32_t y, int32_t* fx, int32_t* fy);
// Every cell closer than width to an edge blocked (terrain 13).
void cmb_SetzeRand(int32_t width);
float cmb_Distanz(const cmb_CombatChar* fighter, d3_Object* object);
float cmb_DistanzZelle(const cmb_CombatChar* fighter, int32_t x, int32_t y);
float cmb_DistanzKaempfer(const cmb_CombatChar* a, const cmb_CombatChar* b);
bool cmb_ZelleWelt(int32_t x, int32_t y, d3_Vec3* out);
bool cmb_KaempferZelle(const cmb_CombatChar* fighter, int32_t* x, int32_t* y);
int32_t cmb_IsSteuerbar(const cmb_CombatChar* fighter);
// The free cell of the rings around (x, y) with the least threat (1 found; cmb_taktik.cpp).
int32_t cmb_FindSichererPlatz(const cmb_CombatChar* fighter, int32_t x, int32_t y, int32_t radius, int32_t* fx,
                              int32_t* fy);

// ---- set-up and tear-down (cmb_setup.cpp) ----

constexpr int32_t CMB_MASTER_FLAGS = 0xFD6C6;
constexpr int32_t CMB_FLIGHT_FLAGS = 0x7D6C6;
extern cut_Cutscene* cmb_Cutscene;
extern gm_Character* cmb_Angreifer;
extern gm_Character* cmb_Verteidiger;
extern gm_Character* cmb_Verlierer; // null while the fight goes on
extern float cmb_Verteidigung;      // building defence factor
extern int32_t cmb_Abgebrochen;     // the fight was aborted
// Combat data of the cutscene record (its 152 bytes at +124).
enum : uint8_t { CMB_UEBERFALL = 0x01, CMB_GEBAEUDE = 0x02, CMB_PATROUILLE = 0x04, CMB_IN_STADT = 0x08 };
#pragma pack(push, 1)
struct cmb_Daten {
  uint8_t combatFlags;
  uint8_t reserved[3];
  int32_t defenders[16];
  int32_t attackers[16];
  int32_t carts[3];
  int32_t base;
  int32_t escortKind;
};
#pragma pack(pop)
static_assert(sizeof(cmb_Daten) <= 152 && offsetof(cmb_Daten, attackers) == 68 && offsetof(cmb_Daten, base) == 144);
cmb_Daten* cmb_DatenOf(cut_Cutscene* cutscene);
// The flag objects of the scene (escape and conquer points) and who holds each.
constexpr int CMB_FLAGGEN = 16;
struct cmb_Flagge {
  d3_Object* point;
  d3_Object* flag;          // the planted flag of a conquer point
  cmb_CombatChar* holder;
};
extern cmb_Flagge cmb_Flaggen[CMB_FLAGGEN];
extern int32_t cmb_FlaggenCount;
cmb_Flagge* cmb_FindFlagge(const char* name);

void cmb_SetupSzenario(cut_Cutscene* cutscene);
void cmb_PlaceTrupp(const int32_t* ids, const char* sideName);
void cmb_IntroFlug(cut_Cutscene* cutscene);
void cmb_OutroFlug(cut_Cutscene* cutscene);
void cmb_Abbau(cut_Cutscene* cutscene);
void cmb_WaitScript(int32_t script_id);
// The combat's sample banks (0 kampf, 1 armbrust, 2 bombeundtopf, 3 dolche, 4 pistole,
// 5 schwerter) and the voice banks of a side (0 attackers, 1 defenders; 1 attack, 4 pain).
struct tp_sb_bank;
tp_sb_bank* cmb_Bank(int32_t index);
tp_sb_bank* cmb_VoiceBank(int32_t side, int32_t index);
// Every combat table empty, no combat live.
void cmb_Reset();
// A raid's loot as its master counted it, kept by cutscene id until the end screen takes it
// (the last few combats; a newer one replaces the oldest). Not negative.
void cmb_SetBeute(int32_t cutscene_id, int32_t value);
bool cmb_GetBeute(int32_t cutscene_id, int32_t* value);

// ---- the fight (cmb_kampf.cpp) ----

constexpr int CMB_BOMBEN = 32;
struct cmb_Bombe {
  d3_Object* obj;
  uint32_t tick;
};
extern cmb_Bombe cmb_Bomben[CMB_BOMBEN];
struct cmb_Topf {
  d3_Object* obj;
  d3_ObjAnim* anim;
  int32_t x, y;
  uint32_t tick;
};
extern cmb_Topf cmb_Toepfe[CMB_BOMBEN];
constexpr int CMB_SCHADENSTEXTE = 16;
struct cmb_Schadenstext {
  float rise;
  int32_t value; // 0 free
  int32_t text;  // window object, -1 none yet
  cmb_CombatChar* fighter;
  int32_t kind;
  ch_Character* figure = nullptr; // shown over this figure instead of the fighter's (a duellist)
};
extern cmb_Schadenstext cmb_Schadenstexte[CMB_SCHADENSTEXTE];

// The fight loop at the second decision point; one frame; the fighter update.
void cmb_Kampf(cut_Info* own);
void cmb_Frame(cut_Info* own);
void cmb_UpdateKaempfer();
// True on the cutscene master's machine.
bool cmb_IsMaster();
// The combat atmosphere stopped.
void cmb_StopAtmo();
// The tick of the fight (the time base's; tests may step it).
uint32_t cmb_Tick();
void cmb_AddDamageText(cmb_CombatChar* fighter, int32_t damage, int32_t kind);
// A number shown as it stands over a figure outside a fight (0 shows none).
void cmb_AddDamageTextAt(ch_Character* figure, int32_t value, int32_t kind);
void cmb_UpdateDamageTexts();
void cmb_ResetDamageTexts();
void cmb_ClearDamageTexts();
int32_t cmb_KillKaempfer(cmb_CombatChar* fighter);
cmb_Bombe* cmb_CreateBombe(const d3_Vec3* pos);
int32_t cmb_UpdateBomben();
cmb_Topf* cmb_WirfTopf(const d3_Vec3* pos, int32_t x, int32_t y);
int32_t cmb_UpdateToepfe();
// A crater at the cell, once per cell a fight (1 made). The fight's own state back to its
// start: every cell's crater, the pending hits, the poison clock at the current tick.
int32_t cmb_Krater(int32_t x, int32_t y);
void cmb_ResetKampf();
// The damage of a blast at the distance (bomb: radius 170, pot: 100) from a drawn base.
int32_t cmb_Explosionsschaden(int32_t drawn, float grown, float distance, float radius);
// Command 82 on a copy; the figure aligned with command 85's values.
void cmb_Schaden(cmb_CombatChar* fighter, int32_t damage, int32_t state);
void cmb_SyncFigur(cmb_CombatChar* fighter, const d3_Vec3* pos, const d3_Vec3* angles, int32_t modifier);
// The actions of command 85, each with the carried record.
void cmb_Jubeln(const cmb_Kaempfer* record);
void cmb_Angriff(const cmb_Kaempfer* record);
void cmb_SetFlagge(const cmb_Kaempfer* record);
void cmb_NimmWare(const cmb_Kaempfer* record);
void cmb_LegeWare(const cmb_Kaempfer* record);
void cmb_Stopp(const cmb_Kaempfer* record);
void cmb_Aufgabe(const cmb_Kaempfer* record);
// The hit at the attack animation's frame (attacker, target, damage).
void cmb_Trifft(cmb_CombatChar* attacker, cmb_CombatChar* target, int32_t damage);

// ---- orders (cmb_befehl.cpp) ----

int32_t cmb_BefehlAngriff(cut_Info* info, cmb_CombatChar* fighter, cmb_CombatChar* target);
int32_t cmb_BefehlFlucht(cut_Info* info, cmb_CombatChar* fighter, d3_Object* escapePoint);
int32_t cmb_BefehlErobern(cut_Info* info, cmb_CombatChar* fighter, d3_Object* conquerPoint);
int32_t cmb_BefehlWare(cut_Info* info, cmb_CombatChar* fighter, d3_Object* goods);
int32_t cmb_BefehlRueckzug(cut_Info* info, cmb_CombatChar* fighter);
int32_t cmb_BefehlHalten(cut_Info* info, cmb_CombatChar* fighter);
void cmb_FuehreBefehleAus(cut_Info* info);
int32_t cmb_AngriffVorbereiten(cut_Info* info, cmb_CombatChar* fighter, cmb_CombatChar* target);
gm_Character* cmb_PruefeEnde(cut_Cutscene* cutscene);
// The hit roll on a draw r of 0..254: a hit when r > 255 - f.
bool cmb_Trefferwurf(int32_t r, int32_t f);

// The loot of a won building attack (victim, the winner's base, winner, loser): money and, with
// both stores, goods; the value taken (cmb_typ.cpp). Also called where a fight is settled
// without a cutscene.
struct gm_GebaeudeInst;
int32_t cmb_CalcBeute(gm_GebaeudeInst* victim, gm_GebaeudeInst* base, int32_t winner_id, int32_t loser_id);

// ---- computer tactics (cmb_taktik.cpp) ----

// The order classes of a computer-run side's fighters.
enum : uint8_t {
  CMB_KLASSE_ANGRIFF = 0, CMB_KLASSE_WARE = 1, CMB_KLASSE_EROBERN = 2, CMB_KLASSE_HALTEN = 3,
  CMB_KLASSE_RUECKZUG = 4, CMB_KLASSE_FLUCHT = 5,
};
constexpr int CMB_SITUATIONEN = 6, CMB_STUFEN = 5, CMB_KLASSEN = 6;
// Cumulative shares by situation and strength level; a class without a share holds 0.
extern float cmb_Taktik[CMB_SITUATIONEN][CMB_STUFEN][CMB_KLASSEN];
void cmb_InitTaktik();
// The leader's situation (-1 none of the six) and strength level; the row of both (null none).
int32_t cmb_GetSituationIndex(const gm_Character* leader, int32_t* level);
const float* cmb_GetSituation(const gm_Character* leader);
int32_t cmb_StaerkeStufe(float ratio);
float cmb_Staerke(const gm_Character* leader);
float cmb_Eignung(const cmb_CombatChar* fighter, int32_t klasse);
// The class draw on a row: the first class whose share reaches a, else the last class drawn.
int32_t cmb_ZieheKlasse(const float* row, float a, int32_t previous);
// Classes and orders for the computer-run leader's side (the cutscene master's machine).
void cmb_AiBefehle(gm_Character* leader);
void cmb_AiKlasseAusfuehren(cut_Info* info, cmb_CombatChar* fighter);
cmb_CombatChar* cmb_WaehleZiel(const cmb_CombatChar* fighter);
float cmb_Bedrohung(const cmb_CombatChar* fighter, int32_t x, int32_t y, float radius);
int32_t cmb_FindDichtestenFeind(const cmb_CombatChar* fighter, int32_t x, int32_t y, int32_t rings, int32_t* fx,
                                int32_t* fy);
d3_Object* cmb_FindFluchtpunkt(const cmb_CombatChar* fighter);
d3_Object* cmb_FindWare(const cmb_CombatChar* fighter);
d3_Object* cmb_FindEroberungspunkt(const cmb_CombatChar* fighter);

// The goods objects of the scene and who holds each (a person slot, -1 nobody): the fight's
// own table, cleared at set-up.
constexpr int CMB_WAREN = 9;
struct cmb_WarenEintrag {
  d3_Object* object;
  int32_t goods; // the bound goods object's id
  int32_t holder;
};
extern cmb_WarenEintrag cmb_Waren[CMB_WAREN];
void cmb_ResetWaren();
void cmb_AddWare(d3_Object* object, int32_t goods_id);
void cmb_SetHalter(const d3_Object* object, int32_t holder_slot);
int32_t cmb_GetHalter(const d3_Object* object);
int32_t cmb_GetHalterById(int32_t goods_id);

// ---- the combat screen (cmb_schirm.cpp) ----

constexpr int CMB_PORTRAITS = 6, CMB_LEBENSBALKEN = 32;
struct cmb_Portrait {
  int32_t portrait;   // the toggle showing the fighter's portrait, -1 none
  int32_t background; // graphic 1395 on the screen, -1 none
  int32_t window;     // -1: the entry is free
  int32_t spare;
  int32_t healthText;
  int32_t weaponIcon; // -1 none
  int32_t ammoText;   // -1 none
  cmb_CombatChar* fighter;
};
extern cmb_Portrait cmb_Portraits[CMB_PORTRAITS];
extern int32_t cmb_KampfForm; // 0 while no fight runs
extern int32_t cmb_AufgabeKnopf, cmb_Zeitleiste;
extern d3_Object* cmb_Hover;    // the 3D object under the mouse this frame
extern d3_Object* cmb_Geklickt; // the one clicked this frame
extern int32_t cmb_CursorNr;    // the cursor shape of the frame
extern int32_t cmb_Lebensbalken[CMB_LEBENSBALKEN];
// The pick under the mouse point (the 3D view's; tests may point it elsewhere).
extern d3_Object* (*cmb_Pick)(int32_t x, int32_t y);
cmb_CombatChar* cmb_FighterOf(const d3_Object* figure_object);
// The attack cursor of a weapon, -1 for those that leave the candidate.
int32_t cmb_WaffenCursor(uint16_t prototype);
void cmb_OeffneKampfschirm(cut_Info* own);
void cmb_SchliesseKampfschirm();
void cmb_UpdateZeitleiste();
bool cmb_AufgabeGeklickt();
void cmb_ErzeugePortraits();
void cmb_UpdatePortraits();
void cmb_SchliessePortraits();
// The selected own fighters counted (none while right Shift is held) and the attack cursor.
int32_t cmb_ZaehleAuswahl(int32_t* candidate);
int32_t cmb_CursorFuer(const d3_Object* hovered);
void cmb_UpdateCursor();
void cmb_KlickAuswahl();
void cmb_MausSteuerung(cut_Info* own);
bool cmb_MausBefehl(cut_Info* own, cmb_CombatChar* fighter);
void cmb_AuswahlAufheben();
void cmb_UpdateLebensbalken(cut_Info* own);
void cmb_ZeigeLebensbalken(cut_Info* own, cmb_CombatChar* fighter);
// The edge arrows: views that exist (left, right, top edge, bottom edge) and the camera's
// edge state give the arrows' states (lower, left, right, upper: 0 none, 1 or 2).
void cmb_PfeilZustaende(int32_t h, int32_t v, const bool views[4], int32_t states[4]);
void cmb_DrawOverlay(int32_t h, int32_t v, const bool views[4]);
// The lists of the start and end screens in the current window: the carts' goods (filter 0
// all, 1 the local player's, 2 the others) with their total value, and a side's fighters.
int32_t cmb_ZeigeWaren(int32_t x, int32_t y, int32_t filter);
void cmb_WarenPlatz(int32_t n, int32_t x, int32_t y, int32_t* px, int32_t* py); // the n-th goods' place
void cmb_ZeigeKaempfer(const int32_t* ids, int32_t x, int32_t y);

// ---- the combat cutscene (cmb_typ.cpp) ----

// The type table's entry of the combat (type 3): main, decisions by the master first, check.
struct cut_TypInfo;
cut_TypInfo cmb_TypInfo();

// The value of the goods handed over under a ransom (-1 after a refusal).
extern int32_t cmb_Loesegeld;
int32_t cmb_PreCheck(cut_Cutscene* cutscene);
void cmb_Main(cut_Cutscene* cutscene);
void cmb_HumanDecision(cut_Info* info, const void* context);
void cmb_AiDecision(cut_Info* info, const void* context);
// The outcome of the first decision from the answers: 1 called off (with the ransom value and
// the slot whose answer did it).
int32_t cmb_Ausgang(const cut_Cutscene* cutscene, int32_t* ransom, int32_t* by_slot);
void cmb_SilentRun(cut_Cutscene* cutscene);
int32_t cmb_StartScene(cut_Cutscene* cutscene);
void cmb_EndScene(cut_Cutscene* cutscene);
// Hands the carts' goods (the share of each) to the base's storage, or destroys them and pays
// half their value without one; the value the raiders got. Books nothing on the dynasty.
int32_t cmb_RaubeWagen(cut_Cutscene* cutscene, gm_GebaeudeInst* base, gm_Character* attacker, gm_Character* defender,
                       float share);
// Every machine books a raid's loot on the raider's dynasty as the master counted it: the
// master sends its count in a loot record, the others wait for that record. The value booked.
int32_t cmb_BucheBeute(cut_Cutscene* cutscene, gm_Character* raider, int32_t counted);
// The computer defender's offer by a draw of 0..3 (10, 90, else 50 percent); the raiders take a
// share on a draw of 0..89 when it reaches the draw + 10; the money loot by a draw of 0..49.
int32_t cmb_AngebotsAnteil(int32_t draw);
bool cmb_AngebotAngenommen(int32_t share, int32_t draw);
int32_t cmb_BeuteGeld(int32_t money, int32_t draw);
// The losing leader by the standing fighters (the defender wins a tie).
gm_Character* cmb_ZeitVerlierer();
