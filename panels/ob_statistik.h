// The town model's two developer windows, opened from the town hall: the inhabitants and
// the building classes' sums, and the first tax kind's history of 17 rounds.
#pragma once

void stadt_ShowStatistik();
void stadt_ShowSteuern();
// Installs both into the world's hook table.
void ob_InstallStatistikHooks();
