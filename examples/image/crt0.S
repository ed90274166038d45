# Start-up of the example application: the reset vector in the boot area jumps to
# _start in program flash, which sets the stack, clears RAM and runs main.
        .set    noreorder
        .set    noat

        .section .boot,"ax",@progbits
        .globl  _reset
        .type   _reset, @function
        .ent    _reset
_reset:
        la      $8, _start
        jr      $8
        nop
        .end    _reset
        .size   _reset, . - _reset

        .section .NR_FN,"ax",@progbits
        .globl  _start
        .type   _start, @function
        .ent    _start
_start:
        la      $sp, __stack_top
        la      $8, __ram_start
        la      $9, __ram_end
1:      beq     $8, $9, 2f
        nop
        sw      $0, 0($8)
        b       1b
        addiu   $8, $8, 4
2:      jal     main
        nop
3:      b       3b
        nop
        .end    _start
        .size   _start, . - _start
