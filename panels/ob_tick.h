// Object panels at the clock tick: the timed effects of items.
#pragma once

// Expires the timed effects of items.
void ob_ItemsAblauf();
