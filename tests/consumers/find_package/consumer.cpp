// A C++ host: the decorated entry points, an exported class and the C names, side by side.
#include <cstdio>
#include <cstring>

#include "gyracal/JRotation.h"
#include "gyracal/gyracal.h"
#include "gyracal/gyracal_c.h"

int main() {
    int failures = 0;
    if (std::strcmp(gyracal_version(), EXPECTED_VERSION) != 0) {
        std::printf("version %s, package says %s\n", gyracal_version(), EXPECTED_VERSION);
        ++failures;
    }

    const JRotation quarter(1.5707963267948966, JVector(0, 0, 1));
    const JVector turned = quarter * JVector(1, 0, 0);
    if (!(turned.y > 0.999)) {
        std::printf("rotation turned (1,0,0) into %.3f %.3f %.3f\n", turned.x, turned.y, turned.z);
        ++failures;
    }

    // No input file in the working directory: the run stops for want of data.
    double matrix[16] = {0};
    char missing[] = "no-such-input.txt";
    const bool accepted = fnGyraCalibration(missing, 1, matrix);
    const TROVA_CALIB_RESULT code = fnGyraCalibResult();
    if (accepted || code != TROVA_CALIB_NO_DATA || gyracal_result() != GYRACAL_CALIB_NO_DATA) {
        std::printf("run without input: returned %d, result %d\n", accepted ? 1 : 0, static_cast<int>(code));
        ++failures;
    }

    std::printf("find_package consumer: gyracal %s, %d failure(s)\n", gyracal_version(), failures);
    return failures == 0 ? 0 : 1;
}
