/* One replica of the application. Built twice (REPLICA=1 and REPLICA=2): the two
 * copies run the same code on their own data, and the scheduler compares their votes. */
#include "app.h"

/* Safety data (ctx_speed_i): the same in both replicas at the end of every cycle. The
 * structure comes first in its section, where the input mapping puts the safety array. */
        .section REPLICA_CHK_VAR,"aw"
        object  REPLICA_NAME(g_safety_variables), 8
        .space  8
        object  REPLICA_NAME(speed_average__window), 16       /* [SPEED_WINDOW] */
        .space  16

/* Non-checked data (ctx_ticks_i): the replicas start at different instants. */
        .section REPLICA_NCHK_VAR,"aw"
        object  REPLICA_NAME(ctx_ticks__ticks), 4
        .space  4
        object  REPLICA_NAME(can_frames), 4
        .space  4

        .section REPLICA_CST,"a"
        object  REPLICA_NAME(speed_average__weights), 16      /* [SPEED_WINDOW] */
        .word   1, 1, 1, 1

        .section REPLICA_FN,"ax",@progbits

/* uint32_t speed_average__average(uint32_t s1, uint32_t s2, uint32_t s3, uint32_t s4) {
 *     uint32_t lo = s1 * speed_average__weights[0] + s2 * speed_average__weights[1];
 *     uint32_t hi = s3 * speed_average__weights[2] + s4 * speed_average__weights[3];
 *     return (lo + hi) / 4;
 * }
 * The weights are constants of 1. */
        function REPLICA_NAME(speed_average__average)
        addu    $6,$6,$7
        addu    $6,$6,$5
        addu    $6,$6,$4
        jr      $31
        srl     $2,$6,2
        end_function REPLICA_NAME(speed_average__average)

/* void ctx_speed__set_speed(uint32_t ss) {
 *     v->ctx_speed__speed_measured = ss;        v: &g_safety_variables
 *     v->ctx_speed__speed_filtered = (v->ctx_speed__speed_filtered + ss) / 2;
 * } */
        function REPLICA_NAME(ctx_speed__set_speed)
        lui     $3,%hi(REPLICA_NAME(g_safety_variables))
        addiu   $2,$3,%lo(REPLICA_NAME(g_safety_variables))
        sw      $4,%lo(REPLICA_NAME(g_safety_variables))($3)
        lw      $3,CTX_SPEED__SPEED_FILTERED($2)
        addu    $4,$4,$3
        srl     $4,$4,1
        jr      $31
        sw      $4,CTX_SPEED__SPEED_FILTERED($2)
        end_function REPLICA_NAME(ctx_speed__set_speed)

/* uint32_t ctx_speed__get_filtered(void) {
 *     return g_safety_variables.ctx_speed__speed_filtered;
 * } */
        function REPLICA_NAME(ctx_speed__get_filtered)
        lui     $2,%hi(REPLICA_NAME(g_safety_variables)+CTX_SPEED__SPEED_FILTERED)
        jr      $31
        lw      $2,%lo(REPLICA_NAME(g_safety_variables)+CTX_SPEED__SPEED_FILTERED)($2)
        end_function REPLICA_NAME(ctx_speed__get_filtered)

/* void ctx_ticks__tick(void) {
 *     ctx_ticks__ticks = ctx_ticks__ticks == 999999 ? 0 : ctx_ticks__ticks + 1;
 * } */
        function REPLICA_NAME(ctx_ticks__tick)
        lui     $4,%hi(REPLICA_NAME(ctx_ticks__ticks))
        lui     $3,0xf
        lw      $2,%lo(REPLICA_NAME(ctx_ticks__ticks))($4)
        addiu   $3,$3,16959
        beq     $2,$3,1f
        addiu   $2,$2,1
        jr      $31
        sw      $2,%lo(REPLICA_NAME(ctx_ticks__ticks))($4)
1:      or      $2,$0,$0
        jr      $31
        sw      $2,%lo(REPLICA_NAME(ctx_ticks__ticks))($4)
        end_function REPLICA_NAME(ctx_ticks__tick)

/* void main_component__initialisation(void) {
 *     g_safety_variables.ctx_speed__speed_measured = 0;
 *     g_safety_variables.ctx_speed__speed_filtered = 0;
 *     ctx_ticks__ticks = 0;
 *     for (int i = 0; i < SPEED_WINDOW; ++i) speed_average__window[i] = 0;
 * } */
        function REPLICA_NAME(main_component__initialisation)
        lui     $3,%hi(REPLICA_NAME(speed_average__window))
        lui     $4,%hi(REPLICA_NAME(g_safety_variables))
        addiu   $2,$3,%lo(REPLICA_NAME(speed_average__window))
        addiu   $5,$4,%lo(REPLICA_NAME(g_safety_variables))
        sw      $0,%lo(REPLICA_NAME(speed_average__window))($3)
        lui     $3,%hi(REPLICA_NAME(ctx_ticks__ticks))
        sw      $0,%lo(REPLICA_NAME(g_safety_variables))($4)
        sw      $0,4($2)
        sw      $0,CTX_SPEED__SPEED_FILTERED($5)
        sw      $0,%lo(REPLICA_NAME(ctx_ticks__ticks))($3)
        sw      $0,8($2)
        jr      $31
        sw      $0,12($2)
        end_function REPLICA_NAME(main_component__initialisation)

