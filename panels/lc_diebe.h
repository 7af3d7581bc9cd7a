// The job dialogs of the thieves' den (break-in, spying, attack, pickpocketing, kidnapping,
// the information scrolls and the ransom), and what every job dialog of the den, the robbers'
// camp, the town guard and the dungeon shares: the highlighted persons taken into a request,
// the small confirm form, the message boxes. The dialogs change nothing themselves: every job,
// money move and field change is a command.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "display/io_text.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"

struct HE;
struct HE_request;

// ---- shared by the job dialogs ----

// Persons a request takes at most, by job.
constexpr int LC_JOB_PERSONEN = 8;
constexpr int LC_JOB_PERSONEN_ANGRIFF = 6; // the camp's attack, the guard's raid, pickpocketing
constexpr int LC_JOB_PERSONEN_STREIFE = 4;

// The highlighted persons, in slot order (bar false: every person slot whose highlight byte is
// set) or in the player bar's order (bar true), into ids up to max, the rest of the max ids -1;
// the number taken, and every highlighted one in *all when given. Nothing is cleared.
int lc_CollectSelected(int32_t* ids, int max, bool bar, int* all = nullptr);
// The same into the request's person ids (at most 8); then every highlight is cleared.
int lc_TakeSelected(HE_request* request, int max, bool bar, int* all = nullptr);
// Every highlight cleared (the bar's bytes and the scene's).
void lc_ClearSelected();
// The highlighted persons of the player bar switched to a running action of the building.
void lc_JoinSelected(gm_GebaeudeInst* geb, HE* action);
// A zeroed request of the type: person ids -1, the person and the flags set.
void lc_NewRequest(HE_request* request, uint8_t type, int32_t person_id, uint8_t flags);
// A name into a text field of the type data at offset: at most size - 1 bytes and a
// terminator; the field's rest zero.
void lc_PutName(HE_request* request, int offset, int size, const char* name);
// Whether the text field of size bytes at offset holds the name (compared within the field).
bool lc_SameName(const HE* action, int offset, int size, const char* name);

// The first live action (phase 0 or more) of the type that the test accepts, null none.
HE* lc_FindHE(uint8_t type, bool (*test)(const HE* action, const void* ctx), const void* ctx);

// A message box with a text and its arguments (the shell's local box).
void lc_Box(io_TextRef text, std::initializer_list<io_Arg> args = {}, int32_t flags = 0);

// The confirm form of a job: the form's window 1 gets the text; its first click areas are the
// buttons, the one after them cancel. A click on button i runs go(ctx, i), whose answer is the
// number of screens to close (the form and, for 2, the map below it). Cancel or a right click
// closes the form. 1 when go ran, else 0. Tests put their own in.
using lc_GoFn = int32_t (*)(void* ctx, int which);
using lc_JobDialogFn = int32_t (*)(const char* form, io_TextRef text, std::span<const io_Arg> args, int buttons,
                                   lc_GoFn go, void* ctx);
extern lc_JobDialogFn lc_JobDialog;
int32_t lc_RunJobDialog(const char* form, io_TextRef text, std::span<const io_Arg> args, int buttons, lc_GoFn go,
                        void* ctx);
inline int32_t lc_Confirm(const char* form, io_TextRef text, std::initializer_list<io_Arg> args, int buttons,
                          lc_GoFn go, void* ctx) {
  return lc_JobDialog(form, text, std::span<const io_Arg>(args.begin(), args.size()), buttons, go, ctx);
}

// The operator of a building (null none); his slot as a text argument (-1 none).
gm_Character* lc_Betreiber(const gm_GebaeudeInst* geb);
io_Arg lc_BetreiberArg(const gm_GebaeudeInst* geb);

// ---- the den ----

constexpr char LC_FORM_EINBRUCH[] = "locations\\diebesvobra\\diebesvobra_einbruch";
constexpr char LC_FORM_SPIONAGE[] = "locations\\diebesvobra\\diebesvobra_spionage";
constexpr char LC_FORM_TASCHENDIEB[] = "locations\\diebesvobra\\taschendiebstahl";
constexpr char LC_FORM_ENTFUEHRUNG[] = "locations\\diebesvobra\\diebesvobra_entfuehrung";
constexpr char LC_FORM_INFORMATIONEN[] = "locations\\diebesvobra\\diebesvobra_informationen";
constexpr char LC_FORM_LOESEGELD[] = "locations\\diebesvobra\\diebesvobra_loesegeld";

// Action types of the den's jobs.
enum : uint8_t {
  LC_HE_ENTFUEHREN = 60,
  LC_HE_ENTFUEHRT = 61,
  LC_HE_LOESEGELD = 62,
  LC_HE_EINBRUCH = 63,
  LC_HE_GEB_SPIONAGE = 64,
  LC_HE_ANGRIFF = 73,
  LC_HE_TASCHENDIEB = 97,
};

// Map filters of the den's building jobs (the class of the building running the dialog
// decides the spying filter).
ob_TargetFilter lc_EinbruchFilter();
ob_TargetFilter lc_SpionageFilter(const gm_GebaeudeInst* geb);
ob_TargetFilter lc_AngriffFilter();

// The pieces of information the den holds or is getting besides the target: its scrolls about
// other buildings plus the player's running spyings on none of those buildings.
int32_t lc_CountInformationen(const gm_GebaeudeInst* den, const gm_GebaeudeInst* target);
// The ransom's factor by the captivity counter and the ransom of a wealth with the two draws
// (each 0 to 1).
double lc_LoesegeldFaktor(int32_t counter);
int32_t lc_CalcLoesegeld(int32_t wealth, int32_t counter, double r, double r2);

// The entries (building: the den, or the guard house for spying and information).
int32_t lc_Einbruch(gm_GebaeudeInst* geb);
int32_t lc_Ausspionieren(gm_GebaeudeInst* geb);
int32_t lc_Angriff(gm_GebaeudeInst* geb);
int32_t lc_Taschendiebstahl(gm_GebaeudeInst* geb);
int32_t lc_Informationen(gm_GebaeudeInst* geb);
int32_t lc_Entfuehren(gm_GebaeudeInst* geb);
int32_t lc_Loesegeld(gm_GebaeudeInst* geb);
// The choosers' callbacks; the building the dialog runs in is the one its entry opened on.
// 1 when the job was sent.
int32_t lc_EinbruchZiel(const ob_KartenWahl& pick, gm_GebaeudeInst* target);
int32_t lc_SpionageZiel(const ob_KartenWahl& pick, gm_GebaeudeInst* target);
int32_t lc_AngriffZiel(const ob_KartenWahl& pick, gm_GebaeudeInst* target);
int32_t lc_EntfuehrungZiel(gm_Character* victim, gm_GebaeudeInst* geb);
// The building the running job dialog was opened on (set by the entries; tests set it).
extern gm_GebaeudeInst* lc_JobGebaeude;

// Sets the hook entries of the job dialogs of all four locations.
void lc_InstallJobHooks();
