/*
 * Builds the docstring text for job constructors. jsonExample writes a /job/start request as JSON
 * inside a collapse block and a code block, jobDoc places the description lines before it, and
 * keepText holds the result for pybind11.
 */
#include "control_job_wrap.h"

#include <algorithm>

namespace varnel_py {

namespace {

// Prefixes each line, empty ones included, with the given number of spaces. The loop runs while
// start <= size, so a trailing newline yields one more indented empty line: "a" plus a newline,
// with 2, gives two spaces, a, a newline and two spaces.
std::string indented(const std::string& text, std::size_t blanks) {
    std::string result;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (!result.empty())
            result += '\n';
        result += std::string(blanks, ' ') + text.substr(start, end - start);
        start = end + 1;
    }
    return result;
}

// For example, get_data becomes get-data-job-uuid-example.
std::string requestId(std::string type) {
    std::replace(type.begin(), type.end(), '_', '-');
    return type + "-job-uuid-example";
}

} // namespace

std::string jsonExample(const std::string& type, const std::vector<ExampleParameter>& parameters) {
    std::string body =
        "{\n    \"do\": \"/job/start\",\n    \"job\": {\n        \"type\": \"" + type + "\",\n";
    if (parameters.empty()) {
        body += "        \"parameters\": {}\n";
    } else {
        body += "        \"parameters\": {\n";
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const std::string entry = "\"" + parameters[i].first + "\": " + parameters[i].second;
            // The last entry gets no comma, so the object stays valid JSON.
            body += indented(entry, 12) + (i + 1 < parameters.size() ? ",\n" : "\n");
        }
        body += "        }\n";
    }
    body += "    },\n    \"request_id\": \"" + requestId(type) + "\"\n}";
    return "    .. collapse:: WebSocket JSON Example\n\n       .. code-block:: json\n\n" +
           indented(body, 10) + "\n";
}

const char* jobDoc(const std::vector<std::string>& lines, const std::string& type,
                   const std::vector<ExampleParameter>& parameters) {
    std::string text = "\n";
    for (const std::string& line : lines)
        text += line.empty() ? std::string("\n") : indented(line, 4) + "\n";
    if (!type.empty())
        text += "\n" + jsonExample(type, parameters);
    return keepText(text + "    ");
}

} // namespace varnel_py
