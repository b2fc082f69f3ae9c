/* The plain C interface from a C89 program: the calls, their argument checks and the run status
   they share. Runs inside a fresh temporary directory, since a calibration writes files into the
   working directory. */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "gyracal/gyracal_c.h"

static int failures = 0;

#define CHECK(condition)                                                   \
    do {                                                                   \
        if (!(condition)) {                                                \
            printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

static void RemoveDirectory(const char* path) {
    char entry_path[4096];
    DIR* directory = opendir(path);
    struct dirent* entry;
    if (directory == NULL) return;
    while ((entry = readdir(directory)) != NULL) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        sprintf(entry_path, "%.2000s/%.2000s", path, entry->d_name);
        remove(entry_path);
    }
    closedir(directory);
    rmdir(path);
}

static void TestVersionAndLayout(void) {
    gyracal_data_file_description record;
    CHECK(strcmp(gyracal_version(), GYRACAL_EXPECTED_VERSION) == 0);
    CHECK(sizeof record == 4116);
    CHECK((char*)record.plane_file_name - (char*)&record == 2048);
    CHECK((char*)record.reserved - (char*)&record == 4096);
}

static void TestBasicRunWithoutInput(void) {
    double matrix[16];
    int accepted;

    /* A null result buffer is refused and leaves the previous result code in place. */
    CHECK(gyracal_calibrate_basic("no-such-input.txt", 1, matrix) == 0);
    CHECK(gyracal_result() == GYRACAL_CALIB_NO_DATA);
    CHECK(gyracal_calibrate_basic(NULL, 1, NULL) == 0);
    CHECK(gyracal_result() == GYRACAL_CALIB_NO_DATA);

    /* The default input file is missing as well: no samples, not enough data. */
    accepted = gyracal_calibrate_basic(NULL, 7, matrix);
    CHECK(accepted == 0);
    CHECK(gyracal_result() == GYRACAL_CALIB_NO_DATA);
    CHECK(gyracal_result() == GYRACAL_CALIB_NO_DATA); /* reading the code does not clear it */
    CHECK(gyracal_progress() == 0);                   /* a basic run never moves the progress */
}

static void TestMultiRunArguments(void) {
    gyracal_data_file_description files[2];
    double matrix[16];
    double tolerances[2];
    int i;
    for (i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
    memset(files, 0, sizeof files);
    strcpy(files[0].scan_file_name, "no-such-scan.bin");
    strcpy(files[0].plane_file_name, "no-such-plane.txt");
    files[1] = files[0];
    tolerances[0] = 1.0;
    tolerances[1] = 2.0;

    CHECK(gyracal_calibrate_multi(NULL, 1, 0, matrix, tolerances) == 0);
    CHECK(gyracal_calibrate_multi(files, 1, 0, NULL, tolerances) == 0);
    /* Nothing readable: an early stop that leaves matrix, tolerances and the result code alone. */
    CHECK(gyracal_calibrate_multi(files, 2, 0, matrix, tolerances) == 0);
    CHECK(gyracal_calibrate_multi(files, 0, 0, matrix, NULL) == 0);
    CHECK(matrix[0] == 1.0 && matrix[3] == 0.0);
    CHECK(tolerances[0] == 1.0 && tolerances[1] == 2.0);
    CHECK(gyracal_result() == GYRACAL_CALIB_NO_DATA);
    CHECK(gyracal_progress() == 0);
}

int main(void) {
    char scratch[] = "/tmp/gyracal-c-interface.XXXXXX";
    char previous[4096];
    if (getcwd(previous, sizeof previous) == NULL || mkdtemp(scratch) == NULL || chdir(scratch) != 0) {
        printf("cannot set up a scratch directory\n");
        return 1;
    }

    CHECK(gyracal_result() == GYRACAL_CALIB_NONE); /* a fresh process has no result */
    TestVersionAndLayout();
    TestBasicRunWithoutInput();
    TestMultiRunArguments();

    if (chdir(previous) != 0) ++failures;
    RemoveDirectory(scratch);
    printf("C interface: %d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
