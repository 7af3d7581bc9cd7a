// The test scene, the execution, the bankruptcy, the lease auction of a forest, quarry or mine
// and the salon. Every shared draw is made in silent runs too; what changes the game model is
// requested on the master's machine alone.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "scripts/cut_typen.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"
#include "town/amt.h"
#include "town/ew_figur.h"
#include "town/ew_persons.h"
#include "units/d2.v1/d2_form.h"

// Stages several scenes from load to teardown: a main routine draws its random choices, loads a
// scene, runs scripts, speech and text against timed waits, and then gives back what it took. In
// the auction a context with the price and the bidders goes to the deciders, which write a bid and
// a flag into their records; the collecting step turns those records into a leader and a price,
// and the next round starts from there. Shared random draws must come in the same number and order
// on the machines that play along, so moving or dropping one changes what follows. This variable
// holds the last auction's outcome.
cut_AuktionErgebnis cut_AuktionLetzte = {0, -1, 0};

// The order matters: cut_HinrichtungHimmel returns an index into this table, taking 0 to 3, 4 to 6
// or 7 to 9 according to the weather.
const char cut_HimmelNamen[10][76] = {"Sky_Schoen_01", "Sky_Schoen_02", "Sky_Leicht_01", "Sky_Leicht_02",
                                      "Sky_Mittel_01", "Sky_Mittel_02", "Sky_Mittel_03", "sky_schwer_01",
                                      "sky_schwer_02", "sky_dunkel_01"};

namespace {

constexpr int32_t kFlagsNoPanels = 0x702C6;
// The round loop also tests r < 4 for "not the last round" and passes a literal 5 to the text, so
// a change here has to be carried there too.
constexpr int32_t kAuktionRunden = 5;
// Added to the price after a round that goes on, so the next round's bids must beat the last
// leader by at least this much.
constexpr int32_t kSchritt = 32;
constexpr uint8_t kAmtPacht = 11; // the office that takes a tenth of the lease
// A site's class area: the round of its last lease (record offset 101), then its price (105).
constexpr int kPachtRunde = 0;
constexpr int32_t kBidTicks = 1500;
constexpr int64_t kGebotSchritte = 32; // the steps a bid may rise above the price
constexpr int32_t kSalonRoom = 23; // the object prototype of a home's salon

bool network() { return (main_GameMode & MAIN_MODE_NETWORK) != 0; }

// The music silenced for the cutscene (given back by cut_StopMusic).
void silence_music() {
  if (!cut_Silent) gm_Hook.snd_FadeMusic(0.0f, 500);
}

// The light set of the scene by the game clock's hour.
int32_t light_by_hour() { return cut_LichtsetByHour(gm_CurrentDate.hour); }

// The end of the game for the person on a machine that decides for everyone.
void end_game(gm_Character* p) {
  // A null person still ends the game; only the mark on the person is left out.
  if (p) p->active = 0;
  main_QuitGame = 1;
  gm_Hook.sv_CloseScreensTo(sv_ScreenIdOf(gm_Hook.main_RunGame));
}

void box(int32_t text, int32_t flags, std::initializer_list<io_Arg> args = {}) {
  // Silent runs show nothing, so the box is dropped here and callers need no test of their own.
  if (cut_Silent) return;
  gm_Hook.cut_MessageBox(io_TextRef(text), flags, args.begin(), int32_t(args.size()));
}

// Handed to cut_WaitTimeOrClick so that a click ends the wait, whatever was clicked.
int32_t click_ends(void*) { return 1; }

// ---- the auction ----

// The easel's texture set of a lot: the forest 0, the quarry 1, the mine 2.
int32_t easel_set(uint8_t klasse) { return klasse == 12 ? 1 : klasse == 13 ? 2 : 0; }

// The word becomes part of the auctioneer's speech name. Null for any other class makes the
// auction stop before it starts.
const char* lot_word(uint8_t klasse) {
  switch (klasse) {
  case 11: return "WALDSTUECK";
  case 12: return "STEINBRUCH";
  case 13: return "MINE";
  default: return nullptr;
  }
}

// The answer is a plain byte area, so the word is copied out with memcpy instead of being read
// through a cast pointer.
int32_t word_at(const cut_Info* info, int offset) {
  int32_t v;
  memcpy(&v, info->antwort + offset, 4);
  return v;
}

// The bidder slot of the record's person in the context, -1 when he is none or out.
int32_t bidder_slot(const cut_Info* info, const cut_AuktionKontext* k) {
  // A bid of -1 marks a bidder who has dropped out, so he gets -1 just like a stranger. Empty
  // slots hold the person -1 and are excluded, or a record without a person would match them.
  if (!info || !k) return -1;
  for (int i = 0; i < k->anzahl && i < 8; ++i)
    if (k->bieter[i] == info->player_id && k->bieter[i] != -1) return k->gebot[i] == -1 ? -1 : i;
  return -1;
}

// The voice is put into the intro's speech name, as in _VERSTEIGERUNG_INTRO_M1_00, so model and
// voice have to be chosen together.
struct Auktionator {
  const char* model;
  const char* voice;
  int32_t speaker;
};
constexpr Auktionator kAuktionatoren[3] = {
    {"buerger3_DICKER", "M1", -5}, {"wirt2_DICKER", "M2", -4}, {"buergerin2_FRAU", "W1", -2}};

} // namespace

