"""The plain C interface as a Python host sees it through ctypes: a basic and a multi-file
calibration on data written here with a known transform, progress polled from a second thread.

Usage: python3 ctypes_test.py LIBRARY EXPECTED_VERSION
"""

import ctypes
import math
import os
import random
import struct
import sys
import tempfile
import threading
import time
import unittest

LIBRARY_PATH = ""
EXPECTED_VERSION = ""

SMR_RADIUS_MM = 19.05
SCAN_POINTS_PER_RECORD = 800
GRADED_CODES = {1, 2, 3}


class FileDescription(ctypes.Structure):
    _fields_ = [
        ("scan_file_name", ctypes.c_char * 2048),
        ("plane_file_name", ctypes.c_char * 2048),
        ("reserved", ctypes.c_char * 20),
    ]


Matrix16 = ctypes.c_double * 16


def load_library():
    library = ctypes.CDLL(LIBRARY_PATH)
    library.gyracal_calibrate_basic.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_double)]
    library.gyracal_calibrate_basic.restype = ctypes.c_int
    library.gyracal_calibrate_multi.argtypes = [ctypes.POINTER(FileDescription), ctypes.c_int, ctypes.c_int,
                                                ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_double)]
    library.gyracal_calibrate_multi.restype = ctypes.c_int
    library.gyracal_result.argtypes = []
    library.gyracal_result.restype = ctypes.c_int
    library.gyracal_progress.argtypes = []
    library.gyracal_progress.restype = ctypes.c_int
    library.gyracal_version.argtypes = []
    library.gyracal_version.restype = ctypes.c_char_p
    declare_run_interface(library)
    return library


# --- the per-run interface (gyracal_run_c.h) -------------------------------------------------

ProgressCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_double)
StopCallback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)


class RunInfo(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in (
        "size", "kind", "started", "result", "stopped", "graded", "completed", "result_set", "rotation_success",
        "translation_success", "translation_limited", "current_matrix_read", "refined", "rejected_by_tolerance",
        "samples_read", "samples_used", "plane_data_number")] + [
        ("elapsed_ms", ctypes.c_uint), ("matrix", Matrix16), ("caller_matrix", Matrix16),
        ("reference_matrix", Matrix16)]


class Recommendation(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in (
        "size", "choice", "usable", "unusable", "same_as_current", "has_uncertainty")] + [
        ("matrix", Matrix16)] + [(name, ctypes.c_double) for name in (
            "coverage_factor", "degrees_of_freedom", "standard_rotation_deg", "standard_translation_mm",
            "expanded_rotation_deg", "expanded_translation_mm")] + [
        ("expanded_rotation_axes_deg", ctypes.c_double * 3), ("expanded_translation_axes_mm", ctypes.c_double * 3),
        ("verdict", ctypes.c_char_p), ("reason", ctypes.c_char_p)]


class GradeCheck(ctypes.Structure):
    _fields_ = [("size", ctypes.c_int), ("passed", ctypes.c_int), ("tested", ctypes.c_int), ("file", ctypes.c_int),
                ("figure", ctypes.c_double), ("limit", ctypes.c_double), ("id", ctypes.c_char_p),
                ("name", ctypes.c_char_p), ("reason", ctypes.c_char_p), ("unit", ctypes.c_char_p)]


def declare_run_interface(library):
    handle = ctypes.c_void_p
    signatures = {
        "gyracal_basic_options_create": ([], handle),
        "gyracal_basic_options_free": ([handle], None),
        "gyracal_basic_options_set_input_file": ([handle, ctypes.c_char_p], ctypes.c_int),
        "gyracal_basic_options_set_current_matrix": ([handle, ctypes.POINTER(ctypes.c_double)], ctypes.c_int),
        "gyracal_basic_options_set_output_folder": ([handle, ctypes.c_char_p], ctypes.c_int),
        "gyracal_basic_options_set_progress_callback": ([handle, ProgressCallback, ctypes.c_void_p], ctypes.c_int),
        "gyracal_basic_options_set_stop_callback": ([handle, StopCallback, ctypes.c_void_p], ctypes.c_int),
        "gyracal_run_create": ([], handle),
        "gyracal_run_free": ([handle], None),
        "gyracal_run_basic": ([handle, handle], ctypes.c_int),
        "gyracal_run_error": ([handle], ctypes.c_char_p),
        "gyracal_run_result_name": ([handle], ctypes.c_char_p),
        "gyracal_run_get_info": ([handle, ctypes.POINTER(RunInfo)], ctypes.c_int),
        "gyracal_run_get_recommendation": ([handle, ctypes.POINTER(Recommendation)], ctypes.c_int),
        "gyracal_run_grade_count": ([handle, ctypes.c_int], ctypes.c_int),
        "gyracal_run_get_grade_check": ([handle, ctypes.c_int, ctypes.c_int, ctypes.POINTER(GradeCheck)], ctypes.c_int),
        "gyracal_run_brief_report": ([handle], ctypes.c_char_p),
        "gyracal_interface_version": ([], ctypes.c_int),
    }
    for name, (arguments, result) in signatures.items():
        function = getattr(library, name)
        function.argtypes = arguments
        function.restype = result


