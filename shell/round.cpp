// Round end, round begin and the round's accounting.
#include "shell/round.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "actions/he.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "gamestate/gm_zustand.h"
#include "host/timer.h"
#include "locations/init_scene.h"
#include "locations/lc_location.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "scripts/hst.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_scroll.h"
#include "shell/ingame/sv_sync.h"
#include "shell/master.h"
#include "shell/round_ops.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/net/net.h"

namespace {

constexpr int32_t FADE_TICKS = 30;
constexpr uint8_t KLASSE_BANK = 5;
constexpr uint8_t KLASSE_CHURCH = 7;
constexpr uint8_t PUBLIC_FIRST = 11, PUBLIC_LAST = 13;
constexpr uint8_t KLASSE_NO_WEAR = 16;
constexpr uint8_t KLASSE_PRODUCT = 202;
constexpr int32_t STOCK_KEPT = 5;
static_assert(sizeof(gm_GebaeudeInst::konten) >= MAIN_GEB_DAY_COUNTERS * sizeof(int32_t));
constexpr int32_t UNREST_DRAW = 74;
constexpr int32_t PROTECTED_FLAG = 0; // the protection byte of the building's flags
constexpr int STOCKED_GOODS[] = {232, 240};

bool network() { return (main_GameMode & MAIN_MODE_NETWORK) != 0; }
bool master_role() { return (cm_NetGameFlags & CM_NET_MASTER) != 0; }

bool is_workshop(uint8_t klasse) { return klasse == 4 || klasse == 16 || klasse == 19; }
bool is_public(uint8_t klasse) { return klasse >= PUBLIC_FIRST && klasse <= PUBLIC_LAST; }

// Buildings matching one query, collected first: the query's cursor is shared.
int32_t collect(int32_t field, int32_t value, gm_GebaeudeInst** out) {
  int32_t n = 0;
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, field, value); g && n < GM_MAX_GEBAEUDE; g = gm_FindNextGebaeude())
    out[n++] = g;
  return n;
}

// The command stream gets its turn after every 32 requests.
struct Pacer {
  int32_t n = 0;
  void add() {
    if (++n % MAIN_REQUESTS_PER_PAUSE) return;
    sv_PollCommands();
    host_Sleep(MAIN_PAUSE_SHORT_MS);
  }
};

// The favour change of a wage or working-hours level against 100.
int32_t level_change(int32_t level, int32_t divisor, int32_t favour) {
  if (level < 100 && favour >= MAIN_FAVOUR_FLOOR) return -std::max(1, (100 - level) / divisor);
  if (level > 100 && favour < 100) return std::max(1, (level - 100) / divisor);
  return 0;
}

// A notice or a theft of the worker, on this machine only: the employer is its person, the
// workplace its owner, the worker its data.
void unrest(const gm_Character& worker, const gm_Character& owner, const gm_GebaeudeInst* geb) {
  HE_request r = {};
  r.type = rnd_LocalGet(2) ? MAIN_HE_THEFT : MAIN_HE_NOTICE;
  r.person_id = owner.id;
  r.owner = geb->id;
  r.flags = HE_FLAG_RESTRICTED;
  std::memcpy(r.data + 0, &worker.id, 4);
  r.start_date = gm_CurrentDate;
  gm_AddTime(&r.start_date, 4 + rnd_LocalGet(6), 0, 0);
  for (int32_t& p : r.participant) p = -1;
  cm_RequestAllocHE(&r);
}

