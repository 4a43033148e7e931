/*
 * Gives every DC and AC technique's job class a short alias, writes parameter objects into
 * tinyxml2 documents and reads them back, and lists child elements and JSON keys in the order they
 * are stored. printXml builds the job's parameter object from a plain record, serializes it into a
 * document and prints it. readXml parses that text and hands the root element to the parameter
 * object's fromXmlElement to get the record back. xmlRoundTrip chains the two, so a test can
 * compare a record with what survives being written to a file and read again. childNames, keysOf
 * and childText let tests check names, order and text without walking the trees themselves.
 */
#pragma once

// Small helpers shared by the measurement job tests: every technique's job class under a short name,
// writing a parameter object to XML, and reading element children.

#include "varnel_link_json/jobs/ac/jobs/eisjob.h"
#include "varnel_link_json/jobs/ac/jobs/eismultisinejob.h"
#include "varnel_link_json/jobs/ac/jobs/geisvajob.h"
#include "varnel_link_json/jobs/dc/jobs/accvjob.h"
#include "varnel_link_json/jobs/dc/jobs/cvjob.h"
#include "varnel_link_json/jobs/dc/jobs/dpvjob.h"
#include "varnel_link_json/jobs/dc/jobs/fastcyclingjob.h"
#include "varnel_link_json/jobs/dc/jobs/npvjob.h"
#include "varnel_link_json/jobs/dc/jobs/ocvjob.h"
#include "varnel_link_json/jobs/dc/jobs/pogajob.h"
#include "varnel_link_json/jobs/dc/jobs/rampjob.h"
#include "varnel_link_json/jobs/dc/jobs/steadystairsjob.h"
#include "varnel_link_json/jobs/dc/jobs/swvjob.h"
#include "varnel_link_json/jobs/dc/jobs/wavefilejob.h"
#include "varnel_link_json/jobs/dc/jobs/wavejob.h"
#include "varnel_link_json/jobs/jobparameterfactory.h"

#include <boost/json/object.hpp>
#include <tinyxml2.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace measurement_test {

using OcvJob = DcMeasurementJob<OcvParameters, &JobNames::OCV_JOB_NAME>;
using CvJob = DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>;
using RampJob = DcMeasurementJob<RampParameters, &JobNames::RAMP_JOB_NAME>;
using AcCvJob = DcMeasurementJob<AcCvParameters, &JobNames::AC_CV_JOB_NAME>;
using FastCyclingJob = DcMeasurementJob<FastCyclingParameters, &JobNames::FAST_CYCLING_JOB_NAME>;
using PogaJob = DcMeasurementJob<PogaParameters, &JobNames::POGA_JOB_NAME>;
using SteadyStairsJob = DcMeasurementJob<SteadyStairsParameters, &JobNames::STEADYSTAIRS_JOB_NAME>;
using DpvJob = DcMeasurementJob<DpvParameters, &JobNames::DPV_JOB_NAME>;
using NpvJob = DcMeasurementJob<NpvParameters, &JobNames::NPV_JOB_NAME>;
using SwvJob = DcMeasurementJob<SwvParameters, &JobNames::SWV_JOB_NAME>;
using WaveJob = DcMeasurementJob<WaveParameters, &JobNames::WAVE_JOB_NAME>;
using WaveFileJob = DcMeasurementJob<WaveFileParameters, &JobNames::WAVE_FILE_JOB_NAME>;

using EisGenerateJob = AcMeasurementJob<EisParametersGenerate, &JobNames::EIS_GENERATE_JOB_NAME>;
using EisTableJob = AcMeasurementJob<EisParametersFrequencyTable, &JobNames::EIS_TABLE_JOB_NAME>;
using EisMultisineGenerateJob =
    AcMeasurementJob<EisMultisineParametersGenerate, &JobNames::EIS_MULTISINE_GENERATE_JOB_NAME>;