# --- small rigid-transform algebra on plain lists -------------------------------------------

def axis_angle_matrix(axis, angle):
    length = math.sqrt(sum(a * a for a in axis))
    x, y, z = (a / length for a in axis)
    c, s = math.cos(angle), math.sin(angle)
    t = 1.0 - c
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]


def rotate(r, v):
    return [sum(r[i][k] * v[k] for k in range(3)) for i in range(3)]


def transposed(r):
    return [[r[k][i] for k in range(3)] for i in range(3)]


def multiplied(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def to_local(r, t, q):
    """Inverse of q = R p + t."""
    return rotate(transposed(r), [q[i] - t[i] for i in range(3)])


def as_matrix16(r, t):
    return [r[0][0], r[0][1], r[0][2], t[0], r[1][0], r[1][1], r[1][2], t[1],
            r[2][0], r[2][1], r[2][2], t[2], 0.0, 0.0, 0.0, 1.0]


def plane_basis(normal):
    length = math.sqrt(sum(a * a for a in normal))
    n = [a / length for a in normal]
    helper = [1.0, 0.0, 0.0] if abs(n[0]) < 0.9 else [0.0, 1.0, 0.0]
    u = [n[1] * helper[2] - n[2] * helper[1], n[2] * helper[0] - n[0] * helper[2], n[0] * helper[1] - n[1] * helper[0]]
    u_length = math.sqrt(sum(a * a for a in u))
    u = [a / u_length for a in u]
    v = [n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]]
    return n, u, v


def on_plane(centre, u, v, a, b, lift=0.0, n=(0.0, 0.0, 0.0)):
    return [centre[i] + a * u[i] + b * v[i] + lift * n[i] for i in range(3)]


# --- input files ---------------------------------------------------------------------------

# Planes tilted 45 degrees from +Z at eight azimuths, so that a rotation about Z tilts the lines
# out of them. The offset to be found is mostly along Z, so it moves every sample by a similar
# amount: the distance filter keeps a sample only while its distance error stays within twice the
# error of the RMS distance. The rotation search stops once its summed cost is small, so enough
# samples (50 per plane) let it come close to the true angle.
BASIC_PLANES = [
    ([150.0 * math.cos(a), 150.0 * math.sin(a), 10.0 * k], [math.cos(a), math.sin(a), 1.0])
    for k, a in enumerate(math.radians(45.0 * i) for i in range(8))
]

SCAN_PLANES = [  # (point on the plane, normal), in the tracker's frame, mm
    ([0.0, 0.0, 0.0], [0.0, 0.0, 1.0]),
    ([300.0, 0.0, 50.0], [-1.0, 0.1, 0.3]),
    ([0.0, 300.0, 40.0], [0.2, -1.0, 0.4]),
]


def write_basic_input(path, rotation, translation, rng):
    """Lines resting one reflector radius above their planes, expressed in the accessory's frame."""
    records = []
    index = 0
    for centre, normal in BASIC_PLANES:
        n, u, v = plane_basis(normal)
        for _ in range(50):
            start = on_plane(centre, u, v, rng.uniform(-80, 80), rng.uniform(-80, 80), SMR_RADIUS_MM, n)
            heading = rng.uniform(0, 2 * math.pi)
            direction = [math.cos(heading) * u[i] + math.sin(heading) * v[i] for i in range(3)]
            end = [start[i] + 60.0 * direction[i] for i in range(3)]
            local_start = to_local(rotation, translation, start)
            local_end = to_local(rotation, translation, end)
            local_direction = rotate(transposed(rotation), direction)
            records.append("Lines %d %.9f %.9f %.9f %.9f %.9f %.9f" % ((index,) + tuple(local_start + local_direction)))
            records.append("Endpt %d %.9f %.9f %.9f" % ((index,) + tuple(local_end)))
            records.append("Plane %d %.9f %.9f %.9f %.9f %.9f %.9f" % ((index,) + tuple(centre + n)))
            index += 1
    with open(path, "w") as stream:
        stream.write("\n".join(records) + "\n")


