// The frame's polygon list as the engine core calls it; the draw-list issue builds it.
#pragma once

// Empties the polygon list of the frame.
void d3_EmptyPolyList();
