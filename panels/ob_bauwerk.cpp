/*
 * Takes a building's works from dialog to request: renovation in three shares, an additional room
 * and the upgrade to the next prototype; a further dialog shows the building's capacities. For the
 * works it settles what is allowed, the price and who pays, then sends the money transfer and the
 * action as one group. The building itself is not changed here, so a dialog sees the result only
 * when a later frame reads the model. The payer travels in an ob_Zahler, as a person or a treasury
 * object, with id -1 when nobody can pay.
 */
#include "panels/ob_bauwerk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "actions/handlers/he_gebwerk.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_commands.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr uint8_t kFlagsWerk = 1;
// The building kinds whose upgrade is paid from a treasury instead of by the player.
constexpr int kKindStadt = 3, kKindZunft = 5;
constexpr int32_t kRaumZeile = 60, kRaumTextX = 96, kRaumIconX = 16;
constexpr int32_t kBarX = 320, kBarLength = 130, kBlockHoehe = 240, kBlockOben = 14;
constexpr int32_t kBoxSelbst = 4, kBoxUpgrade = 17;
constexpr uint32_t kBarFlags = 1090;
constexpr int32_t kBarGfx = 100;

uint8_t town() { return sv_CurrentStadt; }

int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }

// The hall does not count as a room here, so it is neither offered nor set against the building's
// places.
bool ist_raum(int32_t prot) { return prot > 0 && prot != OB_RAUM_HALLE && gm_ObjKlasse(prot) == GM_OBJ_ROOM_KLASSE; }

int32_t room_name(int32_t room) { return IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * room; }
int32_t geb_name(int32_t prototype) { return IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * prototype; }

void message(io_TextRef text, int32_t flags, std::initializer_list<io_Arg> args = {}) { sv_MessageBox(text, flags, args); }

} // namespace

// Prices a quarter, half and all of the missing condition. At condition 70 and value 40000, 30
// points are missing at 200 each: 7, 15 and 30 points for 1500, 3000 and 6000. Points and costs
// are truncated separately, so 7.5 points become 7 while the cost remains a full quarter. A
// negative condition counts as 0, and from 100 up the default result comes back.
ob_Renovierung ob_RenovierungFuer(int32_t zustand, int32_t voll) {
  ob_Renovierung r;
  if (zustand >= 100) return r;
  r.fehlend = 100 - std::max(zustand, 0);
  // Half a percent of the full value for each point, but at least 128; the floor holds up to a
  // value of 25600.
  const double c = std::max(0.005 * double(voll), 128.0);
  r.je_punkt = int32_t(c);
  const double share[3] = {0.25, 0.5, 1.0};
  for (int i = 0; i < 3; ++i) {
    r.punkte[i] = int32_t(double(r.fehlend) * share[i]);
    r.kosten[i] = int32_t(double(r.fehlend) * c * share[i]);
  }
  return r;
}

ob_Renovierung ob_CalcRenovierung(const gm_GebaeudeInst* geb) {
  return geb ? ob_RenovierungFuer(geb->zustand, eval_CalcGebWert(geb, 100)) : ob_Renovierung{};
}

// A building run by the town's own character pays from the treasury object found for it, and
// without one the id stays -1. For any other building the given player pays, whoever operates it.
ob_Zahler ob_RenovierungZahler(const gm_GebaeudeInst* geb, gm_Character* player) {
  ob_Zahler z;
  if (!geb) return z;
  if (gm_StadtCharacter && geb->betreiber == gm_StadtCharacter->slot) {
    z.kasse = gm_FindSonderObjekt(geb);
    z.id = z.kasse ? z.kasse->id : -1;
    return z;
  }
  z.person = player;
  z.id = player ? player->id : -1;
  return z;
}

