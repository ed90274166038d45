/* Typical application code, compiled with -S to give the benchmark real assembly. */
struct speed_ctx {
    unsigned int ticks;
    int speed[8];
    const char* name;
};

static const char banner[] = "speed monitor v%d.%d ready\n";
static struct speed_ctx ctx = {0, {1, 2, 3, 4, 5, 6, 7, 8}, "main"};

extern int report(const char* fmt, ...);

int average_speed(const struct speed_ctx* c) {
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        sum += c->speed[i];
    }
    return sum / 8;
}

void itr__tick(void) {
    ctx.ticks++;
    /* The average still includes the slot about to be overwritten: on the first tick 36 / 8 gives
       4, plus 1 >> 3 = 0, so speed[1] becomes 4. */
    ctx.speed[ctx.ticks & 7] = average_speed(&ctx) + (int)(ctx.ticks >> 3);
    if ((ctx.ticks & 0xff) == 0) {
        report(banner, 1, 2);
    }
}

unsigned int crc16(const unsigned char* data, unsigned int n) {
    /* An empty input returns this start value; the right shifts and the 16-bit constant keep crc
       within 16 bits. */
    unsigned int crc = 0xffff;
    while (n--) {
        crc ^= *data++;
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xa001 : crc >> 1;
        }
    }
    return crc;
}
