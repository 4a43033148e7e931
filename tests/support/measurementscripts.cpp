/*
 * Builds the job scripts the JSON workstation runs for each measurement technique. A table of
 * expected request shapes, keyed by job type, checks each start request, and a run function
 * streams data computed from the request's parameters. DC types go through drivenValues and
 * measurementDcRows into runDc, which sends a header, the rows in two halves and the end, then
 * stores the same rows as columns. Impedance types go through measurementEisFrequencies,
 * measurementEisImpedance and measurementEisData into runEis, and measurementEisPayload packs the
 * stored binary result. The protocol version the station reports selects the wave-table or per-row
 * wave layout for both the streamed and the stored data.
 */
#include "support/measurementscripts.h"

#include "support/requestshape.h"

#include "json_common/protocol/livedataheader_json.h"
#include "json_common/protocol/livedataheadereis_json.h"

#include <boost/json/value_from.hpp>

#include <cstdint>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>

namespace json = boost::json;

namespace {

// ---- the request shapes the library must send ----------------------------------------------------

using request_shape::Field;
using request_shape::fields;
using request_shape::Kind;
using request_shape::number;
using request_shape::operator+;

// Required fields must appear first and in this exact order. The optionalTail keys may then
// follow, and checkFields lets each one be skipped but never reordered.
struct Shape {
    std::vector<Field> fields;
    // Keys that may follow, only in this order.
    std::vector<Field> optionalTail = {};
};

// The Text field accepts exactly one string, because `text` is the only entry in its allowed list.
Field typeField(const char* text) {
    return {"type", Kind::Text, {}, {text}};
}
// The nested object is checked without an optional tail, and differences inside it are reported
// with a "frequency_range." prefix.
Field range(std::vector<Field> nested) {
    return {"frequency_range", Kind::Object, std::move(nested)};
}

// Only these three strings are accepted. The field appears only in optional tails, so a request
// may leave it out.
const Field driftCorrection{"drift_correction", Kind::Text, {}, {"FULL", "DC_ONLY", "OFF"}};
const Field waveInResult{"multisine_wave_in_result", Kind::Flag};

// The static initializer builds the table once, on the first call. Every later call, including
// those through measurementJobTypes, returns the same map.
const std::map<std::string, Shape>& shapes() {
    static const std::map<std::string, Shape> table = [] {
        // The string ends with a space so that appending another name keeps it separate when
        // fields splits on spaces. The prefix marks the kind: '?' is a flag, '#' a count, '*' a
        // number list, '$' a text, and no prefix a floating-point number.
        const std::string cvHead = "start_value first_vertex second_vertex end_value scan_rate "
                                   "output_data_rate num_cycles ?autorange current_range ?turn_limit_check "
                                   "upper_turn_boundary lower_turn_boundary step_height ";
        const std::vector<Field> generated =
            std::vector<Field>{typeField("generate")} +
            fields("min_frequency max_frequency start_frequency #points_per_decade_upper "
                   "#points_per_decade_lower pre_duration #pre_waves meas_duration #meas_waves amplitude");
        // Each entry of the spectrum list must be an object holding these keys in this order.
        const std::vector<Field> spectrum{
            typeField("table"),
            {"spectrum", Kind::ObjectList,
             fields("frequency amplitude pre_duration #pre_waves meas_duration #meas_waves")}};
        // The order differs from the generated shape: amplitude comes after #pre_waves, and the
        // four multisine counts follow meas_duration and #meas_waves.
        const std::vector<Field> multisine =
            std::vector<Field>{typeField("generate")} +
            fields("min_frequency max_frequency start_frequency #points_per_decade_upper "
                   "#points_per_decade_lower pre_duration #pre_waves amplitude meas_duration #meas_waves "
                   "#multisine_pre_waves #multisine_meas_waves #multisine_decades "
                   "#multisine_starting_harmonic");
        // Each harmonics entry holds an integer harmonic followed by a floating-point weight.
        const std::vector<Field> harmonics =
            std::vector<Field>{typeField("table")} +
            fields("fundamental_frequency pre_duration #pre_waves meas_duration #meas_waves amplitude") +
            std::vector<Field>{{"harmonics", Kind::ObjectList, fields("#harmonic weight")}};
        const std::vector<Field> galvanostatic =
            fields("bias minimum_current_amplitude maximum_current_amplitude");

        std::map<std::string, Shape> t;
        t["ocv"] = {fields("duration output_data_rate")};
        t["cv"] = {fields(cvHead + "ir_drop")};
        t["ac_cv"] = {fields(cvHead + "ac_amplitude ac_frequency")};
        t["ramp"] = {
            fields("output_data_rate current_range start_value end_value scan_rate step_height ?autorange")};
        t["fast_cycling"] = {fields("first_step second_step end_value step_time output_data_rate num_cycles "
                                    "?autorange current_range ?turn_limit_check upper_turn_boundary "
                                    "lower_turn_boundary")};
        t["poga"] = {fields("bias duration output_data_rate ?autorange current_range")};
        t["steady_stairs"] = {fields("start_value end_value step_time step_height hold_time "
                                     "stability_tolerance output_data_rate ?autorange current_range")};
        t["dpv"] = {fields("output_data_rate current_range start_value step_value pulse_value ?invert_pulse "
                           "end_value step_time pulse_time")};
        t["npv"] = {fields("output_data_rate current_range base_value start_value step_value end_value "
                           "step_time pulse_time")};
        t["swv"] = {
            fields("output_data_rate current_range start_value step_value amplitude end_value period")};
        t["wave"] = {fields("output_data_rate value_rate #repetitions current_range *values bias")};
        t["wave_file"] = {fields("output_data_rate value_rate #repetitions current_range $resource_id bias")};
        t["eis"] = {fields("bias") + std::vector<Field>{range(generated)}, {driftCorrection}};
        t["eis_table"] = {fields("bias") + std::vector<Field>{range(spectrum)}, {driftCorrection}};
        // The tail order is enforced. A request sending drift_correction before
        // multisine_wave_in_result matches drift_correction, then finds no tail entry left, and is
        // refused with "multisine_wave_in_result is not expected there".
        t["eis_multisine"] = {fields("bias") + std::vector<Field>{range(multisine)},
                              {waveInResult, driftCorrection}};
        t["eis_multisine_table"] = {fields("bias") + std::vector<Field>{range(harmonics)},
                                    {waveInResult, driftCorrection}};
        t["geis_va"] = {galvanostatic + std::vector<Field>{range(generated)}, {driftCorrection}};
        t["geis_va_table"] = {galvanostatic + std::vector<Field>{range(spectrum)}, {driftCorrection}};
        return t;
    }();
    return table;
}

// at() throws std::out_of_range for a type missing from the table. Scripts are only created for
// types taken from that table.
std::optional<json::object> checkJob(const std::string& type, const json::object& job) {
    const Shape& shape = shapes().at(type);
    return request_shape::checkJob(type, job, shape.fields, shape.optionalTail);
}

// ---- the data streamed ---------------------------------------------------------------------------

constexpr std::size_t DC_ROWS = 13;      // a CV polyline then passes through both vertices
// The DC current is potential / 1000, so 0.5 V gives 0.5 mA.
constexpr double RESISTANCE = 1000.0;    // the DC load
// At 1 kHz this element gives Z ≈ 100 − 159.2j Ohm, so |Z| ≈ 188 Ohm and the phase ≈ −1.01 rad.
constexpr double EIS_RESISTANCE = 100.0; // the impedance element: R in series with C
constexpr double EIS_CAPACITANCE = 1e-6;
// The wave-table layout lengthens the waves to 8, 12 or 16 samples. The per-row layout always uses
// 8.
constexpr std::size_t WAVE_SAMPLES = 8; // the shortest wave

// Piecewise linear through `points`, sampled at DC_ROWS equidistant positions.
std::vector<double> polyline(const std::vector<double>& points) {
    // Requires at least two points; every caller passes two or four. With 13 rows and 4 points, s
    // = i/12·3, so rows 4 and 8 land exactly on points[1] and points[2].
    std::vector<double> values;
    for (std::size_t i = 0; i < DC_ROWS; ++i) {
        const double s = static_cast<double>(i) / static_cast<double>(DC_ROWS - 1) *
                         static_cast<double>(points.size() - 1);
        // The clamp keeps the last sample, where s equals points.size()−1, on the final segment
        // with t = 1, instead of reading past the end.
        const std::size_t segment = std::min(static_cast<std::size_t>(s), points.size() - 2);
        const double t = s - static_cast<double>(segment);
        values.push_back(points[segment] + (points[segment + 1] - points[segment]) * t);
    }
    return values;
}

// Returns the potential of each of the DC_ROWS rows for a job type. Missing numeric keys read
// through number's fallback.
std::vector<double> drivenValues(const std::string& type, const json::object& p) {
    if (type == "cv" || type == "ac_cv")
        return polyline({number(p, "start_value"), number(p, "first_vertex"), number(p, "second_vertex"),
                         number(p, "end_value")});
    if (type == "ramp" || type == "steady_stairs" || type == "dpv" || type == "swv")
        return polyline({number(p, "start_value"), number(p, "end_value")});
    if (type == "npv") {
        // Every odd row is overwritten with base_value: rows 1, 3, …, 11 (six of the 13) sit at
        // the base, and the even rows follow the ramp.
        std::vector<double> values = polyline({number(p, "start_value"), number(p, "end_value")});
        for (std::size_t i = 1; i < values.size(); i += 2)
            values[i] = number(p, "base_value");
        return values;
    }
    if (type == "fast_cycling") {
        // DC_ROWS / 2 is 6, so rows 0–5 hold first_step and rows 6–12 hold second_step.
        std::vector<double> values(DC_ROWS, number(p, "first_step"));
        std::fill(values.begin() + DC_ROWS / 2, values.end(), number(p, "second_step"));
        return values;
    }
    if (type == "poga")
        return std::vector<double>(DC_ROWS, number(p, "bias"));
    if (type == "wave") {
        std::vector<double> samples;
        // Non-double entries read as 0. An absent or empty list becomes a single 0 sample, which
        // avoids a modulo by zero below.
        if (const json::value* values = p.if_contains("values"); values != nullptr && values->is_array())
            for (const json::value& v : values->get_array())
                samples.push_back(v.is_double() ? v.get_double() : 0.0);
        if (samples.empty())
            samples.push_back(0.0);
        std::vector<double> values;
        // The samples repeat cyclically with bias added. For example, three values give rows with
        // period 3.
        for (std::size_t i = 0; i < DC_ROWS; ++i)
            values.push_back(samples[i % samples.size()] + number(p, "bias"));
        return values;
    }
    if (type == "wave_file")
        return std::vector<double>(DC_ROWS, number(p, "bias"));
    return std::vector<double>(DC_ROWS, 0.0); // ocv: the cell sits at its rest potential, taken as 0
}

// The header goes out before any rows. With 13 rows, the split at 13/2 sends events of 6 and 7
// rows, followed by the end.
void runDc(JobRun& run, const std::string& type) {
    run.setStatus("RUNNING");
    const json::object header = json::value_from(measurementDcHeader(type)).as_object();
    const std::vector<std::vector<double>> rows = measurementDcRows(type, run.parameters());
    run.sendLiveDataHeader(header);
    const auto middle = rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2);
    run.sendLiveDataRows({rows.begin(), middle});
    run.sendLiveDataRows({middle, rows.end()});
    run.sendLiveDataFinished();
    // The rows are transposed into the three columns time, potential and current, in the order of
    // measurementDcHeader's columns. Each row from measurementDcRows holds exactly three values.
    std::vector<std::vector<double>> columns(3);
    for (const std::vector<double>& row : rows)
        for (std::size_t c = 0; c < columns.size(); ++c)
            columns[c].push_back(row[c]);
    run.storeDcResult(header, columns);
}

