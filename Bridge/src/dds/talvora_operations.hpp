#pragma once
// The nine operations, listed once: each is a request and a response message
// (Talvora::<Operation>Request, Talvora::<Operation>Response), in the order the Python
// module shows them. TALVORA_OPERATIONS(X) expands X(Operation, method, reqTarget) for each;
// method and reqTarget are those of the bridge's JSON device request (null for the IMU
// state, whose request is no object).

// clang-format off

// F(X, Operation, method, reqTarget) for each operation: lets a list of another shape (the
// messages) derive from this one.
#define TALVORA_OPERATION_ROWS(F, X)                    \
    F(X, SystemState, "GET", "/state")                  \
    F(X, PVCState, "GET", "/measured")                  \
    F(X, PositionControl, "SET", "/position_control")   \
    F(X, MotorControl, "SET", "/control_word")          \
    F(X, OperationMode, "SET", "/mode_of_operation")    \
    F(X, IMUState, nullptr, nullptr)                    \
    F(X, EncoderState, "GET", "/measured")              \
    F(X, PIDIMMSet, "SET", "/pid_param_imm")            \
    F(X, PIDIMMGet, "GET", "/pid_param_imm")

// clang-format on

#define TALVORA_OPERATION_ROW(X, Operation, method, req_target) X(Operation, method, req_target)
#define TALVORA_OPERATIONS(X) TALVORA_OPERATION_ROWS(TALVORA_OPERATION_ROW, X)
