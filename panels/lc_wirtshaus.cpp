/*
 * Runs three tavern dialogs: the dice game, the regulars' table and the dark corner. The table and
 * corner loops read their object's class data again in each frame and redraw when it differs from
 * what is shown; changes go out as requests, and the loops pick up the outcome from that data. The
 * dice game keeps its state in g_spiel: each move is made by ai_WirtshausSpielDo and then judged
 * by ai_WirtshausSpielEval, which has to follow before the phase is read. A win is paid by one
 * transfer at the end. The rule functions between the dialogs do no drawing, apart from the
 * message box of lc_EckeKaufen.
 */
#include "panels/lc_wirtshaus.h"

#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "town/gs.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_win.h"

namespace {

// Reset on each visit to the dice game once the intro loop ends; lc_WuerfelSpielOffen hands it out
// just while g_offen is set.
ai_WirtshausSpiel g_spiel{};
bool g_offen = false;

constexpr int32_t kKeyK = 37;
constexpr int32_t kWordSpiel = 0x777C7; // the stake and the game
constexpr uint32_t kJoin = cm_FourCC("join"), kLeave = cm_FourCC("leav"), kBuy = cm_FourCC("buy ");
constexpr int kSeats = GM_STAMMTISCH_IDS;

int32_t win(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }
int32_t win_width(int32_t w) {
  const d2_Win* d = w >= 0 ? d2_GetWin(w) : nullptr;
  return d ? d->width : 0;
}
void clear(const ob_Panel& p, int n) {
  if (win(p, n) >= 0) d2_ClearWin(win(p, n), 1);
}
void restore_pos(const ob_Panel& p) {
  if (win(p, 0) >= 0) sv_RestoreWindowPos(win(p, 0), 0);
}
bool active(const gm_Character* p) { return p && p->active; }

// Searches the building's whole object tree; null for a null building or when there is no such
// object.
gm_ObjektInst* child(gm_GebaeudeInst* geb, int prototype) {
  return geb ? gm_FindInTree(gm_FirstObjekt(geb), prototype) : nullptr;
}

// ---- the dice display ----

void name_of(const gm_Character* p, char* out, size_t size) {
  if (!p) {
    out[0] = 0;
    return;
  }
  char first[17] = {}, last[17] = {};
  std::memcpy(first, p->vorname, 16);
  std::memcpy(last, p->nachname, 16);
  std::snprintf(out, size, "%s %s", first, last);
}

void die(int32_t window, int i, int32_t graphic) {
  if (window < 0) return;
  int32_t x = 0, y = 0;
  lc_WuerfelPos(i, &x, &y);
  d2_AddObj(x, y, graphic, window);
}
// Pure display: the faces of the tumbling dice are drawn here, while the real throw is made in
// ai_WirtshausSpielDo.
int32_t rolling() { return LC_GFX_WUERFEL + 1 + rnd_LocalGet(6); }

// The text centred with a heading's font into the window.
void headline(const ob_Panel& p, int n, const char* text) { ob_Text(&p, n, "$C$Z%s", {io_Str(text)}); }

void show_side(const ob_Panel& p, int n, const char* text, const ai_WirtshausSpieler& s, bool faces, bool roll) {
  clear(p, n);
  headline(p, n, text);
  // Declared outside the loop because the rolling die takes the next free place: with 4 dice lying
  // it appears at index 4. When AI_WUERFEL_MAX dice lie there, no rolling one is added.
  int i = 0;
  for (; i < s.anzahl && i < AI_WUERFEL_MAX; ++i)
    die(win(p, n), i, faces ? LC_GFX_WUERFEL + s.wuerfel[i] : LC_GFX_WUERFEL_ZU);
  if (roll && i < AI_WUERFEL_MAX) die(win(p, n), i, rolling());
}
// Decides whether a side's dice lie open during the game; a side of another kind shows the covered
// graphic for each die.
bool faces_of(const ai_WirtshausSpieler& s) { return s.person && s.person->kind == 6; }

void anzeige(const ob_Panel& p, int n, const char* text) {
  clear(p, n);
  headline(p, n, text);
  for (int i = 0; i < 3; ++i) die(win(p, n), i, rolling());
}

// Frames until the ticks have passed; every interval the redraw. False when the dialog closed
// or the player became inactive.
template <typename Redraw>
bool wait(const ob_Panel& p, int32_t ticks, Redraw redraw) {
  // The first redraw comes at once, since next begins at start. Times are compared as signed
  // differences, so a wrap of the tick counter does no harm.
  const uint32_t start = tb_Ticks.load();
  uint32_t next = start;
  int32_t step = 0;
  while (ob_Frame(&p)) {
    if (!active(gm_CurrentPlayer)) {
      ob_Close();
      // Goes back to ob_Frame, which ends the loop after ob_Close, so the function leaves with
      // false.
      continue;
    }
    const uint32_t now = tb_Ticks.load();
    if (int32_t(now - start) >= ticks) return true;
    if (int32_t(now - next) >= 0) {
      redraw();
      step = lc_WuerfelIntervall(step);
      // Counted from now and not from the planned time, so a slow frame doesn't cause a burst of
      // redraws.
      next = now + uint32_t(step);
    }
  }
  return false;
}

// Whoever is not the first player counts as side 1, so p has to be one of the two.
int side_index(const ai_WirtshausSpiel& g, const gm_Character* p) { return g.spieler[0].person == p ? 0 : 1; }

// A side's move shown for the ticks (rolling when it rolls), or, settled, its dice.
bool zug(const ob_Panel& p, const ai_WirtshausSpiel& g, int side, int move, int n, int32_t ticks, bool settle) {
  const ai_WirtshausSpieler& s = g.spieler[side];
  char name[40], text[256];
  name_of(s.person, name, sizeof name);
  // The first throw has a text with the name alone; the others follow it by move number and also
  // get the raise.
  if (move == AI_ZUG_SETZEN) ob_TextOf(text, sizeof text, LC_TXT_WS_WURF, {io_Str(name)});
  else ob_TextOf(text, sizeof text, LC_TXT_WS_WURF + move - 1, {io_Str(name), io_Int(g.erhoehung)});
  const bool faces = faces_of(s);
  if (settle) {
    show_side(p, n, text, s, faces, false);
    return wait(p, ticks, [] {});
  }
  // The opening throw tumbles three dice, a further throw adds one tumbling die to those lying
  // there, and the remaining moves show the dice at rest.
  if (move == AI_ZUG_SETZEN) return wait(p, ticks, [&] { anzeige(p, n, text); });
  if (move == AI_ZUG_NOCHMAL) return wait(p, ticks, [&] { show_side(p, n, text, s, faces, true); });
  show_side(p, n, text, s, faces, false);
  return wait(p, ticks, [] {});
}

// One side's move shown, made, evaluated and its result shown.
bool play(const ob_Panel& p, ai_WirtshausSpiel& g, gm_Character* who, int move, int player_window) {
  const int side = side_index(g, who);
  const int n = who == gm_CurrentPlayer ? player_window : 5 - player_window;
  if (!zug(p, g, side, move, n, LC_WS_ZUG_TICKS, false)) return false;
  ai_WirtshausSpielDo(&g, who, move);
  ai_WirtshausSpielEval(&g);
  return zug(p, g, side, move, n, LC_WS_STAND_TICKS, true);
}

void ergebnis(const ob_Panel& p, const ai_WirtshausSpiel& g, const gm_Character* me, int player_window) {
  for (int side = 0; side < 2; ++side) {
    const ai_WirtshausSpieler& s = g.spieler[side];
    const int n = s.person == me ? player_window : 5 - player_window;
    char name[40];
    name_of(s.person, name, sizeof name);
    // At the end the opponent's covered dice are turned up, except when the opponent gave up.
    const bool hidden = s.person != me && s.zustand == AI_ZUG_AUFGEBEN;
    show_side(p, n, name, s, !hidden, false);
  }
  clear(p, 4);
  // The winner is told the whole pot, the loser half of it: with 200 in the pot the loss reads
  // 100.
  if (lc_WuerfelGewonnen(&g, me)) ob_Text(&p, 4, LC_TXT_WS_GEWONNEN, {io_Int(g.topf)});
  else ob_Text(&p, 4, LC_TXT_WS_VERLOREN, {io_Int(g.topf / 2)});
}

// ---- the table's and the corner's views ----

gm_Character* landlord_of(const gm_GebaeudeInst* geb) { return geb ? gm_CharacterAt(geb->betreiber) : nullptr; }

void draw_members(const ob_Panel& p, gm_GebaeudeInst* geb, const uint16_t* slots, int n, PortraitCard* cards) {
  clear(p, 1);
  ob_Text(&p, 1, LC_TXT_STAMMTISCH_KOPF, {io_Geb(geb)});
  if (n == 0) ob_Text(&p, 1, LC_TXT_STAMMTISCH_LEER);
  int32_t cw = 0, ch = 0;
  ob_GfxSize(OB_GFX_KARTE, &cw, &ch);
  for (int j = 0; j < n; ++j) {
    cards[j] = {};
    cards[j].person = slots[j];
    int32_t x = 0, y = 0;
    lc_StammtischKarte(j, win_width(win(p, 1)), cw, &x, &y);
    if (win(p, 1) >= 0) ob_DrawPortraitText(x, y, 'A', &cards[j], 0, win(p, 1));
  }
}

// One loop serves landlord and guest. The landlord gets no button, just the K key and a notice
// when the table is full; the guest gets the button that fits his state.
void stammtisch(gm_GebaeudeInst* geb, gm_ObjektInst* table, bool wirt) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !geb || !table) return;
  ob_Panel p;
  p.self = wirt ? sv_ScreenIdOf(lc_StammtischWirt) : sv_ScreenIdOf(lc_StammtischGast);
  ob_OpenForm(&p, LC_FORM_STAMMTISCH);
  restore_pos(p);
  uint16_t shown[kSeats] = {}, now[kSeats] = {};
  // -1 equals no member count, so the first frame draws; setting it again after a button press
  // forces the state and the button to be worked out anew.
  int shown_n = -1;
  PortraitCard cards[kSeats];
  int32_t button = -1;
  lc_GastZustand zustand = LC_GAST_FREI;
  while (ob_Frame(&p)) {
    const int n = lc_StammtischMitglieder(table, now);
    // The whole array can be compared because lc_StammtischMitglieder fills the free places with
    // GM_SLOT_NONE. Comparing the count alone would miss one member replaced by another.
    if (n != shown_n || std::memcmp(now, shown, sizeof now) != 0) {
      std::memcpy(shown, now, sizeof now);
      shown_n = n;
      draw_members(p, geb, now, n, cards);
      clear(p, 2);
      button = -1;
      zustand = lc_StammtischGastZustand(me, geb, table);
      if (wirt) {
        if (n >= kSeats) ob_Text(&p, 2, LC_TXT_STAMMTISCH_VOLL);
      } else {
        switch (zustand) {
        case LC_GAST_MITGLIED: button = ob_Button(&p, 2, ob_Text(&p, 2, LC_TXT_STAMMTISCH_AUSTRETEN), 0); break;
        case LC_GAST_VOLL: ob_Text(&p, 2, LC_TXT_STAMMTISCH_VOLL); break;
        case LC_GAST_ANDERSWO: ob_Text(&p, 2, LC_TXT_STAMMTISCH_ANDERSWO); break;
        case LC_GAST_FREI: button = ob_Button(&p, 2, ob_Text(&p, 2, LC_TXT_STAMMTISCH_BEITRETEN), 0); break;
        }
      }
    }
    // K sends the leave for the last member; only the landlord may remove another.
    if (wirt && inp_LastKey == kKeyK && n > 0) {
      // Members are packed to the front, so the last one is at n - 1. The view follows by itself
      // once the table's data has changed.
      const gm_Character* last = gm_CharacterAt(now[n - 1]);
      if (last) lc_StammtischAustreten(last->id, geb);
      continue;
    }
    int which = -1;
    const ob_Answer a = ob_Step(&p, &button, button >= 0 ? 1 : 0, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      // zustand dates from the last redraw and therefore matches the button that was clicked.
      if (zustand == LC_GAST_FREI) {
        const int32_t r = lc_StammtischBeitreten(me, geb);
        // 1 means the join was carried out; any other end state is shown as a refusal.
        sv_MessageBox(r == 1 ? LC_TXT_STAMMTISCH_DRIN : LC_TXT_STAMMTISCH_ABGELEHNT, 0, {io_Geb(geb)});
      } else if (zustand == LC_GAST_MITGLIED) {
        lc_StammtischAustreten(me->id, geb);
        sv_MessageBox(LC_TXT_STAMMTISCH_DRAUSSEN, 0, {io_Geb(geb)});
      }
      shown_n = -1;
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

// The cards belong to the caller, since ob_ClickedCard looks at them in later frames. Rows are 105
// apart, so the cards start at 40, 145 and so on; an empty or unpriced place keeps its row and
// gets a text in place of a card.
void draw_offers(const ob_Panel& p, const lc_EckeAngebot* offers, PortraitCard* cards) {
  clear(p, 1);
  ob_Text(&p, 1, LC_TXT_ECKE_KOPF);
  const int32_t w = win_width(win(p, 1));
  int32_t cw = 0, ch = 0;
  ob_GfxSize(OB_GFX_KARTE, &cw, &ch);
  for (int i = 0; i < GM_ECKE_IDS; ++i) {
    cards[i] = {};
    char text[256];
    if (offers[i].gueltig) {
      cards[i].person = offers[i].taeter;
      cards[i].pickable = 1;
      if (win(p, 1) >= 0) {
        ob_DrawPortrait(w / 2 - cw - 40, 40 + 105 * i, &cards[i], win(p, 1));
        // ob_DrawPortrait has to come first, as the frame made into a button belongs to the card
        // it draws.
        ob_MakeButton(cards[i].frame, true);
      }
      // Each law takes five text ids, so law 3 is found 15 after the first.
      ob_TextOf(text, sizeof text, LC_TXT_ECKE_ANGEBOT,
                {io_Id(LC_TXT_STRAFTAT_ART + 5 * offers[i].law), io_Int(offers[i].preis)});
    } else {
      ob_TextOf(text, sizeof text, LC_TXT_ECKE_LEER, {});
    }
    if (win(p, 1) >= 0) ob_AddTextMitte(text, w / 2 + 120, 70 + 105 * i, 240, 'A', win(p, 1));
  }
}

// The price is compared too, since it is worked out again in each frame and the player should pay
// the one on display.
bool same_offers(const lc_EckeAngebot* a, const lc_EckeAngebot* b) {
  for (int i = 0; i < GM_ECKE_IDS; ++i)
    if (a[i].st_id != b[i].st_id || a[i].preis != b[i].preis || a[i].gueltig != b[i].gueltig) return false;
  return true;
}

// The landlord can order a new job for the corner, the guest can buy what is on offer; both see
// the same list.
void ecke(gm_GebaeudeInst* geb, gm_ObjektInst* corner, bool wirt) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !geb || !corner) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_DunkleEckeWirt); // the guest's view runs under the same identity
  ob_OpenForm(&p, LC_FORM_DUNKLE_ECKE);
  restore_pos(p);
  lc_EckeAngebot shown[GM_ECKE_IDS], now[GM_ECKE_IDS];
  PortraitCard cards[GM_ECKE_IDS];
  bool first = true;
  int32_t button = -1;
  int state = -1; // the landlord's line: 0 running, 1 the button, 2 nothing
  while (ob_Frame(&p)) {
    lc_EckeAngebote(corner, landlord_of(geb), now);
    if (first || !same_offers(now, shown)) {
      std::memcpy(shown, now, sizeof now);
      draw_offers(p, now, cards);
      first = false;
    }
    if (wirt) {
      const int s = lc_EckeAuftragLaeuft(geb) ? 0 : lc_EckeAuftragMoeglich(corner) ? 1 : 2;
      // The line is redrawn just when the state changes. Doing it in each frame would keep
      // replacing the button and lose clicks on it.
      if (s != state) {
        state = s;
        clear(p, 2);
        button = -1;
        if (s == 0) ob_Text(&p, 2, LC_TXT_ECKE_LAEUFT);
        else if (s == 1) button = ob_Button(&p, 2, ob_Text(&p, 2, LC_TXT_ECKE_AUFTRAG), 0);
      }
    } else {
      const int k = ob_ClickedCard(cards, GM_ECKE_IDS);
      if (k >= 0) {
        // now[k] is what the screen shows, because a change in this frame was drawn above. After a
        // purchase first forces a redraw; the click is used up, so ob_Step is skipped for this
        // frame.
        if (lc_EckeKaufen(me, geb, corner, now[k]) == 1) first = true;
        continue;
      }
    }
    int which = -1;
    const ob_Answer a = ob_Step(&p, &button, button >= 0 ? 1 : 0, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      lc_EckeAuftrag(me, geb, corner);
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

} // namespace

// ---- the rules of the game ----

lc_WuerfelEintritt lc_WuerfelZugang(float draw, float chance, int hour, int32_t wealth) {
  if (draw >= chance || hour <= 11 || wealth < LC_WS_MIN_VERMOEGEN)
    return {false, hour > 11 ? chance * 0.66f - 0.02f : chance};
  return {true, chance * 0.66f - 0.1f};
}

// The dynasty stores the deduction from 1, so a zeroed field means the full chance of 1.0. Without
// a dynasty the chance is 0 and the player is not let in.
float lc_WuerfelChance(const gm_Character* player) {
  const gm_Dynastie* d = gm_GetDynastie(player);
  return d ? 1.0f - d->wirtshaus_abschlag : 0.0f;
}

void lc_SetWuerfelChance(const gm_Character* player, float chance) {
  if (gm_Dynastie* d = gm_GetDynastie(player)) d->wirtshaus_abschlag = 1.0f - chance;
}

// Eight dice to a row, 58 apart: die 9 is in column 1 of the second row, at 86, 70. There are two
// rows, so die 16 would land on die 8.
void lc_WuerfelPos(int i, int32_t* x, int32_t* y) {
  *x = 28 + 58 * (i % 8);
  *y = i < 8 ? 29 : 70;
}

// Each pause is half as long again as the last, rounded down: 2, 3, 4, 6, 9, 13. The dice seem to
// roll to a stop.
int32_t lc_WuerfelIntervall(int32_t last) { return last <= 0 ? 2 : last + last / 2; }

bool lc_WuerfelIstErster(const ai_WirtshausSpiel* g, const gm_Character* p) { return g && g->spieler[0].person == p; }

bool lc_WuerfelVorbei(const ai_WirtshausSpiel* g) {
  return g && (g->phase == AI_PHASE_ERSTER_GEWINNT || g->phase == AI_PHASE_ZWEITER_GEWINNT);
}

// Whoever is not the first player is taken for the second, so p has to take part in the game.
bool lc_WuerfelGewonnen(const ai_WirtshausSpiel* g, const gm_Character* p) {
  if (!g) return false;
  const bool first = lc_WuerfelIstErster(g, p);
  return (g->phase == AI_PHASE_ERSTER_GEWINNT && first) || (g->phase == AI_PHASE_ZWEITER_GEWINNT && !first);
}

// Plays the opening without display: one throw for each side, then the house's first move if the
// house holds the first seat and the throws have not ended the game. lc_Wuerfelspiel goes the same
// way through play().
void lc_WuerfelEroeffnung(ai_WirtshausSpiel* g, gm_Character* player) {
  if (!g || !player) return;
  for (int side = 0; side < 2; ++side) {
    ai_WirtshausSpielDo(g, g->spieler[side].person, AI_ZUG_SETZEN);
    ai_WirtshausSpielEval(g);
  }
  gm_Character* house = g->spieler[0].person;
  if (house != player && !lc_WuerfelVorbei(g)) {
    ai_WirtshausSpielDo(g, house, ai_WirtshausSpielChoose(g, house));
    ai_WirtshausSpielEval(g);
  }
}

// False leaves the turn with the player: the game is over or the move was not allowed. Otherwise
// the house has answered before this returns, unless the player's move ended the game.
bool lc_WuerfelSpielerZug(ai_WirtshausSpiel* g, gm_Character* player, int move) {
  if (!g || lc_WuerfelVorbei(g) || !ai_WirtshausSpielDo(g, player, move)) return false;
  ai_WirtshausSpielEval(g);
  if (!lc_WuerfelVorbei(g)) {
    gm_Character* house = g->spieler[lc_WuerfelIstErster(g, player) ? 1 : 0].person;
    ai_WirtshausSpielDo(g, house, ai_WirtshausSpielChoose(g, house));
    ai_WirtshausSpielEval(g);
  }
  return true;
}

// The pot goes to the winner with -1 as payer, so no character is charged. A loss sends nothing
// and gives -1, as does an empty pot.
int32_t lc_WuerfelAuszahlen(const ai_WirtshausSpiel* g, gm_Character* player) {
  if (!player || !lc_WuerfelGewonnen(g, player) || g->topf <= 0) return -1;
  return cm_RequestTransferGeldUnchecked(player->id, -1, sv_CurrentStadt, g->topf);
}

// ---- the table ----

int lc_StammtischMitglieder(const gm_ObjektInst* table, uint16_t slots[4]) {
  int n = 0;
  for (int i = 0; table && i < kSeats; ++i)
    if (const gm_Character* c = gm_FindCharacter(gm_GetInt32(table->class_data, GM_STAMMTISCH_ID + 4 * i)))
      slots[n++] = c->slot;
  for (int i = n; i < kSeats; ++i) slots[i] = GM_SLOT_NONE;
  return n;
}

lc_GastZustand lc_StammtischGastZustand(const gm_Character* p, const gm_GebaeudeInst* tavern,
                                        const gm_ObjektInst* table) {
  uint16_t slots[kSeats];
  const int n = lc_StammtischMitglieder(table, slots);
  // Membership is tested before the count, otherwise a member of a full table would be told it is
  // full and could not leave.
  for (int i = 0; p && i < n; ++i)
    if (slots[i] == p->slot) return LC_GAST_MITGLIED;
  if (n >= kSeats) return LC_GAST_VOLL;
  // A person may sit at one table, so the other inns are searched as well. An inn without a table
  // gives null, which counts as no members.
  for (int g = 0; p && lpGebaeudeINST && g < GM_MAX_GEBAEUDE; ++g) {
    gm_GebaeudeInst& other = lpGebaeudeINST[g];
    if (other.prototype != LC_PROT_GASTHOF || &other == tavern) continue;
    const gm_ObjektInst* t = gm_FindInTree(gm_FirstObjekt(&other), GM_STAMMTISCH);
    uint16_t s[kSeats];
    const int m = lc_StammtischMitglieder(t, s);
    for (int i = 0; i < m; ++i)
      if (s[i] == p->slot) return LC_GAST_ANDERSWO;
  }
  return LC_GAST_FREI;
}

// Two columns, with the space left over split into three gaps. For w = 400 and c = 100 the rest is
// 200, d is 66 and e is 1, so the columns start at 57 and 233. Card 2 opens the second row at y =
// 230.
void lc_StammtischKarte(int j, int32_t w, int32_t c, int32_t* x, int32_t* y) {
  const int32_t rest = w - 2 * c;
  const int32_t d = rest / 3, e = (rest % 3) / 2;
  const int col = j % 2;
  *x = col * (c + 10) + (col + 1) * d + e - 10;
  *y = 100 + 130 * (j / 2);
}

// Waits for the request and returns its end state. 2 also stands for missing arguments and for a
// request that got no slot, so callers can treat whatever isn't 1 as refused.
int32_t lc_StammtischBeitreten(gm_Character* player, gm_GebaeudeInst* tavern) {
  if (!player || !tavern) return 2;
  const int32_t rec[3] = {int32_t(kJoin), player->id, tavern->id};
  int32_t slot = -1;
  ob_SendGroup("stammtisch join H-Plr", [&] { slot = cm_RequestStammtisch(rec); });
  return slot < 0 ? 2 : ob_WaitRequest(slot);
}

// Takes a person id and not the player, because the landlord removes other members through it too.
int32_t lc_StammtischAustreten(int32_t person_id, gm_GebaeudeInst* tavern) {
  if (!tavern) return 2;
  const int32_t rec[3] = {int32_t(kLeave), person_id, tavern->id};
  int32_t slot = -1;
  ob_SendGroup("stammtisch leave H-Plr", [&] { slot = cm_RequestStammtisch(rec); });
  return slot < 0 ? 2 : ob_WaitRequest(slot);
}

// ---- the dark corner ----

void lc_EckeAngebote(const gm_ObjektInst* corner, const gm_Character* landlord, lc_EckeAngebot out[3]) {
  for (int i = 0; i < GM_ECKE_IDS; ++i) {
    out[i] = {};
    if (!corner) continue;
    // The id is kept even when the offer gets no price, so same_offers still notices a change in
    // that place.
    out[i].st_id = gm_GetInt32(corner->class_data, GM_ECKE_ID + 4 * i);
    if (out[i].st_id == -1) continue;
    int32_t price = 0, law = 0;
    uint16_t slot = GM_SLOT_NONE;
    // The price depends on the landlord. The outputs are taken over just on a result of 1;
    // otherwise gueltig stays false and the place is drawn as empty.
    if (gs_CalcBestechung(out[i].st_id, landlord, &price, &slot, &law) == 1) {
      out[i].preis = price;
      out[i].taeter = slot;
      out[i].law = law;
      out[i].gueltig = true;
    }
  }
}

// Free places hold -1, so that id is ruled out first; it would otherwise count as offered.
bool lc_EckeAngeboten(const gm_ObjektInst* corner, int32_t st_id) {
  for (int i = 0; corner && st_id != -1 && i < GM_ECKE_IDS; ++i)
    if (gm_GetInt32(corner->class_data, GM_ECKE_ID + 4 * i) == st_id) return true;
  return false;
}

int32_t lc_EckeKaufen(gm_Character* player, gm_GebaeudeInst* tavern, const gm_ObjektInst* corner,
                      const lc_EckeAngebot& offer) {
  // The corner is read again, since another buyer may have taken the offer after it was drawn.
  if (!player || !tavern || !offer.gueltig || !lc_EckeAngeboten(corner, offer.st_id)) {
    sv_MessageBox(LC_TXT_ECKE_VERKAUFT);
    return 0;
  }
  if (!ob_CheckGeld(player, offer.preis, sv_CurrentStadt)) return -1;
  const gm_Character* landlord = landlord_of(tavern);
  const int32_t rec[5] = {int32_t(kBuy), player->id, tavern->id, offer.st_id, offer.preis};
  // Removing the offer, handing over the evidence and paying go out as one group. The result 1
  // says that the group was sent, 0 that the offer is gone, -1 that the money check failed.
  ob_SendGroup("buy dunkle ecke", [&] {
    cm_RequestDunkleEcke(rec);
    cm_RequestAddBeweis(player->id, offer.st_id);
    cm_RequestTransferGeldUnchecked(landlord ? landlord->id : -1, player->id, 0, offer.preis);
  });
  return 1;
}

// Finds the job by the owner that lc_EckeAuftrag enters, the tavern's id; with another owner there
// the landlord could order twice.
bool lc_EckeAuftragLaeuft(const gm_GebaeudeInst* tavern) {
  return tavern && he_FindFirst(2, HE_KEY_TYPE, int32_t(LC_HE_ECKE_AUFTRAG), HE_KEY_OWNER, tavern->id) != nullptr;
}

// The round stored in the corner has to lie before the current one: 4 allows a job in round 5, 5
// does not.
bool lc_EckeAuftragMoeglich(const gm_ObjektInst* corner) {
  return corner && gm_GetInt32(corner->class_data, GM_ECKE_RUNDE) < gm_CurrentDate.round;
}

int32_t lc_EckeAuftrag(gm_Character* player, gm_GebaeudeInst* tavern, const gm_ObjektInst* corner) {
  if (!player || !tavern || !corner) return -1;
  HE_request r = he_NewRequest(LC_HE_ECKE_AUFTRAG, player->id, HE_FLAG_DECIDING);
  r.owner = tavern->id;
  r.start_date = gm_CurrentDate;
  // The informant's type data: the tavern at +4, the room holding the dark corner at +8.
  gm_SetInt32(r.data, 4, tavern->id);
  gm_SetInt32(r.data, 8, corner->parent_id);
  return cm_RequestAllocHE(&r);
}

// ---- the dialogs ----

void lc_WirtshausRegeln() {
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_WirtshausRegeln);
  ob_OpenForm(&p, LC_FORM_WS_REGELN);
  restore_pos(p);
  ob_Text(&p, 1, LC_TXT_REGELN_KOPF);
  ob_Text(&p, 2, LC_TXT_REGELN);
  // The arrows sit in window 3 and scroll window 2, so both have to exist.
  if (win(p, 3) >= 0 && win(p, 2) >= 0) d2_AddScrollArrows(0, 0, win(p, 3), win(p, 2), LC_GFX_PFEIL);
  while (ob_Frame(&p)) {
    int which = -1;
    if (ob_Step(&p, nullptr, 0, -1, &which) != OB_NOTHING) ob_Close();
  }
  ob_CloseForm(&p, true);
}

