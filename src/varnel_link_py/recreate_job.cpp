/*
 * Rebuilds a measurement job from a dataset's recorded job information. The recorded type name is
 * compared in turn against each job class in a compile-time list, DC or EIS. The first match casts
 * the stored parameter object to that class's parameter type and constructs a new job from it and
 * the meta data, and DC jobs also get cloned stop conditions. The job reaches Python as a new
 * object; with no matching name, or a parameter object of another type, the result is None.
 */
#include "recreate_job.h"

#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/ac/jobs/eisjob.h"
#include "varnel_link_json/jobs/ac/jobs/eismultisinejob.h"
#include "varnel_link_json/jobs/ac/jobs/geisvajob.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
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

#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>

#include <memory>

namespace {

// The techniques with a job class in `meas`, in the order their names are compared. "ac_cv" has none.
using DcJobs =
    boost::mp11::mp_list<DcMeasurementJob<OcvParameters, &JobNames::OCV_JOB_NAME>,
                         DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>,
                         DcMeasurementJob<FastCyclingParameters, &JobNames::FAST_CYCLING_JOB_NAME>,
                         DcMeasurementJob<RampParameters, &JobNames::RAMP_JOB_NAME>,
                         DcMeasurementJob<DpvParameters, &JobNames::DPV_JOB_NAME>,
                         DcMeasurementJob<NpvParameters, &JobNames::NPV_JOB_NAME>,
                         DcMeasurementJob<SwvParameters, &JobNames::SWV_JOB_NAME>,
                         DcMeasurementJob<WaveParameters, &JobNames::WAVE_JOB_NAME>,
                         DcMeasurementJob<WaveFileParameters, &JobNames::WAVE_FILE_JOB_NAME>,
                         DcMeasurementJob<PogaParameters, &JobNames::POGA_JOB_NAME>,
                         DcMeasurementJob<SteadyStairsParameters, &JobNames::STEADYSTAIRS_JOB_NAME>>;

using EisJobs = boost::mp11::mp_list<
    AcMeasurementJob<EisParametersFrequencyTable, &JobNames::EIS_TABLE_JOB_NAME>,
    AcMeasurementJob<EisParametersGenerate, &JobNames::EIS_GENERATE_JOB_NAME>,
    AcMeasurementJob<EisMultiSineTable, &JobNames::EIS_MULTISINE_TABLE_JOB_NAME>,
    AcMeasurementJob<EisMultisineParametersGenerate, &JobNames::EIS_MULTISINE_GENERATE_JOB_NAME>,
    AcMeasurementJob<GeisVaParametersGenerate, &JobNames::GEIS_VA_GENERATE_JOB_NAME>,
    AcMeasurementJob<GeisVaParametersFrequencyTable, &JobNames::GEIS_VA_TABLE_JOB_NAME>>;

// The job keeps nothing of the dataset: parameters and meta data are copied, and a stop condition that
// the dataset's job information holds is never shared with the new job.
StopConditionList copiesOf(const StopConditionList& conditions) {
    StopConditionList copies;
    copies.reserve(conditions.size());
    for (const auto& condition : conditions) {
        // Null entries are skipped, so the copy can be shorter than the source: three conditions
        // with one null give two clones.
        if (condition)
            copies.push_back(condition->clone());
    }
    return copies;
}

template <class Job, bool WithStopConditions>
std::unique_ptr<Job> build(const typename Job::Parameters& record, const JobInfo& info) {
    // if constexpr discards the unused branch, so the EIS job classes, built with
    // WithStopConditions false, need no constructor that takes stop conditions.
    if constexpr (WithStopConditions)
        return std::make_unique<Job>(record, info.job_meta, copiesOf(info.stop_conditions));
    else
        return std::make_unique<Job>(record, info.job_meta);
}

// The first job class whose type name equals the recorded one, byte for byte, decides.
template <class Jobs, bool WithStopConditions> py::object recreate(const JobInfo& info) {
    py::object result = py::none();
    bool matched = false;
    // mp_identity wraps each job type in an empty value, so the lambda receives something
    // default-constructible whatever the job class's own constructors; the type comes back out
    // through ::type.
    boost::mp11::mp_for_each<boost::mp11::mp_transform<boost::mp11::mp_identity, Jobs>>([&](auto identity) {
        using Job = typename decltype(identity)::type;
        // mp_for_each visits every type anyway; `matched` turns later visits into no-ops, so a
        // name listed twice still yields only the first class.
        if (matched || Job::name != info.type)
            return;
        matched = true;
        const auto record =
            std::dynamic_pointer_cast<typename Job::ParameterObject>(info.getParameterObject());
        // A name match whose parameter object is missing or of another class leaves result as None
        // and still ends the search.
        if (record)
            result = py::cast(build<Job, WithStopConditions>(*record, info));
    });
    return result;
}

} // namespace

py::object recreateDcJobFromDataset(const DcDataset& dataset) {
    return recreate<DcJobs, true>(dataset.getJobInfo());
}

py::object recreateEisJobFromDataset(const EisDataset& dataset) {
    return recreate<EisJobs, false>(dataset.getJobInfo());
}
