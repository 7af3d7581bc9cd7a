/*
 * Runs the jobs of one building: break-in, spying, attack, pickpocketing, kidnapping, ransom and
 * the list of gathered information. A map or person job stores its building in lc_JobGebaeude,
 * opens the player bar and lets the player choose; the callback then checks the target and opens a
 * confirmation dialog. The dialog calls a go_ function, which fills an HE_request, moves the
 * selected workers into it and sends it. A context struct on the caller's stack carries the data
 * into that function and, for these jobs, the result back out. Changes to characters, objects and
 * actions go out as requests, while the selection in sv_Highlight is cleared directly.
 */
#include "panels/lc_diebe.h"

#include <cstddef>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_workers.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_diebe.h"
#include "panels/lc_kerker.h"
#include "panels/lc_raeuber.h"
#include "panels/lc_wache.h"
#include "panels/ob_frame.h"
#include "platform/rnd.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_playerbar.h"
#include "town/gs.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// The building whose job was started last. The choosers hand their callbacks only the target, so
// it must be set before a chooser opens. It isn't reset afterwards.
gm_GebaeudeInst* lc_JobGebaeude = nullptr;
// A variable, so that another function of the same signature can take the dialog's place.
lc_JobDialogFn lc_JobDialog = lc_RunJobDialog;

