// Offices: the 37 office slots (30 town seats in six councils, 7 corporation chairs), the
// constant office types, the queries every subsystem asks, the office commands' requests,
// validators and executors, the round-end council business, the computer's candidates and
// the save section. The executors (commands 68, 69, 91, 92 and a person's removal) are the
// only writers on a running game.
#pragma once
#include <cstdint>

struct gm_Character;
struct tp_vfs_file;

constexpr int AMT_SLOTS = 37;
constexpr int AMT_TOWN_SLOTS = 30; // slots 0 to 29; 30 to 36 are the corporation chairs
constexpr int AMT_TYPES = 35;      // types 0 to 34; 1 to 27 town offices, 28 to 34 corporations
constexpr int AMT_TOWN_TYPES = 27;
constexpr int AMT_MAX_BEWERBER = 4;
constexpr uint8_t AMT_NO_SLOT = 255;
constexpr uint8_t AMT_UNCHECKED = 255;
constexpr int32_t AMT_TAUSCH_KOSTEN = 6;
// Text ids: office names by sex, the day's notice of open offices.
constexpr int32_t AMT_TXT_NAME = 525;
constexpr int32_t AMT_TXT_NAME_FRAU = 560;
constexpr int32_t AMT_TXT_BEWERBBAR = 4064;

// Slot states.
enum : uint8_t {
  AMT_NEU = 0,       // not yet set up
  AMT_BESETZT = 1,   // held
  AMT_ANKLAGE = 2,   // a dismissal motion pending
  AMT_OFFEN = 3,     // vacant, open for applications
  AMT_GESCHLOSSEN = 4 // vacant, closed until the round's end
};

#pragma pack(push, 1)
// One office type: id, group 1 to 7, level 1 to 9, salary units, two-slot flag, weight.
struct amt_AmtTyp {
  uint8_t id;
  uint8_t gruppe;
  uint8_t level;
  uint8_t gehalt;
  uint8_t zwei_slots;
  uint8_t pad[3];
  float gewicht;
};
#pragma pack(pop)
static_assert(sizeof(amt_AmtTyp) == 12);

// One office slot as the table holds it.
struct amt_Slot {
  uint8_t index;
  int32_t inhaber; // -1 vacant
  uint8_t typ;
  int32_t bewerber; // pending applications, 0 to 4
  uint8_t status;
  int32_t klaeger; // the accuser of a pending motion, -1 none
};
static_assert(sizeof(amt_Slot) == 24);

// An entry of the application list; unfilled entries hold type 0, factor -100, level 0.
struct amt_BewerbEintrag {
  uint8_t typ;
  float faktor;
  uint8_t level;
};
static_assert(sizeof(amt_BewerbEintrag) == 12);

// A candidate's profile by the group of the office.
struct amt_Profil {
  uint16_t alter_min, alter_max;
  int32_t geld_min, geld_max;
  uint8_t titel_min, titel_max;
  int32_t grad_min, grad_max;
};

extern const float amt_GruppenFaktor[7][7];

// ---- the table and its queries (local, no command) ----

// The table cleared to the fixed slot-to-type map: no holders, state 0.
void amt_InitAemter();
// The town slot the person holds and its type record: 1, else 0.
int amt_GetAmtOfCharacter(const gm_Character* person, amt_Slot* slot, amt_AmtTyp* type);
int amt_FindSlotByTyp(int type, amt_Slot* out);
int amt_GetSlot(int32_t index, amt_Slot* out);
// Copies the type's record: 1; type 0's record and 0 for a type above 34.
int amt_GetAmtTyp(uint8_t type, amt_AmtTyp* out);
int amt_GetGruppe(int type);
int amt_GetLevel(int type);
// The group's town slots from slot 29 down, at most n; the count.
int amt_ListGruppe(int group, int n, amt_Slot* out);
// The holders of the group's seats who exist, highest slot first, at most n; the count.
int amt_ListGruppeBesetzt(int group, int n, gm_Character** out);
// The corporation chairs in ascending order (without the flag only held ones), at most n.
int amt_ListZunftAemter(int all, int n, amt_Slot* out);
gm_Character* amt_GetInhaberByTyp(int type);
// The salaries the town pays a round at the current law 14.
int32_t amt_CalcGehaelter();
// Whether the craft-corporation house of the profession group counts: 1, else 0 (town/zunft.cpp).
int amt_CheckZunfthaus(int group);

// The favour of every holder of the group's seats towards the person changes (commands).
void amt_ChangeBeziehungGruppe(gm_Character* person, int group, int32_t value);

// ---- clean-up, inside executors on every machine ----

// A removed or dead person leaves his slots (open up to 11:00, else closed), his motions
// lapse and his application is withdrawn: 1 when a slot or a count changed.
int amt_RemoveCharacter(gm_Character* person);
// The same for a sentence (command 91); his own offices go only with the flag.
void amt_ExAmtVerlust(gm_Character* person, int32_t flag);

// ---- save game: 1 on success ----
int amt_fio_SaveAemter(tp_vfs_file* file);
int amt_fio_LoadAemter(tp_vfs_file* file);

