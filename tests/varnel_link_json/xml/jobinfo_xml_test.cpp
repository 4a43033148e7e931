/*
 * Tests writing JobInfo into a job-info element and reading it back. appendJobinfoElement writes
 * under a given parent, jobInfoFromElement reads the element, and readErrorElement reads an error
 * element on its own. Parameter objects are rebuilt through JobParameterFactory, keyed by the type
 * text, so the CV builder must be registered before such a read can produce one. Other tests check
 * that missing, unknown or incomplete parts read as defaults or are dropped, without failing the
 * whole read.
 */
#include "varnel_link_json/jobs/common/jobinfo_xml.h"
#include "varnel_link_json/jobs/dc/jobs/cvjob.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/jobparameterfactory.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using CvJob = DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>;

// The job information written under a parent, printed, parsed again and read.
JobInfo roundTrip(const JobInfo& info, std::string* printed = nullptr) {
    // Both documents preserve whitespace, so text content such as meta values is kept as written.
    // The reader is given the first job-info child of the reparsed root, so the writer must name
    // its element job-info. printed receives the default, indented printer output.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* parent = document.NewElement("section");
    document.InsertEndChild(parent);
    VXml::appendJobinfoElement(info, parent);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    if (printed != nullptr)
        *printed = printer.CStr();
    tinyxml2::XMLDocument reread(true, tinyxml2::PRESERVE_WHITESPACE);
    EXPECT_EQ(reread.Parse(printer.CStr()), tinyxml2::XML_SUCCESS);
    return VXml::jobInfoFromElement(reread.RootElement()->FirstChildElement("job-info"));
}

// A parse failure is only recorded through EXPECT, and the reader still runs on the document's
// root element.
JobInfo readJobInfo(const std::string& xml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    return VXml::jobInfoFromElement(document.RootElement());
}

ErrorObject readError(const std::string& xml) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    return VXml::readErrorElement(document.RootElement());
}

// Fields are compared one by one. Stop conditions are shared pointers, so they are compared by
// name and parameter object, not by pointer. The parameters field is left out and is checked in
// its own test.
void expectSameJobInfo(const JobInfo& a, const JobInfo& b) {
    EXPECT_EQ(a.job_id, b.job_id);
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.status_detail, b.status_detail);
    EXPECT_EQ(a.created, b.created);
    EXPECT_EQ(a.started, b.started);
    EXPECT_EQ(a.ended, b.ended);
    EXPECT_EQ(a.job_meta, b.job_meta);
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.options, b.options);
    ASSERT_EQ(a.stop_conditions.size(), b.stop_conditions.size());
    for (std::size_t i = 0; i < a.stop_conditions.size(); ++i) {
        EXPECT_EQ(a.stop_conditions[i]->getName(), b.stop_conditions[i]->getName());
        EXPECT_EQ(a.stop_conditions[i]->getParameterObject(), b.stop_conditions[i]->getParameterObject());
    }
}

} // namespace

TEST(JobInfoXml, EveryPartRoundTrips) {
    // The meta value holds markup characters and another value is empty. The stop-condition limit
    // 1e-300 needs full double precision to read back equal. The parameters pointer is null.
    JobInfo info(
        "job-42", JobStatusEnum::FINISHED, JobStatusDetailEnum::RUN_TO_COMPLETION, "c", "s", "e",
        {{"sample", "a<b>&\"c\""}, {"operator", ""}}, ErrorObject(), "cv", nullptr,
        {std::make_shared<MinMaxStopCondition>(MinMaxLimitStopConditionParameters{"current", -0.1, 1e-300}),
         std::make_shared<IntegratingStopCondition>(
             IntegratingLimitStopConditionParameters{"current", "time", 2.5})},
        JobOptions{false, true});
    std::string printed;
    expectSameJobInfo(roundTrip(info, &printed), info);
    // A default ErrorObject is still written, with number 0 and code NONE. An option that is false
    // is not written at all.
    EXPECT_NE(printed.find("<number>0</number>"), std::string::npos);
    EXPECT_NE(printed.find("<code>NONE</code>"), std::string::npos);
    EXPECT_EQ(printed.find("bypass_queue"), std::string::npos); // unset options are left out

    // Every kind of error parameter, including values that only the 17-digit form keeps.
    info.status = JobStatusEnum::FAILED;
    info.status_detail = JobStatusDetailEnum::SAFETY_LIMIT_OCCURRED;
    info.error = ErrorObject(ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED, "{0} {1} {2} {3} {4}", true, 0.1,
                             std::int64_t{-5}, std::numeric_limits<std::uint64_t>::max(), std::string(""));
    // With both options true, both are written. The emptied stop-condition and meta lists must
    // come back empty, not missing.
    info.options = JobOptions{true, true};
    info.stop_conditions.clear();
    info.job_meta.clear();
    expectSameJobInfo(roundTrip(info), info);
}

