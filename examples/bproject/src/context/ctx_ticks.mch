/* ctx_ticks
 * Free-running tick counter of the local replica.
 */
MACHINE
    ctx_ticks

CONCRETE_VARIABLES
    ticks

INVARIANT
    ticks : NAT

INITIALISATION
    ticks := 0

OPERATIONS

    tick = ticks := (ticks + 1) mod 1000000;

    tt <-- get_ticks = tt := ticks

END
