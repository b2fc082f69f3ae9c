#ifndef GYRACAL_BASIC_BASIC_ENGINE_H
#define GYRACAL_BASIC_BASIC_ENGINE_H

#include <functional>

#include "basic/basic_intake.h"
#include "core/run_observer.h"
#include "gyracal/basic.h"

class GyraCalibration;

namespace gyracal {

// One basic run from its intake to its files, told to `observer`, as a value. `afterRun`, when
// given, gets the calibration object once the run value is complete, before the object is
// destroyed (a later layer refines on the same samples there and may move them). Exceptions of
// the matrix library and allocation failures pass through.
BasicRun RunBasicCalibrationValue(const BasicIntake& intake, RunObserver& observer,
                                  const std::function<void(GyraCalibration&, BasicRun&)>& afterRun = {});

// Warnings a person should read about a finished run.
void AddBasicWarnings(BasicRun& run);

}  // namespace gyracal

#endif
