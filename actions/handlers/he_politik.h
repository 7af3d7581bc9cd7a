// The politicians' walk through the town (type 122) and the office candidates (type 134).
#pragma once

struct HE;

void he_AllocSimPoliticians(HE* action);
void he_RunSimPoliticians(HE* action);
void he_AllocType134(HE* action);
void he_RunType134(HE* action);