// Wages and moods of the workers of one building the person runs.
void pay_workers(gm_GebaeudeInst* geb, const gm_Character& owner, Pacer* pace) {
  const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
  if (!prot) return;
  const double percent = geb->wert13 * 0.01; // the wage level
  const int32_t hours = geb->wert15;          // the working-hours level
  for (const gm_Character& w : gm_Characters) {
    if (w.slot == GM_SLOT_NONE || &w == &owner || gm_GetArbeitsplatz(&w) != geb) continue;
    // Rows 0 and 1 by the prototype's two workplaces; anyone else is an apprentice.
    const int32_t row = w.job == prot->arbeiter[0] ? 0 : w.job == prot->arbeiter[1] ? 1 : 2;
    const int32_t wage = int32_t(gm_GetSlotWert(&owner, geb->prototype, -1, row < 2 ? row : 0) * percent);
    if (wage > 0) {
      cm_RequestTransferGeldUnchecked(w.id, owner.id, sv_CurrentStadt, wage);
      pace->add();
    }
    if (row == 2) continue;
    const int32_t favour = gm_GunstMatrix[w.slot][owner.slot];
    int32_t change = level_change(geb->wert13, 3, favour);
    change += level_change(hours, 5, favour);
    if (change != 0) {
      cm_RequestChangeGunst(w.id, owner.id, change, 0);
      pace->add();
    }
    const int32_t after = favour + change;
    if (after < MAIN_UNREST_LIMIT && -rnd_LocalGet(UNREST_DRAW) < after) {
      unrest(w, owner, geb);
      pace->add();
    }
  }
}

// Products above the kept stock wear by twice the building's level.
void wear_stock(gm_GebaeudeInst* geb, Pacer* pace) {
  if (!lpObjekteINST) return;
  const int32_t loss = 2 * eval_GetGebLevel(geb);
  for (int32_t i = 0; i < GM_MAX_OBJEKTE && loss > 0; ++i) {
    gm_ObjektInst& o = lpObjekteINST[i];
    if (o.prototype <= 0 || o.amount <= STOCK_KEPT) continue;
    const gm_ObjektProt* op = gm_ObjProt(o.prototype);
    if (!op || op->klasse != KLASSE_PRODUCT || gm_FindObjektGebaeude(&o) != geb) continue;
    cm_RequestSellObjekt(-1, o.parent_id, o.prototype, std::min(loss, o.amount), sv_CurrentStadt, 0);
    pace->add();
  }
}

// The day's report and the round end wait here.
void report_loop(sv_ScreenId self) {
  bool done = false;
  while (MASTER(self, SV_WORD_MENU)) {
    sv_AnimateScroll();
    if (!done && (d2_ClickId == MAIN_CLICK_NEXT || inp_LastKey == MAIN_KEY_RETURN)) {
      done = true;
      sv_CloseTopScreens(1);
    }
  }
}

void fade_black(int32_t ticks) {
  d2_FadeInfo* fade = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", ticks, 0);
  while (fade && !(fade->flags & D2_FADE_DONE) && !main_QuitGame) MASTER(0, SV_WORD_MENU);
  if (fade) d2_RemoveFade(fade);
}

bool has_entry(int32_t entry) { return d2_FileObjs && entry > 0 && entry < d2_FileObjCount; }

bool has_action(uint8_t type, int32_t person_id) {
  for (int32_t i = 0; i < he_OrderCount(); ++i) {
    const HE* a = he_OrderAt(i);
    if (a && a->type == type && a->character_id == person_id) return true;
  }
  return false;
}

// A credit's type data: the principal at +8 and the rate in percent at +20.
constexpr int32_t CREDIT_PRINCIPAL = 8, CREDIT_RATE = 20;

int64_t interest_of(HE* const* credits, int n) {
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* d = he_GetTypeData(credits[i]);
    if (d) sum += int64_t(double(gm_GetInt32(d, CREDIT_PRINCIPAL)) * double(gm_GetInt32(d, CREDIT_RATE)) * 0.01);
  }
  return sum;
}

int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The owner of a building is gone: a free kind, a removed special person or no id.
bool owner_gone(const gm_Character& c) { return c.kind == 0 || c.kind == MAIN_KIND_GONE || c.id == -1; }

// The building goes to the town; other than a public one it is put up for sale, and its
// residents are sent away.
void pass_to_town(gm_GebaeudeInst* geb, bool public_building, Pacer* pace) {
  if (!gm_StadtCharacter) return;
  const int32_t town = gm_StadtCharacter->id;
  cm_RequestChangeGebOwner(geb->id, town, town);
  pace->add();
  if (public_building) return;
  HE_request r = {};
  r.type = HE_GEB_VERKAUFEN;
  r.person_id = town;
  r.owner = geb->id;
  r.start_date = gm_CurrentDate;
  r.flags = HE_FLAG_DECIDING;
  for (int32_t& p : r.participant) p = -1;
  const int32_t value = eval_CalcGebWert(geb, geb->zustand);
  std::memcpy(r.data + 0, &geb->id, 4);
  std::memcpy(r.data + 4, &value, 4);
  cm_RequestAllocHE(&r);
  pace->add();
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || gm_GetWohnsitz(&c) != geb) continue;
    std::memset(r.data, 0, sizeof r.data);
    r.type = HE_ENTLASSEN;
    r.flags = HE_FLAG_RESTRICTED;
    std::memcpy(r.data + 0, &c.id, 4);
    cm_RequestAllocHE(&r);
    pace->add();
  }
}

