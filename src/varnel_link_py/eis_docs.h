/*
 * Holds docstring fragments as macros that expand to string literals placed side by side, so the
 * compiler joins them into one literal wherever they are stacked, including inside constexpr
 * initializers and other macros. Paragraph macros end in a blank line. Parameter macros emit reST
 * field entries indented four spaces, with bullet lines indented eight. Every line ends in a
 * newline, so fragments can be stacked in any order. The bullet macros stand alone so the same
 * text can appear under a :param: heading and, with a leading newline, as a property docstring.
 */
#pragma once
// Docstring pieces that the single-sine and galvanostatic impedance bindings share word for word
// (string literals, to be concatenated).

#define VARNEL_EIS_DENSITY_PARAGRAPH                                                                         \
    "    At 66 Hz, the density of the spectrum can be changed. Above 66 Hz,\n"                               \
    "    measurements are made with `points_per_decade_upper` steps per decade.\n"                           \
    "    Below 66 Hz, the support point density is changed linearly from\n"                                  \
    "    `points_per_decade_upper` to `points_per_decade_lower` at `max_frequency` down to "                 \
    "`min_frequency`.\n\n"

// Ends with a blank line so the parameter list that follows starts as its own reST block;
// kGenerateDoc and kEntryDoc both place it directly before their first :param: line.
#define VARNEL_EIS_MEASURING_TIME_PARAGRAPH                                                                  \
    "    In order to make optimum use of the measuring time per frequency point,\n"                          \
    "    you can specify the minimum number of periods to be measured with `meas_waves` and a time "         \
    "`meas_duration`.\n"                                                                                     \
    "    At least `meas_waves` are always measured, but if `meas_duration` has not been reached after "      \
    "`meas_waves` periods,\n"                                                                                \
    "    measurements are continued until this time is reached. Especially in the low frequency range, "     \
    "`meas_waves` will always exceed `meas_duration`.\n\n"

// Covers only the range and density parameters; kGenerateDoc follows it with
// VARNEL_EIS_POINT_PARAMS to add the per-point timing entries.
#define VARNEL_EIS_RANGE_PARAMS                                                                              \
    "    :param min_frequency: lower frequency limit of the impedance spectrum\n"                            \
    "    :param max_frequency: upper frequency limit of the impedance spectrum\n"                            \
    "    :param start_frequency: starting frequency of the impedance spectrum\n"                             \
    "    :param points_per_decade_upper:\n"                                                                  \
    "        * number of frequency steps per decade between 66 Hz and max_frequency\n"                       \
    "        * frequency steps are logarithmic equidistant\n"                                                \
    "    :param points_per_decade_lower:\n"                                                                  \
    "        * number of frequency steps per decade at min_frequency\n"                                      \
    "        * logarithmic linear density from min_frequency to 66 Hz\n"

// Bullet bodies carry no :param: heading and start at eight spaces, so they nest under whatever
// heading line precedes them; in this and the next three macros every line ends in a newline.
#define VARNEL_EIS_PRE_DURATION_BULLETS                                                                      \
    "        * minimum pre-conditioning time for each frequency step\n"                                      \
    "        * allow longer pre-conditioning at higher frequencies\n"
#define VARNEL_EIS_PRE_WAVES_BULLETS                                                                         \
    "        * number of pre-conditioning sine waves before each frequency step\n"                           \
    "        * more waves for better pre-conditioning\n"
#define VARNEL_EIS_MEAS_DURATION_BULLETS                                                                     \
    "        * minimum recording time for each frequency step\n"                                             \
    "        * allow more averages at higher frequencies\n"
#define VARNEL_EIS_MEAS_WAVES_BULLETS                                                                        \
    "        * minimum number of sine waves for each frequency step\n"                                       \
    "        * more averages for higher SNR\n"

// Each entry is a heading literal followed by its bullet macro, and the heading ends in a newline
// so the bullets begin on their own lines; pre_duration, for example, expands to one heading line
// and then two bullet lines.
#define VARNEL_EIS_POINT_PARAMS                                                                              \
    "    :param pre_duration:\n" VARNEL_EIS_PRE_DURATION_BULLETS                                             \
    "    :param pre_waves:\n" VARNEL_EIS_PRE_WAVES_BULLETS                                                   \
    "    :param meas_duration:\n" VARNEL_EIS_MEAS_DURATION_BULLETS                                           \
    "    :param meas_waves:\n" VARNEL_EIS_MEAS_WAVES_BULLETS

// Describes the FULL, DC_ONLY and OFF modes as bullets under a single parameter, and is shared by
// the generated-range and table job docstrings.
#define VARNEL_EIS_DRIFT_PARAM                                                                               \
    "    :param drift_correction:\n"                                                                         \
    "        * FULL corrects a point measured with one period spectrally and everything above it from the "  \
    "period means\n"                                                                                         \
    "        * DC_ONLY drops the spectral estimator, so a point measured with a single period stays "        \
    "uncorrected\n"                                                                                          \
    "        * OFF subtracts nothing and only reports the estimated drift per path\n"

// A single line, so it can close a parameter list without breaking the list's indentation.
#define VARNEL_EIS_META_PARAM "    :param meta_data: dict[str, str] with user-defined key-value pairs\n"

// Free text with no parameter entries; the closing blank line lets a parameter list follow
// directly.
#define VARNEL_EIS_TABLE_BODY                                                                                \
    "    With this EIS, you can determine the frequencies, amplitude and duration of the measurement.\n"     \
    "    This allows the object to be better characterized at relevant points than with an automatically "   \
    "generated spectrum,\n"                                                                                  \
    "    where the support points cannot be precisely defined.\n\n"

// Has no indentation and no trailing newline because it serves as a one-line property docstring
// rather than a parameter-list entry.
#define VARNEL_EIS_TABLE_DRIFT_PROPERTY                                                                      \
    "how much of the drift correction is applied, DriftCorrection.FULL by default. DC_ONLY drops the "       \
    "spectral single period estimator, OFF subtracts nothing and only reports the drift."

// Quotes are escaped, and each row is indented by 32 spaces to line up inside the JSON code block
// of the table job docstring; the last row has no comma, so the enclosing array stays valid JSON.
#define VARNEL_EIS_TABLE_SPECTRUM_ROWS                                                                       \
    "                                {\"frequency\": 100.0, \"amplitude\": 0.01, \"pre_duration\": 0.1, "    \
    "\"pre_waves\": 1, \"meas_duration\": 1.0, \"meas_waves\": 5},\n"                                        \
    "                                {\"frequency\": 200.0, \"amplitude\": 0.01, \"pre_duration\": 0.1, "    \
    "\"pre_waves\": 1, \"meas_duration\": 1.0, \"meas_waves\": 5},\n"                                        \
    "                                {\"frequency\": 500.0, \"amplitude\": 0.01, \"pre_duration\": 0.1, "    \
    "\"pre_waves\": 1, \"meas_duration\": 1.0, \"meas_waves\": 5}\n"
