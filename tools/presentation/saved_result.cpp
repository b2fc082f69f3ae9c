/*
 * Parses a saved run result within limits of size and depth, and checks that its members have the
 * expected types and agree with one another. ReadSavedResultJson does the first part, and
 * SavedResultProblem judges the value it hands over. The checking functions mostly return the
 * first problem found as text, with an empty string for none, and outer ones put the place in
 * front. Types are tested before values are read, because nlohmann::json throws when a value is
 * fetched as the wrong type.
 */
#include "presentation/saved_result.h"

#include <cstdio>
#include <fstream>

#include "presentation/file_paths.h"
#include "presentation/result_codes.h"

namespace gyracal::cli {

namespace {

using nlohmann::json;

std::string Quoted(const std::string& member) { return "\"" + member + "\""; }

// The third argument is one of json's own type tests, such as &json::is_array. A missing member
// passes, but one that is present as null counts as the wrong type. The problem text is written
// only on false.
bool OptionalOfType(const json& object, const char* member, bool (json::*is)() const noexcept, const char* type,
                    std::string* problem) {
    const auto it = object.find(member);
    if (it == object.end() || ((*it).*is)()) return true;
    *problem = Quoted(member) + " is not " + type;
    return false;
}

// With nullAllowed the member or single elements may be null, the form in which nlohmann::json
// writes NaN and infinity. A missing member passes, so a caller that needs the matrix has to test
// for it first, as RefinementProblem does.
std::string MatrixProblem(const json& object, const char* member, bool nullAllowed) {
    const auto it = object.find(member);
    if (it == object.end() || (nullAllowed && it->is_null())) return "";
    if (!it->is_array() || it->size() != 16) return Quoted(member) + " is not an array of 16 numbers";
    for (const json& v : *it)
        if (!v.is_number() && !(nullAllowed && v.is_null())) return Quoted(member) + " holds an element that is not a number";
    return "";
}

std::string RefinementProblem(const json& r, int parameters) {
    if (!r.is_object()) return "\"refinement\" is not an object";
    std::string problem;
    // The type test has to come before value(), which would throw if "refined" held a string. A
    // refinement that is not refined is accepted without a look at its other members.
    if (!OptionalOfType(r, "refined", &json::is_boolean, "a boolean", &problem)) return "refinement " + problem;
    if (!r.value("refined", false)) return "";
    if (!r.contains("refined_matrix")) return "the refinement is refined but has no \"refined_matrix\"";
    problem = MatrixProblem(r, "refined_matrix", true);
    if (!problem.empty()) return "refinement " + problem;
    const auto covariance = r.find("covariance");
    if (covariance == r.end()) return "";  // an older result: compare says it holds no covariance
    if (!covariance->is_object()) return "refinement \"covariance\" is not an object";
    const auto robust = covariance->find("robust");
    if (robust != covariance->end() && !robust->is_null()) {
        // The covariance is a square table stored as one flat array: 4 parameters need 16 numbers,
        // 6 need 36.
        const std::size_t cells = static_cast<std::size_t>(parameters * parameters);
        if (!robust->is_array() || robust->size() != cells)
            return "its refinement has no covariance of " + std::to_string(cells) + " numbers (\"robust\")";
        for (const json& v : *robust)
            if (!v.is_number()) return "refinement covariance \"robust\" holds an element that is not a number";
    }
    const auto k = covariance->find("coverage_factor");
    // Absent and null both pass. is_number stands before get, so a string is reported as a problem
    // and does not throw; zero is refused.
    if (k != covariance->end() && !k->is_null() && !(k->is_number() && k->get<double>() > 0.0))
        return "refinement covariance \"coverage_factor\" is not a positive number";
    const auto dof = covariance->find("effective_dof");
    if (dof != covariance->end() && !dof->is_null() && !(dof->is_number() && dof->get<double>() > 0.0))
        return "refinement covariance \"effective_dof\" is not a positive number";
    return "";
}

// A result that carries its recommendation: the page heads with that verdict, the result code beside it.
std::string RecommendationVerdictProblem(const json& verdict, const json& recommendation, int code) {
    // The types are settled before the comparisons below, which would otherwise be satisfied by
    // two values that are equal but both of the wrong type.
    if (!recommendation.is_object() || !recommendation.contains("usable") || !recommendation["usable"].is_boolean() ||
        !recommendation.contains("verdict") || !recommendation["verdict"].is_string())
        return "its \"recommendation\" has no boolean \"usable\" and string \"verdict\"";
    if (!verdict.contains("accepted") || verdict["accepted"] != recommendation["usable"])
        return "its report verdict's \"accepted\" contradicts its recommendation's \"usable\"";
    if (!verdict.contains("text") || verdict["text"] != recommendation["verdict"])
        return "its report verdict's \"text\" is not its recommendation's verdict";
    const std::string expected = "calibration result " + std::to_string(code) + " ";
    const auto result = verdict.find("result");
    // rfind with position 0 can match at the start alone, so this is a prefix test. For code 1 the
    // text has to begin "calibration result 1 "; the closing space keeps "calibration result 12"
    // from matching.
    if (result == verdict.end() || !result->is_string() || result->get<std::string>().rfind(expected, 0) != 0)
        return "its report verdict's \"result\" does not begin \"" + expected + "\"";
    return "";
}

// With a recommendation, the report's verdict is held against it and the accepted argument is not
// used; with a null pointer the verdict is held against accepted. SavedResultProblem has already
// matched code and accepted with each other.
std::string ReportDataProblem(const json& data, const std::string& command, int code, bool accepted,
                              const json* recommendation) {
    if (!data.is_object()) return "\"report_data\" is not an object";
    // Comparing the json value with a string also refuses a "kind" that is not a string.
    if (!data.contains("kind") || data["kind"] != command) return "its \"report_data\" is not of its command";
    const auto verdict = data.find("verdict");
    if (verdict == data.end() || !verdict->is_object()) return "\"report_data\" has no \"verdict\" object";
    if (recommendation != nullptr) {
        const std::string problem = RecommendationVerdictProblem(*verdict, *recommendation, code);
        if (!problem.empty()) return problem;
    } else {
        // A result saved before runs carried their recommendation.
        if (!verdict->contains("accepted") || (*verdict)["accepted"] != accepted)
            return "its report verdict's \"accepted\" contradicts its \"accepted\"";
        // With accepted false and code 5, the text has to begin "Not accepted: result 5"; what
        // follows is free.
        const std::string expected =
            std::string(accepted ? "Accepted" : "Not accepted") + ": result " + std::to_string(code);
        const auto text = verdict->find("text");
        if (text == verdict->end() || !text->is_string() || text->get<std::string>().rfind(expected, 0) != 0)
            return "its report verdict's \"text\" does not begin \"" + expected + "\"";
    }
    std::string problem;
    // These members may be missing. Only their outer type is tested here, not what the arrays and
    // objects hold.
    for (const char* member : {"checks", "command_line", "groups", "histograms", "inputs", "matrices", "warnings"})
        if (!OptionalOfType(data, member, &json::is_array, "an array", &problem)) return "report_data " + problem;
    for (const char* member : {"samples", "settings", "filter", "least_squares"})
        if (!OptionalOfType(data, member, &json::is_object, "an object", &problem)) return "report_data " + problem;
    for (const char* member : {"library_version", "tool_version"})
        if (!OptionalOfType(data, member, &json::is_string, "a string", &problem)) return "report_data " + problem;
    if (!OptionalOfType(data, "max_plot_samples", &json::is_number_integer, "an integer", &problem))
        return "report_data " + problem;
    return "";
}

}  // namespace

bool ReadSavedResultJson(const std::string& path, nlohmann::json* out, std::string* error) {
    if (!ReadableFile(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[65536];
    // The last, short read fails but still delivers bytes, which gcount reports. A file of 100000
    // bytes gives 65536, then 34464 from a failed read, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Tested after each block, so a huge file is refused at most one block past the limit and
        // is not read into memory whole.
        if (text.size() > kLargestSavedResultBytes) {
            *error = "larger than " + std::to_string(kLargestSavedResultBytes >> 20) + " MiB, not a saved run result";
            return false;
        }
    }
    // The parser keeps its own stack, so a deep file parses; what is built from it is cut at the
    // limit and the file refused.
    bool tooDeep = false;
    // Returning false makes the parser drop that value and carry on, so parsing could succeed with
    // parts missing. tooDeep remembers the cut and is tested before the parsed value is looked at.
    const json::parser_callback_t limitDepth = [&tooDeep](int depth, json::parse_event_t, json&) {
        if (depth <= kDeepestSavedResult) return true;
        tooDeep = true;
        return false;
    };
    // The last argument turns exceptions off: text that is not JSON gives a discarded value,
    // tested below.
    json parsed = json::parse(text, limitDepth, false);
    if (tooDeep) {
        *error = "nested deeper than " + std::to_string(kDeepestSavedResult) + " levels, not a saved run result";
        return false;
    }
    if (parsed.is_discarded()) {
        *error = "not JSON";
        return false;
    }
    *out = std::move(parsed);
    return true;
}

// The command and the result code are checked first because later checks lean on them: the code
// decides the expected "accepted" and "result_name", and the command decides the covariance size
// and the report's "kind".
std::string SavedResultProblem(const nlohmann::json& run) {
    if (!run.is_object()) return "it is not a JSON object";
    const auto command = run.find("command");
    if (command == run.end() || !command->is_string() || (*command != "basic" && *command != "multi"))
        return "it is not the --json result of `gyracal basic` or `gyracal multi` (no \"command\" of either)";
    const auto code = run.find("result_code");
    if (code == run.end() || !code->is_number_integer()) return "\"result_code\" is missing or not an integer";
    // Read as long long and narrowed only after the test: cast to a 32-bit int straight away,
    // 4294967297 would usually turn into 1 and pass as a result code.
    const long long value = code->get<long long>();
    if (value != 0 && value != 1 && value != 2 && value != 3 && value != 5 && value != 6)
        return "\"result_code\" " + std::to_string(value) + " is no result code";
    const int resultCode = static_cast<int>(value);
    const auto accepted = run.find("accepted");
    if (accepted == run.end() || !accepted->is_boolean()) return "\"accepted\" is missing or not a boolean";
    if (accepted->get<bool>() != IsAcceptedResult(resultCode))
        return "\"accepted\" is " + std::string(accepted->get<bool>() ? "true" : "false") + " for result " +
               std::to_string(resultCode);
    const auto name = run.find("result_name");
    // The name may be missing, but a value that is not a string is unequal to the expected name
    // and is refused too.
    if (name != run.end() && *name != ResultCodeName(resultCode))
        return "\"result_name\" is not " + ResultCodeName(resultCode) + ", the name of result " + std::to_string(resultCode);
    std::string problem;
    if (!OptionalOfType(run, "result_meaning", &json::is_string, "a string", &problem)) return problem;
    if (!OptionalOfType(run, "run_time_utc", &json::is_string, "a string", &problem)) return problem;
    const auto exitStatus = run.find("exit_status");
    if (exitStatus != run.end() &&
        !(exitStatus->is_number_integer() && exitStatus->get<long long>() >= 0 && exitStatus->get<long long>() <= 255))
        return "\"exit_status\" is not an integer from 0 to 255";
    for (const char* member : {"matrix", "solved_matrix", "start_matrix"}) {
        problem = MatrixProblem(run, member, true);
        if (!problem.empty()) return problem;
    }
    if (!OptionalOfType(run, "inputs", &json::is_array, "an array", &problem)) return problem;
    if (run.contains("inputs")) {
        for (const json& input : run["inputs"]) {
            if (!input.is_object()) return "\"inputs\" holds an element that is not an object";
            for (const char* member : {"role", "path", "sha256"})
                if (!OptionalOfType(input, member, &json::is_string, "a string", &problem)) return "an input's " + problem;
        }
    }
    // Gives RefinementProblem the side of the covariance table, so a basic result needs 16 numbers
    // there and a multi result 36.
    const int parameters = *command == "basic" ? 4 : 6;
    // A null refinement counts as none. "report_data" below has no such exception: when present as
    // null it is refused as not an object.
    if (run.contains("refinement") && !run["refinement"].is_null()) {
        problem = RefinementProblem(run["refinement"], parameters);
        if (!problem.empty()) return problem;
    }
    if (run.contains("report_data")) {
        const auto recommendation = run.find("recommendation");
        // The pointer is null only when the member is absent. A "recommendation" that is present
        // but null is still passed on, and is refused for lacking "usable" and "verdict".
        problem = ReportDataProblem(run["report_data"], command->get<std::string>(), resultCode, accepted->get<bool>(),
                                    recommendation != run.end() ? &*recommendation : nullptr);
        if (!problem.empty()) return problem;
    }
    return "";
}

}  // namespace gyracal::cli
