"""Calibration of a scanning accessory on a laser tracker: the gyracal engine from Python.

Both calibrations return run objects whose fields mirror the engine's run values, with
matrices and per-sample figures as numpy arrays::

    import gyracal
    data = gyracal.simulate_basic("data", point_noise_mm=0.005)
    run = gyracal.calibrate_basic(data.input_path, out_dir="run", refine=True)
    run.result_code, run.matrix, run.refinement.covariance

See help(gyracal.calibrate_basic) and help(gyracal.calibrate_multi) for every argument.
"""

import enum

from ._gyracal import (
    BASIC_REPORT_FILE,
    CALIBRATED_DATA_FILE,
    ERROR_OUTPUT_FILE,
    FINAL_REPORT_FILE,
    PLANE_DATA_FILE,
    SUMMARY_TABLE_FILE,
    BasicDataSet,
    BasicRun,
    BasicStatistics,
    Consistency,
    ConsistencyComponent,
    DistanceFilter,
    Evaluation,
    FileOutcome,
    GradeCheck,
    MatrixFile,
    MeasurementFile,
    MultiDataSet,
    MultiFileRun,
    PlaneFile,
    Prediction,
    ReadFinding,
    Recommendation,
    Refinement,
    ScanFile,
    ScanRecord,
    ScanRecordBlock,
    ScanRecords,
    SolverSummary,
    Uncertainty,
    WrittenFile,
    __version__,
    calibrate_basic,
    calibrate_multi,
    compare_calibrations,
    has_refinement,
    predict_basic,
    read_matrix_file,
    read_measurement_file,
    read_plane_file,
    read_scan_file,
    result_name,
    scan_blocks,
    scan_records,
    simulate_basic,
    simulate_multi,
)



class ResultCode(enum.IntEnum):
    """The result codes of both calibrations; run.result_code compares equal to them."""

    NONE = 0
    NEW_MATRIX_OK = 1
    CURRENT_MATRIX_OK = 2
    FAILED = 3
    NO_DATA = 5
    NO_SOLUTION = 6


__all__ = [name for name in dir() if not name.startswith("_") and name != "enum"] + ["__version__"]