namespace {

enum : int32_t {
  kTxtAbwesend = 120,
  kTxtEinbruchZiel = 5617,
  kTxtKeiner = 5618, // no thief selected
  kTxtEinbruch = 5619,
  kTxtZuGross = 5620,
  kTxtAngriffZiel = 5628,
  kTxtAngriff = 5629,
  kTxtTaschendieb = 5631,
  kTxtSpionageZiel = 5637,
  kTxtSpionage = 5638,
  kTxtVoll = 5641,
  kTxtInformationen = 5642,
  kTxtInformation = 5643,
  kTxtEntfuehrungZiel = 5575,
  kTxtEntfuehrung = 5576,
  kTxtBestraft = 5577,
  kTxtEntfuehrungLaeuft = 5578,
  kTxtLoesegeld = 5587,
  kTxtGefordert = 5588,
  kTxtFreigelassen = 5589,
  kTxtDrittens = 5590,
  kTxtKeinGefangener = 5591,
  kTxtSchonGefordert = 5592,
  kTxtNichtGehalten = 5593,
  kTxtAngriffKeiner = 5718,
  kTxtSpionKeiner = 5739,
  kTxtGeschuetzt = 5791,
  kTxtWegwerfen = 6067,
};
constexpr int32_t kGfxIcon = 1010, kGfxPfeile = 1747;
constexpr int32_t kFrameSpot = 1683;
// Size of the rows array in lc_Informationen; build_rollen stops listing at this number.
constexpr int kMaxRollen = 8;
// Search mask for a place to seize a victim who has no residence.
constexpr uint32_t kEntfuehrungOrte = 0x4080A0;
constexpr int kLawEntfuehrung = 25;
// Checked when the victim is chosen, but charged only once the kidnapping is sent.
constexpr int32_t kApEntfuehrung = 3;
// Middle of the wealth cap for ransoms: draws from 0 to 1 scale it by 0.75 to 1.25, giving 1200000
// to 2000000.
constexpr int32_t kKappe = 1600000;

// Null becomes -1, so a lookup that may fail can be written straight into a request.
int32_t id_of(const gm_Character* p) { return p ? p->id : -1; }
int32_t id_of(const gm_GebaeudeInst* g) { return g ? g->id : -1; }

gm_Character* player() { return gm_CurrentPlayer; }

// The offset counts bytes and isn't checked: offset + 4 must stay within the request's data.
// Copying avoids any demand on alignment.
void put32(HE_request* r, int offset, int32_t v) { std::memcpy(r->data + offset, &v, 4); }

// The map of a building job, with the player bar open for the building around it.
void map_job(gm_GebaeudeInst* geb, const ob_TargetFilter& filter, int32_t title, ob_KartenFn callback) {
  // Must come before the chooser, because the callbacks read the den from here. The selection is
  // cleared at the end so that highlights left by a cancelled job don't leak into the next one.
  lc_JobGebaeude = geb;
  gm_Hook.sv_OpenPlayerBar(geb, 0);
  gm_Hook.ob_ChooseGebaeudeOnMap(1, &filter, io_TextRef(title), callback);
  gm_Hook.sv_ClosePlayerBar();
  lc_ClearSelected();
}

// A result of 0 from he_CheckSchutzgeld means protected. The message is shown here, so callers
// just return.
bool protected_target(const gm_GebaeudeInst* target) {
  if (he_CheckSchutzgeld(target) != 0) return false;
  lc_Box(kTxtGeschuetzt, {lc_BetreiberArg(target), io_Geb(target)});
  return true;
}

void send(const HE_request& r) {
  cm_RequestAllocHE(&r);
  gm_Hook.snd_PlayWorkerComment();
}

// ---- break-in, spying, attack ----

struct Ziel {
  gm_GebaeudeInst* den;
  gm_GebaeudeInst* target;
  // Set to 1 once the job is under way. It is kept here because a go_ function's return value is
  // already taken by the number of screens to close.
  int32_t sent;
};

// Puts the target in data word 0 and the den in word 1. Without a selected worker nothing is sent,
// sent stays 0 and only the dialog closes.
int32_t go_einbruch(void* ctx, int) {
  Ziel& z = *static_cast<Ziel*>(ctx);
  HE_request r;
  lc_NewRequest(&r, LC_HE_EINBRUCH, id_of(player()), 1);
  put32(&r, 0, z.target->id);
  put32(&r, 4, id_of(z.den));
  if (lc_TakeSelected(&r, LC_JOB_PERSONEN, false) == 0) {
    lc_Box(kTxtKeiner);
    return 1;
  }
  send(r);
  z.sent = 1;
  return 1;
}

// Word 0 must hold the target's id: lc_CountInformationen reads it there to count missions still
// running.
int32_t go_spionage(void* ctx, int) {
  Ziel& z = *static_cast<Ziel*>(ctx);
  HE_request r;
  lc_NewRequest(&r, LC_HE_GEB_SPIONAGE, id_of(player()), 1);
  put32(&r, 0, z.target->id);
  put32(&r, 4, id_of(z.den));
  if (lc_TakeSelected(&r, LC_JOB_PERSONEN, false) == 0) {
    lc_Box(kTxtSpionKeiner);
    return 1;
  }
  send(r);
  z.sent = 1;
  return 1;
}

// Identifies one attack: the den's operator, the den and the target must all agree.
struct AngriffOf {
  int32_t person, owner, target;
};
bool is_angriff(const HE* a, const void* ctx) {
  const AngriffOf& k = *static_cast<const AngriffOf*>(ctx);
  return a->character_id == k.person && a->owner == k.owner && he_GetData32(a, 0) == k.target;
}

// An attack on the same target by the same den and operator is reinforced instead of started
// twice. Both ways return 2, so one more screen closes than after a refusal.
int32_t go_angriff(void* ctx, int) {
  Ziel& z = *static_cast<Ziel*>(ctx);
  const gm_Character* op = lc_Betreiber(z.den);
  const AngriffOf key{id_of(op), id_of(z.den), z.target->id};
  if (HE* running = lc_FindHE(LC_HE_ANGRIFF, is_angriff, &key)) {
    lc_JoinSelected(z.den, running);
    z.sent = 1;
    return 2;
  }
  HE_request r;
  // Runs in the name of the den's operator, not the current player, since is_angriff compares
  // character_id with that operator.
  lc_NewRequest(&r, LC_HE_ANGRIFF, key.person, 1);
  r.owner = key.owner;
  r.start_date = gm_CurrentDate;
  put32(&r, 0, z.target->id);
  put32(&r, 4, key.owner);
  // Takes the workers from the player bar's own selection, unlike the break-in, which reads
  // sv_Highlight.
  if (lc_TakeSelected(&r, LC_JOB_PERSONEN, true) == 0) {
    lc_Box(kTxtAngriffKeiner);
    return 1;
  }
  send(r);
  z.sent = 1;
  return 2;
}

// ---- kidnapping ----

struct Entfuehrung {
  gm_GebaeudeInst* den;
  gm_Character* victim;
  // Id of the victim's residence, or of a building found by search when there is none.
  int32_t place;
  int32_t sent;
};

// The selection is tested before anything is charged, so an empty one costs no action points and
// raises no offence. Success closes three screens, a refusal one.
int32_t go_entfuehrung(void* ctx, int) {
  Entfuehrung& e = *static_cast<Entfuehrung*>(ctx);
  gm_Character* me = player();
  HE_request r;
  lc_NewRequest(&r, LC_HE_ENTFUEHREN, id_of(me), 1);
  put32(&r, 0, e.victim->id);
  put32(&r, 4, e.place);
  put32(&r, 8, id_of(e.den));
  if (lc_TakeSelected(&r, LC_JOB_PERSONEN, false) == 0) {
    lc_Box(kTxtKeiner);
    return 1;
  }
  cm_RequestAllocHE(&r);
  cm_RequestChangeAP(id_of(me), -kApEntfuehrung);
  gs_CheckStraftat(kLawEntfuehrung, 1, me, e.victim->id, -1);
  gm_Hook.snd_PlayWorkerComment();
  e.sent = 1;
  return 3;
}

// Offset 8 is where go_entfuehrung stores the den's id.
bool is_entfuehrung_of(const HE* a, const void* ctx) {
  return he_GetData32(a, 8) == *static_cast<const int32_t*>(ctx);
}
bool is_held_by(const HE* a, const void* ctx) { return a->owner == *static_cast<const int32_t*>(ctx); }

// ---- ransom ----

struct Loesegeld {
  gm_GebaeudeInst* den;
  gm_Character* prisoner;
  int32_t ransom;
};

// Button 0 demands the ransom, button 1 frees the prisoner, and the remaining one only shows a
// text without sending anything.
int32_t go_loesegeld(void* ctx, int which) {
  Loesegeld& l = *static_cast<Loesegeld*>(ctx);
  const io_Arg slot = io_Int(l.prisoner->slot);
  if (which == 0) {
    HE_request r;
    // The action is filed under the prisoner, with the player who demands the money at offset 4.
    // Word 0 repeats the prisoner because is_demanded looks for him there.
    lc_NewRequest(&r, LC_HE_LOESEGELD, l.prisoner->id, 9);
    r.owner = id_of(l.den);
    put32(&r, 0, l.prisoner->id);
    put32(&r, 4, id_of(player()));
    put32(&r, 8, l.ransom);
    cm_RequestAllocHE(&r);
    lc_Box(kTxtGefordert, {io_Int(ob_ShowGeld(l.ransom)), slot});
  } else if (which == 1) {
    if (cm_BeginDeltaPacket(l.den, l.den->id)) {
      // Empties the same field of the den that lc_Loesegeld fills with the prisoner's id; -1
      // stands for nobody.
      cm_AddValue(4, 1, int(offsetof(gm_GebaeudeInst, klassen_daten)), -1);
      cm_SendValuePacket();
    }
    // Sends the counter negated, for example -3 for a counter of 3.
    cm_RequestChangeKerker(l.prisoner->id, -int32_t(l.prisoner->handlung_byte), 0);
    lc_Box(kTxtFreigelassen, {slot});
  } else {
    lc_Box(kTxtDrittens, {slot});
  }
  return 1;
}

struct PersonOf {
  int32_t person, owner;
};
bool is_held(const HE* a, const void* ctx) {
  const PersonOf& k = *static_cast<const PersonOf*>(ctx);
  return he_GetData32(a, 0) == k.person && a->owner == k.owner;
}
// Matches on the prisoner alone, so a demand made from another den counts as well.
bool is_demanded(const HE* a, const void* ctx) { return he_GetData32(a, 0) == *static_cast<const int32_t*>(ctx); }

// ---- the information scrolls ----

struct Rolle {
  // Points at the object itself, so the rows must be rebuilt after a scroll is deleted.
  gm_ObjektInst* scroll;
  int32_t obj; // its radio row
};

} // namespace