// Goes by the building's kind, not by its operator as the renovation does. Kind 3 draws on the
// town hall's treasury and kind 5 on the building's own; for the rest the player pays.
ob_Zahler ob_UpgradeZahler(const gm_GebaeudeInst* geb, gm_Character* player) {
  ob_Zahler z;
  if (!geb) return z;
  const int kind = gm_GetGebaeudeArt(geb->prototype);
  if (kind == kKindStadt || kind == kKindZunft) {
    z.kasse = kind == kKindStadt ? gm_FindSonderGebObjekt(EVAL_SONDER_RATHAUS) : gm_FindSonderObjekt(geb);
    z.id = z.kasse ? z.kasse->id : -1;
    return z;
  }
  z.person = player;
  z.id = player ? player->id : -1;
  return z;
}

// A payer with neither person nor treasury never has the amount, so a default ob_Zahler gives
// false.
bool ob_ZahlerHat(const ob_Zahler& z, int32_t amount) {
  if (z.person) return ob_CheckGeld(z.person, amount, town());
  if (z.kasse) return ob_CheckGeldLager(z.kasse, gm_ObjListe(z.kasse), amount, town());
  return false;
}

// Returns -1 without sending when the building, the payer or the current player is missing. The
// money is not checked here; ob_GebaeudeRenovieren asks ob_ZahlerHat first.
int32_t ob_SendRenovierung(const gm_GebaeudeInst* geb, const ob_Zahler& z, int32_t points, int32_t cost) {
  if (!geb || z.id == -1 || !gm_CurrentPlayer) return -1;
  HE_request r = he_NewRequest(HE_GEB_RENOVIEREN, gm_CurrentPlayer->id, kFlagsWerk);
  r.start_date = gm_Date{};
  std::memcpy(r.data + he_reno::BUILDING, &geb->id, 4);
  std::memcpy(r.data + he_reno::POINTS, &points, 4);
  // Only the player's own money counts as his renovation spending.
  const int32_t spent = z.person ? cost : 0;
  std::memcpy(r.data + he_reno::COST, &spent, 4);
  return ob_SendGroup("renovieren", [&] {
    cm_RequestTransferGeld(-1, z.id, town(), cost);
    cm_RequestAllocHE(&r);
  });
}

// The factor rises with the difficulty: 0.5 at 0, 1.0 at 2, 1.5 at 4. At 3 a base price of 1000
// becomes 1250. The list in the dialog and ob_SendRaum both take their price from here, so changes
// belong in this place.
int32_t ob_RaumPreis(int32_t room) {
  return int32_t(eval_ObjektPreis2Credits(room, 100) * (0.25f * float(main_Difficulty) + 0.5f));
}

// Collects the different rooms of the building's prototype in slot order. out must have space for
// OB_RAUM_MAX entries, where the collection stops.
int32_t ob_ListRaeume(const gm_GebaeudeInst* geb, int16_t* out) {
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  int32_t n = 0;
  for (int s = 0; prot && s < GM_PROT_SLOTS && n < OB_RAUM_MAX; ++s) {
    // The empty slot has to be caught before the mask, because -1 & 0x7fff is 32767 and would pass
    // for a prototype number. The mask drops the bit above, so a room listed with and without it
    // appears once.
    if (prot->slots[s] == -1) continue;
    const int32_t p = prot->slots[s] & 0x7fff;
    if (!ist_raum(p)) continue;
    bool seen = false;
    for (int32_t i = 0; i < n; ++i) seen = seen || out[i] == p;
    if (!seen) out[n++] = int16_t(p);
  }
  return n;
}

bool ob_RaumGebaut(const gm_GebaeudeInst* geb, int32_t room) {
  return geb && gm_FindInListe(gm_FirstObjekt(geb), room) != nullptr;
}

// Finds the running action for this room. Actions with a negative phase are passed over, here and
// in ob_CountRaumBau.
HE* ob_RaumImBau(const gm_GebaeudeInst* geb, int32_t room) {
  if (!geb) return nullptr;
  // he_fn_Handlung takes no argument and continues the search begun by he_FindFirst, so do not
  // start another search inside the loop.
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_GEB_RAUM_UPGRADEN), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (a->phase >= 0 && he_GetData16(a, he_gakt::ROOM_PROT) == room) return a;
  return nullptr;
}

