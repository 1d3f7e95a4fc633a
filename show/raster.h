// Flat-shaded triangles, walked row by row with 16.16 fixed-point edges; each
// row goes to the replaceable span_routine, which draws into span_target
// (a 400 by 300 frame, pitch 400). Spans take their ends in either order,
// drop rows outside 0..299 and clamp columns to 0..399 with the right end
// exclusive, so column 399 is never written by a span.
#pragma once
#include <cstdint>

typedef void SpanRoutine(int32_t x0, int32_t x1, int32_t y, uint32_t colour);

extern SpanRoutine* span_routine;  // span_fill until the field first draws
extern uint32_t* span_target;

void span_fill(int32_t x0, int32_t x1, int32_t y, uint32_t colour);  // stores colour
void span_add(int32_t x0, int32_t x1, int32_t y, uint32_t colour);   // adds, saturating per lane

// Every row from the top vertex to the bottom one reaches span_routine, even
// rows outside the frame.
void draw_flat_triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                        uint32_t colour);

