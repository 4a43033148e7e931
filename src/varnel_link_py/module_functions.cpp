#include "registrations.h"

#include <cmath>
#include <cstdint>

namespace {

// Factors stop advancing in doubles from 2^53 on, and 171! already overflows: the product is +inf there.
double factorialOnce(double x) {
    if (!(x >= 2.0)) {
        return 1.0;
    }
    if (x >= 171.0) {
        return INFINITY;
    }
    double product = 1.0;
    for (double k = 2.0; k <= x; k += 1.0) {
        product *= k;
    }
    return product;
}

double factorial(double x) {
    double result = 1.0;
    for (int i = 0; i < 100000; ++i) {
        result = factorialOnce(x);
    }
    return result;
}

// Both arguments are 32-bit; the sum is widened so it cannot overflow.
std::int64_t add(std::int32_t a, std::int32_t b) {
    return std::int64_t{a} + std::int64_t{b};
}

} // namespace

void init_module_functions(py::module_& m) {
    m.def("add", &add, "Adds two integers; checks the binding between the native library and Python.");
    m.def("factorial", &factorial,
          "Factorial of a number; checks the binding between the native library and Python.");
}