// Counts objects, so two rooms of one prototype count twice, while ob_FreiePlaetze counts each
// listed prototype once.
int32_t ob_CountRaeume(const gm_GebaeudeInst* geb) {
  int32_t n = 0;
  for (const gm_ObjektInst* o = geb ? gm_FirstObjekt(geb) : nullptr; o; o = gm_Next(o))
    if (ist_raum(o->prototype)) ++n;
  return n;
}

int32_t ob_CountRaumBau(const gm_GebaeudeInst* geb) {
  int32_t n = 0;
  if (!geb) return 0;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_GEB_RAUM_UPGRADEN), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung())
    if (a->phase >= 0) ++n;
  return n;
}

// Places of the prototype less the rooms being built and those finished: 6 places, 1 in work and 2
// built leave 3. The result never goes below 0.
int32_t ob_FreiePlaetze(const gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot) return 0;
  int16_t rooms[OB_RAUM_MAX];
  const int32_t n = ob_ListRaeume(geb, rooms);
  int32_t built = 0;
  for (int32_t i = 0; i < n; ++i) built += ob_RaumGebaut(geb, rooms[i]) ? 1 : 0;
  return std::max(0, int32_t(prot->raeume) - ob_CountRaumBau(geb) - built);
}

// The share of the time from start_date to next_run that has passed: 150 of 600 minutes give 0.25.
// A span of 0 or less gives 0 and avoids the division; dates outside the span are clamped.
float ob_RaumFortschritt(const HE* a) {
  if (!a) return 0.0f;
  const int32_t span = gm_DiffMinutes(&a->start_date, &a->next_run);
  if (span <= 0) return 0.0f;
  const float done = float(gm_DiffMinutes(&a->start_date, &gm_CurrentDate)) / float(span);
  return std::clamp(done, 0.0f, 1.0f);
}

// Returns 0 once the order has been handed to ob_SendGroup, otherwise the number of the refusal's
// text. Rooms in work take up places like finished ones, and the places are checked before the
// money.
int32_t ob_SendRaum(gm_GebaeudeInst* geb, gm_Character* player, int32_t room) {
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot || !player) return OB_TXT_RAUM_VOLL;
  if (ob_CountRaeume(geb) + ob_CountRaumBau(geb) >= prot->raeume) return OB_TXT_RAUM_VOLL;
  const int32_t price = ob_RaumPreis(room);
  if (!ob_CheckGeld(player, price, town())) return SV_TXT_NO_GELD;
  HE_request r = he_NewRequest(HE_GEB_RAUM_UPGRADEN, player->id, kFlagsWerk);
  // ob_RaumImBau and ob_CountRaumBau look the action up by this key, so it must be the building's
  // id.
  r.owner = geb->id;
  std::memcpy(r.data + he_gakt::BUILDING, &geb->id, 4);
  // Stored with 16 bits, because ob_RaumImBau reads it back with he_GetData16.
  const int16_t p16 = int16_t(room);
  std::memcpy(r.data + he_gakt::ROOM_PROT, &p16, 2);
  ob_SendGroup("room_upgrade", [&] {
    cm_RequestTransferGeld(-1, player->id, town(), price);
    cm_RequestAllocHE(&r);
  });
  return 0;
}

// 0 allows the upgrade; any other value is the number of the text that explains the refusal. The
// upgraded building is the next prototype number, so the level and the end of the table are
// checked before that number is used for a lookup.
int32_t ob_UpgradeVerboten(gm_GebaeudeInst* geb, const gm_Character* player) {
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot || !player) return OB_TXT_UPGRADE_SPITZE;
  if (prot->level >= prot->max_level || geb->prototype + 1 >= GM_MAX_GEB_PROT) return OB_TXT_UPGRADE_SPITZE;
  const int next = geb->prototype + 1;
  if (gm_CheckBerufGebaeude(next, player->slot) != 1) {
    const int kind = gm_GetGebaeudeArt(geb->prototype);
    return kind == 1 || kind == 4 || kind == 8 ? OB_TXT_UPGRADE_BERUF_A : OB_TXT_UPGRADE_BERUF_B;
  }
  char prefix[LC_BAUPLATZ_NAME] = {};
  lc_BauplatzSuche search{};
  // A search that succeeds without a site object counts as not found. With a site, only the length
  // of the prefix is compared and case is ignored, so the number behind it does not matter;
  // without one, the name in search must equal the prefix exactly.
  const bool found = lc_GetGebaeudeBauplatz(&search, geb) && search.count > 0 && search.objekte[0];
  if (!lc_GetBauplatzName(next, prefix)) return OB_TXT_UPGRADE_BAUPLATZ;
  // A site is named by its kind's prefix and a number: the site must be one of that kind.
  const bool fits = found ? strncasecmp(search.name, prefix, std::strlen(prefix)) == 0
                          : std::strcmp(prefix, search.name) == 0;
  return fits ? 0 : OB_TXT_UPGRADE_BAUPLATZ;
}

