/*
 * Maps calibration types to their wire texts and converts the caller's parameters into the text
 * form the job holds. The constructor taking CalibrateParameters runs that conversion before the
 * base job is built, and throws if the type is unknown. The XML writer emits the parameters,
 * putting the lists inside wrapper elements. The XML reader returns null, so nothing is rebuilt
 * from the written form.
 */
#include "varnel_link_json/jobs/calibration/jobs/calibrate/calibratejob.h"

#include "varnel_link_json/varnellinkexception.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

// Indexed by the enum's numeric value, so the order must follow CalibrationTypesEnum exactly: DUMP
// = 0 is "dump" and REFERENCE_ADC = 21 is "reference_adc". A new enumerator needs its text at the
// same position and a larger array size.
constexpr std::array<std::string_view, 22> TYPE_TEXTS{"dump",
                                                      "load",
                                                      "dc",
                                                      "main_shunts_dc",
                                                      "external_potentiostat_dc",
                                                      "filter",
                                                      "gain",
                                                      "kva_filter",
                                                      "kva_gain",
                                                      "kva4_filter",
                                                      "kva4_gain",
                                                      "kva4_dc_gain",
                                                      "voltage_range",
                                                      "shunt_open",
                                                      "shunt_load",
                                                      "shunt_short",
                                                      "shunt_reference",
                                                      "main_voltage_range",
                                                      "main_shunt_open",
                                                      "main_shunt_load",
                                                      "main_shunt_short",
                                                      "reference_adc"};

// Runs inside the constructor's member-initialiser list, so an unknown type throws before the
// AcMeasurementJob base exists.
CalibrateParametersString checkedParameters(const CalibrateParameters& parameters) {
    auto converted = toCalibrateParametersString(parameters);
    if (!converted)
        throw VarnelLinkException(converted.error());
    return std::move(*converted);
}

} // namespace

std::string calibrationTypesEnumToString(CalibrationTypesEnum type) {
    // Compared as unsigned: negative values fall outside as well.
    const auto index = static_cast<std::uint32_t>(type);
    // Example: value 2 gives "dc"; value 22, or -1 (which becomes 4294967295), gives the empty
    // string.
    return index < TYPE_TEXTS.size() ? std::string(TYPE_TEXTS[index]) : std::string();
}

std::expected<CalibrateParametersString, ErrorObject>
toCalibrateParametersString(const CalibrateParameters& p) {
    std::string type = calibrationTypesEnumToString(p.calibration_type);
    // The empty text is the lookup's only failure signal.
    if (type.empty())
        return std::unexpected(ErrorObject(ErrorCodeEnum::CALIBRATION_TYPE_UNKNOWN,
                                           "calibration type {0} unknown",
                                           static_cast<std::int64_t>(p.calibration_type)));
    // The path, indexes and paths are copied unchanged; only the type changes form.
    return CalibrateParametersString{std::move(type), p.calibration_path, p.indexes, p.paths};
}

CalibrateJob::CalibrateJob(const CalibrateParameters& parameters)
    : AcMeasurementJob(checkedParameters(parameters)) {}

template <>
template <>
void MeasurementJobTemplate<CalibrateParametersString, &JobNames::CALIBRATE_JOB_NAME>::
    SerializableParameterStruct<CalibrateParametersString>::acceptSerializer(
        VXml::XmlSerializer& serializer) const {
    using VXml::appendTextElement;
    tinyxml2::XMLDocument& doc = *serializer.document;
    // The element is not inserted into the document here; it is handed back through
    // serializer.result.
    tinyxml2::XMLElement* element = doc.NewElement("parameters");
    appendTextElement(element, "calibration_type", calibration_type);
    appendTextElement(element, "calibration_path", calibration_path);
    // The lists go into wrapper elements whose names differ from the members'.
    tinyxml2::XMLElement* indexList = doc.NewElement("indexes_element");
    // Each index becomes an "index" child, and an empty list still writes an empty wrapper.
    for (const std::uint64_t index : indexes)
        appendTextElement(indexList, "index", VXml::toXmlText(index));
    element->InsertEndChild(indexList);
    tinyxml2::XMLElement* pathList = doc.NewElement("paths_element");
    for (const std::string& path : paths)
        appendTextElement(pathList, "path", path);
    element->InsertEndChild(pathList);
    serializer.result = element;
}

template <>
template <>
std::shared_ptr<MeasurementParameters>
MeasurementJobTemplate<CalibrateParametersString, &JobNames::CALIBRATE_JOB_NAME>::SerializableParameterStruct<
    CalibrateParametersString>::fromXmlElement(tinyxml2::XMLElement*) {
    // Callers always receive an empty pointer for this job's XML parameters.
    return nullptr;
}
