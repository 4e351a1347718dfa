"""Per-call timing of module operations beside their numpy transcriptions, printed as a table."""
import timeit


def per_call(function, args, repeat=5, number=1000):
    return min(timeit.repeat(lambda: function(*args), repeat=repeat, number=number)) / number


def print_comparison(cases, number=1000):
    """cases: (name, module function, numpy function, arguments) rows."""
    print(f"{'operation':32s} {'module':>10s} {'reference':>10s} {'speed-up':>9s}")
    for name, native, numpy_reference, args in cases:
        fast, slow = per_call(native, args, number=number), per_call(numpy_reference, args, number=number)
        print(f"{name:32s} {fast * 1e6:8.2f}us {slow * 1e6:8.2f}us {slow / fast:8.1f}x")