// 30 % of the next prototype's value, truncated: 1005 gives 301. There must be a next prototype,
// which ob_UpgradeVerboten has established when it returns 0.
int32_t ob_UpgradeKosten(const gm_GebaeudeInst* geb) {
  return geb ? int32_t(0.3 * double(eval_GetProtWert(geb->prototype + 1))) : 0;
}

int32_t ob_SendUpgrade(const gm_GebaeudeInst* geb, const ob_Zahler& z, int32_t cost) {
  if (!geb || z.id == -1 || !gm_CurrentPlayer) return -1;
  HE_request r = he_NewRequest(HE_GEB_UPGRADEN, gm_CurrentPlayer->id, kFlagsWerk);
  r.owner = geb->id;
  std::memcpy(r.data + he_gakt::BUILDING, &geb->id, 4);
  // The marks enclose the transfer and the action, so that ob_WaitMarked in ob_GebaeudeUpgrade
  // waits for these requests.
  cm_MarkRequestsBegin();
  const int32_t slot = ob_SendGroup("building_upgrade", [&] {
    cm_RequestTransferGeld(-1, z.id, town(), cost);
    cm_RequestAllocHE(&r);
  });
  cm_MarkRequestsEnd();
  return slot;
}

void ob_GebaeudeRenovieren(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  if (!geb || !me) return;
  if (geb->zustand >= 100) {
    message(OB_TXT_RENO_VOLL, kBoxSelbst);
    return;
  }
  const ob_Renovierung reno = ob_CalcRenovierung(geb);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_GebaeudeRenovieren);
  ob_OpenForm(&p, OB_FORM_GEB_RENOVIEREN);
  // One text carries all four buttons: positions 0 to 2 are the shares in the order of
  // reno.kosten, 3 is cancel. The prices are those at the opening of the dialog and are not worked
  // out again.
  const int32_t base = ob_Text(&p, 2, OB_TXT_RENO_WAHL,
                               {io_Geb(geb), io_Int(reno.kosten[0]), io_Int(reno.kosten[1]),
                                io_Int(reno.kosten[2])});
  int32_t choices[3];
  for (int i = 0; i < 3; ++i) choices[i] = ob_Button(&p, 2, base, i);
  const int32_t cancel = ob_Button(&p, 2, base, 3);
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, choices, 3, cancel, &which);
    if (a == OB_BUTTON) {
      // which is the index of the share, valid for punkte and kosten alike. The dialog closes
      // after the choice even when nothing was sent.
      const ob_Zahler z = ob_RenovierungZahler(geb, me);
      // A public building without a treasury is not renovated.
      if (z.id != -1 && ob_ZahlerHat(z, reno.kosten[which]))
        ob_SendRenovierung(geb, z, reno.punkte[which], reno.kosten[which]);
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
}