// Passes through up to three stages on the intro form (entry, stake, who begins), then opens the
// game form. spielen is cleared before each later stage and set again by the right button alone,
// so leaving at any stage ends the visit.
void lc_Wuerfelspiel(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_Wuerfelspiel);
  ob_OpenForm(&p, LC_FORM_WS_INTRO);
  restore_pos(p);
  ob_Text(&p, 1, LC_TXT_WS_TITEL);
  // The wealth is converted to the town's currency first, as the minimum is compared in it.
  const int32_t wealth = gm_Geld2Waehrung(eval_GetVermoegen(me), sv_CurrentStadt);
  const lc_WuerfelEintritt e =
      lc_WuerfelZugang(rnd_LocalGetFloat(), lc_WuerfelChance(me), gm_CurrentDate.hour, wealth);
  // Stored as soon as the dialog opens, so looking in lowers the chance even when the player then
  // leaves without a game.
  lc_SetWuerfelChance(me, e.chance);
  int32_t choice[3] = {-1, -1, -1};
  if (!e.offen) {
    ob_Text(&p, 2, LC_TXT_WS_KEIN_SPIEL);
  } else {
    ob_Text(&p, 2, LC_TXT_WS_SPIEL);
    for (int i = 0; i < 3; ++i) choice[i] = ob_Button(&p, 3, ob_Text(&p, 3, LC_TXT_WS_REGELN + i), 0);
  }
  bool spielen = false;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, choice, 3, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      // The rules run their own frame loop on another form, so this one is hidden until they
      // close.
      d2_ShowForm(p.form, 0);
      lc_WirtshausRegeln();
      d2_ShowForm(p.form, 1);
    } else if (a == OB_BUTTON && which == 1) {
      spielen = true;
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ai_WirtshausSpiel& game = g_spiel;
  game = {};
  if (spielen) {
    p.word = kWordSpiel;
    clear(p, 3);
    ob_Text(&p, 3, "$C");
    int32_t stakes[3];
    for (int i = 0; i < 3; ++i) stakes[i] = ob_Button(&p, 3, ob_Text(&p, 3, LC_TXT_WS_EINSATZ + i), 0);
    // The button index picks the stake kind passed to ai_WirtshausSpielInit: the third button
    // gives 4. If the game can't be set up, the visit ends as if the player had left.
    constexpr int kArten[3] = {1, 2, 4};
    spielen = false;
    while (ob_Frame(&p)) {
      int which = -1;
      const ob_Answer a = ob_Step(&p, stakes, 3, -1, &which);
      if (a == OB_BUTTON && which >= 0) {
        spielen = ai_WirtshausSpielInit(me, &game, kArten[which]) == 1;
        ob_Close();
      } else if (a != OB_NOTHING) {
        ob_Close();
      }
    }
  }
  if (spielen) {
    clear(p, 2);
    clear(p, 3);
    ob_Text(&p, 2, "$C");
    ob_Text(&p, 2, lc_WuerfelIstErster(&game, me) ? LC_TXT_WS_DU_BEGINNST : LC_TXT_WS_HAUS_BEGINNT,
            {io_Int(game.einsatz)});
    ob_Text(&p, 3, "$C");
    int32_t weiter = ob_Button(&p, 3, ob_Text(&p, 3, LC_TXT_WS_WEITER), 0);
    spielen = false;
    while (ob_Frame(&p)) {
      if (!active(me)) {
        ob_Close();
        continue;
      }
      int which = -1;
      const ob_Answer a = ob_Step(&p, &weiter, weiter >= 0 ? 1 : 0, -1, &which);
      // If the button could not be made, a click on a text button counts as going on.
      if (a == OB_BUTTON || (a == OB_NOTHING && d2_ClickId == OB_CLICK_TEXT_BUTTON && weiter < 0)) {
        spielen = true;
        ob_Close();
      } else if (a != OB_NOTHING) {
        ob_Close();
      }
    }
  }
  ob_CloseForm(&p, !spielen);
  if (!spielen) return;
  // From here until the form is closed lc_WuerfelSpielOffen gives out the running game.
  g_offen = true;
  ob_Panel g;
  g.self = sv_ScreenIdOf(lc_Wuerfelspiel); // the intro has closed
  g.word = p.word;
  ob_OpenForm(&g, LC_FORM_WS);
  restore_pos(g);
  const int mine = lc_WuerfelIstErster(&game, me) ? 3 : 2; // the house takes the other window
  bool on = true;
  // The opening: each side rolls in turn; the house's first move when it opens.
  for (int side = 0; side < 2 && on; ++side) on = play(g, game, game.spieler[side].person, AI_ZUG_SETZEN, mine);
  gm_Character* house = game.spieler[lc_WuerfelIstErster(&game, me) ? 1 : 0].person;
  if (on && !lc_WuerfelIstErster(&game, me) && !lc_WuerfelVorbei(&game))
    on = play(g, game, house, ai_WirtshausSpielChoose(&game, house), mine);
  // The player's turns, each answered by the house.
  while (on && !lc_WuerfelVorbei(&game)) {
    clear(g, 4);
    int32_t buttons[3] = {-1, -1, -1};
    // Offers just the moves now allowed. A barred move leaves its entry at -1, so index and move
    // stay in step: m - 2 here, which + 2 on the way back.
    for (int m = AI_ZUG_NOCHMAL; m <= AI_ZUG_AUFGEBEN; ++m)
      if (ai_WirtshausSpielCanDo(&game, me, m))
        buttons[m - 2] = ob_Button(&g, 4, ob_Text(&g, 4, LC_TXT_WS_ZUG + m - 2, {io_Int(game.erhoehung)}), 0);
    int move = 0;
    // move is tested before ob_Frame, so a chosen move leaves the loop with the dialog still open;
    // move 0 afterwards means that it was closed.
    while (move == 0 && ob_Frame(&g)) {
      if (!active(me)) {
        ob_Close();
        continue;
      }
      int which = -1;
      const ob_Answer a = ob_Step(&g, buttons, 3, -1, &which);
      if (a == OB_BUTTON && which >= 0) move = which + 2;
      else if (a != OB_NOTHING) ob_Close();
    }
    if (move == 0) {
      on = false;
      break;
    }
    clear(g, 4);
    on = play(g, game, me, move, mine);
    if (on && !lc_WuerfelVorbei(&game)) on = play(g, game, house, ai_WirtshausSpielChoose(&game, house), mine);
  }
  // Tested apart from on: if the window closes after the deciding move, the win is still paid and
  // just the result view is dropped.
  if (lc_WuerfelVorbei(&game)) {
    lc_WuerfelAuszahlen(&game, me);
    if (on) {
      ergebnis(g, game, me, mine);
      while (ob_Frame(&g)) {
        int which = -1;
        if (!active(me) || ob_Step(&g, nullptr, 0, -1, &which) != OB_NOTHING) ob_Close();
      }
    }
  }
  ob_CloseForm(&g, true);
  g_offen = false;
}

