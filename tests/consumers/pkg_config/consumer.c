/* A C89 host that found gyracal through pkg-config. */
#include <stdio.h>
#include <string.h>

#include "gyracal/gyracal_c.h"

int main(void) {
    double matrix[16];
    gyracal_data_file_description files[1];
    int failures = 0;

    if (strcmp(gyracal_version(), EXPECTED_VERSION) != 0) {
        printf("version %s, pkg-config says %s\n", gyracal_version(), EXPECTED_VERSION);
        ++failures;
    }
    if (sizeof files[0] != 4116) {
        printf("file record is %u bytes\n", (unsigned)sizeof files[0]);
        ++failures;
    }
    /* A null result buffer is refused before anything is read. */
    if (gyracal_calibrate_basic(NULL, 1, NULL) != 0 || gyracal_result() != GYRACAL_CALIB_NONE) {
        printf("a null result buffer was not refused\n");
        ++failures;
    }
    /* No file pair can be read: the run stops early and leaves the matrix alone. */
    memset(files, 0, sizeof files);
    strcpy(files[0].scan_file_name, "no-such-scan.bin");
    strcpy(files[0].plane_file_name, "no-such-plane.txt");
    matrix[0] = 42.0;
    if (gyracal_calibrate_multi(files, 1, 0, matrix, NULL) != 0 || matrix[0] != 42.0) {
        printf("a run over missing files did not stop early\n");
        ++failures;
    }
    printf("pkg-config consumer: gyracal %s, %d failure(s)\n", gyracal_version(), failures);
    return failures == 0 ? 0 : 1;
}
