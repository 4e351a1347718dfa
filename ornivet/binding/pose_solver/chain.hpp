// A chain of element-wise operations, `vector op self.table op self.table ...`, as numpy's
// steps evaluate it: each table read from the solver right before its operation, each
// operation native while it equals numpy's, numpy's own from the first one that is not.
#pragma once

#include <cstddef>
#include <type_traits>

#include "../../core/pose_solver.hpp"
#include "../native_step.hpp"
#include "buffer.hpp"
#include "elements.hpp"

namespace ornivet::binding::solver {

inline Name table_name(JointTable table)
{
    constexpr Name names[] = {Name::joints_kinematic_reduction_ratio,
                              Name::joints_kinetic_reduction_ratio, Name::joints_direction,
                              Name::joints_initial_pose};
    return names[static_cast<int>(table)];
}

// The operator as Python applies it to two objects.
PyObject* python_operation(Operator op, PyObject* left, PyObject* right);

// A new array of `count` elements of T holding `values`, as numpy's steps hold a vector.
template <typename T>
PyObject* array_of(const Context& context, const SolverTypes& types, const T* values,
                   std::size_t count)
{
    Ref array;
    ArrayView<T> view;
    const Native made = new_array(context, types, count, Element<T>::type(types), array, view);
    if (made != Native::done) {
        return nullptr;  // numpy.empty of a float type makes a plain vector
    }
    for (std::size_t i = 0; i < count; ++i) {
        view[i] = values[i];
    }
    return array.release();
}

// True, with the values in `out`, when `object` is a plain vector of T of `count` elements.
template <typename T>
bool copy_plain(const Context& context, PyObject* object, std::size_t count, T* out)
{
    ArrayView<T> view;
    if (!ArrayView<T>::open(object, context.ndarray, view) || view.size() != count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = view[i];
    }
    return true;
}

// One native operation into `out`: true when `table` is a plain vector of T of `count`
// elements and the operation raises nothing numpy reports.
template <typename T, typename L>
bool native_operation(const Context& context, Operator op, const L* left, PyObject* table,
                      std::size_t count, std::common_type_t<L, T>* out)
{
    ArrayView<T> view;
    if (!ArrayView<T>::open(table, context.ndarray, view) || view.size() != count) {
        return false;
    }
    using R = std::common_type_t<L, T>;
    return native_step([&] {
        elementwise(op, left, view.data(), out, count);
        return Elements<R>{out, count};
    });
}

// Runs `steps` on `left` (`count` elements of L), `first` being the first step's table, read
// already. done with the result in `out` (R elements), or in `object` once an operation was
// numpy's; failed with the error of a read or of numpy's operation.
template <typename T, typename L, std::size_t N>
Native run_chain(const Context& context, const SolverTypes& types, PyObject* self,
                 const ChainStep (&steps)[N], Ref first, const L* left, std::size_t count,
                 std::common_type_t<L, T>* out, Ref& object)
{
    using R = std::common_type_t<L, T>;
    Buffer<R> scratch(count);
    if (!scratch) {
        PyErr_NoMemory();
        return Native::failed;
    }
    Ref table = std::move(first);
    const R* current = nullptr;  // the result so far, once the first step is done
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0 && !attribute(context, self, table_name(steps[i].table), table)) {
            return Native::failed;
        }
        // The last step writes `out`; the steps before alternate so that none overwrites its
        // own operand.
        R* target = (N - 1 - i) % 2 == 0 ? out : scratch.get();
        const bool native =
            current ? native_operation<T>(context, steps[i].op, current, table.get(), count, target)
                    : native_operation<T>(context, steps[i].op, left, table.get(), count, target);
        if (native) {
            current = target;
            continue;
        }
        object.reset(current ? array_of(context, types, current, count)
                             : array_of(context, types, left, count));
        for (std::size_t j = i; object && j < N; ++j) {
            if (j > i && !attribute(context, self, table_name(steps[j].table), table)) {
                return Native::failed;
            }
            object.reset(python_operation(steps[j].op, object.get(), table.get()));
        }
        return object ? Native::done : Native::failed;
    }
    return Native::done;
}

}  // namespace ornivet::binding::solver
