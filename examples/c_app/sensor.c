/* The speed sensors: raw counts through a calibration table. */
#include "monitor.h"

volatile unsigned sensor__raw[SENSOR_CHANNELS];

/* A constant table, file scope. */
static const unsigned short calibration[32] = {
    0,    130,  261,  393,  526,  660,  795,  931,  1068, 1206, 1345,
    1485, 1626, 1768, 1911, 2055, 2200, 2346, 2493, 2641, 2790, 2940,
    3091, 3243, 3396, 3550, 3705, 3861, 4018, 4176, 4335, 4495};

/* The same static name as in filter.c: two local symbols of one name. */
static unsigned count;

void sensor__init(void) {
    for (unsigned i = 0; i < SENSOR_CHANNELS; ++i) {
        sensor__raw[i] = 0;
    }
    count = 0;
}

unsigned sensor__read(unsigned channel) {
    /* Renumbered by the compiler: local statics of one name in two functions. */
    static unsigned reads;
    ++reads;
    ++count;
    const unsigned raw = sensor__raw[channel % SENSOR_CHANNELS];
    return calibration[raw % 32] + (reads & 1);
}

unsigned sensor__reads(void) {
    static unsigned reads;
    return reads++ + count;
}
