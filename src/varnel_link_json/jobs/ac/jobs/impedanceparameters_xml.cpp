/*
 * Converts each of the six impedance parameter records to and from one <parameters> XML element.
 * Each writer creates that element from the serializer's document and writes bias first, then the
 * optional flags and drift correction, then a frequency_range child; the finished element goes
 * back through serializer.result. Generated ranges come from add_frequency_range_generate_element,
 * while tables are written here with one entry per spectrum row or harmonic. Each reader starts
 * from a value-initialised record and looks children up by name in the same layout. A missing
 * frequency_range yields an empty table.
 */
#include "varnel_link_json/jobs/ac/jobs/impedanceparameters_xml.h"

#include "json_common/job_parameters/drift_correction_json.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using tinyxml2::XMLElement;

void appendDouble(XMLElement* parent, const char* name, double value) {
    VXml::appendTextElement(parent, name, VXml::doubleToXmlText17g(value));
}

// Counts are written as unsigned text, and readCountFromXml reads them back into the records'
// count fields.
void appendCount(XMLElement* parent, const char* name, std::uint64_t value) {
    VXml::appendTextElement(parent, name, VXml::unsignedToXmlText(value));
}

// The element is created but not linked into the document; each writer hands it on through
// serializer.result.
XMLElement* newParameters(VXml::XmlSerializer& serializer, double bias) {
    XMLElement* parameters = serializer.document->NewElement("parameters");
    appendDouble(parameters, "bias", bias);
    return parameters;
}

// A child is written only for a set optional. The single-sine and galvanostatic writers pass
// nullopt for waveInResult, so only the multisine records can carry multisine_wave_in_result.
// Drift correction is written by name under DRIFT_CORRECTION_KEY, the key that readDriftCorrection
// looks up.
void appendOptionals(XMLElement* parameters, const std::optional<bool>& waveInResult,
                     const std::optional<DriftCorrection>& driftCorrection) {
    if (waveInResult)
        VXml::appendTextElement(parameters, "multisine_wave_in_result", VXml::boolToXmlText(*waveInResult));
    if (driftCorrection)
        VXml::appendTextElement(parameters, DRIFT_CORRECTION_KEY, driftCorrectionName(*driftCorrection));
}

// The galvanostatic records carry their current amplitude limits beside the bias.
template <class P> XMLElement* newGalvanostaticParameters(VXml::XmlSerializer& serializer, const P& record) {
    // Child order is bias, the two current limits, then drift correction; the caller appends the
    // frequency range after them.
    XMLElement* parameters = newParameters(serializer, record.bias);
    appendDouble(parameters, "minimum_current_amplitude", record.minimum_current_amplitude);
    appendDouble(parameters, "maximum_current_amplitude", record.maximum_current_amplitude);
    appendOptionals(parameters, std::nullopt, record.drift_correction);
    return parameters;
}

// Creates the frequency_range child marked type="table" and appends it after the children already
// present. The readers never check this attribute.
XMLElement* appendTableRange(XMLElement* parameters) {
    XMLElement* range = parameters->GetDocument()->NewElement("frequency_range");
    range->SetAttribute("type", "table");
    parameters->InsertEndChild(range);
    return range;
}

// Writes one entry per spectrum row in list order. An empty spectrum still writes an empty
// frequency_range, which reads back as an empty table.
void appendSpectrum(XMLElement* parameters, const std::vector<EisParametersFrequencyTableEntry>& spectrum) {
    XMLElement* range = appendTableRange(parameters);
    for (const EisParametersFrequencyTableEntry& row : spectrum) {
        // Uses the document that owns parameters, because no serializer is passed to this helper.
        XMLElement* entry = parameters->GetDocument()->NewElement("entry");
        appendDouble(entry, "frequency", row.frequency);
        appendDouble(entry, "amplitude", row.amplitude);
        appendCount(entry, "meas_waves", row.meas_waves);
        appendDouble(entry, "meas_duration", row.meas_duration);
        appendCount(entry, "pre_waves", row.pre_waves);
        appendDouble(entry, "pre_duration", row.pre_duration);
        range->InsertEndChild(entry);
    }
}

// ---- reading ----

void readDouble(double& field, const char* name, const XMLElement* parent) {
    VXml::value_from_xml_element(field, name, parent);
}

// Returns nullopt unless value_from_xml_element reports success. An absent drift correction
// therefore stays absent across a write and a read instead of turning into a default value.
std::optional<DriftCorrection> readDriftCorrection(const XMLElement* parameters) {
    DriftCorrection correction{};
    if (VXml::value_from_xml_element(correction, DRIFT_CORRECTION_KEY, parameters))
        return correction;
    return std::nullopt;
}

