// Speech bubbles of clicked persons: the saying chosen on a click, the 64 bubbles, their
// expiry and drawing.
#include "shell/ingame/sv_bubbles.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "engine3d/characters/ch.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "locations/lc_location.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "platform/txt.h"
#include "scripts/hst.h"
#include "shell/ingame/sv_pick.h"
#include "town/stadt.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

// Lets clicked figures speak: a click picks a saying, the saying takes a slot in this table, and
// the drawing step shows it above the figure until its time is up. A slot is free exactly when its
// figure is null. Used slots hold raw figure pointers, so each one hooks the figure's on_delete,
// and deletion empties the slot. A saying is stored either as a text id, resolved anew at each
// drawing, or as finished text when it names persons or buildings.
sv_SpeechBubble sv_Bubbles[SV_BUBBLES] = {};

namespace {

constexpr uint8_t kClassPublic = 15, kClassTavern = 22;
constexpr int16_t kRoomTavern = 288;
constexpr int32_t kRumourVariants = 4; // texts t - 4 .. t - 1 before the history's position

// What the sayings of a scheduled action name: nothing, a person (the id at the offset) or a
// building with its owner (the building id at the offset).
enum Names : uint8_t { kNone, kPerson, kBuilding, kOwnedBuilding };
// One row per action type: the first text id, how many variants follow it, and where in the
// action's data the id of the named person or building lies. Type 20 picks from 3768 to 3770; type
// 24 has text 3780 alone and reads a person id at offset 24.
struct ActionSaying {
  uint8_t type;
  int32_t text;
  int32_t variants;
  Names names;
  int32_t offset;
};
constexpr ActionSaying kActionSayings[] = {
    {20, 3768, 3, kNone, 0},     {24, 3780, 1, kPerson, 24},   {25, 3774, 3, kBuilding, 0},
    {26, 3801, 1, kPerson, 8},   {40, 3759, 3, kNone, 0},      {60, 3765, 1, kPerson, 0},
    {63, 3762, 3, kBuilding, 0}, {117, 3762, 3, kBuilding, 0}, {64, 3783, 3, kOwnedBuilding, 0},
    {67, 3786, 3, kNone, 0},     {68, 3771, 3, kBuilding, 0},  {72, 3792, 3, kNone, 0},
    {73, 3756, 3, kBuilding, 0}, {97, 3789, 3, kNone, 0},      {98, 3777, 3, kNone, 0},
    {100, 3795, 3, kBuilding, 4}, {101, 3798, 3, kNone, 0},
};

// Frees the bubble of a figure that is being deleted.
void forget_figure(ch_Character* figure) {
  for (sv_SpeechBubble& b : sv_Bubbles)
    if (b.figure == figure) b = sv_SpeechBubble{};
}

void free_slot(sv_SpeechBubble& b) {
  // The hook is removed only if it is still this file's, so that a callback set by someone else
  // survives.
  if (b.figure && b.figure->on_delete == forget_figure) b.figure->on_delete = nullptr;
  b = sv_SpeechBubble{};
}

// Topics 1 to 4; the traders and the guards (groups 11 and 12) never talk of the expansion.
int32_t draw_topic(const gm_Character* p) {
  uint8_t group = 0;
  if (p && p->beruf)
    group = gm_GetBerufGruppe(p->beruf);
  else if (p && p->job)
    group = gm_GetBerufGruppeByTyp(p->job);
  const int32_t t = rnd_LocalGet(4) + 1;
  // For these groups a draw of 3, which sv_ChooseSaying fills from kriminalitaet, turns into 4,
  // the steuerWert topic. Topic 4 thus comes up in two draws of four for them.
  if ((group == 11 || group == 12) && t == 3) return 4;
  return t;
}

// The saying of the person's current action into text; false for a type without one.
bool action_saying(const HE* a, char* text, int32_t size) {
  for (const ActionSaying& s : kActionSayings) {
    if (s.type != a->type) continue;
    const int32_t id = s.text + (s.variants > 1 ? rnd_LocalGet(uint32_t(s.variants)) : 0);
    const int32_t ref = he_GetData32(a, s.offset);
    if (s.names == kPerson) {
      const gm_Character* who = gm_FindCharacter(ref);
      io_TextBuffer(text, size, id, {io_Int(who ? int32_t(who->slot) : -1)});
    } else if (s.names != kNone) {
      const gm_GebaeudeInst* geb = gm_FindGebaeude(ref);
      const bool owned = geb && geb->besitzer != GM_SLOT_NONE;
      // True with the buffer still empty: the action counts as handled, so no town topic replaces
      // it and the person may stay silent.
      if (s.names == kOwnedBuilding && !owned) return true; // nothing to say of it
      io_TextBuffer(text, size, id, {io_Int(geb ? int32_t(geb->besitzer) : -1), io_Geb(geb)});
    } else {
      io_TextBuffer(text, size, id);
    }
    return true;
  }
  return false;
}

// A town figure of 0 to 1 in five steps of three variants each.
int32_t figure_step(float v) {
  // Written as a negation so that NaN ends up in step 0 along with zero and negative values.
  // Otherwise 0.5 gives 2.5 and step 2, while 1.0 gives 5 and is held at 4.
  if (!(v > 0)) return 0;
  const int32_t s = int32_t(std::trunc(v * 5));
  return s > 4 ? 4 : s;
}

bool text_present(int32_t id) {
  const char* t = id >= 0 && id < TXT_MAX_TEXTS ? txt_Texts[id] : nullptr;
  return t && t[0];
}

// The figure may speak where the click happened.
bool place_allows() {
  const gm_GebaeudeInst* geb = lc_OpenBuilding();
  if (!geb) return true;
  const uint8_t k = gm_GebKlasse(geb);
  if (k == kClassPublic) return true;
  return k == kClassTavern && lc_CurRaum && lc_CurRaum->prototype == kRoomTavern;
}

// The object's figure is shown: a hidden object counts when its attached sub-object is.
bool shown(const d3_Object* o) {
  if (!o) return false;
  if (o->type != D3_TYPE_HIDDEN) return true;
  return o->child && o->child->type != D3_TYPE_HIDDEN;
}

} // namespace

