/* cst_wheel
 * Wheel geometry and the sensor states. The machine holds SETS, so its
 * implementation goes into the constants group as well.
 */
MACHINE
    cst_wheel

SETS
    SENSOR_STATE = {sensor_ok, sensor_lost, sensor_stuck}

CONCRETE_CONSTANTS
    wheel_perimeter_mm,
    pulses_per_turn

PROPERTIES
    wheel_perimeter_mm : NAT1 &
    pulses_per_turn : NAT1

END
