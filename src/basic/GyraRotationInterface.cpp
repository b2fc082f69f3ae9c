/*
 * Defines the interface's special members, all defaulted except assignment, which copies nothing
 * and returns the object.
 */
#include "gyracal/GyraRotationInterface.h"

GyraRotationInterface::GyraRotationInterface() = default;
GyraRotationInterface::GyraRotationInterface(const GyraRotationInterface&) = default;
GyraRotationInterface& GyraRotationInterface::operator=(const GyraRotationInterface&) { return *this; }
GyraRotationInterface::~GyraRotationInterface() = default;