// ---- shared ----

int lc_CollectSelected(int32_t* ids, int max, bool bar, int* all) {
  // Two counters, because more workers may be selected than fit: with max 4 and six selected, four
  // ids are stored, 4 is returned and *all becomes 6.
  int taken = 0, seen = 0;
  auto take = [&](uint16_t slot) {
    const gm_Character* p = gm_CharacterAt(slot);
    if (!p) return;
    ++seen;
    if (taken < max) ids[taken++] = p->id;
  };
  // The bar reports its workers with a flag for each; otherwise the selection is sv_Highlight,
  // indexed by character slot.
  if (bar) {
    uint16_t slots[SV_BAR_SLOTS];
    uint8_t selected[SV_BAR_SLOTS];
    const int32_t n = gm_Hook.sv_PlayerBarWorkers(slots, selected, SV_BAR_SLOTS);
    for (int32_t i = 0; i < n && i < SV_BAR_SLOTS; ++i)
      if (selected[i]) take(slots[i]);
  } else {
    for (int s = 0; s < GM_MAX_CHARACTERS; ++s)
      if (sv_Highlight[s]) take(uint16_t(s));
  }
  // Unused places get -1: with max 4 and ids 17 and 30 selected, the result is 17, 30, -1, -1.
  for (int i = taken; i < max; ++i) ids[i] = -1;
  if (all) *all = seen;
  return taken;
}

void lc_ClearSelected() {
  for (int s = 0; s < GM_MAX_CHARACTERS; ++s) sv_Highlight[s] = 0;
  gm_Hook.sv_ResetCharacterFlags();
}