json::array numberArray(const std::vector<double>& values) {
    json::array array;
    for (double v : values)
        array.push_back(v);
    return array;
}

// Spreads one full period over `samples` points. Since k/samples stops below 1, the last sample
// lies one step short of 2π; `phase` shifts the whole wave.
std::vector<double> sineWave(double amplitude, double phase, std::size_t samples) {
    std::vector<double> wave;
    for (std::size_t k = 0; k < samples; ++k)
        wave.push_back(
            amplitude *
            std::sin(2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(samples) + phase));
    return wave;
}

void appendDoubles(std::string& payload, const std::vector<double>& values) {
    // The workstation writes little-endian doubles; so does every supported host.
    payload.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
}

// The protocol version is read once and passed to both the data builder and the payload builder,
// so the header, the rows and the stored layout agree.
void runEis(JobRun& run, const std::string& type) {
    run.setStatus("RUNNING");
    const std::uint64_t version = run.station().protocolVersion();
    const MeasurementEisData data = measurementEisData(type, run.parameters(), version);
    const json::object header = json::value_from(data.header).as_object();
    run.sendLiveDataHeader(header, "LIVE_DATA_HEADER_EIS");
    // The waves start as one empty vector per path. Rows that carry no samples (the second row of
    // a multisine pair in the wave table) reuse the previous row's waves for their preview.
    std::vector<std::vector<double>> lastWaves(data.header.paths.size());
    for (const LiveDataRowEis& row : data.rows) {
        if (!row.getPathsWaves().empty() && !row.getPathsWaves().front().empty())
            lastWaves = row.getPathsWaves();
        // a preview of the first half of the wave, as a running measurement shows it
        json::array preview;
        // Each preview holds wave.size()/2 samples per path, e.g. 6 of a 12-sample wave.
        // full_wave_size reports the whole length of the first path's wave.
        for (const std::vector<double>& wave : lastWaves)
            preview.push_back(
                numberArray({wave.begin(), wave.begin() + static_cast<std::ptrdiff_t>(wave.size() / 2)}));
        run.sendEvent(json::object{{"type", "LIVE_DATA_WAVES"},
                                   {"paths_waves", std::move(preview)},
                                   {"offset", 0},
                                   {"full_wave_size", lastWaves.empty() ? 0 : lastWaves.front().size()}});
        // Each frequency point's wave fragment is sent before its row event.
        run.sendEvent(measurementEisRowEvent(row));
    }
    run.sendLiveDataFinished();
    // The stored result pairs the header and row count with the column-major binary payload from
    // measurementEisPayload.
    run.storeResult("DATASET_AC",
                    json::object{{"job_data_header", header}, {"number_of_rows", data.rows.size()}},
                    measurementEisPayload(data, version));
}

