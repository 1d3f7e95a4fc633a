/*
 * Runs the show's four set-up steps once, in a fixed order.
 */
#include "setup_show.h"

#include "assets.h"
#include "tear.h"
#include "timeline.h"
#include "triangle_field.h"

void setup_show()
{
    load_all_images();
    register_show_syncs();
    seed_triangle_field();
    clear_tear();
}
