/* Shared declarations of the example application (the speed monitor of
 * examples/bproject): where its elements go and the structures that the input mapping
 * generator looks up. Element names are the model's: machine, two underscores, name.
 *
 * The application is written in assembly, instructions spelled out (no assembler macro
 * instructions, delay slots filled by hand), so that every size and address of the image,
 * which the expected files of the tests show, stays the same whatever version of the cross
 * compiler builds it. The C that each function stands for is quoted above it. */
#ifndef APP_H
#define APP_H

/* replica.S is built once per replica; each build gets its own names and sections,
 * so that replica 1 keeps the plain model names the link header refers to. */
#if defined(REPLICA) && REPLICA == 1
#define REPLICA_NAME(n) n
#define REPLICA_FN .R1_FN
#define REPLICA_CST .R1_CST
#define REPLICA_CHK_VAR .R1_CHK_VAR
#define REPLICA_NCHK_VAR .R1_NCHK_VAR
#define REPLICA_VOTE shared__vote_r1
#elif defined(REPLICA) && REPLICA == 2
#define REPLICA_NAME(n) r2__##n
#define REPLICA_FN .R2_FN
#define REPLICA_CST .R2_CST
#define REPLICA_CHK_VAR .R2_CHK_VAR
#define REPLICA_NCHK_VAR .R2_NCHK_VAR
#define REPLICA_VOTE shared__vote_r2
#endif

#define SPEED_WINDOW 4
#ifndef CALIBRATION_POINTS /* a build option enlarges the table */
#ifndef CALIBRATION_POINTS /* a build option enlarges the table */
#define CALIBRATION_POINTS 30000
#endif
#endif

        .set    noreorder
        .set    nomacro

/* The stack is not executable, as a compiled C object would say. */
        .section .note.GNU-stack,"",@progbits
        .previous

/* A global word-aligned object of `size` bytes; its contents follow (or .space). */
        .macro  object name, size
        .globl  \name
        .align  2
        .type   \name, @object
        .size   \name, \size
\name:
        .endm

/* A global function; end_function closes it and gives its size. */
        .macro  function name
        .align  2
        .globl  \name
        .ent    \name
        .type   \name, @function
\name:
        .endm

        .macro  end_function name
        .end    \name
        .size   \name, .-\name
        .endm

/* struct global_constants (constants group: implementations cst_limits_i and cst_wheel_i):
 *     uint32_t cst_limits__speed_max, cst_limits__speed_warning,
 *              cst_wheel__wheel_perimeter_mm, cst_wheel__pulses_per_turn;
 * struct safety_variables (safety data group: implementation ctx_speed_i, compared between
 * the replicas) and struct safety_variables_size, the byte size of each of its members:
 *     uint32_t ctx_speed__speed_measured, ctx_speed__speed_filtered;
 * Offsets of the members used by the code: */
#define CST_LIMITS__SPEED_WARNING 4
#define CTX_SPEED__SPEED_FILTERED 4

#endif