// Selection is by prefix: every "eis…" and "geis…" type runs the impedance script, and every other
// type runs the DC one.
bool isImpedance(const std::string& type) {
    return type.starts_with("eis") || type.starts_with("geis");
}

JobScript scriptFor(const std::string& type) {
    JobScript script;
    // Both lambdas capture the type by value, so each script keeps its own copy after the
    // installing loop moves on.
    script.check = [type](const json::object& job) {
        return checkJob(type, job);
    };
    script.run = [type](JobRun& run) {
        if (isImpedance(type))
            runEis(run, type);
        else
            runDc(run, type);
    };
    return script;
}

} // namespace

// Built once from the shape table, so a type exists here only if it has an entry in shapes().
const std::vector<std::string>& measurementJobTypes() {
    static const std::vector<std::string> types = request_shape::typesOf(shapes());
    return types;
}

// Sets the scripts on this one station only. registerMeasurementScripts instead installs defaults
// for stations created afterwards.
void installMeasurementScripts(JsonWorkstation& station) {
    for (const std::string& type : measurementJobTypes())
        station.setJobScript(type, scriptFor(type));
}

void registerMeasurementScripts() {
    for (const std::string& type : measurementJobTypes())
        JsonWorkstation::registerDefaultJobScript(type, scriptFor(type));
}