/* void itr__tick(void) {
 *     uint32_t* w = speed_average__window;
 *     uint32_t counts = ptr__speed_sensor_counts[0];
 *     uint32_t index = counts < CALIBRATION_POINTS ? counts : CALIBRATION_POINTS - 1;
 *     w[3] = w[2]; w[2] = w[1]; w[1] = w[0];
 *     w[0] = calibration_table[index][1];
 *     ctx_speed__set_speed(speed_average__average(w[0], w[1], w[2], w[3]));
 *     ctx_ticks__tick();
 * }
 * Both calls are inlined. */
        function REPLICA_NAME(itr__tick)
        lui     $2,%hi(ptr__speed_sensor_counts)
        lui     $8,%hi(REPLICA_NAME(speed_average__window))
        addiu   $3,$0,CALIBRATION_POINTS-1
        lw      $2,%lo(ptr__speed_sensor_counts)($2)
        addiu   $5,$8,%lo(REPLICA_NAME(speed_average__window))
        lw      $13,%lo(REPLICA_NAME(speed_average__window))($8)
        lui     $9,%hi(calibration_table)
        lui     $12,%hi(REPLICA_NAME(g_safety_variables))
        lw      $15,8($5)
        lui     $10,%hi(REPLICA_NAME(ctx_ticks__ticks))
        lw      $2,0($2)
        addiu   $11,$12,%lo(REPLICA_NAME(g_safety_variables))
        lw      $14,4($5)
        lui     $7,0xf
        sw      $15,12($5)
        sltiu   $4,$2,CALIBRATION_POINTS
        sw      $13,4($5)
        movn    $3,$2,$4
        addu    $2,$15,$14
        addiu   $7,$7,16959
        sw      $14,8($5)
        addiu   $5,$9,%lo(calibration_table)
        addu    $2,$2,$13
        lw      $4,CTX_SPEED__SPEED_FILTERED($11)
        sll     $3,$3,2
        lw      $6,%lo(REPLICA_NAME(ctx_ticks__ticks))($10)
        addu    $3,$3,$5
        lhu     $3,2($3)
        addu    $2,$2,$3
        sw      $3,%lo(REPLICA_NAME(speed_average__window))($8)
        srl     $2,$2,2
        addu    $3,$2,$4
        sw      $2,%lo(REPLICA_NAME(g_safety_variables))($12)
        srl     $2,$3,1
        beq     $6,$7,1f
        sw      $2,CTX_SPEED__SPEED_FILTERED($11)
        addiu   $6,$6,1
        jr      $31
        sw      $6,%lo(REPLICA_NAME(ctx_ticks__ticks))($10)
1:      or      $6,$0,$0
        jr      $31
        sw      $6,%lo(REPLICA_NAME(ctx_ticks__ticks))($10)
        end_function REPLICA_NAME(itr__tick)

/* void itr__can_rx(void) {
 *     if (ptr__can_rx_buffer[0] != 0) can_frames++;
 * } */
        function REPLICA_NAME(itr__can_rx)
        lui     $2,%hi(ptr__can_rx_buffer)
        lw      $2,%lo(ptr__can_rx_buffer)($2)
        lbu     $2,0($2)
        andi    $2,$2,0x00ff
        beq     $2,$0,1f
        lui     $3,%hi(REPLICA_NAME(can_frames))
        lw      $2,%lo(REPLICA_NAME(can_frames))($3)
        addiu   $2,$2,1
        sw      $2,%lo(REPLICA_NAME(can_frames))($3)
1:      jr      $31
        nop
        end_function REPLICA_NAME(itr__can_rx)

/* void exec_replica(void) {
 *     uint32_t speed = ctx_speed__get_filtered();
 *     uint32_t brake = speed > g_global_constants.cst_limits__speed_warning;
 *     shared__vote_r1 = brake;                  (replica 2: shared__vote_r2)
 *     reg_can__send(speed > g_global_constants.cst_limits__speed_max ? 0xFF : speed);
 * }
 * The call of reg_can__send is a tail jump. */
        function REPLICA_NAME(exec_replica)
        lui     $2,%hi(g_global_constants)
        addiu   $4,$2,%lo(g_global_constants)
        lw      $5,%lo(g_global_constants)($2)
        lui     $2,%hi(REPLICA_NAME(g_safety_variables)+CTX_SPEED__SPEED_FILTERED)
        lw      $3,%lo(REPLICA_NAME(g_safety_variables)+CTX_SPEED__SPEED_FILTERED)($2)
        lw      $2,CST_LIMITS__SPEED_WARNING($4)
        addiu   $4,$0,0xff
        sltu    $5,$5,$3
        movz    $4,$3,$5
        sltu    $2,$2,$3
        lui     $3,%hi(REPLICA_VOTE)
        sw      $2,%lo(REPLICA_VOTE)($3)
        j       reg_can__send
        nop
        end_function REPLICA_NAME(exec_replica)