void ob_RaumErweitern(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot || !me) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_RaumErweitern);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, OB_FORM_GEB_RAEUME);
  ob_Text(&p, 1, OB_TXT_RAUM_KOPF);
  int16_t rooms[OB_RAUM_MAX];
  const int32_t n = ob_ListRaeume(geb, rooms);
  const int32_t list = window_of(p, 2);
  if (n >= 5 && list >= 0 && window_of(p, 0) >= 0)
    sv_AddSpinControl(0, 0, window_of(p, 0), list, kRaumZeile, nullptr, nullptr, nullptr);
  int32_t icons[OB_RAUM_MAX], texts[OB_RAUM_MAX];
  int32_t state[OB_RAUM_MAX]; // 0 offered, 1 being built (progress shown), 2 built
  int32_t shown[OB_RAUM_MAX];
  for (int32_t i = 0; i < n; ++i) {
    icons[i] = list >= 0 ? d2_AddObj(kRaumIconX, kRaumZeile * i, OB_GFX_RAUM + rooms[i], list) : -1;
    if (icons[i] >= 0) ob_MakeButton(icons[i], true);
    texts[i] = list >= 0 ? d2_AddText(kRaumTextX, kRaumZeile * i + 8, "", list) : -1;
    // -1 is no real state, so the first frame writes each row. After that a row is rewritten only
    // when its state or its percentage changes.
    state[i] = -1, shown[i] = -1;
  }
  int32_t frei = -1;
  while (ob_Frame(&p)) {
    for (int32_t i = 0; i < n; ++i) {
      const HE* bau = ob_RaumImBau(geb, rooms[i]);
      // A finished room wins over an action that is still listed for it.
      const int32_t s = ob_RaumGebaut(geb, rooms[i]) ? 2 : bau ? 1 : 0;
      const int32_t value = s == 1 ? int32_t(ob_RaumFortschritt(bau) * 100.0f) : 0;
      if (s == state[i] && value == shown[i]) continue;
      state[i] = s, shown[i] = value;
      char line[256] = {};
      if (s == 0)
        io_TextBuffer(line, sizeof line, OB_TXT_RAUM_ZEILE,
                      {io_Id(room_name(rooms[i])), io_Int(ob_RaumPreis(rooms[i]))});
      else
        io_TextBuffer(line, sizeof line, s == 1 ? OB_TXT_RAUM_IM_BAU : OB_TXT_RAUM_GEBAUT, {io_Int(value)});
      if (texts[i] >= 0) d2_SetObjText(texts[i], line);
      if (icons[i] >= 0) d2_EnableObj(icons[i], s == 0 ? 1 : 0);
    }
    const int32_t f = ob_FreiePlaetze(geb);
    // frei starts at -1, a value ob_FreiePlaetze cannot return, so the line appears in the first
    // frame and afterwards only when the number changes.
    if (f != frei && window_of(p, 3) >= 0) {
      frei = f;
      d2_ClearWin(window_of(p, 3), 0);
      ob_Text(&p, 3, OB_TXT_RAUM_PLAETZE, {io_Geb(geb), io_Int(f), io_Id(OB_TXT_RAUM_EINHEIT)});
    }
    // Only a room still on offer takes the click. Setting d2_ClickId back uses the click up, so
    // that ob_Step below does not answer it too. The row changes when a later frame finds the
    // action in the model.
    if (d2_ClickId != OB_CLICK_NONE && d2_MouseObj >= 0)
      for (int32_t i = 0; i < n; ++i)
        if (icons[i] >= 0 && icons[i] == d2_MouseObj && state[i] == 0) {
          if (ob_SendRaum(geb, me, rooms[i]) == OB_TXT_RAUM_VOLL) message(OB_TXT_RAUM_VOLL, 0);
          d2_ClickId = OB_CLICK_NONE;
        }
    if (ob_Step(&p, nullptr, 0, -1, nullptr) != OB_NOTHING) ob_Close();
  }
  ob_CloseForm(&p, false);
}

