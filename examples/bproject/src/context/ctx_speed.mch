/* ctx_speed
 * Measured and filtered train speed, the same in both replicas.
 */
MACHINE
    ctx_speed

SEES
    cst_limits

CONCRETE_VARIABLES
    speed_measured,
    speed_filtered

INVARIANT
    speed_measured : 0..speed_max &
    speed_filtered : 0..speed_max

INITIALISATION
    speed_measured := 0 ||
    speed_filtered := 0

OPERATIONS

    set_speed(ss) =
    PRE
        ss : 0..speed_max
    THEN
        speed_measured := ss
    END;

    ff <-- get_filtered = ff := speed_filtered

END