// ---- test scene ----

void cut_HumanTest(cut_Info*, const void*) {}

// Asks for two decisions without a context and reads no answer; it only exercises the scene
// loading, deciding and waiting.
void cut_MainTest(cut_Cutscene* c) {
  cut_LoadScene("cutscene_bemo.ed3");
  cut_Decision(c, nullptr);
  cut_Decision(c, nullptr);
  cut_WaitSeconds(5);
  cut_EndScene();
}

// ---- execution ----

int32_t cut_HinrichtungHimmel(int32_t weather) {
  // Weather 0 gives 0 to 3, weather 2 gives 4 to 6 and anything else 7 to 9. The main routine adds
  // rain for weather 1, which therefore has one of the last three skies.
  if (weather == 0) return int32_t(cut_rnd(4));
  if (weather == 2) return 4 + int32_t(cut_rnd(3));
  return 7 + int32_t(cut_rnd(3));
}

// Returns 0 when the condemned person no longer exists. The other participants are told only if
// they are heads; with the second data byte set they get a different text, and the condemned
// himself gets no notice.
int32_t cut_PreHinrichtung(cut_Cutscene* c) {
  const gm_Character* condemned = cut_Person(c->teilnehmer[0]);
  if (!condemned) return 0;
  for (int i = 1; i < c->count && i < CUT_TEILNEHMER; ++i) {
    const gm_Character* p = cut_Person(c->teilnehmer[i]);
    if (!cut_IsHead(p)) continue;
    if (c->daten[1]) cut_AnnounceArgs(p, c, 3626, {cut_Name(condemned->id)}, -1);
    else cut_AnnounceArgs(p, c, 3624, {cut_Name(condemned->id)}, 3627);
  }
  if (!c->daten[1] && cut_IsHead(condemned)) cut_Announce(condemned, c, 3623, 3627);
  return 1;
}