void ob_GebaeudeUpgrade(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  if (!geb || !me) return;
  const int32_t refused = ob_UpgradeVerboten(geb, me);
  if (refused) {
    // Only the building site's text is given the name of the next building.
    if (refused == OB_TXT_UPGRADE_BAUPLATZ)
      message(refused, 0, {io_Id(geb_name(geb->prototype + 1))});
    else
      message(refused, 0);
    return;
  }
  const int32_t cost = ob_UpgradeKosten(geb);
  if (sv_MessageBox(OB_TXT_UPGRADE_FRAGE, kBoxUpgrade,
                    {io_Int(cost), io_Geb(geb), io_Id(geb_name(geb->prototype + 1))}) != 1)
    return;
  const ob_Zahler z = ob_UpgradeZahler(geb, me);
  if (ob_SendUpgrade(geb, z, cost) < 0) return;
  // The confirmation needs the player as payer and a 1 from the marked requests. When a treasury
  // pays, the dialog does not wait.
  if (z.person && ob_WaitMarked() == 1) message(OB_TXT_UPGRADE_BEGONNEN, kBoxSelbst);
}

void ob_ShowAuswirkungen(gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ShowAuswirkungen);
  ob_OpenForm(&p, OB_FORM_AUSWIRKUNGEN);
  ob_Text(&p, 1, OB_TXT_AUSW_KOPF, {io_Geb(geb)});
  const int32_t close_base = ob_Text(&p, 3, OB_TXT_AUSW_SCHLIESSEN);
  const int32_t close = ob_Button(&p, 3, close_base, 0);
  int32_t kinds[OB_KAPAZITAETEN], infos[OB_KAPAZITAETEN], bars[OB_KAPAZITAETEN];
  int32_t n = 0;
  // Capacities the prototype does not have are left out, so from here on i counts kinds[], not
  // OB_KAPAZITAET_ARTEN.
  for (int32_t kind : OB_KAPAZITAET_ARTEN)
    if (eval_CalcProtKapazitaet(geb->prototype, kind) != 0) kinds[n++] = kind;
  const int32_t w = window_of(p, 2);
  const d2_Win* win = d2_GetWin(w);
  // The rows share the block evenly and stand centred, moved down by kBlockOben. Four kinds in a
  // window 300 high give a step of 60 and a top of (300 - 240) / 2 + 14 = 44.
  const int32_t step = n > 0 ? kBlockHoehe / n : 0;
  const int32_t top = win ? (win->height - step * n) / 2 + kBlockOben : kBlockOben;
  for (int32_t i = 0; i < n; ++i) {
    char label[128] = {};
    io_TextBuffer(label, sizeof label, "%s:", {io_Id(OB_TXT_KAPAZITAET + 2 * kinds[i])});
    // Kind 3 runs on a scale of 6, the others on 100. The frame loop makes the same choice again,
    // and the two must agree.
    const int32_t range = kinds[i] == 3 ? 6 : 100;
    infos[i] = w >= 0 ? d2_AddTextButton(0, top + step * i, OB_GFX_INFO, label, w) : -1;
    bars[i] = w >= 0 ? d2_AddSlider(kBarX, top + step * i, kBarLength, 0, range, kBarGfx, kBarFlags, w) : -1;
  }
  while (ob_Frame(&p)) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t range = kinds[i] == 3 ? 6 : 100;
      // The building's capacity against that of its prototype: 45 of 60 gives 100 * 45 / 60 = 75.
      // The multiplication has to come first, as 45 / 60 alone would be 0 in integers. Both values
      // are clamped, so a capacity above the prototype's fills the bar and no more.
      const int32_t t = eval_CalcProtKapazitaet(geb->prototype, kinds[i]);
      const int32_t scaled = t ? range * eval_CalcKapazitaet(geb, kinds[i], 1) / t : 0;
      const int32_t plain = t ? range * eval_CalcKapazitaet(geb, kinds[i], 0) / t : 0;
      if (bars[i] >= 0) d2_SetObjValue(bars[i], 0, range, std::clamp(scaled, 0, range), std::clamp(plain, 0, range));
    }
    int which = -1;
    const ob_Answer a = ob_Step(&p, infos, n, close, &which);
    if (a == OB_BUTTON) {
      // Each kind has two texts in a row, the name and its explanation.
      sv_MessageBox("$Z$[%s$]$N%s", 0,
                    {io_Id(OB_TXT_KAPAZITAET + 2 * kinds[which]), io_Id(OB_TXT_KAPAZITAET + 2 * kinds[which] + 1)});
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
}
