// The cutscenes of duels, executions, weddings, births, deaths, bankruptcies, lease auctions,
// salons and the test scene: their pre-checks, main functions and decision callbacks, and the
// small helpers they share.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "display/io_text.h"
#include "gamestate/gm.h"
#include "scripts/cut.h"

struct tp_sb_bank;

// ---- shared helpers (cut_typen.cpp) ----

// The scene's light set by the hour: how many of 8, 10, 12, 15, 18 and 20 it has reached.
int32_t cut_LichtsetByHour(int32_t hour);
// A person of an id, null for -1 or one that does not exist; a dynasty head (kind 6 or 7).
gm_Character* cut_Person(int32_t id);
bool cut_IsHead(const gm_Character* person);
// A line of a text with its arguments under the cutscene's form and in the cutscene log.
void cut_Say(int32_t text, std::initializer_list<io_Arg> args = {});
// A person as a text's name argument (the name codes take his slot): none for an unknown id.
io_Arg cut_Name(int32_t person_id);
// A line in the cutscene log only (what the cutscene asked of the game model).
void cut_Note(const char* format, ...);
// A message box for a dynasty head; nothing for anyone else.
void cut_HeadBox(const gm_Character* person, int32_t text, std::initializer_list<io_Arg> args = {},
                 const char* speech = nullptr);
// An announcement with the text's arguments (and a second fixed text, -1 none).
void cut_AnnounceArgs(const gm_Character* person, const cut_Cutscene* cutscene, int32_t text,
                      std::initializer_list<io_Arg> args, int32_t second);
void cut_AnnounceArgs(const gm_Character* person, const cut_Cutscene* cutscene, int32_t text,
                      std::initializer_list<io_Arg> args, const char* second);
// Speech and sample banks (nothing in a silent run), a speech line queued, a sample played
// (from the system bank when the bank is null).
tp_sb_bank* cut_VoiceBank(const char* name);
void cut_Speech(tp_sb_bank* bank, const char* name, int32_t variant, int32_t delay);
// A bank of the cutscene given back (its queued speech dropped first); nothing for null.
void cut_FreeVoiceBank(tp_sb_bank* bank);
void cut_Sample(const char* bank, const char* name);
// The light and fog set of the current scene (nothing in a silent run).
void cut_SetLight(int32_t light, int32_t fog);
// The figure model of a person (his figure record's, else the fallback).
const char* cut_ModelOf(const gm_Character* person, const char* fallback);
// A script of the cutscene started with an argument line; its id, 0 when silent or missing.
int32_t cut_RunScriptArgs(const char* file, const char* args);
// Stops a running script and waits for it to be gone (nothing when silent or 0).
void cut_StopScript(int32_t id);

// ---- duel (cut_duell.cpp) ----

enum : uint8_t { CUT_DUELL_FAIR = 0, CUT_DUELL_BETRUG = 1, CUT_DUELL_LAESTERN = 2, CUT_DUELL_DECKUNG = 3,
                 CUT_DUELL_SCHIESSEN = 4 };
constexpr int32_t CUT_DUELL_ITEM = 367; // the item that steadies the hand
constexpr int32_t CUT_DUELL_ORTE = 6;

// The duel's state: the duellists' copies (their vitality as the scene sees it), the damage
// taken, the round's flags, the cheaters, the fall, the comment table; the shots resolved and
// the vitality changes requested here, for the log and the tests.
struct cut_DuellStand {
  gm_Character kopie[2];
  int32_t schaden[2];
  uint8_t verunsichert[2], gedeckt[2], betrueger[2];
  uint8_t gefallen;
  int32_t kommentar[10];
  int32_t kommentar_index;
  int32_t schuesse, treffer;
  int32_t vitalitaet_requests;
  int32_t verlierer; // 0 A, 1 B, -1 none
  int32_t runden;
  int32_t blut_winkel;
};
extern cut_DuellStand cut_Duell;

// The chance that a shot hits: talent 3 x 0.8, x 1.5 with the item, x 0.66 when unsettled.
float cut_DuellTrefferchance(float talent3, bool item, bool unsettled);
// Who acts first in a round by B's choice: 1 B, 0 A.
int32_t cut_DuellBErst(uint8_t choice_b);
// The vitality an honest wounded duellist regains for the damage taken.
int32_t cut_DuellBehandlung(int32_t damage);
// The loser of a silent duel: 0 A, 1 B.
int32_t cut_DuellStillerVerlierer(const gm_Character* a, const gm_Character* b);
// The choice in a record's answer (byte +148).
uint8_t cut_DuellWahl(const cut_Info* info);