// Same rule as drift correction: the flag is set only when the element was found and read.
std::optional<bool> readWaveInResult(const XMLElement* parameters) {
    bool value{};
    if (VXml::value_from_xml_element(value, "multisine_wave_in_result", parameters))
        return value;
    return std::nullopt;
}

// Mirrors newGalvanostaticParameters and reads bias and both current limits straight from the
// parameters element.
template <class P> void readGalvanostaticTop(P& record, const XMLElement* parameters) {
    VXml::value_from_xml_element(record.bias, "bias", parameters);
    VXml::value_from_xml_element(record.minimum_current_amplitude, "minimum_current_amplitude", parameters);
    VXml::value_from_xml_element(record.maximum_current_amplitude, "maximum_current_amplitude", parameters);
    record.drift_correction = readDriftCorrection(parameters);
}

// Takes the first frequency_range child whatever its type. A null parameters element gives null,
// so callers treat it as a missing range.
const XMLElement* firstRange(const XMLElement* parameters) {
    return parameters != nullptr ? parameters->FirstChildElement("frequency_range") : nullptr;
}

// Entries are read in document order, and each row starts value-initialised. For example, three
// entry children give a three-row spectrum, and zero entries give an empty one.
std::vector<EisParametersFrequencyTableEntry> readSpectrum(const XMLElement* parameters) {
    std::vector<EisParametersFrequencyTableEntry> spectrum;
    const XMLElement* range = firstRange(parameters);
    if (range == nullptr)
        return spectrum;
    for (const XMLElement* entry = range->FirstChildElement("entry"); entry != nullptr;
         entry = entry->NextSiblingElement("entry")) {
        EisParametersFrequencyTableEntry row{};
        readDouble(row.frequency, "frequency", entry);
        readDouble(row.amplitude, "amplitude", entry);
        readDouble(row.pre_duration, "pre_duration", entry);
        readCountFromXml(row.pre_waves, "pre_waves", entry);
        readDouble(row.meas_duration, "meas_duration", entry);
        readCountFromXml(row.meas_waves, "meas_waves", entry);
        spectrum.push_back(row);
    }
    return spectrum;
}

} // namespace

// The whole range element comes from add_frequency_range_generate_element, and it sits after bias
// and drift correction.
void impedanceParametersToXml(const EisParametersGenerate& record, VXml::XmlSerializer& serializer) {
    XMLElement* parameters = newParameters(serializer, record.bias);
    appendOptionals(parameters, std::nullopt, record.drift_correction);
    add_frequency_range_generate_element(record, parameters);
    serializer.result = parameters;
}

void impedanceParametersToXml(const EisParametersFrequencyTable& record, VXml::XmlSerializer& serializer) {
    XMLElement* parameters = newParameters(serializer, record.bias);
    appendOptionals(parameters, std::nullopt, record.drift_correction);
    appendSpectrum(parameters, record.spectrum);
    serializer.result = parameters;
}

// The four multisine counts go inside the generated frequency_range element returned by the
// helper, not on parameters, and the reader looks for them there.
void impedanceParametersToXml(const EisMultisineParametersGenerate& record, VXml::XmlSerializer& serializer) {
    XMLElement* parameters = newParameters(serializer, record.bias);
    appendOptionals(parameters, record.multisine_wave_in_result, record.drift_correction);
    XMLElement* range = add_frequency_range_generate_element(record, parameters);
    appendCount(range, "multisine_pre_waves", record.multisine_pre_waves);
    appendCount(range, "multisine_meas_waves", record.multisine_meas_waves);
    appendCount(range, "multisine_decades", record.multisine_decades);
    appendCount(range, "multisine_starting_harmonic", record.multisine_starting_harmonic);
    serializer.result = parameters;
}

// The scalar settings of the single multisine are children of the table range. One entry per
// harmonic follows in list order, and an empty harmonics list writes no entries.
void impedanceParametersToXml(const EisMultiSineTable& record, VXml::XmlSerializer& serializer) {
    XMLElement* parameters = newParameters(serializer, record.bias);
    appendOptionals(parameters, record.multisine_wave_in_result, record.drift_correction);
    XMLElement* range = appendTableRange(parameters);
    appendDouble(range, "fundamental_frequency", record.fundamental_frequency);
    appendDouble(range, "pre_duration", record.pre_duration);
    appendCount(range, "pre_waves", record.pre_waves);
    appendDouble(range, "meas_duration", record.meas_duration);
    appendCount(range, "meas_waves", record.meas_waves);
    appendDouble(range, "amplitude", record.amplitude);
    for (const EisMultiSineTableEntry& row : record.harmonics) {
        XMLElement* entry = serializer.document->NewElement("entry");
        appendCount(entry, "harmonic", row.harmonic);
        appendDouble(entry, "weight", row.weight);
        range->InsertEndChild(entry);
    }
    serializer.result = parameters;
}

