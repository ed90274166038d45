/* The monitor's main loop: reads every channel, filters it, logs what is out of range and
 * checks the constant tables once in a while. */
#include "monitor.h"

/* A file-scope static, initialised, so it goes to .data. */
static unsigned cycle_period = 10;
/* Zeroed, in .bss. */
static unsigned cycles;
/* A global placed by name in a section of the naming convention. */
__attribute__((section(".R1_CHK_VAR"))) unsigned speed__limit_r1;

const char speed__banner[] = "speed monitor 1.2 (C)";

/* Kept out of line, a local function symbol of its own. */
__attribute__((noinline)) static int out_of_range(int value) {
    /* A function-local static. */
    static int worst;
    if (value > worst) {
        worst = value;
    }
    return value > (int)speed__limit_r1 || worst > 4000;
}

void speed__set_period(unsigned period) {
    cycle_period = period != 0 ? period : 1;
}

int main(void) {
    speed__limit_r1 = 3000;
    sensor__init();
    logbook__write(0, (int)sizeof speed__banner);
    for (;;) {
        for (unsigned channel = 0; channel < SENSOR_CHANNELS; ++channel) {
            const int value = filter__update(channel, sensor__read(channel));
            if (out_of_range(value)) {
                logbook__write(1, value);
            }
        }
        if (++cycles % cycle_period == 0) {
            /* A static inside a block of its own. */
            static unsigned short expected;
            const unsigned short now = checksum__of_tables();
            if (expected == 0) {
                expected = now;
            } else if (now != expected) {
                logbook__write(2, now);
            }
        }
    }
}
