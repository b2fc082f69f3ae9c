#ifndef GYRACAL_TOOLS_COMMANDS_COMMANDS_H
#define GYRACAL_TOOLS_COMMANDS_COMMANDS_H

#include <CLI/CLI.hpp>

namespace gyracal::cli {

// Each command adds itself to the program's parser; when it is chosen and its arguments parse, it
// runs and leaves the program's exit status in `exitStatus`.
void AddBasicCommand(CLI::App& app, int* exitStatus);
void AddMultiCommand(CLI::App& app, int* exitStatus);
void AddCheckCommand(CLI::App& app, int* exitStatus);
void AddSimulateCommand(CLI::App& app, int* exitStatus);
void AddDemoCommand(CLI::App& app, int* exitStatus);
void AddReportCommand(CLI::App& app, int* exitStatus);
void AddCompareCommand(CLI::App& app, int* exitStatus);
void AddPlanCommand(CLI::App& app, int* exitStatus);
void AddHistoryCommand(CLI::App& app, int* exitStatus);
void AddRunCommand(CLI::App& app, int* exitStatus);

}  // namespace gyracal::cli

#endif
