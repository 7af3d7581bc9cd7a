// Object panels: the item uses the game model asks about.
#pragma once
#include <cstdint>

struct gm_Character;

// 1 when the person carries an active item of that object prototype, else 0.
int ob_HasActiveItem(const gm_Character* person, int prototype);