LiveDataHeader measurementDcHeader(const std::string& type) {
    std::string upper = type;
    // The cast to unsigned char keeps toupper defined for every byte value. For example, "ac_cv"
    // becomes the short name "AC_CV".
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return LiveDataHeader(upper, type,
                          {ColumnHeader("time", "s", "MAIN:1:TIME"),
                           ColumnHeader("potential", "V", "MAIN:1:POT:U"),
                           ColumnHeader("current", "A", "MAIN:1:POT:I")});
}

std::vector<std::vector<double>> measurementDcRows(const std::string& type, const json::object& parameters) {
    // A missing, zero, negative or NaN rate becomes 1; the negated comparison also catches NaN.
    // Time is i / rate, so a rate of 10 gives 0, 0.1, …, 1.2 s.
    double rate = number(parameters, "output_data_rate", 1.0);
    if (!(rate > 0.0))
        rate = 1.0;
    const std::vector<double> potentials = drivenValues(type, parameters);
    std::vector<std::vector<double>> rows;
    for (std::size_t i = 0; i < potentials.size(); ++i) {
        // ocv always reports zero current. Every other type divides the potential by the 1 kOhm
        // load.
        const double current = type == "ocv" ? 0.0 : potentials[i] / RESISTANCE;
        rows.push_back({static_cast<double>(i) / rate, potentials[i], current});
    }
    return rows;
}

