#ifndef GYRACAL_TOOLS_COMMANDS_COMMANDS_H
#define GYRACAL_TOOLS_COMMANDS_COMMANDS_H

#include <CLI/CLI.hpp>

#include <string>

#include "commands/basic_run.h"

namespace gyracal::cli {

// Each command adds itself to the program's parser; when it is chosen and its arguments parse, it
// runs and leaves the program's exit status in `exitStatus`.
void AddBasicCommand(CLI::App& app, int* exitStatus);
void AddMultiCommand(CLI::App& app, int* exitStatus);
void AddCheckCommand(CLI::App& app, int* exitStatus);
void AddSimulateCommand(CLI::App& app, int* exitStatus);
void AddDemoCommand(CLI::App& app, int* exitStatus);
void AddReportCommand(CLI::App& app, int* exitStatus);
void AddCertificateCommand(CLI::App& app, int* exitStatus);
void AddCompareCommand(CLI::App& app, int* exitStatus);
void AddPlanCommand(CLI::App& app, int* exitStatus);
void AddHistoryCommand(CLI::App& app, int* exitStatus);
void AddSessionCommand(CLI::App& app, int* exitStatus);

// What `gyracal basic` does for `request` (summary, result, report page when `html` is set), for a
// command that ends in a basic run of its own; returns its exit status.
int RunBasicAsCommand(const BasicRunRequest& request, const std::string& html);
void AddRunCommand(CLI::App& app, int* exitStatus);

}  // namespace gyracal::cli

#endif
