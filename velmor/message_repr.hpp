/*
 * Declares one message_repr overload per struct that has a text form. bind_message_class detects
 * an overload through overload resolution and adds __repr__ only when one exists.
 */
#pragma once
// Text form of the message classes that have one; the others keep Python's default.

#include <string>

#include "dds/talvora_messages.hpp"

// Requests carry no source or timestamp in their text.
std::string message_repr(const Talvora::PVCStateRequest& message);
std::string message_repr(const Talvora::PositionControlRequest& message);
std::string message_repr(const Talvora::MotorControlRequest& message);
std::string message_repr(const Talvora::OperationModeRequest& message);

// Every response form begins with source and timestamp, and all but SystemStateResponse put status
// third.
std::string message_repr(const Talvora::SystemStateResponse& message);
std::string message_repr(const Talvora::PVCStateResponse& message);
std::string message_repr(const Talvora::PositionControlResponse& message);
std::string message_repr(const Talvora::MotorControlResponse& message);
std::string message_repr(const Talvora::OperationModeResponse& message);
std::string message_repr(const Talvora::IMUStateResponse& message);
std::string message_repr(const Talvora::EncoderStateResponse& message);
std::string message_repr(const Talvora::PIDIMMSetResponse& message);
std::string message_repr(const Talvora::PIDIMMGetResponse& message);
