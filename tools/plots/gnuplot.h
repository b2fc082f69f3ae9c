#ifndef GYRACAL_TOOLS_PLOTS_GNUPLOT_H
#define GYRACAL_TOOLS_PLOTS_GNUPLOT_H

#include <string>
#include <vector>

namespace gyracal::cli {

// The pictures are drawn by gnuplot from a script and data files the tool writes beside them, so an
// engineer can re-run or edit the script; the tool draws nothing itself.
enum class GnuplotOutcome { Drawn, NotInstalled, Failed, Stopped };

// Asked while gnuplot draws: once it returns true, gnuplot is ended and its pictures removed (a
// picture cut off mid-file is no picture). Null: gnuplot is always let finish.
void StopGnuplotWhen(bool (*stopRequested)());

// Runs `gnuplot SCRIPT` in `folder`, its messages going to SCRIPT with ".log" appended (written
// under a temporary name and renamed into place once gnuplot has ended).
GnuplotOutcome RunGnuplot(const std::string& folder, const std::string& scriptName);

// The gnuplot program to run: the one given to UseGnuplot when it is a file, else the first on PATH
// (gnuplot.exe on Windows); empty when there is none.
std::string FindGnuplot();

// Runs `program` (--gnuplot) instead of the gnuplot found on PATH.
void UseGnuplot(const std::string& program);
inline constexpr const char* kGnuplotOptionHelp = "The gnuplot program to draw with (default: gnuplot on PATH)";

// What a plot step produced, for the summary.
struct PlotFiles {
    std::vector<std::string> pictures;  // SVG files drawn
    std::vector<std::string> sources;   // data files and scripts, kept either way
    std::vector<std::string> messages;  // for example how to install gnuplot
};

// The message for a missing gnuplot, naming the script to run once it is installed.
std::string GnuplotMissingMessage(const std::string& folder, const std::string& scriptName);

// One file a plot step writes before drawing: a data file or the script itself.
struct PlotSource {
    std::string name;  // within the output folder
    std::string content;
};

// Writes `sources` into `folder` (stopping at the first that cannot be written), then runs gnuplot on
// `scriptName`, one of them; `pictureNames` are the pictures the script draws there.
PlotFiles DrawPlots(const std::string& folder, const std::vector<PlotSource>& sources, const std::string& scriptName,
                    const std::vector<std::string>& pictureNames);

}  // namespace gyracal::cli

#endif