int32_t cut_PreDuell(cut_Cutscene* cutscene);
void cut_MainDuell(cut_Cutscene* cutscene);
void cut_HumanDuell(cut_Info* info, const void* context);
void cut_AiDuell(cut_Info* info, const void* context);

// ---- wedding, birth, death (cut_familie.cpp) ----

int32_t cut_PreHochzeit(cut_Cutscene* cutscene);
void cut_MainHochzeit(cut_Cutscene* cutscene);
int32_t cut_PreGeburt(cut_Cutscene* cutscene);
void cut_MainGeburt(cut_Cutscene* cutscene);
int32_t cut_PreTod(cut_Cutscene* cutscene);
void cut_MainTod(cut_Cutscene* cutscene);
// The child's first name as a peer sent it: at most 15 characters, terminated.
void cut_GeburtName(char out[16], const uint8_t* sent, int32_t length);
// The birth's naming field in the form's first window, holding the name, focused: the name
// typed when Enter is pressed with one, else the shown one when the screen closes or two
// minutes of the decision clock pass (nothing without the window).
void cut_AskGeburtName(int32_t form, char name[16]);

// ---- test, execution, bankruptcy, auction, salon (cut_misc.cpp) ----

void cut_MainTest(cut_Cutscene* cutscene);
void cut_HumanTest(cut_Info* info, const void* context);
int32_t cut_PreHinrichtung(cut_Cutscene* cutscene);
void cut_MainHinrichtung(cut_Cutscene* cutscene);
// The weather and sky rows of the execution, drawn in that order from the cutscene generator.
extern const char cut_HimmelNamen[10][76];
int32_t cut_HinrichtungHimmel(int32_t weather);
void cut_MainPleite(cut_Cutscene* cutscene);

#pragma pack(push, 1)
struct cut_AuktionKontext {
  int32_t gebot[8]; // last bid, -1 out
  int32_t preis;
  int32_t bieter[8];
  int32_t gebaeude;
  int32_t anzahl;
  int32_t k; // 10 minus the round
  char namen[2][32];
};
#pragma pack(pop)
// The bid in a record's answer (+148) and whether he bids (+152).
int32_t cut_AuktionGebot(const cut_Info* info);
int32_t cut_AuktionBietet(const cut_Info* info);
void cut_SetAuktionAntwort(cut_Info* info, int32_t bid, int32_t bids);
// A bid taken: at least the price and at most the bidder's money, else none (-1).
int32_t cut_AuktionPruefeGebot(int32_t bid, int32_t price, int32_t money);
// The town hall's and the holder of office 11's shares of a winning bid (holder: 1 the winner,
// 0 somebody else, -1 nobody).
void cut_AuktionAufteilung(int32_t bid, int32_t holder, int32_t* town, int32_t* office);
// The computer's bid from the price, his money and k, or -1 for none (cut_rnd draws); the top
// he would go to where he bids.
int32_t cut_AuktionAiGebot(int32_t price, int32_t money, int32_t k, int32_t* top);
// One round's answers collected: a bidder still in who bids a valid bid keeps it, the others
// are out; the highest (the first on a tie) leads and becomes the price. The bidders' money by
// slot (-1: he does not exist); the number who bid.
int32_t cut_AuktionSammle(cut_AuktionKontext* k, const cut_Info* infos, const int32_t* money, int32_t* leader);
int32_t cut_PreVersteigerung(cut_Cutscene* cutscene);
void cut_MainVersteigerung(cut_Cutscene* cutscene);
void cut_HumanVersteigerung(cut_Info* info, const void* context);
void cut_AiVersteigerung(cut_Info* info, const void* context);
// The round the last auction ended in, its winner (-1 none) and final price (tests and log).
struct cut_AuktionErgebnis {
  int32_t runden;
  int32_t gewinner;
  int32_t preis;
};
extern cut_AuktionErgebnis cut_AuktionLetzte;
// The won lease written into the site's class area by a field-change packet: the round of the
// lease (record offset 101) and its price (105).
void cut_SetPachtFelder(const gm_GebaeudeInst* site, int32_t price);
void cut_MainSalon(cut_Cutscene* cutscene);

// A question form: the text with its inline answer objects and a countdown bar 300 pixels wide
// at the top running the ticks; the index of the inline object clicked, or the fallback when
// the bar or the decision clock runs out (at once in a silent run or without the form).
// With a number field: it shows minimum to maximum, starts at the minimum and holds the
// player's number when the question ends (the minimum without the form). A note (a text id
// without arguments, 0 none) follows the question's text.
struct cut_NumberField {
  int32_t minimum, maximum, value;
};
int32_t cut_AskInline(const char* form_name, int32_t text, std::initializer_list<io_Arg> args, int32_t answers,
                      int32_t fallback, int32_t ticks, cut_NumberField* number = nullptr, int32_t note = 0);