const ai_WirtshausSpiel* lc_WuerfelSpielOffen() { return g_offen ? &g_spiel : nullptr; }

void lc_OpenStammtisch(gm_GebaeudeInst* geb, gm_ObjektInst*) {
  gm_ObjektInst* table = child(geb, GM_STAMMTISCH);
  // Besides the table object the building needs a running LC_HE_STAMMTISCH action. The table test
  // comes first and also covers a null building, for which child() gives null.
  if (!table || !he_FindFirst(2, HE_KEY_TYPE, int32_t(LC_HE_STAMMTISCH), HE_KEY_OWNER, geb->id)) return;
  const gm_Character* me = gm_CurrentPlayer;
  if (me && geb->betreiber == me->slot) lc_StammtischWirt(geb, table);
  else lc_StammtischGast(geb, table);
  gm_Hook.sv_RestoreCamera();
}

// Landlord and guest keep functions of their own because stammtisch() takes the screen identity
// from their addresses.
void lc_StammtischWirt(gm_GebaeudeInst* geb, gm_ObjektInst* table) { stammtisch(geb, table, true); }
void lc_StammtischGast(gm_GebaeudeInst* geb, gm_ObjektInst* table) { stammtisch(geb, table, false); }

// The operator of the tavern gets the landlord's view, anyone else the guest's; without a corner
// nothing opens.
void lc_OpenDunkleEcke(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  gm_ObjektInst* corner = child(geb, GM_DUNKLE_ECKE);
  if (!corner) return;
  const gm_Character* me = gm_CurrentPlayer;
  if (me && geb->betreiber == me->slot) lc_DunkleEckeWirt(geb, room, corner);
  else lc_DunkleEckeGast(geb, corner);
}

void lc_DunkleEckeWirt(gm_GebaeudeInst* geb, gm_ObjektInst*, gm_ObjektInst* corner) { ecke(geb, corner, true); }
void lc_DunkleEckeGast(gm_GebaeudeInst* geb, gm_ObjektInst* corner) { ecke(geb, corner, false); }

void lc_InstallWirtshausHooks() {
  gm_Hook.lc_Wuerfelspiel = lc_Wuerfelspiel;
  gm_Hook.lc_OpenStammtisch = lc_OpenStammtisch;
  gm_Hook.lc_OpenDunkleEcke = lc_OpenDunkleEcke;
}
