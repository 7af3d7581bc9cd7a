// The driver's market (--market): the day's market supervisor requested at 06:00 by the
// machine that decides, as the round loop does, and after every clock tick one line with each
// traded good of the market: its stall stock, demand and price. The clock then ticks one second
// more each hour, as the game's finer ticks do, so that the supervisor runs every hour.
#pragma once
#include <cstdint>
#include <cstdio>

struct cm_Command;

void drv_MarktStart(bool on, FILE* out);
bool drv_MarktOn();
// The seconds each hourly tick adds beyond the hour.
int32_t drv_MarktTickSeconds();
// The day's supervisor, on the machine that decides.
void drv_MarktRequest(bool decides);
// After each executed command: a clock tick prints the market's line.
void drv_MarktCommand(const cm_Command* cmd);
