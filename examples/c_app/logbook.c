/* A ring of text lines: what went wrong, with string literals for the messages. */
#include "monitor.h"

char logbook__text[LOG_LINES][32];

/* A constant table of pointers to string literals. */
static const char* const messages[] = {"monitor started", "speed out of range",
                                       "constant tables changed"};

static unsigned next_line;

/* Writes stop at index 30, which keeps the last of the 32 bytes for the terminator. */
__attribute__((noinline)) static void append_number(char* line, unsigned at, int value) {
    char digits[12];
    unsigned n = 0;
    unsigned v = value < 0 ? (unsigned)-value : (unsigned)value;
    /* Digits come out lowest first, 305 as '5', '0', '3', and are copied back in reverse; do-while
       gives 0 its one digit. */
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < sizeof digits);
    if (value < 0 && at < 31) {
        line[at++] = '-';
    }
    while (n > 0 && at < 31) {
        line[at++] = digits[--n];
    }
    line[at] = '\0';
}

void logbook__write(unsigned code, int value) {
    static unsigned written;
    char* line = logbook__text[next_line];
    const char* text = code < sizeof messages / sizeof messages[0] ? messages[code] : "?";
    unsigned at = 0;
    /* Texts are cut at 20 characters to leave room for the colon and the number. */
    while (text[at] != '\0' && at < 20) {
        line[at] = text[at];
        ++at;
    }
    line[at++] = ':';
    append_number(line, at, value);
    next_line = (next_line + 1) % LOG_LINES;
    ++written;
}

const char* logbook__last(void) {
    /* Adding LOG_LINES - 1 steps back one line without unsigned wrap-around: next_line 0 gives the
       last line. */
    return logbook__text[(next_line + LOG_LINES - 1) % LOG_LINES];
}