// ---- eligibility and lists ----

int amt_MayApply(const gm_Character* person, int type, float* factor);
int amt_ListBewerbbar(const gm_Character* person, int n, amt_BewerbEintrag* out);
int amt_ListBewerbbarEx(const gm_Character* person, int n, amt_BewerbEintrag* out, int* full);
int amt_IsWaehler(const gm_Character* person, int type);
int amt_HasWaehler(int type);
// The existing holders of the group's seats who vote on the type, at most n; the count.
int amt_ListWaehler(int type, int n, gm_Character** out);
int amt_ListOffeneAemterDerGruppe(const gm_Character* person, int n, uint8_t* types);

// ---- requests: the request slot, -1 when nothing was sent ----

int32_t amt_RequestBewerbung(gm_Character* person, int type);
int32_t amt_RequestAmtChange(int32_t slot, const gm_Character* holder, const gm_Character* accuser, uint8_t state,
                             uint8_t flag);
int32_t amt_RequestSetInhaber(int32_t slot, gm_Character* person, int32_t flag);
int32_t amt_OpenAmt(int type);
int32_t amt_RequestAbsetzung(gm_Character* holder, gm_Character* accuser);
int32_t amt_RequestSesselTausch(gm_Character* initiator, gm_Character* first, gm_Character* second);

// ---- command bodies: non-zero on success (validators: non-zero to accept) ----

int32_t amt_ExBewerbung(const uint8_t* record);      // 7 bytes
int32_t amt_ExAmtChange(const uint8_t* record);      // 15 bytes
int32_t amt_ExSesselTausch(const uint8_t* record);   // 10 bytes
int32_t amt_ValidateBewerbung(const uint8_t* record);
int32_t amt_ValidateAmtChange(const uint8_t* record);

// ---- the round's council business, on the machine that decides for everyone ----

// Resolves what needs no live session; 1 when a session with a dynasty head is due.
int32_t amt_ProcessSitzungen();
int amt_GroupNeedsSitzung(int group);
int amt_IsValidAbsetzung(int group, const amt_Slot* slot);
// Motions, then elections, among the copied slots by computed votes; every command awaited.
void amt_RunRatssitzung(int group, int n, const amt_Slot* slots);
// Ends the round's business: held seats confirmed, all others opened, applications cleared.
void amt_UpdateAemterStatus();
// Each group 6 to 1 resolved by computed votes: stands in for the live council session.
void amt_RatssitzungOhneSzene();

// ---- the computer's candidates (the deciding copy's local stream) ----

int amt_FindOffenesAmt(int limit);
int amt_GetPolitikerProfil(int type, amt_Profil* out);
int32_t amt_CreatePolitiker(int type);
int amt_InitPolitiker(gm_Character* person, int type);

// The day's notice of the offices the player may apply for (title 2 or more).
void amt_NotifyBewerbbar(gm_Character* person);

// ---- craft corporations (town/zunft.cpp) ----

// What a corporation's power acts on, filled by the caller.
enum : uint8_t { AMT_ZA_PERSON = 1, AMT_ZA_AUFWIEGELN = 2, AMT_ZA_PREISE = 3, AMT_ZA_GRUPPE = 4 };
struct amt_ZunftAktion {
  uint8_t kind;
  int32_t subject; // trade group, building id, person id or council group by kind
  int32_t value;   // direction +1 / -1 (prices), the money paid (stirring up)
  int32_t ware1;   // out (prices): the goods whose price changed, 0 none
  int32_t ware2;
};
constexpr uint32_t AMT_ZUNFT_FLAG1 = 0x4000000; // used flags of the three levels this round
constexpr uint32_t AMT_ZUNFT_FLAG2 = 0x8000000;
constexpr uint32_t AMT_ZUNFT_FLAG3 = 0x10000000;

// The round beginning's chair business, on the deciding machine after the salaries: removals
// (awaited), the four house-owning chairs (or their missing houses), then chairs 28/29 and 34.
void amt_UpdateZunftAemter();
void amt_calc_zuenfte(int type);
void amt_CalcZunftmeisterA();
void amt_CalcZunftmeisterB();
void amt_NotifyAmtsantritt(const gm_Character* person, int type);
void amt_NotifyAmtsverlust(const gm_Character* person, int type);
// 1 when an existing person holds a corporation chair.
int amt_HasZunftmeister();
// Availability of a power's level: 1, 0 no chair or house, -1 used this round, -2 too few points.
int amt_CanZunftAktion1(const gm_Character* person);
int amt_CanZunftAktion2(const gm_Character* person);
int amt_CanZunftAktion3(const gm_Character* person);
// The powers: they request their commands and return at once (draws from the local stream).
int amt_ZunftPreise(gm_Character* person, amt_ZunftAktion* action);       // 0
int amt_ZunftAufwiegeln(gm_Character* person, amt_ZunftAktion* action);   // 1 done, 0 refused
int amt_ZunftAktionStufe3(gm_Character* person, amt_ZunftAktion* action); // 1, -1 failed, 0 refused
// The price factor of a direction at talent t and draw r.
float amt_ZunftPreisFaktor(int direction, float t, float r);
