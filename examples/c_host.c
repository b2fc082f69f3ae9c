/* A C host of the per-run interface (gyracal_run_c.h): a basic calibration and a multi-file one on
   two threads at once, each with its own handles and its own outcome; the multi-file run is stopped
   half way by its stop callback. Exit status 0 when both came out as they should.
   Usage: c_host OUT BASIC_INPUT START_MATRIX SCAN PLANE [SCAN PLANE ...] */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "gyracal/gyracal_c.h"
#include "gyracal/gyracal_run_c.h"

/* Runs two calibrations side by side and checks that each gives the outcome expected of it. main
   zeroes one struct job per run, fills in its arguments and output folder, and hands it to a
   thread. The thread creates its own options and run handles, runs, and copies the outcome into
   the job through read_outcome before freeing them. The callbacks get the same job as their user
   pointer, so progress reported by a run steers that run's own stop decision. main reads the jobs
   only after joining both threads, so no lock is used. */
struct job {
    char** argv;
    int argc;
    char folder[4096];
    double last_percent;   /* what the progress callback saw last */
    int progress_calls;
    int status;            /* of gyracal_run_basic / gyracal_run_multifile */
    gyracal_run_info info;
    gyracal_run_recommendation recommendation;
    int checks;
    char check_ids[512];
};

static void on_progress(void* user, double percent) {
    struct job* job = (struct job*)user;
    /* Overwritten on every call, so after the run it holds the last percentage reported, which
       main tests as the point where the run stopped. */
    job->last_percent = percent;
    ++job->progress_calls;
}

/* Stop once the run has gone half way. */
static int stop_half_way(void* user) { return ((struct job*)user)->last_percent >= 50.0; }

static void read_outcome(gyracal_run* run, struct job* job) {
    int i;
    /* The size member is filled in before the struct is passed to its getter; the recommendation
       and each grade check below follow the same order. */
    job->info.size = sizeof job->info;
    gyracal_run_get_info(run, &job->info);
    job->recommendation.size = sizeof job->recommendation;
    gyracal_run_get_recommendation(run, &job->recommendation);
    job->checks = gyracal_run_grade_count(run, GYRACAL_GRADING_RUN);
    for (i = 0; i < job->checks; ++i) {
        gyracal_grade_check check;
        check.size = sizeof check;
        if (gyracal_run_get_grade_check(run, GYRACAL_GRADING_RUN, i, &check) == GYRACAL_OK) {
            strncat(job->check_ids, check.id, sizeof job->check_ids - strlen(job->check_ids) - 2);
            /* Each id is followed by a space, so "rotation" and then "translation" give "rotation
               translation ", whose first 20 characters (8 + 1 + 11) main compares. */
            strcat(job->check_ids, " ");
        }
    }
}

static void* basic_thread(void* argument) {
    struct job* job = (struct job*)argument;
    gyracal_basic_options* options = gyracal_basic_options_create();
    gyracal_run* run = gyracal_run_create();
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gyracal_basic_options_set_input_file(options, job->argv[2]);
    gyracal_basic_options_set_current_matrix(options, identity);
    gyracal_basic_options_set_output_folder(options, job->folder);
    gyracal_basic_options_set_progress_callback(options, on_progress, job);
    job->status = gyracal_run_basic(run, options);
    if (job->status != GYRACAL_OK) fprintf(stderr, "basic: %s\n", gyracal_run_error(run));
    /* Called after a failed run too, so main always has the job's fields to judge; it must come
       before gyracal_run_free because it reads from the handle. */
    read_outcome(run, job);
    printf("basic: %s\n  %s\n", gyracal_run_brief_report(run), job->recommendation.verdict);
    gyracal_run_free(run);
    gyracal_basic_options_free(options);
    return NULL;
}

static void* multifile_thread(void* argument) {
    struct job* job = (struct job*)argument;
    gyracal_multifile_options* options = gyracal_multifile_options_create();
    gyracal_run* run = gyracal_run_create();
    int i;
    /* Pairs start at argv[4]: with argc 8 the loop adds (4, 5) and (6, 7), then ends at i = 8. */
    for (i = 4; i + 1 < job->argc; i += 2) gyracal_multifile_options_add_files(options, job->argv[i], job->argv[i + 1]);
    gyracal_multifile_options_set_start_file(options, job->argv[3]);
    gyracal_multifile_options_set_output_folder(options, job->folder);
    gyracal_multifile_options_set_progress_callback(options, on_progress, job);
    /* Must get the same job as the progress callback, since stop_half_way tests the last_percent
       that on_progress stores there. */
    gyracal_multifile_options_set_stop_callback(options, stop_half_way, job);
    job->status = gyracal_run_multifile(run, options);
    if (job->status != GYRACAL_OK) fprintf(stderr, "multi-file: %s\n", gyracal_run_error(run));
    read_outcome(run, job);
    printf("multi-file: %s (stopped at %.0f %%)\n", gyracal_run_result_name(run), job->last_percent);
    gyracal_run_free(run);
    gyracal_multifile_options_free(options);
    return NULL;
}

int main(int argc, char** argv) {
    struct job basic, multifile;
    pthread_t threads[2];
    int ok;
    /* Program name, three fixed arguments and n pairs make argc 4 + 2n: at least 6 and always
       even, so 7 is refused as a scan without its plane. */
    if (argc < 6 || argc % 2 != 0) {
        fprintf(stderr, "usage: %s OUT BASIC_INPUT START_MATRIX SCAN PLANE [SCAN PLANE ...]\n", argv[0]);
        return 2;
    }
    if (gyracal_interface_version() < GYRACAL_INTERFACE_VERSION) {
        fprintf(stderr, "gyracal %s is older than the header %s\n", gyracal_version(), GYRACAL_VERSION);
        return 2;
    }
    /* The zeroes are needed: progress_calls is incremented, check_ids is appended to, and
       last_percent must start below 50. */
    memset(&basic, 0, sizeof basic);
    memset(&multifile, 0, sizeof multifile);
    basic.argv = multifile.argv = argv;
    basic.argc = multifile.argc = argc;
    snprintf(basic.folder, sizeof basic.folder, "%s/basic", argv[1]);
    snprintf(multifile.folder, sizeof multifile.folder, "%s/multi", argv[1]);
    pthread_create(&threads[0], NULL, basic_thread, &basic);
    pthread_create(&threads[1], NULL, multifile_thread, &multifile);
    /* The jobs live on main's stack, so both joins must finish before they are read or main
       returns. */
    pthread_join(threads[0], NULL);
    pthread_join(threads[1], NULL);

    /* Each thread read its own outcome: the basic run's result and checks, the stopped run's none. */
    ok = basic.status == GYRACAL_OK && basic.info.kind == GYRACAL_RUN_BASIC &&
         basic.info.result == GYRACAL_CALIB_NEW_MATRIX_OK && basic.recommendation.usable &&
         strncmp(basic.check_ids, "rotation translation", 20) == 0 && basic.progress_calls > 0;
    /* A last percentage from 50 up to but not including 100 shows that the stop took effect before
       the end. */
    ok = ok && multifile.status == GYRACAL_OK && multifile.info.kind == GYRACAL_RUN_MULTIFILE &&
         multifile.info.stopped && !multifile.info.completed && multifile.info.result == GYRACAL_CALIB_NONE &&
         multifile.checks == 0 && multifile.last_percent >= 50.0 && multifile.last_percent < 100.0;
    if (!ok) fprintf(stderr, "c_host: an outcome is not what its run should give (basic ids: %s)\n", basic.check_ids);
    return ok ? 0 : 1;
}
