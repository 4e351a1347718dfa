/*
 * Builds the text forms declared in message_repr.hpp with format, each as one angle-bracketed list
 * of name=value pairs. Small helpers fit each member type to its printf conversion: bools and
 * strings become %s text, floats are widened to double for %f, and uint64 timestamps are narrowed
 * to long for %ld. The responses made only of source, timestamp and status share head_only_repr.
 */
#include "message_repr.hpp"

#include "format.hpp"

namespace {

// printf has no bool conversion, so flags print as the words true or false.
const char* text(bool flag) { return flag ? "true" : "false"; }
// A member string with an embedded NUL prints only up to it.
const char* text(const std::string& value) { return value.c_str(); }
// Widens to double, the type %f reads.
double number(float value) { return static_cast<double>(value); }
// Narrowed to long to match %ld.
long stamp(std::uint64_t timestamp) { return static_cast<long>(timestamp); }

// The responses that carry only source, timestamp and status.
template <typename Response>
std::string head_only_repr(const Response& m)
{
    return format("<source=%s, timestamp=%ld, status=%s>", text(m.source), stamp(m.timestamp),
                  text(m.status));
}

}  // namespace

std::string message_repr(const Talvora::PVCStateRequest& m)
{
    return format("<position=%s, velocity=%s, current=%s>", text(m.position), text(m.velocity),
                  text(m.current));
}

std::string message_repr(const Talvora::PositionControlRequest& m)
{
    // position prints with the six decimals of %f, so 1.5 shows as 1.500000.
    return format("<target=%s, position=%f>", text(m.target), number(m.position));
}

std::string message_repr(const Talvora::MotorControlRequest& m)
{
    // control_word is cast to int so it matches %d whatever its integer width.
    return format("<target=%s, control_word=%d>", text(m.target), static_cast<int>(m.control_word));
}

std::string message_repr(const Talvora::OperationModeRequest& m)
{
    return format("<target=%s, mode_of_operation=%d>", text(m.target),
                  static_cast<int>(m.mode_of_operation));
}

std::string message_repr(const Talvora::SystemStateResponse& m)
{
    // state goes through int for %d, so it prints as a number.
    return format("<source=%s, timestamp=%ld, state=%d, status=%s>", text(m.source),
                  stamp(m.timestamp), static_cast<int>(m.state), text(m.status));
}

std::string message_repr(const Talvora::PVCStateResponse& m)
{
    return format("<source=%s, timestamp=%ld, status=%s, position=%f, velocity=%f, current=%f>",
                  text(m.source), stamp(m.timestamp), text(m.status), number(m.position),
                  number(m.velocity), number(m.current));
}

std::string message_repr(const Talvora::PositionControlResponse& m)
{
    // current_id is cast to int for %d.
    return format(
        "<source=%s, timestamp=%ld, status=%s, position=%f, velocity=%f, current=%f, "
        "current_id=%d>",
        text(m.source), stamp(m.timestamp), text(m.status), number(m.position), number(m.velocity),
        number(m.current), static_cast<int>(m.current_id));
}

// Same text as any response made of source, timestamp and status, e.g. <source=a, timestamp=5,
// status=OK>.
std::string message_repr(const Talvora::MotorControlResponse& m) { return head_only_repr(m); }

std::string message_repr(const Talvora::OperationModeResponse& m) { return head_only_repr(m); }

std::string message_repr(const Talvora::IMUStateResponse& m)
{
    // This is the longest form, so long source, status or frame_type text can reach the 2047-byte
    // cut that format applies.
    return format(
        "<source=%s, timestamp=%ld, status=%s, frame_type=%s, temperature=%f, pressure=%f, "
        "system_time_ms=%d, sync_time=%f, roll=%f, pitch=%f, yaw=%f, acceleration_x=%f, "
        "acceleration_y=%f, acceleration_z=%f, gyroscope_x=%f, gyroscope_y=%f, gyroscope_z=%f, "
        "magnetometer_x=%f, magnetometer_y=%f, magnetometer_z=%f, quaternion_x=%f, "
        "quaternion_y=%f, quaternion_z=%f, quaternion_w=%f>",
        text(m.source), stamp(m.timestamp), text(m.status), text(m.frame_type),
        number(m.temperature), number(m.pressure), static_cast<int>(m.system_time_ms),
        number(m.sync_time), number(m.roll), number(m.pitch), number(m.yaw),
        number(m.acceleration_x), number(m.acceleration_y), number(m.acceleration_z),
        number(m.gyroscope_x), number(m.gyroscope_y), number(m.gyroscope_z),
        number(m.magnetometer_x), number(m.magnetometer_y), number(m.magnetometer_z),
        number(m.quaternion_x), number(m.quaternion_y), number(m.quaternion_z),
        number(m.quaternion_w));
}

std::string message_repr(const Talvora::EncoderStateResponse& m)
{
    return format("<source=%s, timestamp=%ld, status=%s, angle=%f, radian=%f>", text(m.source),
                  stamp(m.timestamp), text(m.status), number(m.angle), number(m.radian));
}

std::string message_repr(const Talvora::PIDIMMSetResponse& m) { return head_only_repr(m); }

std::string message_repr(const Talvora::PIDIMMGetResponse& m)
{
    return format(
        "<source=%s, timestamp=%ld, status=%s, control_position_kp_imm=%f, "
        "control_velocity_kp_imm=%f, control_velocity_ki_imm=%f, control_current_kp_imm=%f, "
        "control_current_ki_imm=%f>",
        text(m.source), stamp(m.timestamp), text(m.status), number(m.control_position_kp_imm),
        number(m.control_velocity_kp_imm), number(m.control_velocity_ki_imm),
        number(m.control_current_kp_imm), number(m.control_current_ki_imm));
}
