#ifndef GYRACAL_TOOLS_PRESENTATION_HISTORY_OUTPUT_H
#define GYRACAL_TOOLS_PRESENTATION_HISTORY_OUTPUT_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace gyracal::cli {

// One saved run against the reference.
struct HistoryRow {
    std::string path;
    std::string runTime;
    std::vector<double> difference;   // run − reference per parameter (deg, mm)
    std::vector<double> ownExpanded;  // the run's own expanded uncertainty per parameter (deg, mm)
    double pValue = 1.0;
    bool comparable = true;
    std::string problem;
    bool flagged = false;             // the change is not explained by the two runs' uncertainties
};

struct HistoryTable {
    std::string kind;                       // "basic" or "multi"
    std::vector<std::string> parameters;    // rz_rad, tx_mm, ...
    std::size_t referenceIndex = 0;
    std::vector<HistoryRow> rows;           // in time order
};

// How a row names its run: the run folder for a run folder's own result, else the file.
std::string RunName(const std::string& path);

std::string FormatHistory(const HistoryTable& table, double significance);
nlohmann::json HistoryJson(const HistoryTable& table, double significance);

// "rz (deg)", "tx (mm)": a parameter's name for tables and charts, with the unit it is shown in.
std::string ShownName(const std::string& parameter);

}  // namespace gyracal::cli

#endif