void cut_MainHinrichtung(cut_Cutscene* c) {
  constexpr int32_t kWait[5] = {14, 12, 12, 15, 10};
  constexpr const char* kMethod[5] = {"hinrichtung-kopf.esc", "hinrichtung-galgen.esc", "hinrichtung-galgen.esc",
                                      "hinrichtung-shaufen.esc", "hinrichtung-kanone.esc"};
  // Drawn before the condemned person is looked up, so the draw is made even if the scene then
  // ends at once.
  const int32_t weather = int32_t(cut_rnd(3));
  gm_Character* condemned = cut_Person(c->teilnehmer[0]);
  if (!condemned) return;
  // The index picks both the script and its waiting time; 5 or more falls back to 0, since both
  // tables have five entries.
  const int32_t method = c->daten[0] < 5 ? c->daten[0] : 0;
  cut_MasterFlags = kFlagsNoPanels;
  cut_LoadScene("Richtplatz.ed3");
  cut_SetLight(0, 0);
  const int32_t sky = cut_HinrichtungHimmel(weather);
  cut_Note("execution weather %d sky %s", weather, cut_HimmelNamen[sky]);
  cut_CreateSky(cut_HimmelNamen[sky]);
  if (weather == 1) cut_CreateRain(500);
  cut_PlayMusic("cd2\\ArmerDelinquent.mp3");
  char models[4 * 32] = {};
  // The create script gets its models in this order: participant 1 first, then the condemned
  // (participant 0), then 2 and 3. Changing it would put figures in each other's places.
  const int order[4] = {1, 0, 2, 3};
  for (int i = 0; i < 4; ++i) {
    // A missing participant still yields a fallback model, which keeps the argument line at four
    // words.
    const gm_Character* p = cut_Person(c->teilnehmer[order[i]]);
    const size_t used = strlen(models);
    snprintf(models + used, sizeof models - used, "%s%s", i ? " " : "", cut_ModelOf(p, "buerger_MANN"));
  }
  cut_RunScriptArgs("cutscenes\\hinrichtung\\hinrichtung-create.esc", models);
  cut_WaitScript(cut_RunScript("cutscenes\\hinrichtung\\hinrichtung-intro.esc"));
  if (cut_IsMasterHere(c)) {
    // Takes away the present vitality and 5 more: a vitality of 40 gives a change of -45. Rounding
    // happens after the 5 is added.
    const int32_t delta = -int32_t(std::lround(ew_GetVitalitaet(condemned) + 5.0f));
    cut_Note("vitality of %d changes by %d", condemned->id, delta);
    // This call takes the person's slot, not his id as the note above does.
    ew_ChangeVitalitaet(condemned->slot, float(delta));
  }
  char path[96];
  snprintf(path, sizeof path, "cutscenes\\hinrichtung\\%s", kMethod[method]);
  cut_RunScript(path);
  // The method's script is not waited for by its id; the table gives its time in seconds, so a
  // script of another length needs its entry changed.
  cut_WaitTime(kWait[method] * 1000);
  cut_FadeOut();
  cut_WaitScript(cut_RunScript("cutscenes\\hinrichtung\\hinrichtung-exit.esc"));
  cut_FreeRain();
  cut_FreeSky();
  cut_EndScene();
  cut_StopMusic();
}

// ---- bankruptcy ----