static_assert(std::size(MAIN_TXT_END_TAG) <= GM_RUNDE_BETRAEGE);

// The dynasty's round statistics, each that is not 0.
void statistics_lines(const gm_DynRunde& r) {
  for (int32_t i = 0; i < GM_RUNDE_POSTEN; ++i)
    if (r.posten[i] != 0) io_Text(MAIN_TXT_END_POSTEN[i], {io_Int(r.posten[i])});
  for (int32_t i = 0; i < int32_t(std::size(MAIN_TXT_END_TAG)); ++i)
    if (r.tag[i] != 0) io_Text(MAIN_TXT_END_TAG[i], {io_Int(r.tag[i])});
  if (r.gesamt != 0) io_Text(MAIN_TXT_END_TOTAL, {io_Int(r.gesamt)});
}

// The round's end of the statistics: the running amounts into their totals, the round values
// cleared.
void close_statistics(gm_DynRunde* r) {
  for (int32_t i = 0; i < GM_RUNDE_BETRAEGE; ++i) {
    r->summe[i] = clamp32(int64_t(r->summe[i]) + r->tag[i]);
    r->tag[i] = 0;
  }
  for (int32_t& v : r->posten) v = 0;
}

// The day counters of a building, summed.
int64_t day_counters(const gm_GebaeudeInst& g) {
  int64_t sum = 0;
  for (int32_t w = 0; w < MAIN_GEB_DAY_COUNTERS; ++w) sum += gm_GetInt32(g.konten, 4 * w);
  return sum;
}

// A balance line: the amount, or that nothing moved.
void balance_line(int64_t balance) {
  if (balance != 0)
    io_Text(MAIN_TXT_END_BALANCE, {io_Int(clamp32(balance))});
  else
    io_Text(MAIN_TXT_END_ZERO);
}

// The taxes of the person's two offices, one line each.
void office_taxes(const gm_Character& p) {
  for (int32_t i = 0; i < MAIN_OFFICES; ++i) {
    int32_t office = 0;
    const int32_t amount = main_RoundOp.amt_OfficeTax(p.slot, i, &office);
    if (office <= 0) continue;
    const int32_t name = MAIN_TXT_OFFICE_NAME + office - (p.sex == 1 ? MAIN_TXT_OFFICE_FEMALE : 0);
    io_Text(MAIN_TXT_END_OFFICE_TAX, {io_Id(name), io_Int(amount)});
  }
}

// One line per kind of debt the person owes; their sum.
int64_t debt_lines(const gm_Character& p) {
  int64_t sum = 0;
  for (int32_t kind = 0; kind < MAIN_DEBT_KINDS; ++kind) {
    int32_t rate = 0;
    const int32_t amount = main_RoundOp.stadt_Debt(p.slot, kind, &rate);
    if (amount == 0) continue;
    io_Text(MAIN_DEBT_LINE, {io_Id(MAIN_TXT_DEBT_NAME + kind), io_Int(rate), io_Int(amount)});
    sum += amount;
  }
  return sum;
}

} // namespace

bool main_IsReportScreen(uintptr_t identity) {
  return identity && (identity == sv_ScreenIdOf(main_RundenEnde) || identity == sv_ScreenIdOf(main_SpielerTag) ||
                      identity == hst_ScreenId());
}

void main_WaitReport(uintptr_t identity) { report_loop(identity); }

void main_CreditInterest(uint16_t slot, int32_t* paid, int32_t* received) {
  HE* credits[EVAL_MAX_KREDITE];
  const int owed = eval_GetKredite(slot, nullptr, credits);
  if (paid) *paid = clamp32(interest_of(credits, owed));
  const int given = eval_GetBankKredite(slot, nullptr, GM_SLOT_NONE, credits);
  if (received) *received = clamp32(interest_of(credits, given));
}