def write_identity_matrix(path):
    with open(path, "w") as stream:
        for row in range(4):
            stream.write(" ".join("1" if row == column else "0" for column in range(4)) + "\n")


def write_plane_file(path, centre, u, v):
    points = [on_plane(centre, u, v, a, b) for a in (-90, -45, 0, 45, 90) for b in (-90, -30, 30, 90)]
    with open(path, "w") as stream:
        stream.write("%d 0\n" % len(points))
        for point in points:
            stream.write("%.6f %.6f %.6f\n" % tuple(point))


def write_scan_file(path, centre, normal, accessory_rotation, accessory_translation, rng,
                    record_count=31, point_count=401):
    """Scan records: the pose P of each record and points p with P * X * p one radius above the plane."""
    n, u, v = plane_basis(normal)
    with open(path, "wb") as stream:
        for _ in range(record_count):
            pose_rotation = axis_angle_matrix([rng.uniform(-1, 1), rng.uniform(-1, 1), 1.0], rng.uniform(-0.6, 0.6))
            pose_translation = [centre[i] + 400.0 * n[i] + rng.uniform(-50, 50) for i in range(3)]
            combined = multiplied(pose_rotation, accessory_rotation)
            combined_translation = [rotate(pose_rotation, accessory_translation)[i] + pose_translation[i] for i in range(3)]
            header = [value for row in pose_rotation for value in row] + pose_translation
            points = []
            for _ in range(point_count):
                q = on_plane(centre, u, v, rng.uniform(-70, 70), rng.uniform(-70, 70), SMR_RADIUS_MM, n)
                points.extend(to_local(combined, combined_translation, q) + [0.0])
            points.extend([0.0] * (4 * (SCAN_POINTS_PER_RECORD - point_count)))
            stream.write(struct.pack("<12f", *header))
            stream.write(struct.pack("<%df" % len(points), *points))
            stream.write(struct.pack("<I4x", point_count))


# --- the tests -----------------------------------------------------------------------------