int lc_TakeSelected(HE_request* request, int max, bool bar, int* all) {
  // Keeps the collection from writing past the participant array. Places beyond a smaller max keep
  // the -1 from lc_NewRequest.
  if (max > HE_PARTICIPANTS) max = HE_PARTICIPANTS;
  const int n = lc_CollectSelected(request->participant, max, bar, all);
  // The selection is used up even when it yielded nobody, so a second call on the same selection
  // finds none.
  lc_ClearSelected();
  return n;
}

// Sends one change request for each selected worker of the bar, passing the slot rather than the
// id.
void lc_JoinSelected(gm_GebaeudeInst* geb, HE* action) {
  uint16_t slots[SV_BAR_SLOTS];
  uint8_t selected[SV_BAR_SLOTS];
  const int32_t n = gm_Hook.sv_PlayerBarWorkers(slots, selected, SV_BAR_SLOTS);
  for (int32_t i = 0; i < n && i < SV_BAR_SLOTS; ++i)
    if (selected[i]) he_RequestChangePlayerHE(geb, nullptr, slots[i], action);
  lc_ClearSelected();
}

// Must be the first call on a request, as it wipes all fields. Participants need -1 after the
// zeroing, since that value marks an empty place.
void lc_NewRequest(HE_request* request, uint8_t type, int32_t person_id, uint8_t flags) {
  std::memset(request, 0, sizeof *request);
  request->type = type;
  request->person_id = person_id;
  request->flags = flags;
  for (int32_t& p : request->participant) p = -1;
}

// A field that would leave the data area is not written. Otherwise the name is cut to size - 1
// characters and the rest is zeroed, so it always ends in a NUL; a null name gives an empty field.
void lc_PutName(HE_request* request, int offset, int size, const char* name) {
  if (offset < 0 || size <= 0 || offset + size > HE_TYPE_DATA_SIZE) return;
  char* field = reinterpret_cast<char*>(request->data + offset);
  std::memset(field, 0, size_t(size));
  if (name) std::strncpy(field, name, size_t(size - 1));
}

// Cuts the wanted name just as lc_PutName does, so a long name still matches its stored form: with
// size 4, "Anton" is stored and compared as "Ant".
bool lc_SameName(const HE* action, int offset, int size, const char* name) {
  if (!action || !name || offset < 0 || size <= 0 || offset + size > HE_TYPE_DATA_SIZE) return false;
  char want[HE_TYPE_DATA_SIZE] = {};
  std::strncpy(want, name, size_t(size - 1));
  return std::strncmp(reinterpret_cast<const char*>(action->data + offset), want, size_t(size)) == 0;
}

// Returns the first match in table order, a pointer into he_Table. Entries with a negative phase
// are skipped, and a null test accepts any entry of the type.
HE* lc_FindHE(uint8_t type, bool (*test)(const HE*, const void*), const void* ctx) {
  for (HE& a : he_Table)
    if (a.type == type && a.phase >= 0 && (!test || test(&a, ctx))) return &a;
  return nullptr;
}

void lc_Box(io_TextRef text, std::initializer_list<io_Arg> args, int32_t flags) {
  gm_Hook.sv_MessageBox(text, flags, args.begin(), int32_t(args.size()));
}

// Runs its own frame loop until the form is closed. The result says that an action button was
// pressed, not that go sent anything, which is why several callers read sent from their context
// instead.
int32_t lc_RunJobDialog(const char* form, io_TextRef text, std::span<const io_Arg> args, int buttons, lc_GoFn go,
                        void* ctx) {
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_RunJobDialog);
  p.word = OB_WORD_PANEL;
  ob_OpenForm(&p, form);
  const int32_t base = ob_Text(&p, 1, text, args);
  int32_t ids[4] = {-1, -1, -1, -1};
  // At most three action buttons; cancel takes the answer after them. The ransom dialog uses
  // answers 0 to 2 and has cancel at 3.
  if (buttons > 3) buttons = 3;
  for (int i = 0; i < buttons; ++i) ids[i] = ob_Button(&p, 1, base, i);
  const int32_t cancel = ob_Button(&p, 1, base, buttons);
  int32_t ran = 0;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, ids, buttons, cancel, &which);
    if (a == OB_CANCEL || a == OB_CLOSE) {
      // The loop isn't left here; it ends when ob_Frame returns false.
      ob_Close();
    } else if (a == OB_BUTTON && !ran) {
      // Set before go runs, so a further press while the screens are closing can't send the job
      // twice.
      ran = 1;
      const int32_t n = go(ctx, which);
      // go returns how many screens to close; zero or less still closes one.
      gm_Hook.sv_CloseTopScreens(n > 0 ? n : 1);
    }
  }
  ob_CloseForm(&p, true);
  return ran;
}

