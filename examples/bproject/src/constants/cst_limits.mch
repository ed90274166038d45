/* cst_limits
 * Speed limits of the line, in km/h.
 */
MACHINE
    cst_limits

CONCRETE_CONSTANTS
    speed_max,
    speed_warning

PROPERTIES
    speed_max : NAT &
    speed_warning : NAT &
    speed_warning <= speed_max

END
