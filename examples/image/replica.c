/* One replica of the application. Built twice (REPLICA=1 and REPLICA=2): the two
 * copies run the same code on their own data, and the scheduler compares their votes. */
#include "app.h"

/* Checked data: the same in both replicas at the end of every cycle. The structure
 * comes first in its section, where the input mapping expects the safety array. */
REPLICA_CHK_VAR struct safety_variables REPLICA_NAME(g_safety_variables);
REPLICA_CHK_VAR uint32_t REPLICA_NAME(speed_monitor__history)[SPEED_HISTORY];

/* Non-checked data: diagnostics, allowed to differ between replicas. */
REPLICA_NCHK_VAR uint32_t REPLICA_NAME(diag_log__count);
REPLICA_NCHK_VAR uint32_t REPLICA_NAME(diag_log__last_event);

REPLICA_CST const uint32_t REPLICA_NAME(speed_monitor__filter_weights)[SPEED_HISTORY] = {
    1, 2, 3, 4, 4, 3, 2, 1};

static REPLICA_FN uint32_t REPLICA_NAME(speed_monitor__filtered)(void) {
    uint32_t sum = 0;
    uint32_t weight = 0;
    for (int i = 0; i < SPEED_HISTORY; ++i) {
        sum += REPLICA_NAME(speed_monitor__history)[i] *
               REPLICA_NAME(speed_monitor__filter_weights)[i];
        weight += REPLICA_NAME(speed_monitor__filter_weights)[i];
    }
    return sum / weight;
}

REPLICA_FN void REPLICA_NAME(speed_monitor__step)(uint32_t counts) {
    for (int i = SPEED_HISTORY - 1; i > 0; --i) {
        REPLICA_NAME(speed_monitor__history)[i] = REPLICA_NAME(speed_monitor__history)[i - 1];
    }
    uint32_t index = counts < CALIBRATION_POINTS ? counts : CALIBRATION_POINTS - 1;
    REPLICA_NAME(speed_monitor__history)[0] = calibration_table[index][1];
    struct safety_variables* v = &REPLICA_NAME(g_safety_variables);
    v->speed_monitor__current_speed = REPLICA_NAME(speed_monitor__filtered)();
    v->speed_monitor__overspeed =
        v->speed_monitor__current_speed > g_global_constants.speed_limits__max_speed_kmh +
                                              g_global_constants.speed_limits__warning_margin_kmh;
}

REPLICA_FN void REPLICA_NAME(brake_control__step)(void) {
    struct safety_variables* v = &REPLICA_NAME(g_safety_variables);
    uint32_t emergency = g_global_constants.speed_limits__max_speed_kmh +
                         g_global_constants.speed_limits__emergency_margin_kmh;
    v->brake_control__command =
        v->speed_monitor__overspeed || v->speed_monitor__current_speed > emergency;
    v->brake_control__applied_cycles =
        v->brake_control__command ? v->brake_control__applied_cycles + 1 : 0;
}

REPLICA_FN void REPLICA_NAME(main_component__initialisation)(void) {
    struct safety_variables* v = &REPLICA_NAME(g_safety_variables);
    v->speed_monitor__current_speed = 0;
    v->speed_monitor__overspeed = 0;
    v->brake_control__command = 1; /* braked until the first valid speed */
    v->brake_control__applied_cycles = 0;
    REPLICA_NAME(diag_log__count) = 0;
}

REPLICA_FN void REPLICA_NAME(itr__tick)(void) {
    REPLICA_NAME(speed_monitor__step)(ptr__speed_sensor_counts[0]);
}

REPLICA_FN void REPLICA_NAME(itr__can_rx)(void) {
    REPLICA_NAME(diag_log__last_event) = ptr__can_rx_buffer[0];
    REPLICA_NAME(diag_log__count)++;
}

REPLICA_FN void REPLICA_NAME(exec_replica)(void) {
    REPLICA_NAME(brake_control__step)();
    struct safety_variables* v = &REPLICA_NAME(g_safety_variables);
#if REPLICA == 1
    shared__vote_r1 = v->brake_control__command;
#else
    shared__vote_r2 = v->brake_control__command;
#endif
}