gm_Character* lc_Betreiber(const gm_GebaeudeInst* geb) { return geb ? gm_CharacterAt(geb->betreiber) : nullptr; }

// Gives the operator's slot, not his id, or -1 when the building has none.
io_Arg lc_BetreiberArg(const gm_GebaeudeInst* geb) {
  const gm_Character* op = lc_Betreiber(geb);
  return io_Int(op ? op->slot : -1);
}

// ---- the den ----

ob_TargetFilter lc_EinbruchFilter() {
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  f.class_mask = 0x7443B4;
  f.owner_mode = 7;
  f.map_frame = kFrameSpot;
  return f;
}

ob_TargetFilter lc_SpionageFilter(const gm_GebaeudeInst* geb) {
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  // A den of class 19 may spy only on a narrow set, the same mask as in lc_AngriffFilter. The wide
  // mask includes every bit of the break-in mask.
  f.class_mask = gm_GebKlasse(geb) == 19 ? 0x90010u : 0x7FD43B4u;
  f.owner_mode = 7;
  f.map_frame = kFrameSpot;
  return f;
}

ob_TargetFilter lc_AngriffFilter() {
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  f.class_mask = 0x90010;
  f.owner_mode = 7;
  return f;
}

// Counts the den's scrolls plus the player's running spy missions, leaving out scrolls about the
// target itself. With scrolls on buildings 5 and 9, missions to 5 and 12 and target 9, the scroll
// on 5 and the mission to 12 count, giving 2.
int32_t lc_CountInformationen(const gm_GebaeudeInst* den, const gm_GebaeudeInst* target) {
  int32_t seen[64];
  int n = 0;
  int32_t i = 0;
  for (gm_ObjektInst* o = den ? gm_FirstObjekt(den) : nullptr; o; o = gm_Next(o)) {
    if (o->prototype != LC_OBJ_INFORMATION) continue;
    const int32_t spied = gm_GetInt32(o->class_data, LC_SCROLL_GEB);
    if (target && spied == target->id) continue;
    ++i;
    // Only the first 64 buildings are remembered for comparison, while i goes on counting.
    if (n < 64) seen[n++] = spied;
  }
  int32_t c = 0;
  const int32_t me = id_of(player());
  for (const HE& a : he_Table) {
    // The den isn't compared, so missions the player started from elsewhere count too.
    if (a.type != LC_HE_GEB_SPIONAGE || a.phase < 0 || a.character_id != me) continue;
    const int32_t t = he_GetData32(&a, 0);
    bool known = false;
    for (int k = 0; k < n && !known; ++k) known = seen[k] == t;
    // A mission to a building whose scroll was counted above would only be a second entry for it.
    if (!known) ++c;
  }
  return i + c;
}

// A counter of 0 or less gives no ransom, and from 4 upwards the share stays at a tenth.
double lc_LoesegeldFaktor(int32_t c) {
  return c >= 4 ? 0.1 : c == 3 ? 0.06 : c == 2 ? 0.04 : c == 1 ? 0.02 : 0.0;
}

// Takes a share of the wealth, which is capped first. With wealth 3000000, counter 2 and both
// draws 0.5, the threshold and the cap are 1600000, and 4 percent of that is 64000. Wealth of
// 500000 with counter 1 stays uncapped and gives 10000.
int32_t lc_CalcLoesegeld(int32_t wealth, int32_t counter, double r, double r2) {
  double base = wealth;
  // Threshold and cap use separate draws, so the replaced base can also exceed the real wealth:
  // 1300000 with r 0 and r2 1 becomes 2000000.
  if (double(wealth) > (r * 0.5 + 0.75) * kKappe) base = (r2 * 0.5 + 0.75) * kKappe;
  return int32_t(double(int32_t(base)) * lc_LoesegeldFaktor(counter));
}

// Refuses in order: no target, protected target, then a den whose level doesn't suffice. The last
// two explain themselves in a box. Returns 1 only if the request went out.
int32_t lc_EinbruchZiel(const ob_KartenWahl&, gm_GebaeudeInst* target) {
  gm_GebaeudeInst* den = lc_JobGebaeude;
  if (!target || protected_target(target)) return 0;
  if (!eval_CheckDiebesvobraLevel(den, target)) {
    lc_Box(kTxtZuGross);
    return 0;
  }
  Ziel z{den, target, 0};
  lc_Confirm(LC_FORM_EINBRUCH, kTxtEinbruch, {lc_BetreiberArg(target), io_Geb(target)}, 1, go_einbruch, &z);
  return z.sent;
}