void cut_MainPleite(cut_Cutscene* c) {
  // Without the person the scene returns before any flag, bank or music is set, so nothing has to
  // be undone.
  gm_Character* p = cut_Person(c->teilnehmer[0]);
  if (!p) return;
  cut_MasterFlags = kFlagsNoPanels;
  const int32_t light = light_by_hour();
  tp_sb_bank* bank = cut_VoiceBank("pleite.sbf");
  cut_PlayMusic("cd2\\DerSeuchenzug.mp3");
  cut_LoadScene("Pleite.ed3");
  cut_SetLight(light, 0);
  cut_CreateSky("sky_dunkel_01");
  char arg[16];
  snprintf(arg, sizeof arg, "%i", int(light));
  const int32_t script = cut_RunScriptArgs("cutscenes\\pleite\\enter_Pleite.esc", arg);
  cut_Note("bankruptcy of %d", p->id);
  // A click in any stage skips the stages after it, because each of them runs only while clicked
  // is false. The message box and the teardown follow in either case.
  bool clicked = cut_WaitTimeOrClick(6000, click_ends, nullptr) != 0;
  if (!clicked) {
    cut_Speech(bank, "_PLEITE_HS", 0, 0);
    cut_Speech(bank, "_PLEITE_HS", 1, 2500);
    cut_Speech(bank, "_PLEITE_HS", 2, 500);
    clicked = cut_WaitTimeOrClick(16000, click_ends, nullptr) != 0;
  }
  if (!clicked) {
    cut_CreateRain(250);
    clicked = cut_WaitTimeOrClick(11000, click_ends, nullptr) != 0;
  }
  if (!clicked) {
    cut_Speech(bank, "_PLEITE_HS", 3, 9500);
    cut_Speech(bank, "_PLEITE_HS", 4, 4500);
    cut_Speech(bank, "_PLEITE_HS", 5, 500);
    // The result is not kept, as no further stage depends on it.
    cut_WaitTimeOrClick(24000, click_ends, nullptr);
  }
  if (network()) box(7343, 0);
  else box(5822, 0, {cut_Name(p->id)});
  cut_FadeOut();
  cut_StopScript(script);
  cut_FreeSky();
  cut_FreeRain();
  cut_EndScene();
  // An early click can leave lines waiting in the speech queue, so it is emptied before the bank
  // they come from is freed.
  if (!cut_Silent) gm_Hook.snd_ClearQueue();
  cut_FreeVoiceBank(bank);
  cut_StopMusic();
  // In a network game the estate is settled and play goes on; otherwise the bankruptcy ends the
  // game. This part also runs in a silent scene.
  if (network()) {
    char text[GM_NACHLASS_TEXT] = {};
    gm_CalcNachlass(p, text, 0);
    cut_Note("estate of %d settled", p->id);
  } else {
    cut_Note("game over for %d", p->id);
    end_game(p);
  }
}

// ---- auction ----

int32_t cut_AuktionGebot(const cut_Info* info) { return info ? word_at(info, 0) : 0; }
// The second word of the answer is a flag: only the value 1 counts as a bid when the round is
// collected.
int32_t cut_AuktionBietet(const cut_Info* info) { return info ? word_at(info, 4) : 0; }
void cut_SetAuktionAntwort(cut_Info* info, int32_t bid, int32_t bids) {
  if (!info) return;
  memcpy(info->antwort, &bid, 4);
  memcpy(info->antwort + 4, &bids, 4);
}

// Both ends are allowed. With a price of 1000 and 1500 in money, 1000 and 1500 pass, while 999 and
// 1501 give -1.
int32_t cut_AuktionPruefeGebot(int32_t bid, int32_t price, int32_t money) {
  return bid >= price && bid <= money ? bid : -1;
}

// The holder value is -1 for a vacant office, 1 if the winner holds it himself and 0 for someone
// else. A bid of 1000 gives the town 1000 when vacant, 900 plus 100 for the office with another
// holder, and just 900 when the winner is the holder, who is spared the tenth.
void cut_AuktionAufteilung(int32_t bid, int32_t holder, int32_t* town, int32_t* office) {
  const int32_t ninety = int32_t(std::lround(double(bid) * 0.9));
  const int32_t tenth = int32_t(std::lround(double(bid) * 0.1));
  *town = holder < 0 ? bid : ninety;
  *office = holder == 0 ? tenth : 0;
}

// Expects infos and money in the same slot order as the context's bidders. Returns the number of
// valid bids; if there is none, leader and price stay as they were, so the previous round's leader
// still stands.
int32_t cut_AuktionSammle(cut_AuktionKontext* k, const cut_Info* infos, const int32_t* money, int32_t* leader) {
  int32_t bidders = 0, best = -1;
  for (int i = 0; i < k->anzahl && i < 8; ++i) {
    // A bidder who once failed to give a valid bid is out for the rest of the auction.
    if (k->gebot[i] == -1) continue;
    int32_t bid = -1;
    if (money[i] >= 0 && cut_AuktionBietet(&infos[i]) == 1)
      bid = cut_AuktionPruefeGebot(cut_AuktionGebot(&infos[i]), k->preis, money[i]);
    if (bid < 0) {
      k->gebot[i] = -1;
      continue;
    }
    k->gebot[i] = bid;
    ++bidders;
    // The strict comparison gives a tie to the lower slot: at a price of 500, bids of 520, 560 and
    // 560 make slot 1 the leader at 560.
    if (best < 0 || bid > k->gebot[best]) best = i;
  }
  if (best >= 0) {
    *leader = best;
    k->preis = k->gebot[best];
  }
  return bidders;
}

