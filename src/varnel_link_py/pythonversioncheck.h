#pragma once
// Interpreter version test of the module's init entry; free of Python headers so native tests can call it.

#include <string>
#include <string_view>

namespace varnel_py {

// The Python version this module is compiled for.
inline constexpr std::string_view kCompiledPythonVersion = "3.12";

// True when `runtimeVersion` (as Py_GetVersion reports it) starts with `compiled` and the next character is
// not a decimal digit: "3.12", "3.12.1 (main...)" and "3.12+" pass, "3.120" and "3.13.0" do not.
bool isCompatiblePythonVersion(std::string_view runtimeVersion,
                               std::string_view compiled = kCompiledPythonVersion);

// The ImportError text for an incompatible interpreter.
std::string pythonVersionMismatchText(std::string_view runtimeVersion,
                                      std::string_view compiled = kCompiledPythonVersion);

} // namespace varnel_py
