/* A weighted moving average per channel. */
#include "monitor.h"

const signed char filter__weights[8] = {1, 2, 4, 8, 8, 4, 2, 1};

static unsigned count;
static int history[SENSOR_CHANNELS][8];

int filter__update(unsigned channel, unsigned sample) {
    static unsigned char next[SENSOR_CHANNELS];
    int* h = history[channel % SENSOR_CHANNELS];
    unsigned char* at = &next[channel % SENSOR_CHANNELS];
    h[*at] = (int)sample;
    *at = (unsigned char)((*at + 1) % 8);
    int sum = 0;
    for (unsigned i = 0; i < 8; ++i) {
        /* The index has already moved on, so i = 0 is the oldest sample. */
        sum += h[(*at + i) % 8] * filter__weights[i];
    }
    ++count;
    /* The weights add up to 30: a steady 300 gives 9000 / 30 = 300. */
    return sum / 30;
}
