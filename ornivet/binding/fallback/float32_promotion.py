# What the native path assumes of numpy when it computes with float32 scalars, checked once at
# import through the module global `np`: a float64 widens a float32 scalar to float64,
# negation, deg2rad, sin and cos keep float32, a pair of float32 scalars makes a float32 array
# and a pair mixed with an int a float64 one, and float64 arrays widen float32 operands. A
# Python number either widens a float32 scalar to float64 ("widen", numpy 1) or is rounded to
# a float32 first and keeps it ("keep", numpy 2); anything else gives "". No builtins: before
# Python 3.10 a function over the module namespace sees none.


def float32_promotion(fallbacks):
    f = np.float32(0.5)
    single, double = np.dtype(np.float32), np.dtype(np.float64)
    if not ((np.float64(1.5) * f).dtype == double
            and (-f).dtype == single and np.deg2rad(f).dtype == single
            and np.sin(f).dtype == single and np.cos(f).dtype == single
            and np.array([f, f]).dtype == single and np.array([0, f]).dtype == double
            and np.zeros((2, 2)).dot(np.array([f, f])).dtype == double
            and (np.zeros(3) + f).dtype == double):
        return ""
    with_python_numbers = ((f - 1.5).dtype, (f * 2.5).dtype, (-1 * f).dtype)
    if with_python_numbers == (double, double, double):
        return "widen"
    # A tie (giving 1) once the Python float is rounded to float32, just past one otherwise.
    rounded_first = np.float32(1) - (2.0 ** -25 + 2.0 ** -50) == np.float32(1)
    if with_python_numbers == (single, single, single) and rounded_first:
        return "keep"
    return ""
