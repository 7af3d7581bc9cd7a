// Town life as the record-field executors call it: the offices a sentenced person loses.
#pragma once
#include <cstdint>

#include "town/amt.h" // amt_ExAmtVerlust: a sentenced person's offices