bool measurementEisHasWaveTable(std::uint64_t protocolVersion) {
    // Versions 0 and 10 or higher use the wave table; versions 1 to 9 use the per-row layout.
    return protocolVersion == 0 || protocolVersion >= 10;
}

LiveDataHeaderEis measurementEisHeader(std::uint64_t protocolVersion) {
    LiveDataHeaderEis header;
    header.measurement_type = "Electrochemical Impedance Spectroscopy";
    header.measurement_type_short = "EIS";
    // The column order must match the meta vector built in measurementEisData: frequency, periods,
    // time, then wave_id and wave_size when present.
    header.columns = {ColumnHeader("frequency", "Hz"), ColumnHeader("periods", ""),
                      ColumnHeader("time", "s")};
    if (measurementEisHasWaveTable(protocolVersion)) {
        header.columns.emplace_back("wave_id", "");
        header.columns.emplace_back("wave_size", "");
    }
    // The two impedance columns match each row's {|Z|, arg Z} pair.
    header.impedances.emplace_back(
        "MAIN:1:POT:U", "MAIN:1:POT:I",
        std::vector<ColumnHeader>{ColumnHeader("|impedance|", "Ohm"), ColumnHeader("phase", "rad")}, "");
    PathDataHeader voltage;
    voltage.uri = "MAIN:1:POT:U";
    voltage.name = "voltage";
    voltage.columns = {ColumnHeader("dc", "V"), ColumnHeader("amplitude", "V")};
    PathDataHeader current;
    current.uri = "MAIN:1:POT:I";
    current.name = "current";
    current.columns = {ColumnHeader("dc", "A"), ColumnHeader("amplitude", "A")};
    // Voltage comes before current here and in every row's paths and waves. The payload writes
    // waves in this path order.
    header.paths = {voltage, current};
    PathDataHeader temperature;
    temperature.uri = "MAIN:1:TEMP";
    temperature.name = "temperature";
    temperature.columns = {ColumnHeader("value", "degC")};
    header.async_paths = {temperature};
    PotentiostatDataHeader potentiostat;
    potentiostat.uri = "MAIN:1:POT";
    potentiostat.columns = {ColumnHeader("bias", "V")};
    header.potentiostats = {potentiostat};
    return header;
}

