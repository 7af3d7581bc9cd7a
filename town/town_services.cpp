// Town-life services: stand-in bodies until the census comes.
#include "town/town_services.h"

#include "gamestate/gm.h"
#include "gamestate/commands/cm_request.h"
#include "platform/path.h"
#include "town/gs.h"

#include <cstddef>

#include <cstring>

int32_t stadt_GetZensusEinwohner() { return gm_Maerkte[0].einwohner; }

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

int32_t stadt_SendZensus() { return -1; }

float stadt_Einwohner = 0.0f;
float stadt_MoeglicheEinwohner = 0.0f;
float stadt_EinwohnerZuwachs = 0.0f;
gm_Date stadt_EinwohnerDatum = {};

void stadt_ExZensus(const void* block) {
  if (!block) return;
  const uint8_t* b = static_cast<const uint8_t*>(block);
  std::memcpy(StadtZensus, b, sizeof StadtZensus);
  std::memcpy(&stadt_EinwohnerZuwachs, b + TOWN_ZENSUS_ZUWACHS, sizeof stadt_EinwohnerZuwachs);
  std::memcpy(&stadt_EinwohnerDatum, b + TOWN_ZENSUS_DATUM, sizeof stadt_EinwohnerDatum);
  std::memcpy(&stadt_MoeglicheEinwohner, &StadtZensus[TOWN_ZENSUS_MOEGLICHE], sizeof(float));
  std::memcpy(&stadt_Einwohner, &StadtZensus[TOWN_ZENSUS_EINWOHNER], sizeof(float));
}

int32_t ew_SetAlter(gm_Character* person, int32_t age) {
  if (!person || age < 0 || age > 0xffff) return -1;
  if (!cm_BeginDeltaPacket(person, person->id)) return -1;
  if (cm_AddValue(2, 1, int(offsetof(gm_Character, age)), age) != 0) return -1;
  return cm_SendValuePacket();
}

void stadt_AddKriminalitaet(int32_t, uint8_t, int32_t*, int32_t*) {}
int32_t stadt_ExKatastrophenTrigger(const uint8_t*) { return 0; }