TEST(JobInfoXml, ParametersAreRebuiltThroughTheFactoryByType) {
    // Registration must come before the read, or the factory has no builder for "cv". num_cycles
    // is given a fractional value to check it is not read back as an integer.
    registerBuilderInFactory<CvJob>(&JobParameterFactory::getInstance());
    CvParameters parameters{};
    parameters.scan_rate = 0.1;
    parameters.num_cycles = 2.5;
    parameters.autorange = true;
    JobInfo info = readJobInfo("<job-info/>");
    info.type = "cv";
    info.parameters = std::make_shared<CvJob::ParameterObject>(parameters);
    std::string printed;
    const JobInfo read = roundTrip(info, &printed);
    // In the output, the type element must come before the parameters element.
    EXPECT_LT(printed.find("<type>cv</type>"), printed.find("<parameters>"));
    // The cast checks that the factory built the CV parameter class itself, not just some
    // parameter object.
    const auto* rebuilt = dynamic_cast<const CvJob::ParameterObject*>(read.parameters.get());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(static_cast<const CvParameters&>(*rebuilt), parameters);

    // No parameter object without a type, without content or for a type nobody registered.
    EXPECT_EQ(readJobInfo("<job-info><type>cv</type><parameters/></job-info>").parameters, nullptr);
    EXPECT_EQ(
        readJobInfo("<job-info><parameters><scan_rate>1</scan_rate></parameters></job-info>").parameters,
        nullptr);
    EXPECT_EQ(readJobInfo("<job-info><type>no_such_job</type><parameters><a>1</a></parameters></job-info>")
                  .parameters,
              nullptr);
}

TEST(JobInfoXml, MissingOrUnknownPartsReadAsDefaults) {
    // A bare element gives status UNKNOWN and error code UNKNOWN_ERR, even though a default
    // ErrorObject is written with code NONE.
    const JobInfo empty = readJobInfo("<job-info/>");
    EXPECT_EQ(empty.status, JobStatusEnum::UNKNOWN);
    EXPECT_EQ(empty.status_detail, JobInfo().status_detail);
    EXPECT_EQ(empty.error.code, ErrorCodeEnum::UNKNOWN_ERR);
    EXPECT_TRUE(empty.stop_conditions.empty());
    EXPECT_EQ(empty.options, JobOptions{});

    EXPECT_EQ(readJobInfo("<job-info><status>RUNNING</status></job-info>").status, JobStatusEnum::RUNNING);
    // A status name that is not known maps to UNKNOWN instead of failing the read.
    EXPECT_EQ(readJobInfo("<job-info><status>PAUSING</status></job-info>").status, JobStatusEnum::UNKNOWN);

    // Of the three stop conditions, only the last one with type max and full parameters is kept.
    // The max_rate entry and the max entry without parameters are dropped. In meta, the entry
    // without a value is dropped and the repeated name keeps its later value. For options, "yes"
    // does not count as true for bypass_queue, "1" does count for discard_result_data, and the
    // unknown option is ignored.
    const JobInfo partial = readJobInfo(
        "<job-info><stop-conditions>"
        "<stop-condition><type>max_rate</type><parameters><for_dimension>i</for_dimension></parameters></"
        "stop-condition>"
        "<stop-condition><type>max</type></stop-condition>"
        "<stop-condition><type>max</type><parameters><for_dimension>i</for_dimension><maximum>2</maximum>"
        "</parameters></stop-condition>"
        "</stop-conditions>"
        "<meta><entry name=\"a\" value=\"1\"/><entry name=\"b\"/><entry name=\"a\" value=\"2\"/></meta>"
        "<options><option name=\"bypass_queue\" value=\"yes\"/><option name=\"discard_result_data\" "
        "value=\"1\"/>"
        "<option name=\"other\" value=\"true\"/></options></job-info>");
    ASSERT_EQ(partial.stop_conditions.size(), 1u);
    EXPECT_EQ(partial.stop_conditions[0]->getName(), "max");
    EXPECT_EQ(partial.job_meta, (std::map<std::string, std::string>{{"a", "2"}}));
    EXPECT_EQ(partial.options, (JobOptions{false, true}));
}

TEST(JobInfoXml, ErrorsAreReadByCodeNameAndKeepEveryParameterSlot) {
    // The code is taken from the code element's name; the number element does not pick it. An
    // unknown name and a number alone both give UNKNOWN_ERR.
    const ErrorObject byName = readError("<last-error><number>1</number><code>FILE_NOT_FOUND</code>"
                                         "<message>m</message></last-error>");
    EXPECT_EQ(byName.code, ErrorCodeEnum::FILE_NOT_FOUND);
    EXPECT_EQ(readError("<last-error><code>NO_SUCH_CODE</code></last-error>").code,
              ErrorCodeEnum::UNKNOWN_ERR);
    EXPECT_EQ(readError("<last-error><number>0</number></last-error>").code, ErrorCodeEnum::UNKNOWN_ERR);

    // Seven parameters in give seven out, in the same order. Types string, uint, double and bool
    // are converted, and uint keeps the full 64-bit range. A float type, an int that does not
    // parse, and a missing type each keep the raw text as a string, so no slot is lost.
    const ErrorObject parameters = readError("<last-error><code>NONE</code><message-parameters>"
                                             "<parameter type=\"string\"></parameter>"
                                             "<parameter type=\"uint\">18446744073709551615</parameter>"
                                             "<parameter type=\"double\">0.1</parameter>"
                                             "<parameter type=\"float\">1.5</parameter>"
                                             "<parameter type=\"int\">not a number</parameter>"
                                             "<parameter>raw</parameter>"
                                             "<parameter type=\"bool\">true</parameter>"
                                             "</message-parameters></last-error>");
    const std::vector<ErrorParameter> expected = {std::string(""),
                                                  std::numeric_limits<std::uint64_t>::max(),
                                                  0.1,
                                                  std::string("1.5"),
                                                  std::string("not a number"),
                                                  std::string("raw"),
                                                  true};
    EXPECT_EQ(parameters.message_parameters, expected);
}
