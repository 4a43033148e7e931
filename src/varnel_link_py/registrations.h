#pragma once
// The registration routines of the Python module, called by the module body in a fixed order
// (base classes before derived ones). Each one adds its classes to the module it is given.

#include <pybind11/pybind11.h>

namespace py = pybind11;

void init_module_functions(py::module_& m);
