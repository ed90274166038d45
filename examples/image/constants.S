/* Constants common to both replicas and the calibration data of the speed sensor. */
#include "app.h"

        .section .R_S_CST,"a"
        object  g_global_constants, 16
        .word   250                     /* cst_limits__speed_max */
        .word   230                     /* cst_limits__speed_warning */
        .word   2890                    /* cst_wheel__wheel_perimeter_mm */
        .word   64                      /* cst_wheel__pulses_per_turn */

        object  g_safety_variables_size, 8
        .word   4                       /* ctx_speed__speed_measured */
        .word   4                       /* ctx_speed__speed_filtered */

/* const uint16_t calibration_table[CALIBRATION_POINTS][2]: pulse rate to speed pairs
 * {i * 2, i / 120}; large enough that readelf lists its size in hexadecimal. */
        .section .NR_CST,"a"
        object  calibration_table, CALIBRATION_POINTS * 4
        .set    .Lrow, 0
        .rept   CALIBRATION_POINTS
        .hword  (.Lrow * 2) & 0xffff, .Lrow / 120
        .set    .Lrow, .Lrow + 1
        .endr