int32_t lc_SpionageZiel(const ob_KartenWahl&, gm_GebaeudeInst* target) {
  gm_GebaeudeInst* den = lc_JobGebaeude;
  if (!target || !lc_Betreiber(target) || protected_target(target)) return 0;
  const int32_t n = lc_CountInformationen(den, target);
  // Room for two pieces of information per den level, so 6 at level 3. As the target's own scroll
  // isn't counted, a full den can still renew what it knows about that target.
  if (n >= 2 * eval_GetGebLevel(den)) {
    lc_Box(kTxtVoll, {io_Int(n), io_Geb(den)});
    return 0;
  }
  Ziel z{den, target, 0};
  lc_Confirm(LC_FORM_SPIONAGE, kTxtSpionage, {lc_BetreiberArg(target), io_Geb(target)}, 1, go_spionage, &z);
  return z.sent;
}

int32_t lc_AngriffZiel(const ob_KartenWahl&, gm_GebaeudeInst* target) {
  if (!target) return 0;
  Ziel z{lc_JobGebaeude, target, 0};
  // Shares the pickpocket form but supplies the attack's text; go_angriff decides between joining
  // and starting.
  lc_Confirm(LC_FORM_TASCHENDIEB, kTxtAngriff, {lc_BetreiberArg(target), io_Geb(target)}, 1, go_angriff, &z);
  return z.sent;
}

// Returns 1 once the map has been shown, even if the player backed out without sending a job.
int32_t lc_Einbruch(gm_GebaeudeInst* geb) {
  if (gm_Hook.sv_CheckMeisterAbwesend(geb)) return 0;
  map_job(geb, lc_EinbruchFilter(), kTxtEinbruchZiel, lc_EinbruchZiel);
  return 1;
}

int32_t lc_Ausspionieren(gm_GebaeudeInst* geb) {
  if (gm_Hook.sv_CheckMeisterAbwesend(geb)) return 0;
  map_job(geb, lc_SpionageFilter(geb), kTxtSpionageZiel, lc_SpionageZiel);
  return 1;
}

int32_t lc_Angriff(gm_GebaeudeInst* geb) {
  map_job(geb, lc_AngriffFilter(), kTxtAngriffZiel, lc_AngriffZiel);
  return 1;
}

namespace {
// There is no target here, so the context is the den itself rather than a struct.
int32_t go_taschendieb(void* ctx, int) {
  gm_GebaeudeInst* den = static_cast<gm_GebaeudeInst*>(ctx);
  const int32_t op = id_of(lc_Betreiber(den));
  HE_request r;
  lc_NewRequest(&r, LC_HE_TASCHENDIEB, op, 1);
  r.owner = id_of(den);
  r.start_date = gm_CurrentDate;
  put32(&r, 40, op);
  if (lc_TakeSelected(&r, LC_JOB_PERSONEN_ANGRIFF, true) == 0) {
    lc_Box(kTxtKeiner);
    return 1;
  }
  send(r);
  return 1;
}
} // namespace

// Needs no map, so it opens the bar and the dialog directly. The result reports a pressed button,
// even when go_taschendieb then found nobody selected.
int32_t lc_Taschendiebstahl(gm_GebaeudeInst* geb) {
  if (gm_Hook.sv_CheckMeisterAbwesend(geb)) return 0;
  lc_JobGebaeude = geb;
  gm_Hook.sv_OpenPlayerBar(geb, 0);
  const int32_t ran = lc_Confirm(LC_FORM_TASCHENDIEB, kTxtTaschendieb, {}, 1, go_taschendieb, geb);
  gm_Hook.sv_ClosePlayerBar();
  return ran;
}

int32_t lc_EntfuehrungZiel(gm_Character* victim, gm_GebaeudeInst*) {
  gm_GebaeudeInst* den = lc_JobGebaeude;
  gm_Character* me = player();
  if (!victim || !me || !sv_CheckAP(me, kApEntfuehrung)) return 0;
  const gm_GebaeudeInst* work = gm_GetArbeitsplatz(victim);
  // Someone who runs the building he works in can't be taken; this refusal shows no message.
  if (work && work->betreiber == victim->slot) return 0;
  if (victim->handlung_byte != 0) {
    lc_Box(kTxtBestraft, {io_Int(victim->slot)});
    return 0;
  }
  int32_t place = -1;
  // The residence comes first. The search runs only without one, and place stays -1 when it finds
  // nothing, which ends the attempt.
  if (const gm_GebaeudeInst* home = gm_GetWohnsitz(victim)) place = home->id;
  else amt_FindTargetGebaeude(victim, 0, kEntfuehrungOrte, 0.0f, 100.0f, &place);
  if (place == -1) return 0;
  Entfuehrung e{den, victim, place, 0};
  lc_Confirm(LC_FORM_ENTFUEHRUNG, kTxtEntfuehrung,
             {io_Int(victim->slot), io_Int(kApEntfuehrung), io_Int(victim->slot)}, 1, go_entfuehrung, &e);
  return e.sent;
}