using EisMultisineTableJob = AcMeasurementJob<EisMultiSineTable, &JobNames::EIS_MULTISINE_TABLE_JOB_NAME>;
using GeisVaGenerateJob = AcMeasurementJob<GeisVaParametersGenerate, &JobNames::GEIS_VA_GENERATE_JOB_NAME>;
using GeisVaTableJob = AcMeasurementJob<GeisVaParametersFrequencyTable, &JobNames::GEIS_VA_TABLE_JOB_NAME>;

using Names = std::vector<std::string>;

// The parameter-object class a job pairs with its plain Parameters record; the XML helpers build
// and read through it.
template <class Job> using ParameterObjectOf = typename Job::ParameterObject;

// Writes a parameter object as the root of `doc` and returns that root (null when nothing was written).
inline tinyxml2::XMLElement* writeXml(const MeasurementParameters& parameters, tinyxml2::XMLDocument& doc) {
    // The document is set before acceptSerializer so the elements it creates belong to doc.
    VXml::XmlSerializer serializer;
    serializer.document = &doc;
    parameters.acceptSerializer(serializer);
    // Only a non-null result becomes the root; otherwise doc stays empty and printXml prints empty
    // text.
    if (serializer.result != nullptr)
        doc.InsertEndChild(serializer.result);
    return serializer.result;
}

// Writes the record as the job's parameter object would and parses the printed text back, so that the
// readers see exactly what a file holds.
template <class Job> std::string printXml(const typename Job::Parameters& record) {
    tinyxml2::XMLDocument doc;
    // A temporary parameter object wraps the record only for the time of the write.
    writeXml(ParameterObjectOf<Job>(record), doc);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStr points into the printer's buffer; it is copied into the returned string before the
    // printer is destroyed.
    return printer.CStr();
}

// Reads a "parameters" element from text with the job's XML builder and returns the record held.
template <class Job> typename Job::Parameters readXml(const std::string& text) {
    tinyxml2::XMLDocument doc;
    // Malformed text throws here instead of giving the builder a document with no root.
    if (doc.Parse(text.c_str()) != tinyxml2::XML_SUCCESS)
        throw std::runtime_error("test XML does not parse");
    std::shared_ptr<MeasurementParameters> object = ParameterObjectOf<Job>::fromXmlElement(doc.RootElement());
    // Null when the builder returned nothing or an object of another job's type, both turned into
    // an exception below.
    auto* typed = dynamic_cast<ParameterObjectOf<Job>*>(object.get());
    if (typed == nullptr)
        throw std::runtime_error("XML builder returned no parameter object of the job's type");
    // Returns a copy of the record held in the parameter object; the shared object is released
    // when the function returns.
    return static_cast<const typename Job::Parameters&>(*typed);
}

// A record written and read back through printed XML, for comparing against the original.
template <class Job> typename Job::Parameters xmlRoundTrip(const typename Job::Parameters& record) {
    return readXml<Job>(printXml<Job>(record));
}

// Direct child elements only, in document order; element must not be null.
inline std::vector<std::string> childNames(const tinyxml2::XMLElement* element) {
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* c = element->FirstChildElement(); c != nullptr;
         c = c->NextSiblingElement())
        names.emplace_back(c->Name());
    return names;
}

// Keys in the object's stored order, so comparing two lists checks order as well as names.
inline std::vector<std::string> keysOf(const boost::json::object& object) {
    std::vector<std::string> keys;
    for (const auto& member : object)
        keys.emplace_back(member.key());
    return keys;
}

// Text of the first child `name`, or "<missing>".
inline std::string childText(const tinyxml2::XMLElement* parent, const char* name) {
    // Only the first child with that name is read; later ones with the same name are ignored.
    const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    if (child == nullptr)
        return "<missing>";
    // An element with no text gives an empty string, which keeps it apart from "<missing>" for an
    // absent element.
    return child->GetText() != nullptr ? child->GetText() : "";
}

} // namespace measurement_test
