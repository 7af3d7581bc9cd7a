// Titles by wealth: at each round begin the deciding machine checks every person against the
// thresholds and requests one step up at most; heads get the title award, the others the
// field at once, and the rise from rank 1 to 2 waits for a visit to the town hall.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/rnd.h"
#include "town/gs.h"

const int32_t gs_TitelSchwelle[GS_TITEL_RAENGE] = {0, 160000, 320000, 640000, 1600000, 3200000, 6400000};

namespace {

constexpr uint8_t kTitelVergabe = 105;
constexpr int kRathausObjekt = 272;
constexpr int32_t kTextRathaus = 4656;
constexpr int32_t kIcon = 1412;

bool is_head(const gm_Character* p) { return p->kind == 6 || p->kind == 7; }

void award(const gm_Character* head, uint8_t rank, int32_t promoted_id, int32_t hours, int32_t minutes) {
  HE_request r = he_NewRequest(kTitelVergabe, head->id, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
  r.start_date.hour = 7;
  r.start_date.minute = 0;
  r.start_date.second = 0;
  if (hours || minutes) gm_AddTime(&r.start_date, hours, minutes, 0);
  r.data[0] = rank;
  std::memcpy(r.data + 4, &promoted_id, 4);
  cm_RequestAllocHE(&r);
}

// The town hall's notice: bit 14 set, and a head told to go there.
void town_hall_notice(gm_Character* p) {
  gm_GebaeudeInst* rathaus = eval_FindSonderGeb(1);
  gm_ObjektInst* obj = rathaus ? gm_FindFirstObjekt(gm_FirstObjekt(rathaus), 2, GM_OQ_PROT, kRathausObjekt, GM_OQ_RECURSE) : nullptr;
  if (!obj) return;
  cm_RequestSetBits(p->id, int32_t(offsetof(gm_Character, flags)), 4, int32_t(GS_FLAG_RATHAUS_TITEL),
                    int32_t(GS_FLAG_RATHAUS_TITEL));
  if (!is_head(p)) return;
  char name[40];
  std::snprintf(name, sizeof name, "%.16s %.16s", p->vorname, p->nachname);
  he_MessageBoxQuickjump(p->id, p->id, kTextRathaus, 0, kIcon, rathaus->id, obj->id, nullptr, "_NACHRICHTEN_HS_25",
                         {io_Str(name)});
}

} // namespace

void gs_UpdateTitel(uint16_t slot) {
  if (slot >= GM_MAX_CHARACTERS) return;
  gm_Character* p = &gm_Characters[slot];
  if (p->slot == GM_SLOT_NONE || p->kind == 0 || p->kind >= 10 || !p->active) return;
  int32_t w = eval_GetVermoegen(p);
  int t = p->titel;
  if (t == 1 && w > gs_TitelSchwelle[2]) {
    town_hall_notice(p);
    return;
  }
  if (t >= GS_TITEL_RAENGE - 1 || w <= gs_TitelSchwelle[t + 1]) return;
  uint8_t n = uint8_t(t + 1);
  if (is_head(p)) {
    award(p, n, p->id, 0, 0);
  } else {
    uint8_t rank = n;
    if (cm_BeginDeltaPacket(p, p->id)) {
      cm_AddValue(1, 1, int(offsetof(gm_Character, titel)), rank);
      cm_SendValuePacket();
    }
  }
  if (p->kind < 5) return;
  // The other heads hear of it, as many as there are human players at most.
  int told = 0, most = sv_HumanPlayers > 1 ? int(sv_HumanPlayers) : 1;
  for (const gm_Character& h : gm_Characters) {
    if (told >= most) break;
    if (h.slot == GM_SLOT_NONE || !is_head(&h) || h.id == p->id) continue;
    int32_t hours = 0, minutes = 0;
    if (p->kind == 5) { // a local draw: the delay travels in the request
      hours = int32_t(rnd_LocalGet(4));
      minutes = int32_t(rnd_LocalGet(8)) * 7;
    }
    award(&h, n, p->id, hours, minutes);
    ++told;
  }
}

void gs_UpdateAlleTitel() {
  for (uint16_t s = 0; s < GM_MAX_CHARACTERS; ++s) gs_UpdateTitel(s);
}
