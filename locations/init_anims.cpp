// The room animations by building class: the names below a figure's model folder that a
// room preloads for the figures in it. A row holds 36 names of 48 characters; only the first
// 16 are used.
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "locations/init_scene.h"
#include "locations/lc.h"

// Gives the figures of a room their animations in advance, chosen by the building's class.
// lc_PreloadRoomAnims is the way in: it takes the class of the building, fetches that class's row
// with lc_FindRaumAnimation, packs the filled names into a local array and walks the character
// table, calling the engine's preload hook for each figure tied to the building. The table is
// constant and the array holds pointers into it, so no string is copied here. Names left out at
// the end of a row are zero-filled by the language, and the loops take an empty first character as
// "no name".
const lc_RaumAnimation lc_RaumAnimationen[LC_RAUM_ANIM_ROWS] = {
    {20, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "gestik/kinn_kratzen", "gestik/kopf_kratzen", "gestik/bein_kratzen", "arbeit/mist_schaufeln", "arbeit/neufegen2", "arbeit/schweissab", "arbeit/schmieden", "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "spezial/einhand_vom_tisch", "gestik/herranwinken"}},
    {5, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "gestik/gespraech1", "gestik/kopf_nicken", "gestik/steh_noise7", "gestik/kopf_schuetteln", "gestik/durch_haar_fahr", "gestik/kinn_kratzen", "gestik/kopf_kratzen", "gestik/haende_reiben", "arbeit/schreiben"}},
    {7, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "sitzend/hinsetzen", "sitzend/aufstehen", "gestik/manipulieren_stehend", "gestik/kopf_schuetteln", "gestik/durch_haar_fahr", "gestik/bein_kratzen", "gestik/zeigen", "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "arbeit/neufegen2", "gestik/gespraech1"}},
    {6, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "sitzend/sitz_noise2", "sitzend/sitz_noise3", "sitzend/sitz_noise4", "sitzend/sitz_noise5", "sitzend/aufstehen", "sitzend/hinsetzen", "sitzend/wuerfeln", "spezial/meckern"}},
    {8, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "gestik/manipulieren_sitzend", "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "spezial/auf_tisch_legen", "spezial/meckern", "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise3", "sitzend/sitz_noise4", "sitzend/sitz_noise5", "sitzend/sitzgespraech3", "gestik/gespraech1"}},
    {14, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise3", "spezial/meckern", "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "spezial/auf_tisch_legen", "arbeit/umruehren_auftisch", "sitzend/sitz_noise4", "sitzend/sitz_noise5", "gestik/zeigen", "gestik/kinn_kratzen"}},
    {15, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "gestik/steh_noise9", "gestik/durch_haar_fahr", "spezial/einhand_vom_tisch", "arbeit/neufegen2", "arbeit/schweissab", "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise2", "sitzend/sitz_noise3", "sitzend/sitz_noise4", "sitzend/sitz_noise5", "gestik/bein_kratzen"}},
    {16, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "gestik/kopf_kratzen", "gestik/bein_kratzen", "arbeit/schoepfen"}},
    {18, {"sitzend/sitz_noise4", "sitzend/sitz_noise5", "gestik/gespraech1", "gestik/kopf_nicken", "gestik/steh_noise7", "gestik/kopf_schuetteln", "gestik/durch_haar_fahr", "gestik/zeigen", "gestik/kinn_kratzen", "gestik/kopf_kratzen", "gestik/bein_kratzen", "gestik/herranwinken", "gestik/gespraech5", "gestik/gespraech6", "gestik/manipulieren_hockend", "bewegung/dreh_90_links"}},
    {19, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise2", "sitzend/sitz_noise3", "sitzend/sitz_noise4", "sitzend/sitz_noise5", "sitzend/sitzgespraech1", "sitzend/sitzgespraech2", "sitzend/sitzgespraech3", "sitzend/sitzgespraech4", "sitzend/sitzgespraech5", "sitzend/sitzgespraech6", "sitzend/sitzgespraech7"}},
    {9, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "spezial/auf_tisch_legen", "gestik/zeigen", "gestik/gespraech1", "gestik/kopf_nicken", "gestik/steh_noise7", "gestik/kopf_schuetteln", "gestik/durch_haar_fahr"}},
    {13, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "arbeit/schreiben", "arbeit/schoepfen", "gestik/zeigen", "kampf/stechen", "kampf/streich"}},
    {21, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "spezial/einhand_vom_tisch", "spezial/runterbeug_such", "arbeit/schweissab", "arbeit/schmieden", "arbeit/saegen", "arbeit/hobeln", "arbeit/neufegen2", "sitzend/sitz_noise3", "sitzend/sitz_noise4", "sitzend/sitz_noise5", "gestik/kinn_kratzen"}},
    {11, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "spezial/einhand_vom_tisch", "arbeit/schreiben", "arbeit/schoepfen", "arbeit/schmieden", "arbeit/schweissab", "arbeit/baumfaellen", "gestik/kinn_kratzen", "gestik/kopf_kratzen", "gestik/bein_kratzen", "gestik/herranwinken", "gestik/gespraech1", "gestik/gespraech5", "gestik/gespraech6"}},
    {22, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "gestik/bein_kratzen", "gestik/herranwinken", "gestik/zeigen", "spezial/meckern", "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "spezial/auf_tisch_legen", "arbeit/zapfen", "arbeit/umruehren_auftisch", "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise2", "sitzend/sitz_noise3"}},
    {1, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise2", "sitzend/sitz_noise3", "sitzend/sitz_noise4", "sitzend/sitz_noise5", "gestik/steh_noise7", "gestik/steh_noise8", "gestik/steh_noise9", "gestik/gespraech1", "gestik/kopf_nicken", "gestik/kopf_schuetteln", "gestik/durch_haar_fahr"}},
    {4, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen"}},
    {12, {"bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen", "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "arbeit/hacken", "arbeit/mist_schaufeln", "arbeit/schweissab", "gestik/manipulieren_stehend", "gestik/bein_kratzen", "gestik/manipulieren_hockend"}},
};

// Searches the rows from the top, since they are not sorted by class; with two rows for one class
// the first would win. The pointer leads into the constant table, so the caller must not free it.
// A class without a row, such as 2, 3, 10 or 17, gives null, which both other functions here
// accept.
const lc_RaumAnimation* lc_FindRaumAnimation(uint8_t klasse) {
  for (const lc_RaumAnimation& row : lc_RaumAnimationen)
    if (row.klasse == klasse) return &row;
  return nullptr;
}

// Counts the filled names among the first LC_RAUM_ANIM_USED. The loop condition tests the row as
// well, so a null row gives 0. It skips empty entries instead of stopping at the first one, the
// same filter as the packing loop below, so both reach the same number: the row of class 4 gives
// 3, that of class 16 gives 6.
int32_t lc_CountRaumAnimation(const lc_RaumAnimation* row) {
  int32_t n = 0;
  for (int32_t i = 0; row && i < LC_RAUM_ANIM_USED; ++i)
    if (row->names[i][0]) ++n;
  return n;
}

// Covers the figures as they stand at the time of the call; one that joins the building later is
// not reached by it. A null building or a class without a row ends it before the character table
// is touched.
void lc_PreloadRoomAnims(gm_GebaeudeInst* geb) {
  if (!geb) return;
  const lc_RaumAnimation* row = lc_FindRaumAnimation(gm_GebKlasse(geb));
  if (!row) return;
  // Large enough for a full row, since the loop below adds at most one pointer per index.
  const char* names[LC_RAUM_ANIM_USED];
  int32_t count = 0;
  // Moves the filled names to the front without gaps. Entries from count upwards stay
  // uninitialised and must not be read, which is why the hook gets the count along with the array.
  for (int32_t i = 0; i < LC_RAUM_ANIM_USED; ++i)
    if (row->names[i][0]) names[count++] = row->names[i];
  for (gm_Character& c : gm_Characters) {
    // A free table entry has no person behind it, so it is left out before its figure is asked
    // for.
    if (c.slot == GM_SLOT_NONE) continue;
    ch_Character* fig = gm_GetCharFigur(&c);
    if (!fig) continue;
    // One tie is enough: the person works here, or his figure is in the building now. A worker who
    // is out is therefore preloaded, and so is a visitor employed elsewhere; the entry is skipped
    // when both tests fail.
    if (gm_GetArbeitsplatz(&c) != geb && ch_GetBuildingId(fig) != geb->id) continue;
    d3_Hook.ch_PreloadAnims(fig, count, names);
  }
}
