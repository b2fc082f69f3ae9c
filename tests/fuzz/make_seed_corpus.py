#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

Small valid files and broken ones of each format. The seeds are kept in the repository; run this
again after changing it: python3 tests/fuzz/make_seed_corpus.py
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
SMR = 19.05


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def basic_samples(count, end_points=True):
    """Lines lying one reflector radius above tilted planes, identity calibration."""
    out = []
    for i in range(count):
        tilt = math.radians(20 + 4 * (i % 10))
        azimuth = math.radians(37 * i)
        n = (math.sin(tilt) * math.cos(azimuth), math.sin(tilt) * math.sin(azimuth), math.cos(tilt))
        p = (10.0 * (i % 5), -7.0 * (i % 3), 3.0 * i)
        # a direction within the plane
        u = (n[1], -n[0], 0.0)
        length = math.sqrt(u[0] ** 2 + u[1] ** 2)
        u = (u[0] / length, u[1] / length, 0.0)
        s = tuple(p[k] + SMR * n[k] + 5.0 * u[k] for k in range(3))
        e = tuple(s[k] + 40.0 * u[k] for k in range(3))
        out.append(f"Lines {i} {s[0]:.9f} {s[1]:.9f} {s[2]:.9f} {u[0]:.9f} {u[1]:.9f} {u[2]:.9f}\n")
        if end_points:
            out.append(f"Endpt {i} {e[0]:.9f} {e[1]:.9f} {e[2]:.9f}\n")
        out.append(f"Plane {i} {p[0]:.9f} {p[1]:.9f} {p[2]:.9f} {n[0]:.9f} {n[1]:.9f} {n[2]:.9f}\n")
    return "".join(out)


IDENTITY = "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"


def input_file():
    put("input_file", "valid_12_samples.txt", basic_samples(12))
    put("input_file", "valid_no_end_points.txt", basic_samples(11, end_points=False))
    put("input_file", "empty.txt", "")
    put("input_file", "one_sample.txt",
        "Lines 7 10.5 -3.2 19.05 2.0 0.0 0.0\nEndpt 7 60.5 -3.2 19.05\nPlane 7 0.0 0.0 0.0 0.0 0.0 1.0\n")
    put("input_file", "plane_then_endpt.txt",
        "Lines 1 0 0 19.05 1 0 0 Plane 1 0 0 0 0 0 1 Endpt 1 5 0 19.05 Plane 2 0 0 0 0 0 2")
    put("input_file", "truncated_record.txt", basic_samples(3) + "Lines 9 1.0 2.0")
    put("input_file", "bad_number.txt", "Lines 1 1.0 2.x 3 0 0 1\nPlane 1 0 0 0 0 0 1\n")
    put("input_file", "not_finite.txt", "Lines 1 nan inf 1e308 0 0 1\nPlane 1 1e309 0 0 0 0 1\n")
    put("input_file", "huge_values.txt", "Lines 1 1e308 -1e308 1e308 1e308 1e308 0\nPlane 1 0 0 0 1e-320 0 0\n")
    put("input_file", "long_token.txt", "L" * 300 + " 1 2 3\n")
    put("input_file", "lowercase.txt", "lines 1 0 0 0 1 0 0\n")
    put("input_file", "binary.bin", bytes(range(256)) * 2)
    put("input_file", "huge_label.txt", "Lines 99999999999999999999 0 0 0 1 0 0\nPlane -2147483649 0 0 0 0 0 1\n")


def current_matrix():
    put("current_matrix", "identity.txt", IDENTITY)
    put("current_matrix", "twelve_numbers.txt", "1 0 0 0.5\n0 1 0 -0.25\n0 0 1 2\n")
    put("current_matrix", "float_overflow.txt", "1e39 -1e39 1e-50 nan inf 0x1p3 1,5 2")
    put("current_matrix", "garbage.txt", b"\x00\xff\xfe 1 2 \x80")
    put("current_matrix", "empty.txt", "")
    put("current_matrix", "long_number.txt", "1" * 500 + " 2")


def plane_file():
    put("plane_file", "three_points.txt", "3 0\n1 2 3\n4 5 6\n7 8 10\n")
    put("plane_file", "no_final_newline.txt", "2 2\n0 0 19.05\n10 0 19.05\n0 10 19.05\n10 10 19.05")
    put("plane_file", "collinear.txt", "0 0\n0 0 0\n1 1 1\n2 2 2\n3 3 3\n")
    put("plane_file", "incomplete_triple.txt", "1 1\n0 0 0\n1 0 0\n0 1 0\n5 5\n")
    put("plane_file", "not_finite.txt", "1 1\nnan 0 0\n1e308 1e308 1e308\n-1e308 0 1e308\n0 1 0\n")
    put("plane_file", "empty.txt", "")
    put("plane_file", "binary.bin", bytes(range(255, -1, -1)))


def scan_record(rotation, translation, points, point_count):
    data = struct.pack("<9f", *rotation) + struct.pack("<3f", *translation)
    body = bytearray(800 * 16)
    for index, (x, y, z) in points:
        struct.pack_into("<4f", body, index * 16, x, y, z, 0.0)
    return data + bytes(body) + struct.pack("<I", point_count) + b"\0\0\0\0"


ROTATION_IDENTITY = (1, 0, 0, 0, 1, 0, 0, 0, 1)