void main_RundenEnde() {
  gm_Character* p = gm_CurrentPlayer;
  // A quick jump still pending ends with the day.
  gm_GebaeudeInst* jump = nullptr;
  gm_ObjektInst* jump_room = nullptr;
  if (gm_Hook.sv_GetQuickJump(&jump, &jump_room)) gm_Hook.sv_ClearQuickJump();
  fade_black(FADE_TICKS);
  // The player's two day amounts go into his dynasty's running total.
  gm_Dynastie* dyn = p ? gm_GetDynastie(p) : nullptr;
  if (dyn)
    dyn->runde.gesamt = clamp32(int64_t(dyn->runde.gesamt) + p->aktion[GM_AKTION_EINNAHMEN] -
                                p->aktion[GM_AKTION_AUSGABEN]);
  // His outdoor view goes into his dynasty record, as the game screen keeps it while it is up.
  if (p && d3_MainCamera && d3_CurrentUniverse == 0 && !lc_OpenBuilding())
    init_SaveCamera(p, &d3_MainCamera->pos, &d3_MainCamera->angles, init_TownZoom);
  const int32_t form = sv_OpenScroll();
  if (form >= 0 && p && sv_ScrollWindow(1)) {
    io_Text(MAIN_TXT_REPORT_HEAD, {io_Dat(&gm_CurrentDate)});
    io_Text(MAIN_TXT_END_HEAD);
    // The day's income and spending so far, and what they leave. Amounts taken off are
    // printed negative: the money text gives the sign, and none to an amount shown as 0.
    const int32_t in = p->aktion[GM_AKTION_EINNAHMEN], out = p->aktion[GM_AKTION_AUSGABEN];
    if (in != 0) io_Text(MAIN_TXT_END_INCOME, {io_Int(in)});
    if (out != 0) io_Text(MAIN_TXT_END_SPENDING, {io_Int(clamp32(-int64_t(out)))});
    if (dyn) statistics_lines(dyn->runde);
    const int64_t day = int64_t(in) - out;
    balance_line(day);
    const int32_t money = eval_GetCharGeld(p);
    int64_t costs = 0, debts = 0;
    int32_t paid = 0, received = 0;
    main_CreditInterest(p->slot, &paid, &received);
    if (sv_ScrollWindow(3)) {
      io_Text(MAIN_TXT_END_BUILDINGS);
      gm_GebaeudeInst* run[GM_MAX_GEBAEUDE];
      const int32_t n = collect(GM_GQ_OPERATOR, p->slot, run);
      for (int32_t i = 0; i < n; ++i) {
        eval_GebBilanz b;
        if (eval_CalcGebBilanz(run[i], p->slot, &b)) costs += b.wort[3];
        if (dyn)
          dyn->runde.tag[GM_RUNDE_GEBAEUDE] = clamp32(dyn->runde.tag[GM_RUNDE_GEBAEUDE] + day_counters(*run[i]));
      }
      if (paid != 0) io_Text(MAIN_TXT_END_INTEREST_PAID, {io_Int(-paid)});
      office_taxes(*p);
      debts = debt_lines(*p);
      io_Text(MAIN_TXT_END_COSTS, {io_Int(clamp32(-costs))});
      if (received != 0) io_Text(MAIN_TXT_END_INTEREST_GOT, {io_Int(received)});
    }
    sv_ScrollWindow(1);
    // The final balance stands as an amount, 0 too: the day's line has said a quiet day once.
    const int64_t balance = day - costs - paid - debts + received;
    io_Text(MAIN_TXT_END_BALANCE, {io_Int(clamp32(balance))});
    if (balance != 0) io_Text(balance > 0 ? MAIN_TXT_END_GREW : MAIN_TXT_END_SHRANK);
    io_Text(MAIN_TXT_END_LEFT, {io_Int(money)});
  }
  main_RoundOp.he_HideEventBar();
  d2_ClearScreen();
  if (has_entry(MAIN_REPORT_PICTURE)) d2_ShowPicture(MAIN_REPORT_PICTURE);
  main_ScreenBlack = 1;
  int32_t arrow = has_entry(MAIN_REPORT_ARROW) ? d2_OpenObj(d2_ScreenWidth - 64, d2_ScreenHeight - 64, MAIN_REPORT_ARROW) : -1;
  if (sb_IsActive()) sb_PlaySample(nullptr, MAIN_REPORT_SOUND, 1, 63, 127, 0, 0);
  report_loop(sv_ScreenIdOf(main_RundenEnde));
  if (arrow >= 0) d2_DeleteObj(arrow);
  sv_CloseScroll();
  if (has_entry(MAIN_REPORT_PICTURE)) d2_HidePicture(MAIN_REPORT_PICTURE);
  if ((dyn = gm_CurrentPlayer ? gm_GetDynastie(gm_CurrentPlayer) : nullptr)) close_statistics(&dyn->runde);
  // The bankruptcy test: the cutscene decides whether the player's game ends.
  if (p && p->slot != GM_SLOT_NONE && eval_IsPleite(p, 0)) main_RoundOp.cut_RunBankruptcy(p->slot);
}

