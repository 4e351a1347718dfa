#pragma once

#include "function.hpp"
#include "native.hpp"
#include "pose_solver/solver_types.hpp"
#include "python.hpp"

namespace ornivet::binding {

// Fills the context's solver types from the module namespace once PoseSolver is bound; -1 on
// error.
int capture_solver_types(Context& context, PyObject* globals);

// The constructor's arithmetic on the arrays it has just set: formula A into
// encoders_initial_pose, formula B into joints_initial_pose.
Native encoders_initial_pose(FunctionObject& f, const SolverTypes& types, PyObject* self);
Native joints_initial_pose(FunctionObject& f, const SolverTypes& types, PyObject* self,
                           PyObject* joints_current_pose_list);

// solve(self, positions, velocities, currents) and inverse(self, target_position).
Native solve(FunctionObject& f, const SolverTypes& types, PyObject* const* args, Ref& result);
Native inverse(FunctionObject& f, const SolverTypes& types, PyObject* const* args, Ref& result);

}  // namespace ornivet::binding