def scan_file():
    points = [(k, (float(k), 2.0 * k, 0.5)) for k in range(0, 60, 25)]
    record = scan_record(ROTATION_IDENTITY, (1, 2, 3), points, 51)
    put("scan_file", "one_record.bin", b"\x00" + record)
    put("scan_file", "one_record_stream.bin", b"\x01" + record)
    put("scan_file", "two_records_and_piece.bin", b"\x00" + record + record + b"\x07" * 100)
    put("scan_file", "huge_point_count.bin", b"\x00" + scan_record(ROTATION_IDENTITY, (0, 0, 0), points, 0xFFFFFFFF))
    put("scan_file", "repeated_16.bin", bytes([0x1e]) + record)
    put("scan_file", "short_piece.bin", b"\x00" + record[:5000])
    put("scan_file", "empty.bin", b"\x00")


def basic_run():
    matrix = IDENTITY.encode()
    put("basic_run", "valid_with_matrix.bin", bytes([0x01, len(matrix)]) + matrix + basic_samples(14).encode())
    put("basic_run", "valid_default_name.bin", bytes([0x02]) + basic_samples(12, end_points=False).encode())
    put("basic_run", "nine_samples.bin", bytes([0x00]) + basic_samples(9).encode())
    put("basic_run", "broken_matrix.bin", bytes([0x01, 6]) + b"1 0 x " + basic_samples(12).encode())
    put("basic_run", "empty.bin", b"")
    # Degenerate geometry: zero directions and normals, squares that overflow in the sums, denormals.
    put("basic_run", "zero_vectors.bin", bytes([0x02]) + "".join(
        f"Lines {i} 1 2 3 0 0 0\nPlane {i} 0 0 0 0 0 0\n" for i in range(12)).encode())
    put("basic_run", "overflowing_sums.bin", bytes([0x02]) + "".join(
        f"Lines {i} 1e154 1e154 1e154 1 1 0\nEndpt {i} -1e154 0 1e154\nPlane {i} 1e154 0 0 0 1 1\n"
        for i in range(12)).encode())
    put("basic_run", "denormals.bin", bytes([0x02]) + "".join(
        f"Lines {i} 4.9e-324 0 0 4.9e-324 0 0\nPlane {i} 0 4.9e-324 0 0 0 4.9e-324\n" for i in range(12)).encode())


def compact_chunk(rotation, translation, point_count, points):
    data = struct.pack("<9f", *rotation) + struct.pack("<3f", *translation) + struct.pack("<I", point_count)
    data += bytes([len(points)])
    for x, y, z in points:
        data += struct.pack("<3f", x, y, z)
    return data


def multifile_plane(points):
    return ("4 0\n" + "".join(f"{x} {y} {z}\n" for x, y, z in points)).encode()


def multifile_run():
    # Tracker points one reflector radius above the surface z = 0; scanned points on it.
    plane = multifile_plane([(x, y, SMR) for x in (0, 40, 80) for y in (0, 30, 60)])
    chunks = b""
    for j in range(3):
        pts = [(3.0 * k - 40.0, 2.0 * k + j, 0.0) for k in range(32)]
        chunks += compact_chunk(ROTATION_IDENTITY, (0, 0, 0), 800, pts)
    header = bytes([0x00, 0])
    put("multifile_run", "flat_identity.bin", header + struct.pack("<H", len(plane)) + plane + chunks)
    put("multifile_run", "with_tolerance.bin", bytes([0x01, 8]) + struct.pack("<H", len(plane)) + plane + chunks)
    put("multifile_run", "missing_second_pair.bin", bytes([0x02, 0]) + struct.pack("<H", len(plane)) + plane + chunks)
    matrix = struct.pack("<16d", 0.99, -0.1, 0, 1.5, 0.1, 0.99, 0, -2, 0, 0, 1, 0.3, 0, 0, 0, 1)
    put("multifile_run", "start_matrix.bin", bytes([0x04, 0]) + matrix + struct.pack("<H", len(plane)) + plane + chunks)
    put("multifile_run", "huge_point_count.bin", header + struct.pack("<H", len(plane)) + plane +
        compact_chunk(ROTATION_IDENTITY, (0, 0, 0), 0xFFFFFFFF, [(1, 2, 0)] * 32))
    put("multifile_run", "no_records.bin", header + struct.pack("<H", len(plane)) + plane + b"\x01\x02")
    put("multifile_run", "empty.bin", b"")
    nan, inf = float("nan"), float("inf")
    grid = b"".join(compact_chunk(ROTATION_IDENTITY, (0, 0, 0), 800,
                                  [(3.0 * k, 2.0 * k + j, 0.0) for k in range(32)]) for j in range(3))
    put("multifile_run", "pose_of_nan.bin", header + struct.pack("<H", len(plane)) + plane +
        compact_chunk((nan,) * 9, (0, 0, 0), 800, [(k, k, 0) for k in range(32)]))
    put("multifile_run", "points_not_finite.bin", header + struct.pack("<H", len(plane)) + plane +
        compact_chunk(ROTATION_IDENTITY, (0, 0, 0), 800, [(inf, -inf, nan)] * 32))
    half_turn = struct.pack("<16d", -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)
    put("multifile_run", "start_half_turn.bin", bytes([0x04, 0]) + half_turn + struct.pack("<H", len(plane)) + plane + grid)


if __name__ == "__main__":
    input_file()
    current_matrix()
    plane_file()
    scan_file()
    basic_run()
    multifile_run()