void main_RundenAbrechnung(uint16_t slot) {
  gm_Character* owner = gm_CharacterAt(slot);
  if (!owner) return;
  Pacer pace;
  gm_GebaeudeInst* owned[GM_MAX_GEBAEUDE];
  const int32_t n = collect(GM_GQ_OWNER, slot, owned);
  for (int32_t i = 0; i < n; ++i) {
    gm_GebaeudeInst* geb = owned[i];
    const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
    if (!prot) continue;
    std::memset(geb->konten, 0, MAIN_GEB_DAY_COUNTERS * sizeof(int32_t));
    if (geb->status & MAIN_GEB_DAY_FLAG) {
      cm_RequestSetBits(geb->id, int32_t(offsetof(gm_GebaeudeInst, status)), 2, 0, MAIN_GEB_DAY_FLAG);
      pace.add();
    }
    if (is_workshop(prot->klasse)) wear_stock(geb, &pace);
    if (prot->klasse == KLASSE_BANK && owner->kind != 6 && owner->kind != 7 &&
        eval_GetCharGeld(owner) <= MAIN_SUBSIDY_LIMIT) {
      cm_RequestTransferGeld(owner->id, -1, sv_CurrentStadt, MAIN_SUBSIDY_PER_LEVEL * eval_GetGebLevel(geb));
      pace.add();
    }
    if (is_public(prot->klasse) && owner == gm_StadtCharacter) main_RoundOp.lc_PublicUpkeep(geb->id);
    if (owner_gone(*owner) && owner != gm_StadtCharacter) pass_to_town(geb, is_public(prot->klasse), &pace);
    if (!is_public(prot->klasse) && prot->klasse != KLASSE_NO_WEAR && !geb->flags[PROTECTED_FLAG] &&
        rnd_LocalGet(100) > 30) {
      eval_ChangeGebZustand(geb, int8_t(-(2 + rnd_LocalGet(3))));
      pace.add();
    }
  }
  gm_GebaeudeInst* run[GM_MAX_GEBAEUDE];
  const int32_t m = collect(GM_GQ_OPERATOR, slot, run);
  for (int32_t i = 0; i < m; ++i) pay_workers(run[i], *owner, &pace);
  // The stocked goods of his buildings, once each.
  for (int32_t i = 0; i < n; ++i) {
    if (!owned[i]->prototype || owned[i]->besitzer != slot) continue; // gone meanwhile
    gm_ObjektInst* first = gm_FirstObjekt(owned[i]);
    if (gm_FindInTree(first, STOCKED_GOODS[0]) || gm_FindInTree(first, STOCKED_GOODS[1]))
      main_RoundOp.lc_HandleStockedGoods(owned[i]->id);
  }
}

