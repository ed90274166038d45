/* Shared declarations of the example application: the section placement of its
 * elements and the structures that the input mapping generator looks up. */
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

#define SPEED_HISTORY 8
#define CALIBRATION_POINTS 30000

/* Global constants of the model (implementations train_params and speed_limits). */
struct global_constants {
    uint32_t train_params__wheel_diameter_mm;
    uint32_t train_params__pulses_per_turn;
    uint32_t train_params__axle_count;
    uint32_t speed_limits__max_speed_kmh;
    uint32_t speed_limits__warning_margin_kmh;
    uint32_t speed_limits__emergency_margin_kmh;
};

/* Checked data of one replica (implementations speed_monitor and brake_control). */
struct safety_variables {
    uint32_t speed_monitor__current_speed;
    uint32_t speed_monitor__overspeed;
    uint32_t brake_control__command;
    uint32_t brake_control__applied_cycles;
};

/* Byte size of every member of the checked data, for the cross-replica check. */
struct safety_variables_size {
    uint32_t speed_monitor__current_speed;
    uint32_t speed_monitor__overspeed;
    uint32_t brake_control__command;
    uint32_t brake_control__applied_cycles;
};

extern const struct global_constants g_global_constants;
extern const struct safety_variables_size g_safety_variables_size;
extern const uint16_t calibration_table[CALIBRATION_POINTS][2];

/* Shared between the replicas: each replica posts its vote, the scheduler compares. */
extern volatile uint32_t shared__vote_r1;
extern volatile uint32_t shared__vote_r2;
extern volatile uint32_t shared__cycle_count;

/* Driver buffers that the replicas reach through pointers only. */
extern volatile uint8_t can_rx_buffer[64];
extern volatile uint32_t speed_sensor_counts[4];
extern volatile uint8_t* volatile ptr__can_rx_buffer;
extern volatile uint32_t* volatile ptr__speed_sensor_counts;

extern uint32_t main_component__mode;

uint32_t can_driver_read(void);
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
