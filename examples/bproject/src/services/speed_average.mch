/* speed_average
 * Mean of a window of speed samples.
 */
MACHINE
    speed_average

OPERATIONS

    mm <-- average(s1, s2, s3, s4) =
    PRE
        s1 : 0..1000 & s2 : 0..1000 & s3 : 0..1000 & s4 : 0..1000
    THEN
        mm := (s1 + s2 + s3 + s4) / 4
    END

END
