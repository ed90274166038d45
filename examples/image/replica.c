/* One replica of the application. Built twice (REPLICA=1 and REPLICA=2): the two
 * copies run the same code on their own data, and the scheduler compares their votes. */
#include "app.h"

/* Safety data (ctx_speed_i): the same in both replicas at the end of every cycle. The
 * structure comes first in its section, where the input mapping puts the safety array. */
REPLICA_CHK_VAR struct safety_variables REPLICA_NAME(g_safety_variables);
REPLICA_CHK_VAR uint32_t REPLICA_NAME(speed_average__window)[SPEED_WINDOW];

/* Non-checked data (ctx_ticks_i): the replicas start at different instants. */
REPLICA_NCHK_VAR uint32_t REPLICA_NAME(ctx_ticks__ticks);
REPLICA_NCHK_VAR uint32_t REPLICA_NAME(can_frames);

REPLICA_CST const uint32_t REPLICA_NAME(speed_average__weights)[SPEED_WINDOW] = {1, 1, 1, 1};

REPLICA_FN uint32_t REPLICA_NAME(speed_average__average)(uint32_t s1, uint32_t s2, uint32_t s3,
                                                         uint32_t s4) {
    uint32_t lo =
        s1 * REPLICA_NAME(speed_average__weights)[0] + s2 * REPLICA_NAME(speed_average__weights)[1];
    uint32_t hi =
        s3 * REPLICA_NAME(speed_average__weights)[2] + s4 * REPLICA_NAME(speed_average__weights)[3];
    return (lo + hi) / 4;
}

REPLICA_FN void REPLICA_NAME(ctx_speed__set_speed)(uint32_t ss) {
    struct safety_variables* v = &REPLICA_NAME(g_safety_variables);
    v->ctx_speed__speed_measured = ss;
    v->ctx_speed__speed_filtered = (v->ctx_speed__speed_filtered + ss) / 2;
}

REPLICA_FN uint32_t REPLICA_NAME(ctx_speed__get_filtered)(void) {
    return REPLICA_NAME(g_safety_variables).ctx_speed__speed_filtered;
}

REPLICA_FN void REPLICA_NAME(ctx_ticks__tick)(void) {
    uint32_t* t = &REPLICA_NAME(ctx_ticks__ticks);
    *t = *t == 999999 ? 0 : *t + 1;
}

REPLICA_FN void REPLICA_NAME(main_component__initialisation)(void) {
    REPLICA_NAME(g_safety_variables).ctx_speed__speed_measured = 0;
    REPLICA_NAME(g_safety_variables).ctx_speed__speed_filtered = 0;
    REPLICA_NAME(ctx_ticks__ticks) = 0;
    for (int i = 0; i < SPEED_WINDOW; ++i) {
        REPLICA_NAME(speed_average__window)[i] = 0;
    }
}

REPLICA_FN void REPLICA_NAME(itr__tick)(void) {
    uint32_t* w = REPLICA_NAME(speed_average__window);
    uint32_t counts = ptr__speed_sensor_counts[0];
    uint32_t index = counts < CALIBRATION_POINTS ? counts : CALIBRATION_POINTS - 1;
    w[3] = w[2];
    w[2] = w[1];
    w[1] = w[0];
    w[0] = calibration_table[index][1];
    REPLICA_NAME(ctx_speed__set_speed)
    (REPLICA_NAME(speed_average__average)(w[0], w[1], w[2], w[3]));
    REPLICA_NAME(ctx_ticks__tick)();
}

REPLICA_FN void REPLICA_NAME(itr__can_rx)(void) {
    if (ptr__can_rx_buffer[0] != 0) {
        REPLICA_NAME(can_frames)++;
    }
}

REPLICA_FN void REPLICA_NAME(exec_replica)(void) {
    uint32_t speed = REPLICA_NAME(ctx_speed__get_filtered)();
    uint32_t brake = speed > g_global_constants.cst_limits__speed_warning;
#if REPLICA == 1
    shared__vote_r1 = brake;
#else
    shared__vote_r2 = brake;
#endif
    reg_can__send(speed > g_global_constants.cst_limits__speed_max ? 0xFF : speed);
}