class CInterfaceFromPython(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.library = load_library()

    def setUp(self):
        self.previous_directory = os.getcwd()
        self.scratch = tempfile.TemporaryDirectory(prefix="gyracal-ctypes.")
        os.chdir(self.scratch.name)
        self.rng = random.Random(20261222)

    def tearDown(self):
        os.chdir(self.previous_directory)
        self.scratch.cleanup()

    def test_version_comes_from_the_build(self):
        self.assertEqual(self.library.gyracal_version().decode(), EXPECTED_VERSION)

    def test_basic_calibration_runs_to_a_result(self):
        rotation = axis_angle_matrix([0.0, 0.0, 1.0], math.radians(1.0))
        write_basic_input("GyraCalibrationInput.txt", rotation, [0.2, -0.15, 0.6], self.rng)
        write_identity_matrix("1-Trova.txt")
        matrix = Matrix16()
        accepted = self.library.gyracal_calibrate_basic(b"GyraCalibrationInput.txt", 1, matrix)
        code = self.library.gyracal_result()
        self.assertIn(accepted, (0, 1))
        self.assertIn(code, GRADED_CODES)  # clean data reach the grading
        self.assertEqual(list(matrix[12:]), [0.0, 0.0, 0.0, 1.0])
        self.assertEqual(self.library.gyracal_result(), code)
        self.assertEqual(self.library.gyracal_calibrate_basic(None, 1, None), 0)
        self.assertEqual(self.library.gyracal_result(), code)  # a refused call keeps the last code

    def test_multi_file_calibration_reports_progress_to_a_polling_thread(self):
        rotation = axis_angle_matrix([0.3, -0.2, 1.0], math.radians(25.0))
        translation = [12.0, -7.5, 85.0]
        files = (FileDescription * len(SCAN_PLANES))()
        for index, (centre, normal) in enumerate(SCAN_PLANES):
            n, u, v = plane_basis(normal)
            scan_name, plane_name = "scan_%d.bin" % index, "plane_%d.txt" % index
            write_plane_file(plane_name, centre, u, v)
            write_scan_file(scan_name, centre, n, rotation, translation, self.rng)
            files[index].scan_file_name = os.path.abspath(scan_name).encode()
            files[index].plane_file_name = os.path.abspath(plane_name).encode()
        # The caller starts from a matrix a little off the truth.
        start_rotation = multiplied(axis_angle_matrix([1.0, 0.5, 0.2], math.radians(0.3)), rotation)
        start = as_matrix16(start_rotation, [translation[0] + 0.4, translation[1] - 0.3, translation[2] + 0.2])
        matrix = Matrix16(*start)
        tolerances = (ctypes.c_double * len(SCAN_PLANES))(50.0)

        seen = []
        running = threading.Event()
        running.set()

        def poll():
            while running.is_set():
                value = self.library.gyracal_progress()
                if not seen or seen[-1] != value:
                    seen.append(value)
                time.sleep(0.0002)

        poller = threading.Thread(target=poll)
        poller.start()
        try:
            finished = self.library.gyracal_calibrate_multi(files, len(files), 0, matrix, tolerances)
        finally:
            running.clear()
            poller.join()

        # Every file is readable and agrees with the starting matrix: the run goes through.
        self.assertEqual(finished, 1)
        self.assertTrue(seen, "the polling thread never ran")
        self.assertTrue(all(0 <= value <= 100 for value in seen), seen)
        self.assertEqual(self.library.gyracal_progress(), 100)
        self.assertIn(self.library.gyracal_result(), (1, 3))  # graded: accepted or failed limits
        self.assertEqual(self.library.gyracal_progress(), 0)  # reading the result resets it
        self.assertEqual(list(matrix[12:]), [0.0, 0.0, 0.0, 1.0])
        self.assertTrue(all(math.isfinite(value) for value in matrix))
        self.assertTrue(all(0.0 <= value < 50.0 for value in tolerances))  # the per-file spreads

    def test_basic_run_through_the_handles_calls_back_and_reads_its_outcome(self):
        rotation = axis_angle_matrix([0.0, 0.0, 1.0], math.radians(1.0))
        write_basic_input("input.txt", rotation, [0.2, -0.15, 0.6], self.rng)
        library = self.library
        self.assertGreaterEqual(library.gyracal_interface_version(), 1)
        options = library.gyracal_basic_options_create()
        run = library.gyracal_run_create()
        try:
            percents = []
            on_progress = ProgressCallback(lambda user, percent: percents.append(percent))
            self.assertEqual(library.gyracal_basic_options_set_input_file(options, b"input.txt"), 0)
            self.assertEqual(library.gyracal_basic_options_set_current_matrix(
                options, Matrix16(*as_matrix16(axis_angle_matrix([0, 0, 1], 0.0), [0, 0, 0]))), 0)
            self.assertEqual(library.gyracal_basic_options_set_output_folder(options, "run-ü".encode()), 0)
            self.assertEqual(library.gyracal_basic_options_set_progress_callback(options, on_progress, None), 0)
            self.assertEqual(library.gyracal_run_basic(run, options), 0, library.gyracal_run_error(run))

            info = RunInfo(size=ctypes.sizeof(RunInfo))
            self.assertEqual(library.gyracal_run_get_info(run, ctypes.byref(info)), 0)
            self.assertEqual((info.kind, info.started, info.result), (1, 1, 1))
            self.assertEqual(library.gyracal_run_result_name(run), b"new matrix ok")
            self.assertEqual(percents, sorted(percents))
            self.assertEqual((percents[0], percents[-1]), (0.0, 100.0))

            recommendation = Recommendation(size=ctypes.sizeof(Recommendation))
            self.assertEqual(library.gyracal_run_get_recommendation(run, ctypes.byref(recommendation)), 0)
            self.assertEqual(recommendation.usable, 1)
            self.assertTrue(recommendation.verdict.startswith(b"usable: "), recommendation.verdict)
            self.assertEqual(recommendation.choice, 0)  # the calibration matrix, the run's own
            self.assertEqual(list(recommendation.matrix), list(info.matrix))
            ids = []
            for index in range(library.gyracal_run_grade_count(run, 0)):
                check = GradeCheck(size=ctypes.sizeof(GradeCheck))
                self.assertEqual(library.gyracal_run_get_grade_check(run, 0, index, ctypes.byref(check)), 0)
                ids.append((check.id.decode(), check.unit.decode()))
            self.assertEqual(ids[:2], [("rotation", "rad"), ("translation", "mm")])
            self.assertTrue(os.path.isfile(os.path.join("run-ü", "TrovaInfiledCalibration_Report_Basic.txt")))

            # A stop callback that says yes at once: the run ends before its intake, without a result.
            on_stop = StopCallback(lambda user: 1)
            self.assertEqual(library.gyracal_basic_options_set_stop_callback(options, on_stop, None), 0)
            self.assertEqual(library.gyracal_run_basic(run, options), 0)
            self.assertEqual(library.gyracal_run_get_info(run, ctypes.byref(info)), 0)
            self.assertEqual((info.stopped, info.result), (1, 0))
        finally:
            library.gyracal_run_free(run)
            library.gyracal_basic_options_free(options)


if __name__ == "__main__":
    LIBRARY_PATH, EXPECTED_VERSION = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
