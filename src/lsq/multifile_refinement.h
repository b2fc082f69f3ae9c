#ifndef GYRACAL_REFINEMENT_MULTIFILE_REFINEMENT_H
#define GYRACAL_REFINEMENT_MULTIFILE_REFINEMENT_H

#include "gyracal/gyracal.h"
#include "multifile/MultiFileCalibration.h"
#include "lsq/refinement_result.h"

namespace gyracal::refinement {

// Fits the six parameters of the accessory transform X to every sample on a multi-file run's grid
// (the context as ReadDataFiles leaves it: the grid and the fitted planes), starting from
// `startMatrix`. Every sample, not only the run's kept ones: the run's outlier test judges samples
// by their residual under its starting matrix, so the samples it removes are chosen by geometry and
// start error, and a fit of the rest is not as good as its uncertainty says; the robust fit rejects
// gross errors itself. Residual of a sample: s·n·(P·X·x − c₀) − r (mm, r the reflector radius), signed, where s (±1) is
// the side of its file's plane on which that file's points lie under the start. The rotation is
// fitted as a small rotation applied to the start's; clusters are records (one pose each), the
// errors of each file's fitted plane are carried into the uncertainty from the plane file's
// scatter, and an offset shared by a file's samples beyond them is estimated from the data (groups:
// files). The refined matrix is then graded (GradeMultiFileRefinement) on the run's kept samples.
RefinementResult RefineMultiFile(const MultiFileCalibration& context, const double startMatrix[16]);

// Grades result.matrix as a multi-file run grades its matrix: the mean distance and mean angle of
// the context's kept samples under it against the run's limits (no tolerance: that judges the
// start). Result 1 when both pass, else 3.
void GradeMultiFileRefinement(const MultiFileCalibration& context, RefinementResult& result);

// The whole refinement from the files of a multi-file run: the intake with `selectionMatrix` as
// the run's starting matrix (it chooses the kept samples the grade is taken on, as it does in the
// run; the fit takes every grid sample), then the fit from `startMatrix` (null: `selectionMatrix`).
// The run status (result code, progress) is left as it was.
RefinementResult RefineMultiFileFromFiles(const data_file_description* files, int count,
                                          const double selectionMatrix[16], const double* startMatrix);

}  // namespace gyracal::refinement

#endif