void impedanceParametersToXml(const GeisVaParametersGenerate& record, VXml::XmlSerializer& serializer) {
    XMLElement* parameters = newGalvanostaticParameters(serializer, record);
    add_frequency_range_generate_element(record, parameters);
    serializer.result = parameters;
}

void impedanceParametersToXml(const GeisVaParametersFrequencyTable& record, VXml::XmlSerializer& serializer) {
    XMLElement* parameters = newGalvanostaticParameters(serializer, record);
    appendSpectrum(parameters, record.spectrum);
    serializer.result = parameters;
}

// Reads bias and drift correction from parameters, then hands the range to
// read_frequency_range_generate_element, matching the writer's layout.
template <> EisParametersGenerate impedanceParametersFromXml(const XMLElement* parameters) {
    EisParametersGenerate record{};
    readDouble(record.bias, "bias", parameters);
    record.drift_correction = readDriftCorrection(parameters);
    read_frequency_range_generate_element(record, parameters);
    return record;
}

template <> EisParametersFrequencyTable impedanceParametersFromXml(const XMLElement* parameters) {
    EisParametersFrequencyTable record{};
    readDouble(record.bias, "bias", parameters);
    record.drift_correction = readDriftCorrection(parameters);
    record.spectrum = readSpectrum(parameters);
    return record;
}

// The counts are read only when read_frequency_range_generate_element returns a range element.
// Otherwise they keep the values that record{} gave them.
template <> EisMultisineParametersGenerate impedanceParametersFromXml(const XMLElement* parameters) {
    EisMultisineParametersGenerate record{};
    readDouble(record.bias, "bias", parameters);
    record.multisine_wave_in_result = readWaveInResult(parameters);
    record.drift_correction = readDriftCorrection(parameters);
    if (const XMLElement* range = read_frequency_range_generate_element(record, parameters)) {
        readCountFromXml(record.multisine_pre_waves, "multisine_pre_waves", range);
        readCountFromXml(record.multisine_meas_waves, "multisine_meas_waves", range);
        readCountFromXml(record.multisine_decades, "multisine_decades", range);
        readCountFromXml(record.multisine_starting_harmonic, "multisine_starting_harmonic", range);
    }
    return record;
}

// Without a frequency_range, the early return gives back a record with only bias and the two
// optionals read.
template <> EisMultiSineTable impedanceParametersFromXml(const XMLElement* parameters) {
    EisMultiSineTable record{};
    readDouble(record.bias, "bias", parameters);
    record.multisine_wave_in_result = readWaveInResult(parameters);
    record.drift_correction = readDriftCorrection(parameters);
    const XMLElement* range = firstRange(parameters);
    if (range == nullptr)
        return record;
    readDouble(record.fundamental_frequency, "fundamental_frequency", range);
    readDouble(record.pre_duration, "pre_duration", range);
    readCountFromXml(record.pre_waves, "pre_waves", range);
    readDouble(record.meas_duration, "meas_duration", range);
    readCountFromXml(record.meas_waves, "meas_waves", range);
    readDouble(record.amplitude, "amplitude", range);
    for (const XMLElement* entry = range->FirstChildElement("entry"); entry != nullptr;
         entry = entry->NextSiblingElement("entry")) {
        EisMultiSineTableEntry row{};
        readCountFromXml(row.harmonic, "harmonic", entry);
        readDouble(row.weight, "weight", entry);
        record.harmonics.push_back(row);
    }
    return record;
}

// Reads the same top-level layout that newGalvanostaticParameters writes, then the generated
// range.
template <> GeisVaParametersGenerate impedanceParametersFromXml(const XMLElement* parameters) {
    GeisVaParametersGenerate record{};
    readGalvanostaticTop(record, parameters);
    read_frequency_range_generate_element(record, parameters);
    return record;
}

// Same top-level read as geis_va, followed by the table spectrum shared with eis_table.
template <> GeisVaParametersFrequencyTable impedanceParametersFromXml(const XMLElement* parameters) {
    GeisVaParametersFrequencyTable record{};
    readGalvanostaticTop(record, parameters);
    record.spectrum = readSpectrum(parameters);
    return record;
}
