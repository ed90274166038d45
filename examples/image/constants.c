/* Constants common to both replicas and the calibration data of the speed sensor. */
#include "app.h"

/* exec_replica compares strictly: a filtered speed of 230 does not brake yet and 231 does, while
   250 is still sent as it is. */
IN_SECTION(".R_S_CST")
const struct global_constants g_global_constants = {
    .cst_limits__speed_max = 250,
    .cst_limits__speed_warning = 230,
    .cst_wheel__wheel_perimeter_mm = 2890,
    .cst_wheel__pulses_per_turn = 64,
};

/* The sizes are taken from uint32_t, not from struct safety_variables, so a member that changes
   its type there must be changed here too. */
IN_SECTION(".R_S_CST")
const struct safety_variables_size g_safety_variables_size = {
    .ctx_speed__speed_measured = sizeof(uint32_t),
    .ctx_speed__speed_filtered = sizeof(uint32_t),
};

/* Pulse rate to speed pairs; large enough that readelf lists its size in hexadecimal. */
#define ROW(i) \
    { (uint16_t)((i)*2), (uint16_t)((i) / 120) }
/* The argument is passed on without parentheses, which works because these levels only add to it;
   ROW puts them in before it multiplies and divides. */
#define ROW10(i)                                                                                \
    ROW(i), ROW(i + 1), ROW(i + 2), ROW(i + 3), ROW(i + 4), ROW(i + 5), ROW(i + 6), ROW(i + 7), \
        ROW(i + 8), ROW(i + 9)
#define ROW100(i)                                                                        \
    ROW10(i), ROW10(i + 10), ROW10(i + 20), ROW10(i + 30), ROW10(i + 40), ROW10(i + 50), \
        ROW10(i + 60), ROW10(i + 70), ROW10(i + 80), ROW10(i + 90)
#define ROW1000(i)                                                                 \
    ROW100(i), ROW100(i + 100), ROW100(i + 200), ROW100(i + 300), ROW100(i + 400), \
        ROW100(i + 500), ROW100(i + 600), ROW100(i + 700), ROW100(i + 800), ROW100(i + 900)
#define ROW10000(i)                                                                         \
    ROW1000(i), ROW1000(i + 1000), ROW1000(i + 2000), ROW1000(i + 3000), ROW1000(i + 4000), \
        ROW1000(i + 5000), ROW1000(i + 6000), ROW1000(i + 7000), ROW1000(i + 8000),         \
        ROW1000(i + 9000)

/* Row i holds i * 2 and i / 120, so the last one, 29999, holds 59998 and 249, both within
   uint16_t. The initialisers fill 30000 rows: a larger CALIBRATION_POINTS leaves the rest zero,
   and a smaller one has no room for them. */
IN_SECTION(".NR_CST")
const uint16_t calibration_table[CALIBRATION_POINTS][2] = {ROW10000(0), ROW10000(10000),
                                                           ROW10000(20000)};
