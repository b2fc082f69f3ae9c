// A host as an integrator writes one: only the public headers and -lgyracal.
#include <cstdio>

#include "gyracal/JRotation.h"
#include "gyracal/gyracal.h"

int main() {
    const TROVA_CALIB_RESULT result = fnGyraCalibResult();
    JRotation quarter(1.5707963267948966, JVector(0, 0, 1));
    const JVector turned = quarter * JVector(1, 0, 0);
    std::printf("result %d progress %d turned %.3f %.3f %.3f\n", static_cast<int>(result),
                fnGyraCalibProgress(), turned.x, turned.y, turned.z);
    return result == TROVA_CALIB_NONE && turned.y > 0.999 ? 0 : 1;
}
