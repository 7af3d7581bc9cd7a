// Least body of the network menu.
#include "shell/menus/net_menu.h"

int32_t main_NetworkMenu() { return 0; }
