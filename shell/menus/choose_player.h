// The character creation: the player data screen (names, sex, religion, coat of arms), the
// full creation (the ancestry scene in universe 1 with its nine candidate parents, the
// talent screen, the profession screen, the figure screen) and the quick creation (the
// profession screen alone). Everything chosen goes into main_NewPlayer and main_Abstammung;
// the player data also into [Network] of game.INI.
#pragma once
#include <cstdint>

constexpr int32_t MAIN_NAME_CHARS = 12;       // the inputs take at most this much
constexpr int32_t MAIN_PLAYER_AGE = 18;
constexpr int32_t MAIN_WAPPEN_FIRST = 1342;
constexpr int32_t MAIN_WAPPEN_COUNT = 8;
constexpr int32_t MAIN_WAPPEN_CELL = 48;
constexpr int32_t MAIN_WAPPEN_X = 80, MAIN_WAPPEN_Y = 32;
constexpr int32_t MAIN_PLAYER_STEPS = 5;      // steps 0 to 4, then done
constexpr int32_t MAIN_PARENT_TALENT = 63;    // each parent's share of its line's talent
constexpr int32_t MAIN_FREE_TALENT = 126;     // points to distribute
constexpr int32_t MAIN_TALENT_STEP = 21;
constexpr int32_t MAIN_TALENT_MAX = 126;
constexpr int32_t MAIN_FIGURE_BASE = 1462;    // figure id = base + the model's number
constexpr int32_t MAIN_FIGURE_ACTION = 56;    // the figure's appearing (1) and leaving (0)
constexpr float MAIN_CANDIDATE_SPEED = 0.7f;
constexpr int32_t MAIN_CAMERA_TICKS = 80;
constexpr int32_t MAIN_BLACK_TICKS = 90;   // the fade to black after the full creation

constexpr char MAIN_FORM_PLAYER[] = "Menu\\CHOOSEPLAYER";
constexpr char MAIN_FORM_PROFESSION[] = "Menu\\CHOOSEPROFESSION";
constexpr char MAIN_FORM_TALENT[] = "menu\\choosecharacter_talent";
constexpr char MAIN_DUMMY_PLAYER[] = "dummy_SPIELER";
constexpr char MAIN_EFFECT_FIGURE[] = "Effekte/choose_character.esc";

// Graphics and texts of the creation screens.
enum : int32_t {
  MAIN_GFX_TALENT_BAR = 1156,
  MAIN_GFX_MINUS = 1214,
  MAIN_GFX_PLUS = 1215,
  MAIN_GFX_RIGHT = 17,
  MAIN_GFX_LEFT = 18,
  MAIN_GFX_FIGURE_OK = 1216,
  MAIN_GFX_GROUP_BASE = 1349, // + profession group
  MAIN_TXT_BACK = 126,
  MAIN_TXT_GROUP_BASE = 446,  // + profession group
  MAIN_TXT_TALENT_NAME = 4810, // + talent
  MAIN_TXT_PLAYER_CITY = 5852,
  MAIN_TXT_FIRST_NAME = 5853,
  MAIN_TXT_FAMILY_NAME = 5854,
  MAIN_TXT_FIRST_FIELD = 5855,
  MAIN_TXT_FAMILY_FIELD = 5856,
  MAIN_TXT_SEX = 5857,
  MAIN_TXT_MALE = 5858,
  MAIN_TXT_FEMALE = 5859,
  MAIN_TXT_RELIGION = 5860,
  MAIN_TXT_RELIGION_A = 5861,
  MAIN_TXT_RELIGION_B = 5862,
  MAIN_TXT_WAPPEN = 5864,
  MAIN_TXT_TALENT_TITLE = 5871,
  MAIN_TXT_TALENT_FREE = 5872,
  MAIN_TXT_TALENT_OK = 5873,
  MAIN_TXT_PARENT_SLOT = 5875,
  MAIN_TXT_SLOT_NAME = 5879,  // + slot
  MAIN_TXT_PROFESSION = 5895,
};