// Works out the most the bidder will pay from a random share of his money, capped at the price
// plus 32000 times k, and returns -1 if he stays out. The main routine lowers k each round, so
// later rounds have a tighter cap.
int32_t cut_AuktionAiGebot(int32_t price, int32_t money, int32_t k, int32_t* top_out) {
  const double limit = double(price) + 32000.0 * k;
  double top = double(money) * (0.3 + cut_rndfloat() / 6.0);
  if (top >= limit) top = limit;
  else top = std::round(double(money) * (0.3 + cut_rndfloat() / 6.0));
  if (top < price) return -1;
  // The nearer the price is to his limit, the more often he gives up: at a price of 900 and a
  // limit of 1000 the draw must exceed 0.9.
  if (!(cut_rndfloat() > double(price) / top)) return -1;
  // Keeps one raise within double the price: with a price of 1000 and a limit of 38000, the range
  // for the bid is cut to 2000.
  if (top > 2.0 * price) top = 2.0 * price;
  if (top_out) *top_out = int32_t(top);
  int32_t bid = int32_t(std::lround(price + k * 0.1 * cut_rnd(uint32_t(top - price))));
  bid += bid % kSchritt;
  return bid;
}

void cut_SetPachtFelder(const gm_GebaeudeInst* site, int32_t price) {
  // If the packet cannot be opened, nothing is added or sent, so the two words are changed
  // together or not at all.
  if (!site || !cm_BeginDeltaPacket(site, site->id)) return;
  const int32_t v[2] = {gm_CurrentDate.round, price};
  cm_AddDelta(4, 2, int(offsetof(gm_GebaeudeInst, klassen_daten)) + kPachtRunde, v);
  cm_SendDeltaPacket();
}

void cut_AiVersteigerung(cut_Info* info, const void* context) {
  const auto* k = static_cast<const cut_AuktionKontext*>(context);
  // The answer is first set to "no bid", so each early return below makes the bidder drop out.
  cut_SetAuktionAntwort(info, 0, 0);
  if (bidder_slot(info, k) < 0) return;
  const gm_Character* p = cut_Person(info->player_id);
  const int32_t bid = cut_AuktionAiGebot(k->preis, p ? eval_GetCharGeld(p) : 0, k->k, nullptr);
  if (bid >= 0) cut_SetAuktionAntwort(info, bid, 1);
}

void cut_HumanVersteigerung(cut_Info* info, const void* context) {
  const auto* k = static_cast<const cut_AuktionKontext*>(context);
  cut_SetAuktionAntwort(info, 0, 0);
  if (bidder_slot(info, k) < 0) return;
  const gm_Character* p = cut_Person(info->player_id);
  const int32_t money = p ? eval_GetCharGeld(p) : 0;
  // Someone who can't pay the price isn't asked at all and drops out with the answer set above.
  if (money < k->preis) return;
  const int32_t shown = gm_Geld2Waehrung(k->preis, sv_CurrentStadt);
  // The bid in the town's currency, from the price to what his money allows (at most 32 steps
  // of 10000 above the price).
  const int64_t top = std::min<int64_t>(money, int64_t(k->preis) + kGebotSchritte * 10000);
  // The upper end is never below the lower one, even if the conversion to the town's currency
  // rounds it down.
  cut_NumberField bid{shown, std::max(shown, gm_Geld2Waehrung(int32_t(top), sv_CurrentStadt)), shown};
  const int32_t pick = cut_AskInline("cutscenes\\pacht", 5811, {io_Int(shown)}, 2, 1, kBidTicks, &bid, 5812);
  // Only the first choice bids; the field's value is turned back into the game's own money, the
  // unit in which the price is compared.
  if (pick == 0) cut_SetAuktionAntwort(info, gm_Waehrung2Geld(bid.value, sv_CurrentStadt), 1);
}

