// Town-life services: the building sites by name and a person's age.
#include "town/town_services.h"

#include "gamestate/gm.h"
#include "gamestate/commands/cm_request.h"
#include "platform/path.h"
#include "town/ew_persons.h"
#include "town/gs.h"

#include <cstddef>

#include <cstring>

stadt_Bauplatz* rd_FindBauplatz(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < stadt_BauplatzCount && i < TOWN_MAX_BAUPLAETZE; ++i) {
    char n[sizeof stadt_Bauplaetze[i].name + 1] = {};
    std::memcpy(n, stadt_Bauplaetze[i].name, sizeof stadt_Bauplaetze[i].name);
    if (path_CompareNoCase(n, name) == 0) return &stadt_Bauplaetze[i];
  }
  return nullptr;
}

stadt_Bauplatz* rd_AddBauplatz(const char* name, const float unten[3], const float oben[3]) {
  if (!name || !name[0] || stadt_BauplatzCount < 0 || stadt_BauplatzCount >= TOWN_MAX_BAUPLAETZE) return nullptr;
  stadt_Bauplatz& b = stadt_Bauplaetze[stadt_BauplatzCount++];
  std::memset(&b, 0, sizeof b);
  std::memcpy(b.name, name, strnlen(name, sizeof b.name - 1));
  for (int k = 0; k < 3; ++k) {
    b.unten[k] = unten ? unten[k] : 0.0f;
    b.oben[k] = oben ? oben[k] : 0.0f;
  }
  return &b;
}


// The age and the top vitality of that age: the decline years past the peak age applied to
// the top at the peak, in one packet.
int32_t ew_SetAlter(gm_Character* person, int32_t age) {
  if (!person || age < 0 || age > 0xffff) return -1;
  float top = person->vitalitaet[2];
  for (int32_t y = 0; y < int32_t(float(age) - person->vitalitaet[4]) && y < 0xffff; ++y)
    top = ew_AbnahmeSchritt(top, person->vitalitaet[1]);
  int32_t bits;
  std::memcpy(&bits, &top, 4);
  if (!cm_BeginDeltaPacket(person, person->id)) return -1;
  if (cm_AddValue(2, 1, int(offsetof(gm_Character, age)), age) != 0) return -1;
  if (cm_AddValue(4, 1, int(offsetof(gm_Character, vitalitaet) + 12), bits) != 0) return -1;
  return cm_SendValuePacket();
}