// The candidate parents of the ancestry scene.
struct main_Candidate {
  const char* dummy;
  const char* model;
  int32_t tooltip;
  uint8_t sex;  // 0 male, 1 female
  uint8_t line; // the talent line
};
constexpr int32_t MAIN_CANDIDATES = 9;
constexpr main_Candidate MAIN_CANDIDATE[MAIN_CANDIDATES] = {
    {"dummy_NACHT_UND_NEBEL_MANN", "dieb_MANN2", 5885, 0, 2},
    {"dummy_NACHT_UND_NEBEL_FRAU", "zigeunerin_FRAU", 5893, 1, 2},
    {"dummy_HANDWERKSKUNST_MANN", "handwerker_MANN", 5886, 0, 1},
    {"dummy_HANDWERKSKUNST_FRAU", "handwerkerin2_FRAU", 5892, 1, 1},
    {"dummy_KAMPF_MANN", "offizier_SOLDAT", 5889, 0, 3},
    {"dummy_VERHANDELN_MANN", "buerger3_DICKER", 5888, 0, 0},
    {"dummy_VERHANDELN_FRAU", "buergerin2_FRAU", 5890, 1, 0},
    {"dummy_RHETORIK_MANN", "priester_KUTTE", 5887, 0, 4},
    {"dummy_RHETORIK_FRAU", "buergerin_FRAU", 5891, 1, 4},
};

// The six ancestry slots' dummies; only the father (4) and the mother (5) are chosen.
constexpr int32_t MAIN_SLOTS = 6;
constexpr int32_t MAIN_SLOT_FATHER = 4, MAIN_SLOT_MOTHER = 5;
constexpr const char* MAIN_SLOT_DUMMY[MAIN_SLOTS] = {
    "dummy_GROSSVATER_VAETERLICH", "dummy_GROSSMUTTER_VAETERLICH", "dummy_GROSSVATER_MUETTERLICH",
    "dummy_GROSSMUTTER_MUETTERLICH", "dummy_VATER", "dummy_MUTTER",
};

// The parents' looks by their talent line.
constexpr uint8_t MAIN_FATHER_LOOKS[5] = {28, 49, 4, 55, 16};
constexpr uint8_t MAIN_MOTHER_LOOKS[5] = {28, 37, 4, 0, 73};

// The body models of the figure screen with their numbers.
struct main_FigureModel {
  const char* name;
  int32_t number;
};
constexpr int32_t MAIN_MALE_MODELS = 8, MAIN_FEMALE_MODELS = 7;
constexpr main_FigureModel MAIN_MALE_MODEL[MAIN_MALE_MODELS] = {
    {"patrizier_MANN2", 87}, {"wirt2_DICKER", 107}, {"ratsherr2_KUTTE", 99}, {"offizier_SOLDAT", 85},
    {"abt_KUTTE", 0},        {"buerger_MANN", 23},  {"dieb3_MANN2", 41},     {"handwerker2_MANN", 59},
};
constexpr main_FigureModel MAIN_FEMALE_MODEL[MAIN_FEMALE_MODELS] = {
    {"bauerin_FRAU", 16},       {"buergerin_FRAU", 31}, {"buergerin3_FRAU", 37}, {"handwerkerin3_FRAU", 67},
    {"magd_FRAU", 77},          {"patrizierin_FRAU", 91}, {"zigeunerin_FRAU", 116},
};

// The profession groups the profession screen offers, in its order.
constexpr int32_t MAIN_GROUPS = 8;
constexpr uint8_t MAIN_GROUP[MAIN_GROUPS] = {1, 2, 3, 4, 5, 6, 7, 11};

// The talent screen's values: the five talents, their minima and the points left.
struct main_TalentState {
  int32_t value[5];
  int32_t minimum[5];
  int32_t free;
};
// The start from the parents' lines (each 0 to 4; others add nothing).
main_TalentState main_TalentsStart(int32_t father_line, int32_t mother_line);
bool main_TalentCanMinus(const main_TalentState& s, int32_t talent);
bool main_TalentCanPlus(const main_TalentState& s, int32_t talent);
void main_TalentMinus(main_TalentState& s, int32_t talent);
void main_TalentPlus(main_TalentState& s, int32_t talent);
// OK only once every point is spent.
bool main_TalentCanConfirm(const main_TalentState& s);

// The model list of a sex (0 male, else female) and its length.
const main_FigureModel* main_FigureModels(int32_t sex, int32_t* count);
// The index after a step of delta through a list of count, wrapping at both ends.
int32_t main_FigureStep(int32_t index, int32_t delta, int32_t count);

// 1 done, 0 cancelled; the network flag changes nothing.
int32_t main_ChoosePlayer(int32_t word, int32_t network);
// 1 when the whole full creation finished, 0 when cancelled or the scene has no parents.
int32_t main_ChooseEltern();
int32_t main_ChooseTalente();
// 1 once a profession was chosen (the screen has no other way out).
int32_t main_ChooseBeruf(int32_t word);
int32_t main_ChooseFigur();