// The scene data holds the building id in its first four bytes and the starting price in the next
// four; the main routine reads the same layout.
int32_t cut_PreVersteigerung(cut_Cutscene* c) {
  int32_t building, price;
  memcpy(&building, c->daten, 4);
  memcpy(&price, c->daten + 4, 4);
  const gm_GebaeudeInst* geb = gm_FindGebaeude(building);
  if (!geb) return 0;
  for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i) {
    const gm_Character* p = cut_Person(c->teilnehmer[i]);
    if (cut_IsHead(p)) cut_AnnounceArgs(p, c, 7342, {io_Geb(geb), io_Int(price)}, 3629);
  }
  return 1;
}

void cut_MainVersteigerung(cut_Cutscene* c) {
  // Reset first, so that an auction which stops early doesn't leave the previous winner standing.
  cut_AuktionLetzte = {0, -1, 0};
  // 1. The auctioneer.
  const Auktionator& v = kAuktionatoren[cut_rnd(3)];
  silence_music();
  // 2. The lot and the context.
  cut_AuktionKontext k;
  memset(&k, 0, sizeof k);
  memcpy(&k.gebaeude, c->daten, 4);
  memcpy(&k.preis, c->daten + 4, 4);
  gm_GebaeudeInst* geb = gm_FindGebaeude(k.gebaeude);
  const char* lot = geb ? lot_word(gm_GebKlasse(geb)) : nullptr;
  // True when the building is gone or is not one of the three lot classes; past this point geb is
  // not null.
  if (!lot) {
    cut_StopMusic();
    return;
  }
  k.anzahl = c->count < 8 ? c->count : 8;
  for (int i = 0; i < 8; ++i) {
    k.bieter[i] = i < k.anzahl ? c->teilnehmer[i] : -1;
    // 0 means still bidding and -1 means out, so slots without a living record of a person are
    // skipped from the first round on.
    k.gebot[i] = i < k.anzahl && cut_Person(k.bieter[i]) ? 0 : -1;
  }
  k.k = 10;
  // 3. The hall, the auctioneer and the bidders.
  tp_sb_bank* intro = cut_VoiceBank("VERSTEIGERUNG_INTRO.sbf");
  tp_sb_bank* gebote = cut_VoiceBank("VERSTEIGERUNG_GEBOTE.sbf");
  tp_sb_bank* kommentare = cut_VoiceBank("VERSTEIGERUNG_KOMMENTARE.sbf");
  const bool scene = cut_LoadScene("Versteigerung.ed3") >= 0;
  ch_Character* figures[9] = {};
  if (scene)
    if (d3_Object* easel = d3_Hook.d3t_FindSceneObject("ub_STAFELEI", 0); easel && easel->lod)
      SelectTextureSet(easel, easel->lod, easel_set(gm_GebKlasse(geb)), true);
  if (scene) {
    d3_Vec3 at{};
    if (d3_Object* o = d3_Hook.d3t_FindSceneObject("dummy_AUKTIONATOR", 0x02)) at = o->pos;
    if ((figures[8] = d3_Hook.ch_CreateWithMesh(v.model, &at))) snprintf(figures[8]->name, sizeof figures[8]->name, "%s", "Auktionator");
  }
  for (int i = 0; i < k.anzahl; ++i) {
    gm_Character* p = cut_Person(k.bieter[i]);
    const char* model = p ? cut_ModelOf(p, nullptr) : nullptr;
    if (p && !ew_GetFigur(p)) {
      // Drawn before the test for the scene, so the draw doesn't depend on whether the hall could
      // be loaded.
      const uint32_t r = cut_rnd(3);
      model = r == 1 ? "buerger_MANN" : r == 2 ? "buerger2_MANN" : "handwerker3_MANN";
    }
    if (!scene || !p || !model) continue;
    char dummy[32];
    snprintf(dummy, sizeof dummy, "dummy_RP_%02i", i);
    d3_Vec3 at{};
    if (d3_Object* o = d3_Hook.d3t_FindSceneObject(dummy, 0x02)) at = o->pos;
    figures[i] = d3_Hook.ch_CreateWithMesh(model, &at);
  }
  const int32_t behaviour = cut_RunScript("cutscenes\\auktion\\behavior_auktionator.esc");
  const int32_t fly = cut_RunScript("cutscenes\\auktion\\Enterfly_auktion.esc");
  // 4. The opening.
  char name[64];
  snprintf(name, sizeof name, "_VERSTEIGERUNG_INTRO_%s_00", v.voice);
  cut_Speech(intro, name, 0, 0);
  snprintf(name, sizeof name, "_VERSTEIGERUNG_INTRO_%s", lot);
  cut_Speech(intro, name, int32_t(cut_rnd(3)), 500);
  const int32_t form = d2_LoadForm(0, 0, "cutscenes\\pacht_main");
  if (form >= 0 && cut_Silent) d2_ShowForm(form, 0);
  // Kept so the previous form can be put back at the end, before the auction's own form is closed.
  const int32_t form_before = cut_Form;
  if (form >= 0) cut_Form = form; // the auction's lines go to its own form
  cut_Say(5807, {io_Geb(geb), io_Int(k.preis)});
  cut_WaitScript(fly);
  // 5. The rounds.
  int32_t leader = -1, lead_bid = 0;
  for (int r = 0; r < kAuktionRunden; ++r) {
    // Falls from 10 in the first round to 6 in the fifth; the computer's bids read it as their k.
    k.k = 10 - r;
    cut_AuktionLetzte.runden = r + 1;
    cut_Decision(c, &k);
    if (r < 4 && cut_rnd(3) != 0) {
      const int32_t delay = int32_t(cut_rnd(512)) + 50;
      const int32_t variant = int32_t(cut_rnd(6));
      (void)(cut_rnd(4) != 0 ? -4 : -2); // the speaker
      cut_Speech(kommentare, "_VERSTEIGERUNG_KOMMENTARE", variant, delay);
    }
    // Money is read anew after each decision; -1 for a missing person makes the collecting step
    // drop him.
    int32_t money[8];
    for (int i = 0; i < 8; ++i) {
      const gm_Character* p = i < k.anzahl ? cut_Person(k.bieter[i]) : nullptr;
      money[i] = p ? eval_GetCharGeld(p) : -1;
    }
    const int32_t bidders = cut_AuktionSammle(&k, cut_Infos, money, &leader);
    // Kept apart from k.preis, which is raised afterwards. If a round closes at 1500, the next
    // asks for 1532; when nobody meets that, the leader still pays 1500.
    if (bidders > 0) lead_bid = k.preis;
    cut_Note("auction round %d: %d bids, price %d", r + 1, bidders, k.preis);
    // One bid or none settles the auction, as nobody is left to outbid the leader.
    if (bidders < 2) break;
    if (r < 4) {
      // If fewer than half of the bidders are still in, a line from 2 to 5 is spoken, else 0 or 1.
      // With 6 bidders, 2 bids give the first case and 3 the second.
      const int32_t variant = 2 * bidders < k.anzahl ? 2 + int32_t(cut_rnd(4)) : int32_t(cut_rnd(2));
      cut_Speech(gebote, "_VERSTEIGERUNG_GEBOTE", variant, 250);
      k.preis += kSchritt;
      cut_Say(5808, {io_Geb(geb), io_Int(r + 2), io_Int(5), io_Int(bidders), io_Int(lead_bid)});
    }
    cut_WaitSeconds(5);
  }
  // 6. The town keeps the lot, or the winner takes it and pays.
  const bool master = cut_IsMasterHere(c);
  const int32_t town_id = gm_StadtCharacter ? gm_StadtCharacter->id : -1;
  // No leader means that not one valid bid came in any round.
  if (leader < 0) {
    cut_Speech(gebote, "_VERSTEIGERUNG_GEBOTE", 7, 200);
    cut_Say(5810, {io_Geb(geb)});
    if (master) cm_RequestChangeGebOwner(geb->id, town_id, town_id);
  } else {
    const int32_t winner = k.bieter[leader], bid = lead_bid;
    cut_AuktionLetzte.gewinner = winner;
    cut_AuktionLetzte.preis = bid;
    cut_Speech(gebote, "_VERSTEIGERUNG_GEBOTE", 6, 200);
    cut_Say(5809, {cut_Name(winner)});
    if (master) {
      cut_SetPachtFelder(geb, bid);
      cm_RequestChangeGebOwner(geb->id, town_id, winner);
      const gm_Character* holder = amt_GetInhaberByTyp(kAmtPacht);
      const int32_t who = !holder ? -1 : holder->id == winner ? 1 : 0;
      int32_t to_town = 0, to_office = 0;
      cut_AuktionAufteilung(bid, who, &to_town, &to_office);
      const gm_GebaeudeInst* hall = eval_FindSonderGeb(1);
      cut_Note("lease of %d to %d for %d: %d to the town hall, %d to the office", geb->id, winner, bid, to_town,
               to_office);
      if (hall) cm_RequestTransferGeldUnchecked(hall->id, winner, sv_CurrentStadt, to_town);
      // The office's share is above 0 only when someone else holds the office, so holder is not
      // null here.
      if (to_office > 0) cm_RequestTransferGeldUnchecked(holder->id, winner, sv_CurrentStadt, to_office);
    }
  }
  // 7. The outro.
  cut_Speech(gebote, "_VERSTEIGERUNG_GEBOTE", 8, 500);
  cut_WaitScript(cut_RunScript("cutscenes\\auktion\\Auktion_Outro.esc"));
  cut_FadeOut();
  cut_Form = form_before;
  if (form >= 0) d2_CloseForm(form);
  // The behaviour script was started without waiting for it, so it is stopped before the figures
  // are deleted.
  cut_StopScript(behaviour);
  for (ch_Character*& f : figures)
    if (f) {
      // The scripts' handle is given up before the figure is deleted, so none is left pointing at
      // it.
      evt_ReleaseHandle(f);
      d3_Hook.ch_Delete(f);
      f = nullptr;
    }
  cut_EndScene();
  for (tp_sb_bank* b : {intro, gebote, kommentare}) cut_FreeVoiceBank(b);
  cut_StopMusic();
}

