// The town scene's binding walks that the template set-up runs: scene objects linked to
// prototypes by their names, the public buildings created from their "gb_" objects, and the
// game record handed down the object tree. A scene object's game record is its user word,
// the handle of the building it shows (the save game keeps it the same way).
#include <cstring>

#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc_init.h"
#include "platform/path.h"

uint32_t init_SceneLink(const d3_Object* obj) {
  if (!obj) return 0;
  char name[D3_NAME_SIZE + 1] = {};
  std::memcpy(name, obj->name, D3_NAME_SIZE);
  char* us = std::strchr(name, '_');
  if (!us) return 0;
  *us = 0;
  const char* prefix = name;
  char* rest = us + 1;
  char* last = std::strrchr(rest, '_');
  if (last && last[1] >= 'A' && last[1] <= 'H' && last[2] == 0) *last = 0;
  bool ob = path_CompareNoCase(prefix, "ob") == 0 || (prefix[0] && path_CompareNoCase(prefix + 1, "ob") == 0);
  if (ob) {
    int p = gm_FindObjektProt(rest);
    return p > 0 ? (1u << 24) | uint32_t(p) : 0;
  }
  if (path_CompareNoCase(prefix, "gb") == 0) {
    int p = gm_FindGebaeudeProt(rest);
    if (p > 0) return (2u << 24) | uint32_t(p);
    if (std::strstr(rest, "KONTOR")) return (2u << 24) | uint32_t(INIT_KONTOR_PROT);
  }
  return 0;
}

int32_t init_LinkSceneObject(d3_Object* obj) { return init_SceneLink(obj) != 0 ? 1 : 0; }

int32_t init_BindCityObject(d3_Object* obj, void*) {
  uint32_t link = init_SceneLink(obj);
  if ((link >> 24) == 2 && obj->type != D3_TYPE_NODE) {
    int prototype = int(link & 0xffffff);
    gm_GebaeudeInst* geb = gm_CreateGebaeude(prototype, GM_SLOT_NONE);
    if (geb) {
      if (prototype == INIT_KONTOR_PROT) {
        const char* us = std::strrchr(obj->name, '_');
        const char* town = us ? us + 1 : "";
        for (int t = 1; t < GM_MAX_STAEDTE; ++t) {
          if (!gm_Staedte[t].name[0] || path_CompareNoCase(gm_Staedte[t].name, town) != 0) continue;
          gm_SetInt32(geb->klassen_daten, 0, t);
          std::memset(geb->name, 0, sizeof geb->name);
          std::memcpy(geb->name, gm_Staedte[t].name, strnlen(gm_Staedte[t].name, sizeof geb->name - 1));
          break;
        }
      }
      gm_SetGeb3DObjekt(geb, obj);
      obj->user = gm_GebaeudeHandle(geb);
    }
  } else if (obj->type == D3_TYPE_NODE && obj->parent) {
    obj->user = obj->parent->user;
  }
  return 1;
}

int32_t init_InheritGameRecord(d3_Object* obj, void*) {
  if (obj->user) return 1;
  int steps = 0;
  for (d3_Object* p = obj->parent; p && steps < GM_MAX_PARENT_STEPS; p = p->parent, ++steps)
    if (p->user) {
      obj->user = p->user;
      break;
    }
  return 1;
}
