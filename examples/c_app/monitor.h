/* The speed monitor written in C: what its files share. Global names follow the
 * generated code's convention, component, two underscores, name, so that footprint's
 * report groups them by component; statics keep plain names, as hand-written C does. */
#ifndef MONITOR_H
#define MONITOR_H

#define SENSOR_CHANNELS 4
#define LOG_LINES 16

/* main.c */
void speed__set_period(unsigned period);

/* sensor.c */
void sensor__init(void);
unsigned sensor__read(unsigned channel);
extern volatile unsigned sensor__raw[SENSOR_CHANNELS];

/* filter.c */
int filter__update(unsigned channel, unsigned sample);
extern const signed char filter__weights[8];

/* logbook.c */
void logbook__write(unsigned code, int value);
const char* logbook__last(void);
extern char logbook__text[LOG_LINES][32];

/* checksum.c */
unsigned short checksum__crc16(const unsigned char* data, unsigned length);
unsigned short checksum__of_tables(void);

#endif