// ---- salon ----

void cut_MainSalon(cut_Cutscene* c) {
  silence_music();
  // The host's own salon where the subject names his building, else the stock one.
  gm_GebaeudeInst* home = c->subject == -1 ? nullptr : gm_FindGebaeude(c->subject);
  // Only one of in_room and loaded can be true, and each has its own way out below. The stock
  // salon is tried only if the home has no room to enter.
  const bool in_room = home && cut_EnterRoomScene(home, kSalonRoom) >= 0;
  const bool loaded = !in_room && cut_LoadScene("ob_SALON.ed3") >= 0;
  cut_WaitSeconds(5);
  const gm_Character* host = cut_Person(c->teilnehmer[0]);
  if (host && cut_IsMasterHere(c))
    for (int i = 1; i <= 4 && i < c->count; ++i) {
      const gm_Character* guest = cut_Person(c->teilnehmer[i]);
      if (!guest) continue;
      cut_Note("favour of %d towards %d and back rises by 10", host->id, guest->id);
      cm_RequestChangeGunst(host->id, guest->id, 10, 1);
      cm_RequestChangeGunst(guest->id, host->id, 10, 1);
    }
  if (loaded || in_room) cut_FadeOut();
  if (in_room) cut_LeaveRoomScene();
  if (loaded) cut_EndScene();
  cut_StopMusic();
}