void sv_ResetSpeechBubbles() {
  for (sv_SpeechBubble& b : sv_Bubbles) free_slot(b);
}

void sv_AddSpeechBubble(ch_Character* figure, int32_t text_id, const char* text) {
  if (!figure || figure->universe != d3_CurrentUniversePtr) return;
  // One bubble per figure: clicking a speaker again neither replaces the saying nor extends its
  // time.
  for (const sv_SpeechBubble& b : sv_Bubbles)
    if (b.figure == figure) return;
  const uint32_t now = tb_Ticks.load();
  sv_SpeechBubble* slot = nullptr;
  for (sv_SpeechBubble& b : sv_Bubbles)
    if (!b.figure) {
      slot = &b;
      break;
    }
  // With all slots taken, the search runs from the end and overwrites the first bubble set before
  // this tick, which need not be the oldest. If all of them were set in this very tick, the new
  // saying is dropped.
  if (!slot)
    for (int i = SV_BUBBLES - 1; i >= 0 && !slot; --i)
      if (sv_Bubbles[i].stamp < now) slot = &sv_Bubbles[i];
  if (!slot) return;
  // Releases the previous speaker's hook before the slot changes hands; without this, that figure
  // would keep a callback for a bubble it no longer has.
  free_slot(*slot);
  slot->stamp = now;
  slot->figure = figure;
  slot->value = text_id;
  figure->on_delete = forget_figure;
  if (text) std::snprintf(slot->text, sizeof slot->text, "%s", text);
}

// Returns a text id with the buffer empty, or -1 with the finished text in the buffer, which is
// empty when there is nothing to say. The current action comes first, then a town topic, and a
// running comment event can override either.
int32_t sv_ChooseSaying(const gm_Character* p, char* text, int32_t size) {
  text[0] = 0;
  int32_t topic = draw_topic(p);
  int32_t id = -1;
  if (const HE* a = p ? he_FromRef(p->handlung) : nullptr) {
    if (action_saying(a, text, size))
      topic = 0;
    else
      topic = draw_topic(p);
  }
  // Sets a fallback that the town topics refine below. It matters when topic 5 takes over and
  // finds no rumour: the first text of the drawn topic is then used, or, after an action saying,
  // id stays -1 and the action's text stands.
  if (topic >= 1 && topic <= 4) id = SV_TXT_TOPIC + SV_TOPIC_STEP * topic;
  if (he_FindFirst(1, HE_KEY_TYPE, int32_t(SV_HE_EVENT_COMMENTS)) && rnd_LocalGet(2) == 0) topic = 5;
  const int32_t base = SV_TXT_TOPIC + SV_TOPIC_STEP * topic;
  stadt_Zensus z = {};
  switch (topic) {
  case 1:
  case 3:
  case 4: {
    stadt_GetZensus(&z);
    const float v = topic == 1 ? z.arbeitslosenQuote : topic == 3 ? z.kriminalitaet : z.steuerWert;
    // Three variants per step: step 2 with variant 1 gives base + 7.
    id = base + figure_step(v) * 3 + rnd_LocalGet(3);
    break;
  }
  case 2:
    id = base + figure_step(stadt_CalcAusbauGrad()) * 3 + rnd_LocalGet(3);
    break;
  case 5: {
    // The rumour: one of the non-empty texts from t - 4 on, the ones counted.
    const int32_t t = hst_Historie.label[1];
    // A smaller position would make t - 4 negative. With t at 100 the candidates are 96 to 99; if
    // 98 is empty, counting stops there and only 96 or 97 can be drawn.
    if (t < kRumourVariants) break;
    int32_t n = 0;
    while (n < kRumourVariants && text_present(t - kRumourVariants + n)) ++n;
    if (n > 0) id = t - kRumourVariants + rnd_LocalGet(uint32_t(n));
    break;
  }
  default:
    break;
  }
  // An event's rumour may replace an action saying already written, so the buffer is cleared to
  // leave the id as the only result.
  if (id >= 0) text[0] = 0;
  return id;
}

