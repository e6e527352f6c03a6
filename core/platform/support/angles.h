#pragma once

// Rotation angles of crops in degrees.

#include <cmath>

// The angle in 0..360 as repeated additions or subtractions of 360 would leave it (so 360 and
// its multiples stay 360); 0 for an angle that is not finite.
inline double normalisedAngle(double a)
{
    if (!std::isfinite(a))
        return 0;
    if (a > 360) {
        a = std::fmod(a, 360.0);
        if (a == 0)
            a = 360;
    } else if (a < 0) {
        a = std::fmod(a, 360.0);
        if (a < 0)
            a += 360;
    }
    return a;
}
