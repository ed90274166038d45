/* CRC-16 (CCITT) by nibbles, over the monitor's constant tables. */
#include "monitor.h"

const unsigned short checksum__nibbles[16] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50a5, 0x60c6, 0x70e7,
    0x8108, 0x9129, 0xa14a, 0xb16b, 0xc18c, 0xd1ad, 0xe1ce, 0xf1ef};

extern const char speed__banner[];

unsigned short checksum__crc16(const unsigned char* data, unsigned length) {
    unsigned short crc = 0xffff;
    for (unsigned i = 0; i < length; ++i) {
        crc = (unsigned short)((crc << 4) ^ checksum__nibbles[(crc >> 12) ^ (data[i] >> 4)]);
        crc = (unsigned short)((crc << 4) ^ checksum__nibbles[(crc >> 12) ^ (data[i] & 0x0f)]);
    }
    return crc;
}

unsigned short checksum__of_tables(void) {
    /* The same name as the static of logbook__write: one per file, each numbered .0. */
    static unsigned written;
    ++written;
    return checksum__crc16((const unsigned char*)filter__weights, sizeof filter__weights) ^
           checksum__crc16((const unsigned char*)speed__banner, 8);
}