MeasurementEisData measurementEisData(const std::string& type, const json::object& parameters,
                                      std::uint64_t protocolVersion) {
    MeasurementEisData data;
    data.header = measurementEisHeader(protocolVersion);
    const bool waveTable = measurementEisHasWaveTable(protocolVersion);
    const json::object* range =
        parameters.contains("frequency_range") && parameters.at("frequency_range").is_object()
            ? &parameters.at("frequency_range").get_object()
            : nullptr;
    // Without a frequency_range object, the amplitude defaults to 0.01 and the periods column to
    // 1.
    const double amplitude = range != nullptr ? number(*range, "amplitude", 0.01) : 0.01;
    const double periods = range != nullptr ? number(*range, "meas_waves", 1.0) : 1.0;
    const double bias = number(parameters, "bias");
    // A multisine measures several frequencies with one excitation: rows share waves in pairs.
    const bool multisine = type.starts_with("eis_multisine");
    const std::vector<double> frequencies = measurementEisFrequencies(type, parameters);
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const std::complex<double> z = measurementEisImpedance(frequencies[i]);
        // The current amplitude is the voltage amplitude divided by |Z|. At 1 kHz, 0.01 V / 188
        // Ohm ≈ 53 µA.
        const double current = amplitude / std::abs(z);
        // With the wave table, multisine rows 0 and 1 share wave id 0, rows 2 and 3 share id 1,
        // and so on. Otherwise each row has its own id.
        const std::size_t waveId = waveTable && multisine ? i / 2 : i;
        // The wave table allows waves of differing length; the older per-row layout does not.
        const std::size_t samples = waveTable ? WAVE_SAMPLES + 4 * (waveId % 3) : WAVE_SAMPLES;
        std::vector<std::vector<double>> waves;
        // Only the first row of a multisine pair carries samples. The second row gets one empty
        // wave per path, which the payload then skips.
        if (!waveTable || !multisine || i % 2 == 0)
            waves = {sineWave(amplitude, 0.0, samples), sineWave(current, -std::arg(z), samples)};
        else
            waves = {{}, {}};
        // Rows are spaced 0.5 s apart in the time column.
        std::vector<double> meta{frequencies[i], periods, 0.5 * static_cast<double>(i)};
        if (waveTable) {
            meta.push_back(static_cast<double>(waveId));
            meta.push_back(static_cast<double>(samples));
        }
        // Temperature rises by 0.125 °C per row from 25 °C. The current path's dc value is bias /
        // 1000, and the potentiostat column repeats the bias.
        data.rows.emplace_back(
            std::vector<std::vector<double>>{{std::abs(z), std::arg(z)}},
            std::vector<std::vector<double>>{{bias, amplitude}, {bias / RESISTANCE, current}},
            std::move(waves), std::vector<std::vector<double>>{{25.0 + 0.125 * static_cast<double>(i)}},
            std::vector<std::vector<double>>{{bias}}, std::move(meta));
    }
    return data;
}

json::object measurementEisRowEvent(const LiveDataRowEis& row) {
    const auto lists = [](const std::vector<std::vector<double>>& values) {
        json::array array;
        for (const std::vector<double>& list : values)
            array.push_back(numberArray(list));
        return array;
    };
    return json::object{{"type", "LIVE_DATA_ROW_EIS"},
                        {"impedances", lists(row.getImpedances())},
                        {"paths", lists(row.getPaths())},
                        {"paths_waves", lists(row.getPathsWaves())},
                        {"async_paths", lists(row.getAsyncPaths())},
                        {"potentiostats", lists(row.getPotentiostats())},
                        {"meta", numberArray(row.getMeta())}};
}

