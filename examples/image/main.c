/* Non-replicated part of the application: drivers and the cycle scheduler that runs
 * both replicas and compares their votes. */
#include "app.h"

/* Each replica's exec_replica writes its own vote, 1 to brake and 0 otherwise, and main compares
   the two. */
IN_SECTION(".NR_S_VAR") volatile uint32_t shared__vote_r1;
IN_SECTION(".NR_S_VAR") volatile uint32_t shared__vote_r2;
IN_SECTION(".NR_S_VAR") volatile uint32_t shared__cycle_count;

IN_SECTION(".NR_VAR") volatile uint32_t reg_can__can_tx_buffer;
IN_SECTION(".NR_VAR") volatile uint32_t reg_can__can_control;
IN_SECTION(".NR_VAR") volatile uint8_t can_rx_buffer[64];
IN_SECTION(".NR_VAR") volatile uint32_t speed_sensor_counts[4];
IN_SECTION(".NR_VAR") volatile uint8_t* volatile ptr__can_rx_buffer;
IN_SECTION(".NR_VAR") volatile uint32_t* volatile ptr__speed_sensor_counts;

IN_SECTION(".R_NS_VAR") uint32_t main_component__mode;

#define C1RXBUF (*(volatile uint32_t*)0xBF888000u)
#define C1TXBUF (*(volatile uint32_t*)0xBF888010u)
#define C1CON (*(volatile uint32_t*)0xBF888020u)
#define WATCHDOG_KEY (*(volatile uint32_t*)0xBF800000u)

IN_SECTION(".NR_FN") uint32_t can_driver_read(void) {
    uint32_t word = C1RXBUF;
    for (int i = 0; i < 4; ++i) {
        /* The lowest byte goes first: 0x11223344 puts 0x44 into can_rx_buffer[0]. Only the first 4
           of the 64 bytes are written. */
        can_rx_buffer[i] = (uint8_t)(word >> (8 * i));
    }
    /* A zero word counts as nothing received, though the buffer has been overwritten by then. */
    return word != 0;
}

/* Both replicas send; the controller keeps the last frame of the cycle. */
IN_SECTION(".NR_FN") void reg_can__send(uint32_t bb) {
    reg_can__can_tx_buffer = bb;
    reg_can__can_control = 1;
    /* Volatile accesses keep their order, so C1TXBUF is written before C1CON. */
    C1TXBUF = reg_can__can_tx_buffer;
    C1CON = reg_can__can_control;
}

IN_SECTION(".NR_FN") void watchdog_kick(void) {
    WATCHDOG_KEY = 0x5743u;
}

IN_SECTION(".NR_FN") int main(void) {
    /* Both pointers must be set before the loop, as the replicas read their input through them. */
    ptr__can_rx_buffer = can_rx_buffer;
    ptr__speed_sensor_counts = speed_sensor_counts;
    main_component__initialisation();
    r2__main_component__initialisation();
    main_component__mode = 1;
    for (;;) {
        if (can_driver_read()) {
            itr__can_rx();
            r2__itr__can_rx();
        }
        /* Both replicas take in the new speed before either votes, so the votes rest on this
           cycle's value. */
        itr__tick();
        r2__itr__tick();
        exec_replica();
        r2__exec_replica();
        /* Only votes of 0 and 0 leave the mode alone. The loop does not set it back to 1, so one
           such cycle has a lasting effect. */
        if (shared__vote_r1 != 0 || shared__vote_r1 != shared__vote_r2) {
            main_component__mode = 0; /* overspeed or disagreement: brake */
        }
        shared__cycle_count++;
        watchdog_kick();
    }
}
