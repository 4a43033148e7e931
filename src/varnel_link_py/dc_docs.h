/*
 * Each macro expands to string literals only, so a caller can place it next to raw string literals
 * and the compiler joins them into one docstring. VARNEL_DC_EXAMPLE_HEAD and
 * VARNEL_DC_EXAMPLE_TAIL must enclose the caller's JSON parameter lines. Their type and request_id
 * arguments must themselves be string literals, since they are pasted between the quoted pieces.
 */
#pragma once
// Docstring pieces that every DC technique binding shares word for word (string literals, to be
// concatenated): the trailing arguments and the frame of the request example.

#define VARNEL_DC_TRAILING_PARAMS                                                                            \
    "    :param meta_data: dict[str, str] with user-defined key-value pairs\n"                               \
    "    :param stop_conditions: list of stop condition objects from :ref:`python_stopconditions`\n\n"

// Opens the request example of a job of the given type, up to the first parameter line.
#define VARNEL_DC_EXAMPLE_HEAD(type)                                                                         \
    "    .. collapse:: WebSocket JSON Example\n\n"                                                           \
    "       .. code-block:: json\n\n"                                                                        \
    "          {\n"                                                                                          \
    "            \"do\": \"/job/start\",\n"                                                                  \
    "            \"job\": {\n"                                                                               \
    "              \"type\": \"" type "\",\n"                                                                \
    "              \"parameters\": {\n"

// Closes the "parameters" and "job" objects that VARNEL_DC_EXAMPLE_HEAD opened and adds the
// request id. The indentation matches the head, so the block stays inside the reStructuredText
// code-block.
#define VARNEL_DC_EXAMPLE_TAIL(request_id)                                                                   \
    "              }\n"                                                                                      \
    "            },\n"                                                                                       \
    "            \"request_id\": \"" request_id "\"\n"                                                       \
    "          }\n"

// Bullet lines for an autorange parameter. The last literal has no trailing newline, so the
// docstring that uses it must supply the line break. The split "should " "be selected" is joined
// back into one sentence by literal concatenation.
#define VARNEL_DC_AUTORANGE_BULLETS                                                                          \
    "        * enables automatic range switching\n"                                                          \
    "        * only supported for output_data_rate up to 50 Hz.\n"                                           \
    "        * for maximum measurement accuracy, autoranging should be switched off and current_range "      \
    "should "                                                                                                \
    "be selected to match the object"