// A den handles one kidnapping at a time: either an attempt still running or a person already held
// blocks a new one.
int32_t lc_Entfuehren(gm_GebaeudeInst* geb) {
  if (!geb) return 0;
  const int32_t den = geb->id;
  bool busy = lc_FindHE(LC_HE_ENTFUEHREN, is_entfuehrung_of, &den) != nullptr;
  // Goes through the whole table instead of stopping at the first match, because each entry whose
  // captive no longer exists must be ended. Such an entry doesn't block the den.
  for (HE& a : he_Table) {
    if (a.type != LC_HE_ENTFUEHRT || a.phase < 0 || !is_held_by(&a, &den)) continue;
    if (gm_FindCharacter(he_GetData32(&a, 0))) busy = true;
    else cm_RequestSetHE(255, &a); // the person held is gone
  }
  if (busy) {
    lc_Box(kTxtEntfuehrungLaeuft);
    return 0;
  }
  lc_JobGebaeude = geb;
  ob_TargetFilter f{};
  f.character_bits = OB_CF_ALT;
  f.class_mask = OB_KM_PERSONEN;
  f.owner_mode = 6;
  // The zero left by the initialisation would be a slot number, so each place is set to the value
  // for no slot.
  for (uint16_t& e : f.excluded) e = GM_SLOT_NONE;
  gm_Hook.sv_OpenPlayerBar(geb, 0);
  gm_Hook.ob_ChoosePerson(&f, kTxtEntfuehrungZiel, lc_EntfuehrungZiel);
  gm_Hook.sv_ClosePlayerBar();
  lc_ClearSelected();
  return 1;
}

// Finds the prisoner, refuses a second demand for him, checks that this den really holds him, then
// fixes the amount and asks.
int32_t lc_Loesegeld(gm_GebaeudeInst* geb) {
  if (!geb) return 0;
  int32_t id = lc_GetGefangener(geb);
  gm_Character* prisoner = id == -1 ? nullptr : gm_FindCharacter(id);
  if (!prisoner) {
    // The field names nobody: the den's held person fills it, on every machine, before the demand.
    const int32_t den = geb->id;
    const HE* held = lc_FindHE(LC_HE_ENTFUEHRT, is_held_by, &den);
    prisoner = held ? gm_FindCharacter(he_GetData32(held, 0)) : nullptr;
    if (prisoner && cm_BeginDeltaPacket(geb, geb->id)) {
      cm_AddValue(4, 1, int(offsetof(gm_GebaeudeInst, klassen_daten)), prisoner->id);
      ob_WaitRequest(cm_SendValuePacket());
    }
  }
  if (!prisoner) {
    lc_Box(kTxtKeinGefangener);
    return 0;
  }
  if (lc_FindHE(LC_HE_LOESEGELD, is_demanded, &prisoner->id)) {
    lc_Box(kTxtSchonGefordert, {io_Int(prisoner->slot)});
    return 0;
  }
  // The den's field alone isn't enough: the running action must name both this prisoner and this
  // den. It also supplies the date shown in the dialog.
  const PersonOf key{prisoner->id, geb->id};
  const HE* held = lc_FindHE(LC_HE_ENTFUEHRT, is_held, &key);
  if (!held) {
    lc_Box(kTxtNichtGehalten);
    return 0;
  }
  // The draws are this machine's own: only the demand's amount reaches the others.
  const double r = rnd_LocalGetFloat();
  const double r2 = rnd_LocalGetFloat();
  // Calculated once, so the sum shown in the dialog is the one go_loesegeld sends.
  Loesegeld l{geb, prisoner, lc_CalcLoesegeld(eval_GetVermoegen(prisoner), prisoner->handlung_byte, r, r2)};
  // A copy, because held points into he_Table and that entry may change while the dialog runs its
  // frames.
  const gm_Date since = held->start_date;
  const io_Arg slot = io_Int(prisoner->slot);
  return lc_Confirm(LC_FORM_LOESEGELD, kTxtLoesegeld,
                    {slot, io_Dat(&since), io_Int(2), io_Int(ob_ShowGeld(l.ransom)), slot, slot}, 3, go_loesegeld, &l);
}

