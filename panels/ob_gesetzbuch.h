// The law books of the town hall's office room: the constitution, the tax law and the criminal
// law as open books in the scene, each law a line with its current value, and the small
// information page a line opens on top of the book. They only read the laws.
#pragma once
#include <cstdint>

#include "display/io_text.h"

constexpr const char* OB_FORM_GESETZBUCH = "Buch\\Gesetzbuch";
constexpr const char* OB_FORM_GESETZ_INFO = "Gesetze\\Gesetzbuch_Info";
constexpr const char* OB_BUCH_MODELL = "Buch"; // the open book put in place of the closed one
constexpr const char* OB_GESETZ_ZEILE = "%it$1>%s$N$0>";
constexpr int32_t OB_TXT_SEITE = 5703; // the page number
constexpr int32_t OB_GESETZ_TEXTE = 5;  // text ids a law takes

struct ob_Gesetzbuch {
  int32_t nummer;
  const char* objekt; // the closed book in the scene
  int32_t titel;
  int32_t erster_text;
  int erstes_gesetz;
  int gesetze;
  int links; // lines on the left page
};
// The book of that number (273 to 275), or null.
const ob_Gesetzbuch* ob_FindGesetzbuch(int32_t nummer);

// The value argument of a law by its display kind: the number itself (kind 0) or the value's
// text (4113, 4122, 4128 + value for kinds 1 to 3).
io_Arg ob_GesetzWert(int32_t kind, int32_t value);

// Opens the book, lists its laws and opens a line's information page; a right click closes.
// Any other number returns at once.
void ob_OpenGesetzbuch(int32_t nummer);
// The information page of the law whose name is text t (its line t + 1 takes t and the value,
// its explanation is t + 2); returns when closed.
void ob_ShowGesetzInfo(int32_t t, io_Arg wert);

void ob_InstallGesetzbuchHooks();
