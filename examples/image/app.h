/* Shared declarations of the example application (the speed monitor of
 * examples/bproject): where its elements go and the structures that the input mapping
 * generator looks up. Element names are the model's: machine, two underscores, name. */
#ifndef APP_H
#define APP_H

#include <stdint.h>

#define IN_SECTION(name) __attribute__((section(name)))

/* replica.c is built once per replica; each build gets its own names and sections,
 * so that replica 1 keeps the plain model names the link header refers to. */
#if defined(REPLICA) && REPLICA == 1
#define REPLICA_NAME(n) n
#define REPLICA_FN IN_SECTION(".R1_FN")
#define REPLICA_CST IN_SECTION(".R1_CST")
#define REPLICA_CHK_VAR IN_SECTION(".R1_CHK_VAR")
#define REPLICA_NCHK_VAR IN_SECTION(".R1_NCHK_VAR")
#elif defined(REPLICA) && REPLICA == 2
#define REPLICA_NAME(n) r2__##n
#define REPLICA_FN IN_SECTION(".R2_FN")
#define REPLICA_CST IN_SECTION(".R2_CST")
#define REPLICA_CHK_VAR IN_SECTION(".R2_CHK_VAR")
#define REPLICA_NCHK_VAR IN_SECTION(".R2_NCHK_VAR")
#endif

#define SPEED_WINDOW 4
#ifndef CALIBRATION_POINTS /* a build option enlarges the table */
#define CALIBRATION_POINTS 30000
#endif

/* Constants group: implementations cst_limits_i and cst_wheel_i. */
struct global_constants {
    uint32_t cst_limits__speed_max;
    uint32_t cst_limits__speed_warning;
    uint32_t cst_wheel__wheel_perimeter_mm;
    uint32_t cst_wheel__pulses_per_turn;
};

/* Safety data group: implementation ctx_speed_i, compared between the replicas. */
struct safety_variables {
    uint32_t ctx_speed__speed_measured;
    uint32_t ctx_speed__speed_filtered;
};

/* Byte size of every member of the safety data, for the cross-replica check. */
struct safety_variables_size {
    uint32_t ctx_speed__speed_measured;
    uint32_t ctx_speed__speed_filtered;
};

extern const struct global_constants g_global_constants;
extern const struct safety_variables_size g_safety_variables_size;
/* Sensor pulse rate to speed, per wheel wear step. */
extern const uint16_t calibration_table[CALIBRATION_POINTS][2];

/* Shared between the replicas: each replica posts its vote, the scheduler compares. */
extern volatile uint32_t shared__vote_r1;
extern volatile uint32_t shared__vote_r2;
extern volatile uint32_t shared__cycle_count;

/* PIC register group: implementation reg_can_i, written by both replicas. */
extern volatile uint32_t reg_can__can_tx_buffer;
extern volatile uint32_t reg_can__can_control;

/* Driver buffers that the replicas reach through pointers only. */
extern volatile uint8_t can_rx_buffer[64];
extern volatile uint32_t speed_sensor_counts[4];
extern volatile uint8_t* volatile ptr__can_rx_buffer;
extern volatile uint32_t* volatile ptr__speed_sensor_counts;

extern uint32_t main_component__mode;

uint32_t can_driver_read(void);
void reg_can__send(uint32_t bb);
void watchdog_kick(void);

/* Replica entry points (replica 1 names; replica 2 carries the r2__ prefix). */
void main_component__initialisation(void);
void exec_replica(void);
void itr__tick(void);
void itr__can_rx(void);
void r2__main_component__initialisation(void);
void r2__exec_replica(void);
void r2__itr__tick(void);
void r2__itr__can_rx(void);

#endif