namespace {

// Window 2 listed again: one radio row per scroll whose building stands and has an operator;
// a scroll whose building is gone is removed (the object removal takes objects).
int build_rollen(const ob_Panel& p, gm_GebaeudeInst* den, Rolle* rows, int32_t* group) {
  // The old group refers to buttons of the window cleared next, so it is dropped first.
  if (*group >= 0) d2_ClearRadioGroup(*group);
  *group = -1;
  if (p.form >= 0) d2_ClearWin(d2_GetFormWin(p.form, 2), 0);
  ob_Text(&p, 2, "$C");
  int n = 0;
  for (gm_ObjektInst* o = gm_FirstObjekt(den); o && n < kMaxRollen; o = gm_Next(o)) {
    if (o->prototype != LC_OBJ_INFORMATION) continue;
    const gm_GebaeudeInst* b = gm_FindGebaeude(gm_GetInt32(o->class_data, LC_SCROLL_GEB));
    if (!b) {
      cm_RequestDeleteObjekt(den->id, -1, o->id);
      continue;
    }
    // The scroll is kept but gets no row, so it doesn't use up one of the eight places.
    if (!lc_Betreiber(b)) continue;
    gm_Date when;
    // The date lies as raw bytes in the object's data, so it is copied out instead of read through
    // a cast pointer.
    std::memcpy(&when, o->class_data + LC_SCROLL_DATUM, sizeof when);
    int32_t beute[2] = {0, 0};
    eval_CalcBeute(b, beute);
    const int32_t base = ob_Text(&p, 2, kTxtInformation,
                                 {io_Int(kGfxIcon + b->prototype), lc_BetreiberArg(b), io_Geb(b), io_Dat(&when),
                                  io_Int(ob_ShowGeld(beute[0])), io_Int(ob_ShowGeld(beute[1])),
                                  io_Int(o->class_data[LC_SCROLL_PROZENT]), io_Int(o->class_data[LC_SCROLL_KAPAZITAET])});
    // Rows and radio buttons are added in the same order, which lets lc_Informationen use the
    // selected index directly as a row number.
    rows[n] = {o, ob_Button(&p, 2, base, 0)};
    if (rows[n].obj >= 0) {
      // A group needs a first button, so it is created with the first row and extended by the
      // later ones.
      if (*group < 0) *group = d2_CreateRadioGroup(1, rows[n].obj);
      else d2_AddToRadioGroup(*group, rows[n].obj);
    }
    ++n;
  }
  if (*group >= 0) d2_SetRadioSelection(*group, 0);
  return n;
}

} // namespace

// Lists the den's scrolls and lets the player discard the selected one, staying open until it is
// cancelled or closed.
int32_t lc_Informationen(gm_GebaeudeInst* geb) {
  if (!geb) return 0;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_Informationen);
  p.word = OB_WORD_PANEL;
  ob_OpenForm(&p, LC_FORM_INFORMATIONEN);
  ob_Text(&p, 1, kTxtInformationen);
  const int32_t discard = ob_Button(&p, 3, ob_Text(&p, 3, kTxtWegwerfen), 0);
  if (p.form >= 0) d2_AddScrollArrows(-1, -1, d2_GetFormWin(p.form, 0), d2_GetFormWin(p.form, 2), kGfxPfeile);
  Rolle rows[kMaxRollen] = {};
  int32_t group = -1;
  int n = build_rollen(p, geb, rows, &group);
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, &discard, 1, -1, &which);
    if (a == OB_CANCEL || a == OB_CLOSE) {
      ob_Close();
      continue;
    }
    // With an empty list the discard button does nothing.
    if (a != OB_BUTTON || n == 0) continue;
    const int32_t sel = group >= 0 ? d2_RadioGroups[group].selected : 0;
    if (sel < 0 || sel >= n || !rows[sel].scroll) continue;
    // Waits for the deletion before listing again; otherwise the removed scroll could reappear
    // with a pointer that is about to go stale.
    ob_WaitRequest(cm_RequestDeleteObjekt(geb->id, -1, rows[sel].scroll->id));
    n = build_rollen(p, geb, rows, &group);
  }
  if (group >= 0) d2_ClearRadioGroup(group);
  ob_CloseForm(&p, true);
  return 1;
}

// Makes the jobs reachable through gm_Hook and installs the hooks of three related panels, so one
// call sets up all of them. It must run before any of these hooks is used.
void lc_InstallJobHooks() {
  gm_Hook.lc_Einbruch = lc_Einbruch;
  gm_Hook.lc_Ausspionieren = lc_Ausspionieren;
  gm_Hook.lc_Angriff = lc_Angriff;
  gm_Hook.lc_Taschendiebstahl = lc_Taschendiebstahl;
  gm_Hook.lc_Informationen = lc_Informationen;
  gm_Hook.lc_Entfuehren = lc_Entfuehren;
  gm_Hook.lc_Loesegeld = lc_Loesegeld;
  lc_InstallRaeuberHooks();
  lc_InstallWacheHooks();
  lc_InstallKerkerHooks();
}