void sv_SpeechClickStep() {
  if (!inp_Frame.left_released || inp_Frame.right_drag) return;
  const sv_PickSet& h = sv_PickState.hover;
  ch_Character* figure = nullptr;
  const gm_Character* person = h.person;
  // A person leads to his figure directly. Without one, a bare scene object is looked up, but not
  // if the pick also names an objekt or a building; person then stays null, and only town topics
  // or a rumour can come up.
  if (person)
    figure = gm_GetCharFigur(person);
  else if (h.object && !h.objekt && !h.gebaeude)
    figure = ch_FindByObject(h.object);
  if (!figure || !(figure->flags & SV_FIGURE_SPEAKS) || !place_allows()) return;
  char text[SV_BUBBLE_TEXT];
  const int32_t id = sv_ChooseSaying(person, text, int32_t(sizeof text));
  if (id >= 0)
    sv_AddSpeechBubble(figure, id, nullptr);
  else if (text[0])
    sv_AddSpeechBubble(figure, -1, text);
}

void sv_DrawSpeechBubbles() {
  const uint32_t now = tb_Ticks.load();
  // Expiry runs before the surface check, so bubbles age even while nothing can be drawn. The
  // unsigned difference holds across a wrap of the tick counter.
  for (sv_SpeechBubble& b : sv_Bubbles)
    if (b.figure && now - b.stamp > SV_BUBBLE_TICKS) free_slot(b);
  if (!d2_WorkSurface) return;
  const int32_t font = d2_FontEntry;
  bool set = false;
  for (sv_SpeechBubble& b : sv_Bubbles) {
    // Bubbles of another universe are skipped but keep their slot, and show again if that universe
    // returns before they expire.
    if (!b.figure || b.figure->universe != d3_CurrentUniversePtr) continue;
    d3_Object* o = b.figure->object;
    int32_t r[4];
    if (!shown(o) || o->universe != d3_CurrentUniversePtr || !d3_GetObjectScreenRect(o, r)) continue;
    char line[SV_BUBBLE_TEXT];
    if (b.text[0]) {
      std::snprintf(line, sizeof line, "%s", b.text);
    } else {
      line[0] = 0;
      io_TextBuffer(line, int32_t(sizeof line), b.value);
    }
    if (!line[0]) continue;
    // The font is switched once, at the first bubble really drawn, and put back after the loop.
    // The letter's distance from 'A' is the offset: 'C' would be d2_GfxFont + 2.
    if (!set && d2_GfxFont >= 0) d2_SetFont(d2_GfxFont + (SV_BUBBLE_FONT - 'A'));
    set = true;
    // Centred over the figure's screen rectangle and raised above its top edge: with sides at 100
    // and 140 the middle of the bubble lies at 120.
    const int32_t x = (r[0] + r[2]) / 2 - SV_BUBBLE_W / 2, y = r[1] - SV_BUBBLE_RISE;
    d2_DrawText(x, y, SV_BUBBLE_W, SV_BUBBLE_H, d2_WorkSurface, line, SV_BUBBLE_TEXT_FLAGS);
    d2_AddRedrawRect(x, y, SV_BUBBLE_W, SV_BUBBLE_H);
  }
  if (set && font >= 0) d2_SetFont(font);
}
