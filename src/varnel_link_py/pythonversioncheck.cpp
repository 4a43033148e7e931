/*
 * Decides whether the running interpreter matches the compiled Python version, using a prefix
 * match followed by a digit test, and builds the ImportError message that names both versions.
 */
#include "pythonversioncheck.h"

namespace varnel_py {

bool isCompatiblePythonVersion(std::string_view runtimeVersion, std::string_view compiled) {
    if (runtimeVersion.substr(0, compiled.size()) != compiled) {
        return false;
    }
    if (runtimeVersion.size() == compiled.size()) {
        return true;
    }
    // The digit test stops a shorter version that is only a prefix from passing: compiled "3.1"
    // against runtime "3.12" gives next '2', a digit, so the result is false.
    const char next = runtimeVersion[compiled.size()];
    return next < '0' || next > '9';
}

std::string pythonVersionMismatchText(std::string_view runtimeVersion, std::string_view compiled) {
    std::string text = "Python version mismatch: module was compiled for Python ";
    text += compiled;
    text += ", but the interpreter version is incompatible: ";
    text += runtimeVersion;
    text += ".";
    return text;
}

} // namespace varnel_py