// Writes the result column by column: each column is one contiguous block holding the value from
// every row, in row order. Five generated rows at version 10 give 5 meta + 2 impedance + 4 path +
// 1 async + 1 potentiostat = 13 blocks of 5 doubles, followed by the waves.
std::string measurementEisPayload(const MeasurementEisData& data, std::uint64_t protocolVersion) {
    std::string payload;
    // The at() calls throw std::out_of_range if a row holds fewer entries or columns than the
    // header counts used here.
    const auto columnsOf = [&](auto block, std::size_t entries, std::size_t columns) {
        for (std::size_t e = 0; e < entries; ++e)
            for (std::size_t c = 0; c < columns; ++c) {
                std::vector<double> column;
                for (const LiveDataRowEis& row : data.rows)
                    column.push_back(block(row, e, c));
                appendDoubles(payload, column);
            }
    };
    const LiveDataHeaderEis& h = data.header;
    columnsOf([](const LiveDataRowEis& r, std::size_t, std::size_t c) { return r.getMeta().at(c); }, 1,
              h.columns.size());
    columnsOf(
        [](const LiveDataRowEis& r, std::size_t e, std::size_t c) { return r.getImpedances().at(e).at(c); },
        h.impedances.size(), 2);
    columnsOf([](const LiveDataRowEis& r, std::size_t e, std::size_t c) { return r.getPaths().at(e).at(c); },
              h.paths.size(), 2);
    columnsOf(
        [](const LiveDataRowEis& r, std::size_t e, std::size_t c) { return r.getAsyncPaths().at(e).at(c); },
        h.async_paths.size(), 1);
    columnsOf([](const LiveDataRowEis& r, std::size_t e,
                 std::size_t c) { return r.getPotentiostats().at(e).at(c); },
              h.potentiostats.size(), 1);
    // Wave table: each distinct wave once, in id order; per-row layout: every row's wave.
    for (std::size_t p = 0; p < h.paths.size(); ++p)
        for (const LiveDataRowEis& row : data.rows)
            if (!row.getPathsWaves().at(p).empty() || !measurementEisHasWaveTable(protocolVersion))
                appendDoubles(payload, row.getPathsWaves().at(p));
    return payload;
}

// A missing or non-object frequency_range yields no frequencies, and so no rows. Non-object
// entries in spectrum or harmonics are skipped.
std::vector<double> measurementEisFrequencies(const std::string& type, const json::object& parameters) {
    std::vector<double> frequencies;
    const json::value* rangeValue = parameters.if_contains("frequency_range");
    if (rangeValue == nullptr || !rangeValue->is_object())
        return frequencies;
    const json::object& range = rangeValue->get_object();
    if (type == "eis_table" || type == "geis_va_table") {
        const json::value* spectrum = range.if_contains("spectrum");
        if (spectrum != nullptr && spectrum->is_array())
            for (const json::value& row : spectrum->get_array())
                if (row.is_object())
                    frequencies.push_back(number(row.get_object(), "frequency"));
        return frequencies;
    }
    if (type == "eis_multisine_table") {
        // A harmonic frequency is the fundamental times the harmonic number; for example, 10 Hz ×
        // 3 gives 30 Hz.
        const double fundamental = number(range, "fundamental_frequency");
        const json::value* harmonics = range.if_contains("harmonics");
        if (harmonics != nullptr && harmonics->is_array())
            for (const json::value& row : harmonics->get_array())
                if (row.is_object())
                    frequencies.push_back(fundamental * number(row.get_object(), "harmonic"));
        return frequencies;
    }
    // generated: five points, logarithmically equidistant from the upper limit down to the lower one
    const double high = number(range, "max_frequency");
    const double low = number(range, "min_frequency");
    if (!(high > 0.0) || !(low > 0.0))
        return {1000.0};
    // The ratio (low/high)^(i/4) runs from high down to low. With max 1e5 and min 1 this gives
    // 1e5, ≈5623, ≈316.2, ≈17.78 and 1 Hz. eis_multisine also takes this path.
    for (int i = 0; i < 5; ++i)
        frequencies.push_back(high * std::pow(low / high, i / 4.0));
    return frequencies;
}

std::complex<double> measurementEisImpedance(double frequency) {
    // A frequency of zero or below is treated as 1 Hz, so omega is never zero and the reactance
    // never divides by zero.
    const double omega = 2.0 * std::numbers::pi * (frequency > 0.0 ? frequency : 1.0);
    return {EIS_RESISTANCE, -1.0 / (omega * EIS_CAPACITANCE)};
}
