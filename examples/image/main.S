/* Non-replicated part of the application: drivers and the cycle scheduler that runs
 * both replicas and compares their votes. */
#include "app.h"

/* Shared between the replicas: each replica posts its vote, the scheduler compares. */
        .section .NR_S_VAR,"aw"
        object  shared__vote_r1, 4
        .space  4
        object  shared__vote_r2, 4
        .space  4
        object  shared__cycle_count, 4
        .space  4

/* PIC register group (implementation reg_can_i), written by both replicas; then the
 * driver buffers that the replicas reach through pointers only, and those pointers. */
        .section .NR_VAR,"aw"
        object  reg_can__can_tx_buffer, 4
        .space  4
        object  reg_can__can_control, 4
        .space  4
        object  can_rx_buffer, 64
        .space  64
        object  speed_sensor_counts, 16
        .space  16
        object  ptr__can_rx_buffer, 4
        .space  4
        object  ptr__speed_sensor_counts, 4
        .space  4

        .section .R_NS_VAR,"aw"
        object  main_component__mode, 4
        .space  4

        .section .NR_FN,"ax",@progbits

/* uint32_t can_driver_read(void) {
 *     uint32_t word = C1RXBUF;                      (0xBF888000)
 *     for (int i = 0; i < 4; ++i) can_rx_buffer[i] = (uint8_t)(word >> (8 * i));
 *     return word != 0;
 * } */
        function can_driver_read
        lui     $2,0xbf88
        lui     $4,%hi(can_rx_buffer)
        ori     $2,$2,0x8000
        addiu   $3,$4,%lo(can_rx_buffer)
        lw      $2,0($2)
        ext     $7,$2,8,8
        ext     $6,$2,16,8
        srl     $5,$2,24
        andi    $8,$2,0x00ff
        sb      $8,%lo(can_rx_buffer)($4)
        sltu    $2,$0,$2
        sb      $7,1($3)
        sb      $6,2($3)
        sb      $5,3($3)
        jr      $31
        nop
        end_function can_driver_read

/* Both replicas send; the controller keeps the last frame of the cycle.
 * void reg_can__send(uint32_t bb) {
 *     reg_can__can_tx_buffer = bb;
 *     reg_can__can_control = 1;
 *     C1TXBUF = reg_can__can_tx_buffer;             (0xBF888010)
 *     C1CON = reg_can__can_control;                 (0xBF888020)
 * } */
        function reg_can__send
        lui     $2,%hi(reg_can__can_tx_buffer)
        lui     $3,%hi(reg_can__can_control)
        sw      $4,%lo(reg_can__can_tx_buffer)($2)
        addiu   $4,$0,1
        sw      $4,%lo(reg_can__can_control)($3)
        lw      $4,%lo(reg_can__can_tx_buffer)($2)
        lui     $2,0xbf88
        ori     $2,$2,0x8010
        sw      $4,0($2)
        lw      $3,%lo(reg_can__can_control)($3)
        sw      $3,16($2)
        jr      $31
        nop
        end_function reg_can__send

/* void watchdog_kick(void) { WATCHDOG_KEY = 0x5743u; }      (0xBF800000) */
        function watchdog_kick
        lui     $2,0xbf80
        addiu   $3,$0,22339
        sw      $3,0($2)
        jr      $31
        nop
        end_function watchdog_kick

/* int main(void) {
 *     ptr__can_rx_buffer = can_rx_buffer;
 *     ptr__speed_sensor_counts = speed_sensor_counts;
 *     main_component__initialisation();
 *     r2__main_component__initialisation();
 *     main_component__mode = 1;
 *     for (;;) {
 *         if (can_driver_read()) { itr__can_rx(); r2__itr__can_rx(); }
 *         itr__tick(); r2__itr__tick();
 *         exec_replica(); r2__exec_replica();
 *         if (shared__vote_r1 != 0 || shared__vote_r1 != shared__vote_r2)
 *             main_component__mode = 0;   overspeed or disagreement: brake
 *         shared__cycle_count++;
 *         watchdog_kick();
 *     }
 * }
 * can_driver_read and watchdog_kick are inlined; the loop never returns. */
        function main
        addiu   $sp,$sp,-56
        lui     $2,%hi(ptr__can_rx_buffer)
        lui     $3,%hi(ptr__speed_sensor_counts)
        sw      $19,28($sp)
        lui     $19,%hi(can_rx_buffer)
        sw      $fp,48($sp)
        addiu   $fp,$19,%lo(can_rx_buffer)
        sw      $22,40($sp)
        sw      $18,24($sp)
        lui     $22,%hi(main_component__mode)
        sw      $fp,%lo(ptr__can_rx_buffer)($2)
        lui     $2,%hi(speed_sensor_counts)
        lui     $18,0xbf88
        sw      $31,52($sp)
        addiu   $2,$2,%lo(speed_sensor_counts)
        sw      $23,44($sp)
        sw      $21,36($sp)
        ori     $18,$18,0x8000
        sw      $2,%lo(ptr__speed_sensor_counts)($3)
        lui     $23,%hi(shared__vote_r2)
        sw      $20,32($sp)
        lui     $21,0xbf80
        sw      $17,20($sp)
        addiu   $20,$0,22339
        sw      $16,16($sp)
        jal     main_component__initialisation
        lui     $17,%hi(shared__vote_r1)
        jal     r2__main_component__initialisation
        lui     $16,%hi(shared__cycle_count)
        addiu   $2,$0,1
        sw      $2,%lo(main_component__mode)($22)
        lw      $2,0($18)
        ext     $5,$2,8,8
        ext     $4,$2,16,8
        srl     $3,$2,24
        andi    $6,$2,0x00ff
        sb      $6,%lo(can_rx_buffer)($19)
        sb      $5,1($fp)
        sb      $4,2($fp)
        sb      $3,3($fp)
        bne     $2,$0,$L_can_frame
        nop
$L_cycle:
        jal     itr__tick
        nop
        jal     r2__itr__tick
        nop
        jal     exec_replica
        nop
        jal     r2__exec_replica
        nop
        lw      $2,%lo(shared__vote_r1)($17)
        bne     $2,$0,$L_brake
        nop
        lw      $3,%lo(shared__vote_r1)($17)
        lw      $2,%lo(shared__vote_r2)($23)
        beq     $3,$2,$L_count
        nop
$L_brake:
        sw      $0,%lo(main_component__mode)($22)
$L_count:
        lw      $2,%lo(shared__cycle_count)($16)
        addiu   $2,$2,1
        sw      $2,%lo(shared__cycle_count)($16)
        sw      $20,0($21)
        lw      $2,0($18)
        ext     $5,$2,8,8
        ext     $4,$2,16,8
        srl     $3,$2,24
        andi    $6,$2,0x00ff
        sb      $6,%lo(can_rx_buffer)($19)
        sb      $5,1($fp)
        sb      $4,2($fp)
        sb      $3,3($fp)
        beq     $2,$0,$L_cycle
        nop
$L_can_frame:
        jal     itr__can_rx
        nop
        jal     r2__itr__can_rx
        nop
        beq     $0,$0,$L_cycle
        nop
        end_function main
