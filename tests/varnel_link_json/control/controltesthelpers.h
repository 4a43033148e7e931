#pragma once

// Shared by the control job tests: the facade connected to the workstation double (control and
// measurement scripts installed, unknown job types refused), and small readers of JSON and XML forms.

#include "support/controlscripts.h"
#include "support/jsonworkstation.h"
#include "support/measurementscripts.h"
#include "support/workstationdouble.h"
#include "varnel_link_json/jobs/control/jobs/sleep/sleepjob.h"
#include "varnel_link_json/jobs/parameter_object_json.h"
#include "varnel_link_json/varnellink.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace control_test {

using namespace std::chrono_literals;

class ControlOnDouble : public ::testing::Test {
protected:
    void SetUp() override {
        station = std::make_unique<JsonWorkstation>(server);
        installMeasurementScripts(*station);
        installControlScripts(*station);
        station->setRefuseUnknownJobTypes(true);
        server.start();
        link = std::make_unique<VarnelLink>("127.0.0.1", std::to_string(server.port()));
        link->setRequestTimeout(5000ms);
        ASSERT_TRUE(link->connect().isNone());
    }

    void TearDown() override {
        if (link)
            link->disconnect();
        link.reset();
        server.stop();
        station.reset();
    }

    // The "parameters" the double received with the last start request, as text.
    std::string lastParametersText() const {
        const std::vector<boost::json::object> starts = station->requests("/job/start");
        if (starts.empty())
            return "<none>";
        return boost::json::serialize(starts.back().at("job").at("parameters"));
    }

    // Runs the job and expects it to finish; returns the error for the message of a failed assertion.
    void runSuccessfully(AbstractMeasurementJob& job) {
        const ErrorObject error = link->doJob(job);
        EXPECT_TRUE(error.isNone()) << job.getName() << ": " << error.getMessageFormatted();
        EXPECT_TRUE(job.wasSuccessful()) << job.getName();
    }

    // Runs the job against `script`, installed for `type`, whose result the job cannot read: the run ends
    // failed with JSON_MALFORMED without throwing, and the connection still runs the next job.
    void expectMalformedResultFails(AbstractMeasurementJob& job, const std::string& type, JobScript script) {
        station->setJobScript(type, std::move(script));
        ErrorObject error;
        EXPECT_NO_THROW(error = link->doJob(job));
        EXPECT_EQ(error.code, ErrorCodeEnum::JSON_MALFORMED);
        EXPECT_EQ(job.getLastJobStatus(), JobStatusEnum::FAILED);
        SleepJob next({0.0}, {});
        runSuccessfully(next);
    }

    WorkstationDouble server;
    std::unique_ptr<JsonWorkstation> station;
    std::unique_ptr<VarnelLink> link;
};

inline boost::json::object object(const char* text) {
    return boost::json::parse(text).as_object();
}

// The boost.json error a call throws, or nothing when it does not throw.
template <class F> std::optional<boost::system::error_code> thrownError(F&& call) {
    try {
        call();
    } catch (const boost::system::system_error& e) {
        return e.code();
    }
    return std::nullopt;
}

// Writes a parameter object and returns the printed element ("" when nothing was written).
inline std::string printXml(const MeasurementParameters& parameters) {
    tinyxml2::XMLDocument doc;
    VXml::XmlSerializer serializer;
    serializer.document = &doc;
    parameters.acceptSerializer(serializer);
    if (serializer.result == nullptr)
        return "";
    doc.InsertEndChild(serializer.result);
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

// Reads a "parameters" element from text with the job's XML builder; null when it yields nothing.
template <class Job> std::shared_ptr<MeasurementParameters> readXml(const char* text) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text) != tinyxml2::XML_SUCCESS)
        return nullptr;
    return Job::ParameterObject::fromXmlElement(doc.RootElement());
}

// Bytes as text, for comparing file contents.
inline std::string bytesText(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

template <class Job>
const typename Job::Parameters* recordOf(const std::shared_ptr<MeasurementParameters>& p) {
    return dynamic_cast<const typename Job::ParameterObject*>(p.get());
}

// The record the job's XML builder reads from the text; nothing when it yields no object of the job's type.
template <class Job> std::optional<typename Job::Parameters> readXmlRecord(const char* text) {
    const std::shared_ptr<MeasurementParameters> object = readXml<Job>(text);
    if (const auto* record = recordOf<Job>(object))
        return *record;
    return std::nullopt;
}

} // namespace control_test
