/* reg_can
 * Registers of the CAN controller that each replica writes.
 */
MACHINE
    reg_can

CONCRETE_VARIABLES
    can_tx_buffer,
    can_control

INVARIANT
    can_tx_buffer : 0..255 &
    can_control : 0..255

INITIALISATION
    can_tx_buffer := 0 ||
    can_control := 0

OPERATIONS

    send(bb) =
    PRE
        bb : 0..255
    THEN
        can_tx_buffer := bb
    END

END
