// compare_calibrations and predict_basic: the library's test of two calibrations for agreement and
// its prediction of a planned basic calibration's uncertainty, for Python hosts.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "bindings.h"
#include "conversions.h"
#include "gyracal/consistency.h"
#include "gyracal/plan.h"
#include "gyracal/refinement.h"

namespace gyracal::python {

namespace {

// Reduces a run's refinement to what CompareCalibrations works on: the matrix, its covariance and
// the figures needed to judge it. compare_calibrations passes both runs through here, so they are
// treated alike.
CalibrationEstimate EstimateOf(const Refinement& r) {
    CalibrationEstimate e;
    e.matrix = r.matrix;
    e.parameter_count = r.parameter_count;
    // The robust covariance is the one compared. A switch to another covariance would have to
    // reconsider the coverage factor and the degrees of freedom copied beside it.
    e.covariance = r.robust_covariance;
    e.coverage_factor = r.coverage_factor;
    // Zero, a negative value or NaN fails this test, and the estimate then keeps the degrees of
    // freedom it was constructed with.
    if (r.effective_dof > 0.0) e.degrees_of_freedom = r.effective_dof;
    return e;
}

// Converts a plane's point or normal and refuses any other length: a normal of two numbers raises
// ValueError "a plane's normal must hold 3 numbers". The values pass through unchanged, so a
// normal is not scaled to unit length here.
Vector3 TripleOf(py::handle value, const char* what) {
    const auto numbers = value.cast<std::vector<double>>();
    if (numbers.size() != 3) throw py::value_error(std::string(what) + " must hold 3 numbers");
    return {numbers[0], numbers[1], numbers[2]};
}

}  // namespace

// Binds two independent functions and their result types. compare_calibrations takes two finished
// refinements, predict_basic a plan built from plain Python values. Component comes before
// Consistency, which holds components, and the result classes before the functions that return
// them.
void BindUncertainty(py::module_& m) {
    // A positive difference means that b has the larger value. By the formulas given below,
    // standard uncertainties of 0.3 and 0.4 combine to 0.5; with expanded uncertainties of 0.6 and
    // 0.8, a difference of 0.5 has a normalised error of 0.5 / 1.0 = 0.5.
    py::class_<ConsistencyComponent>(m, "ConsistencyComponent", "One parameter of a comparison: B − A.")
        .def_readonly("name", &ConsistencyComponent::name)
        .def_readonly("unit", &ConsistencyComponent::unit)
        .def_readonly("difference", &ConsistencyComponent::difference)
        .def_readonly("standard_uncertainty", &ConsistencyComponent::standard_uncertainty,
                      "Of the difference: the root of the summed variances.")
        .def_readonly("normalised_error", &ConsistencyComponent::normalised_error,
                      "The difference over the root of the summed squared expanded uncertainties.");

    py::class_<Consistency>(m, "Consistency", "Whether two calibrations agree within their uncertainties.")
        .def_readonly("comparable", &Consistency::comparable)
        .def_readonly("problem", &Consistency::problem)
        .def_readonly("degrees_of_freedom", &Consistency::degrees_of_freedom)
        .def_readonly("components", &Consistency::components)
        .def_readonly("mahalanobis", &Consistency::mahalanobis)
        .def_readonly("chi_square", &Consistency::chi_square)
        .def_readonly("covariance_dof", &Consistency::covariance_dof)
        .def_readonly("test", &Consistency::test, "'chi-square', or 'F' when the covariances rest on finitely many dof.")
        .def_readonly("p_value", &Consistency::p_value)
        .def_readonly("significance", &Consistency::significance)
        .def_readonly("consistent", &Consistency::consistent)
        .def_readonly("rotation_difference_deg", &Consistency::rotation_difference_deg)
        .def_readonly("translation_difference_mm", &Consistency::translation_difference_mm)
        .def_readonly("verdict", &Consistency::verdict)
        .def("__repr__", [](const Consistency& c) { return "<Consistency " + c.verdict + ">"; });

    // Both refinements are taken by reference, so pybind11 answers None in place of either with a
    // TypeError before the lambda runs. The order matters for the signs: swapping a and b asks for
    // the opposite difference.
    m.def(
        "compare_calibrations",
        [](const Refinement& a, const Refinement& b, double significance) {
            return CompareCalibrations(EstimateOf(a), EstimateOf(b), significance);
        },
        py::arg("a"), py::arg("b"), py::arg("significance") = 0.05,
        R"(Whether two refined calibrations of the same accessory agree within their uncertainties.

a, b
    The runs' refinements (run.refinement of calibrate_basic or calibrate_multi with refine=True).
significance
    The chance of calling two agreeing calibrations inconsistent.

Returns a Consistency: the difference B - A per parameter, its Mahalanobis distance under the sum
of both covariances, the p-value and the verdict.)");

    // Plain values are exposed as they are, while the covariance and the vectors go through
    // helpers that build arrays. The covariance needs parameter_count beside it to give the side
    // of the square. The field `parameters` appears in Python as parameter_names, and of next_best
    // only the text is passed on.
    py::class_<Prediction>(m, "Prediction", "The predicted uncertainty of a planned calibration.")
        .def_readonly("ok", &Prediction::ok)
        .def_readonly("problem", &Prediction::problem)
        .def_readonly("job", &Prediction::job)
        .def_readonly("parameter_names", &Prediction::parameters)
        .def_property_readonly("covariance", [](const Prediction& p) { return SquareArray(p.covariance, p.parameter_count); })
        .def_readonly("rank", &Prediction::rank)
        .def_readonly("degenerate", &Prediction::degenerate)
        .def_readonly("unobservable", &Prediction::unobservable)
        .def_readonly("warnings", &Prediction::warnings)
        .def_readonly("condition_number", &Prediction::condition_number)
        .def_property_readonly("rotation_axes_deg", [](const Prediction& p) { return VectorArray(p.rotation_axes_deg); })
        .def_readonly("rotation_deg", &Prediction::rotation_deg)
        .def_property_readonly("translation_axes_mm", [](const Prediction& p) { return VectorArray(p.translation_axes_mm); })
        .def_readonly("translation_mm", &Prediction::translation_mm)
        .def_readonly("coverage_factor", &Prediction::coverage_factor)
        .def_readonly("worst_displacement_mm", &Prediction::worst_displacement_mm)
        .def_property_readonly("worst_point", [](const Prediction& p) { return VectorArray(p.worst_point); })
        .def_readonly("weakest_direction", &Prediction::weakest_direction)
        .def_readonly("samples", &Prediction::samples)
        .def_property_readonly("next_best", [](const Prediction& p) { return p.next_best.text; },
                               "The next best plane and its predicted gain, in words ('' when none).")
        .def("__repr__", [](const Prediction& p) {
            // The parentheses are needed because + binds tighter than ?:. A prediction that was
            // made shows its weakest direction, one that was not shows its problem.
            return "<Prediction " + (p.ok ? p.weakest_direction : "not made: " + p.problem) + ">";
        });

    m.def(
        "predict_basic",
        [](const py::sequence& planes, bool endPoints, double pointNoise, double directionNoise, double planeOffset,
           double lineSpread) {
            BasicPlan plan;
            // Copies every plane into C++ values while the interpreter lock is still held. An
            // empty sequence raises nothing here; the plan then goes to PredictBasic without
            // planes.
            for (const py::handle plane : planes) {
                const auto fields = plane.cast<py::sequence>();
                // Checked before the fields are indexed, so a plane given as (point, normal)
                // without a count gets this message instead of an index error.
                if (fields.size() != 3) throw py::value_error("each plane is (point, normal, samples)");
                // The cast to int refuses a float, so a count of 10.0 raises while 10 is accepted.
                // The range of the count is not checked at this point.
                plan.planes.push_back({TripleOf(fields[0], "a plane's point"), TripleOf(fields[1], "a plane's normal"),
                                       fields[2].cast<int>()});
            }
            plan.end_points = endPoints;
            plan.line_spread_mm = lineSpread;
            plan.noise.point_mm = pointNoise;
            plan.noise.direction = directionNoise;
            plan.noise.plane_offset_mm = planeOffset;
            // Placed after the last use of a Python object: the loop above needs the lock, so a
            // call_guard over the whole function would not do. The lock is taken back when the
            // lambda ends, also when PredictBasic throws, and so before pybind11 converts the
            // result or the exception.
            py::gil_scoped_release release;
            return PredictBasic(plan);
        },
        py::arg("planes"), py::kw_only(), py::arg("end_points") = true, py::arg("point_noise_mm") = 0.005,
        py::arg("direction_noise") = 1e-4, py::arg("plane_offset_mm") = 0.0, py::arg("line_spread_mm") = 60.0,
        R"(The predicted uncertainty of a basic calibration's least-squares result before it is measured.

planes
    (point, normal, samples) per plane: the plane's point and normal in the tracker frame (mm) and
    the number of lines measured on it.
end_points
    Whether the lines have end points.
point_noise_mm, direction_noise
    The noise (sigma) of each coordinate of a line's points and of each direction component.
plane_offset_mm
    The sigma of an offset shared by a plane's samples.
line_spread_mm
    The lines start within this distance of the plane point along the plane.

Returns a Prediction: the covariance, the uncertainties per axis, the weakest direction, the next
best plane; .ok is False (with .problem) for a plan that is not one.)");
}

}  // namespace gyracal::python