void main_JahresCheck() {
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    const uint16_t slot = c.slot;
    const uint8_t grade = gm_GetBerufGrad(c.beruf);
    gm_Date done;
    if (grade >= 1 && grade <= 5 && c.aktion[1] >= 0 && !has_action(MAIN_HE_EXAMINATION, c.id) &&
        gm_CalcAusbildung(slot, &done) >= 1.0f) {
      HE_request r = {};
      r.type = MAIN_HE_EXAMINATION;
      r.person_id = c.id;
      r.owner = -1;
      r.flags = MAIN_EXAM_FLAGS;
      r.start_date = gm_CurrentDate;
      gm_AddTime(&r.start_date, MAIN_EXAM_HOURS, 0, 0);
      for (int32_t& p : r.participant) p = -1;
      const int32_t one = 1;
      std::memcpy(r.data + 0, &c.id, 4);
      std::memcpy(r.data + 8, &one, 4);
      if (cm_RequestAllocHE(&r) >= 0) {
        main_RoundOp.stadt_ChangeReputation(slot, MAIN_EXAM_REPUTATION);
        char line[96];
        snprintf(line, sizeof line, "MeisterPr\xFC" "fung started: player_id:%i beruf:%i grad:%i", int(c.id), int(c.beruf),
                 int(grade));
        err_Log("main_JahresCheck", __LINE__, line, ERR_CH_MEISTER);
      }
    }
    if ((c.kind == 2 || c.kind == 4 || c.kind == 5) && eval_IsPleite(&c, 0)) main_RoundOp.stadt_BankruptHealth(slot);
  }
}

void main_RundenBeginnScreen() {
  // 1. The person's flag word (the 32-bit field after the work block) loses its round marks.
  main_RoundOp.stadt_DistrictRoundStep();
  uint16_t last = MAIN_NO_PLAYER;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    c.flags &= MAIN_ROUND_KEPT_FLAGS;
    if (c.kind == 6) last = c.slot;
  }
  main_SetLocalPlayer(last);
  // 2. and 3.
  he_RunRoundHEs();
  if (network()) sv_NetworkSync(SV_WORD_MENU);
  main_RoundOp.cut_ResetAnswers();
  if (main_RoundOp.cut_RunQueuedHuman()) {
    d2_ClearScreen();
    if (has_entry(MAIN_REPORT_PICTURE)) d2_ShowPicture(MAIN_REPORT_PICTURE);
  }
  // Every machine changes its shared state from here on without commands: in a network game
  // they all meet first, so each has executed the same stream up to this point.
  if (network()) sv_NetworkSync(SV_WORD_MENU);
  // 4. to 6.
  main_RoundOp.he_AgeAPEvents();
  init_GrowAllPflanzen(); // every field with a plant map, in its interior scene
  gm_GebaeudeInst* churches[GM_MAX_GEBAEUDE];
  const int32_t nc = collect(GM_GQ_KLASSE, KLASSE_CHURCH, churches);
  for (int32_t i = 0; i < nc; ++i) gm_SetInt32(churches[i]->klassen_daten, MAIN_CHURCH_COLLECTION, 0);
  gm_UpdateAllMaerkte();
  main_RoundOp.stadt_DailyStep();
  // 7.
  const bool master = master_role() || nt_Socket < 0;
  auto step = [] {
    sv_PollCommands();
    host_Sleep(MAIN_PAUSE_STEP_MS);
  };
  if (master) {
    main_RoundOp.st_AgeCrimes();
    step();
    main_RoundOp.ew_CitizensRoundStep();
    step();
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && c.active) main_RundenAbrechnung(c.slot);
    step();
    main_RoundOp.stadt_WealthTrends();
    step();
    main_RoundOp.stadt_RoundTaxes(3);
    main_RoundOp.stadt_PoorRelief();
    step();
    main_RoundOp.amt_OfficeSalaries();
    main_RoundOp.zunft_Chairs();
    step();
    main_RoundOp.he_RoundSupervisors();
    step();
    main_RoundOp.stadt_Titles();
    step();
    main_RoundOp.am_DrawRoundPermits();
    step();
    main_RoundOp.stadt_Census();
    step();
    main_RoundOp.stadt_CatastropheTrigger(main_Difficulty);
    step();
    main_RoundOp.he_TownBalance();
    step();
    cm_RequestChangeGunst(-1, -1, 0, 4);
    step();
  } else {
    main_RoundOp.stadt_RoundTaxes(2);
  }
  main_RoundOp.hst_RunDue();
  // 8. and 9.
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE) c.arbeit_float = 0.0f;
  if (master) main_JahresCheck();
}
