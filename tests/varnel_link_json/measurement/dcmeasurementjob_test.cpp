/*
 * Checks how DC measurement jobs are built, using CvJob for most cases. It covers the defaults of
 * a record-only job, copying of the parameter record, and moving versus copying of callback lists
 * and stop-condition lists. It also drives all 23 constructor forms through one table and checks
 * that a callback without a target is refused. Callbacks added later are shown to run after the
 * given one when a finished event is replayed. Finally, each of the twelve DC techniques is shown
 * to report its wire name and type code 1.
 */
#include "measurementtesthelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace measurement_test;

namespace {

// Cyclic voltammetry record with every field set, including the fractional num_cycles of 2.5.
CvParameters cvExample() {
    CvParameters p;
    p.start_value = 0.0;
    p.first_vertex = 1.0;
    p.second_vertex = -1.0;
    p.end_value = 0.0;
    p.scan_rate = 0.1;
    p.output_data_rate = 25.0;
    p.num_cycles = 2.5;
    p.autorange = true;
    p.current_range = 0.01;
    p.turn_limit_check = false;
    p.upper_turn_boundary = 0.01;
    p.lower_turn_boundary = -0.01;
    p.step_height = 0.0;
    p.ir_drop = 0.0;
    return p;
}

// Each call builds two new shared conditions. Forms that take the list by rvalue therefore get
// their own objects, while forms that take it by const reference share the fixture's objects.
StopConditionList twoConditions() {
    return {std::make_shared<MaxStopCondition>(MaxLimitStopConditionParameters{"voltage", 1.5}),
            std::make_shared<MinStopCondition>(MinLimitStopConditionParameters{"current", -0.1})};
}

const MetaData meta{{"sample", "A7"}, {"operator", "lab"}};

void noop(const DcLiveDataMessage&) {}

} // namespace

// Without callbacks, metadata or stop conditions the job holds empty lists. Its last status is
// UNKNOWN before anything has run.
TEST(DcMeasurementJob, RecordAloneGivesAnEmptyDefaultJob) {
    const CvJob job(cvExample());
    EXPECT_EQ(job.getName(), "cv");
    EXPECT_EQ(job.getType(), 1);
    EXPECT_EQ(job.getParameters(), cvExample());
    EXPECT_TRUE(job.getFeatures().getCallbacks().empty());
    // getMetaData is reached through a non-const reference here.
    EXPECT_TRUE(const_cast<CvJob&>(job).getMetaData().empty());
    EXPECT_TRUE(job.getStopConditions().empty());
    EXPECT_TRUE(job.getStopConditionsArray().empty());
    EXPECT_FALSE(job.getJobOptions().bypass_queue);
    EXPECT_FALSE(job.getJobOptions().discard_result_data);
    EXPECT_EQ(job.getLastJobStatus(), JobStatusEnum::UNKNOWN);
}

// Changing the caller's record after construction does not reach the job, because the job keeps
// its own record.
TEST(DcMeasurementJob, CopiesTheRecord) {
    CvParameters record = cvExample();
    const CvJob job(record);
    record.scan_rate = 7.0;
    EXPECT_EQ(job.getParameters().scan_rate, 0.1);
}

TEST(DcMeasurementJob, MovedListsAreTakenAndLeaveTheCallerEmpty) {
    DcLiveDataCallbackList callbacks{noop, noop};
    StopConditionList conditions = twoConditions();
    // The raw pointer of the first condition is kept so that the test can prove the job stores
    // that same object, not a new one.
    const AbstractStopCondition* first = conditions[0].get();

    const CvJob job(cvExample(), std::move(callbacks), meta, std::move(conditions));

    // Both rvalue lists are left empty, so the job took their elements.
    EXPECT_TRUE(callbacks.empty());
    EXPECT_TRUE(conditions.empty());
    EXPECT_EQ(job.getFeatures().getCallbacks().size(), 2u);
    ASSERT_EQ(job.getStopConditions().size(), 2u);
    EXPECT_EQ(job.getStopConditions()[0].get(), first);
    EXPECT_EQ(const_cast<CvJob&>(job).getMetaData(), meta);
}

// Const lists stay whole with the caller. The job's stop conditions point to the same objects, and
// the array form has the same count.
TEST(DcMeasurementJob, CopiedListsStayWithTheCallerAndShareConditions) {
    const DcLiveDataCallbackList callbacks{noop};
    const StopConditionList conditions = twoConditions();

    const CvJob job(cvExample(), callbacks, conditions);

    EXPECT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(job.getFeatures().getCallbacks().size(), 1u);
    ASSERT_EQ(job.getStopConditions().size(), 2u);
    EXPECT_EQ(job.getStopConditions()[0], conditions[0]);
    EXPECT_EQ(job.getStopConditions()[1], conditions[1]);
    EXPECT_EQ(job.getStopConditionsArray().size(), 2u);
}

// Each row builds the job by one constructor form and states what it must hold afterwards.
TEST(DcMeasurementJob, EveryFormFillsCallbacksMetaAndStopConditions) {
    // Each row holds one constructor form and the callback count, metadata flag and stop-condition
    // count the built job must show.
    struct Form {
        const char* name;
        std::function<std::unique_ptr<CvJob>()> build;
        std::size_t callbacks;
        bool withMeta;
        std::size_t stopConditions;
    };
    const CvParameters p = cvExample();
    const DcLiveDataCallback one = noop;
    const DcLiveDataCallbackList list{noop, noop};
    using List = DcLiveDataCallbackList;
    using Callback = DcLiveDataCallback;
    // Arguments are perfectly forwarded, so each form picks the same overload a direct call would.
    // For example, List{list} is a temporary copy that binds to the rvalue overload, while list
    // binds to the const-reference one.
    const auto job = [](auto&&... args) {
        return std::make_unique<CvJob>(std::forward<decltype(args)>(args)...);
    };
    const StopConditionList sc = twoConditions(); // the copied forms share these
    const std::vector<Form> forms{
        {"1 list&&", [&] { return job(p, List{list}); }, 2, false, 0},
        {"2 const list&", [&] { return job(p, list); }, 2, false, 0},
        {"3 list&& sc&&", [&] { return job(p, List{list}, twoConditions()); }, 2, false, 2},
        {"4 const list& sc&&", [&] { return job(p, list, twoConditions()); }, 2, false, 2},
        {"5 list&& meta", [&] { return job(p, List{list}, meta); }, 2, true, 0},
        {"6 const list& meta", [&] { return job(p, list, meta); }, 2, true, 0},
        {"7 list&& meta sc&&", [&] { return job(p, List{list}, meta, twoConditions()); }, 2, true, 2},
        {"8 const list& meta sc&&", [&] { return job(p, list, meta, twoConditions()); }, 2, true, 2},
        {"9 const list& const sc&", [&] { return job(p, list, sc); }, 2, false, 2},
        {"10 list&& meta const sc&", [&] { return job(p, List{list}, meta, sc); }, 2, true, 2},
        {"11 const list& meta const sc&", [&] { return job(p, list, meta, sc); }, 2, true, 2},
        {"12 record", [&] { return job(p); }, 0, false, 0},
        {"13 sc&&", [&] { return job(p, twoConditions()); }, 0, false, 2},
        {"14 const sc&", [&] { return job(p, sc); }, 0, false, 2},
        {"15 cb&& const sc&", [&] { return job(p, Callback{noop}, sc); }, 1, false, 2},
        {"16 const cb& const sc&", [&] { return job(p, one, sc); }, 1, false, 2},
        {"17 meta", [&] { return job(p, meta); }, 0, true, 0},
        {"18 meta const sc&", [&] { return job(p, meta, sc); }, 0, true, 2},
        {"19 meta sc&&", [&] { return job(p, meta, twoConditions()); }, 0, true, 2},
        {"20 cb&& meta const sc&", [&] { return job(p, Callback{noop}, meta, sc); }, 1, true, 2},
        {"21 cb&& meta sc&&", [&] { return job(p, Callback{noop}, meta, twoConditions()); }, 1, true, 2},
        {"22 const cb& meta const sc&", [&] { return job(p, one, meta, sc); }, 1, true, 2},
        {"23 const cb& meta sc&&", [&] { return job(p, one, meta, twoConditions()); }, 1, true, 2},
    };
    // SCOPED_TRACE labels any failure with the form's name, because every row runs the same
    // checks.
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::unique_ptr<CvJob> job = form.build();
        EXPECT_EQ(job->getParameters(), p);
        EXPECT_EQ(job->getFeatures().getCallbacks().size(), form.callbacks);
        EXPECT_EQ(job->getMetaData(), form.withMeta ? meta : MetaData{});
        EXPECT_EQ(job->getStopConditions().size(), form.stopConditions);
        EXPECT_EQ(job->getType(), 1);
        EXPECT_FALSE(job->getJobOptions().bypass_queue);
        EXPECT_FALSE(job->getJobOptions().discard_result_data);
    }
}

// A DcLiveDataCallback without a target throws invalid_argument in every form that takes one,
// including inside a list.
TEST(DcMeasurementJob, CallbackWithoutTargetIsRefused) {
    const CvParameters p = cvExample();
    const StopConditionList none;
    EXPECT_THROW(CvJob(p, DcLiveDataCallback{}, none), std::invalid_argument);
    EXPECT_THROW(CvJob(p, DcLiveDataCallback{}, meta, StopConditionList{}), std::invalid_argument);
    EXPECT_THROW(CvJob(p, DcLiveDataCallbackList{noop, DcLiveDataCallback{}}), std::invalid_argument);

    CvJob job(p);
    EXPECT_THROW(job.addLivedataEventHandler(DcLiveDataCallback{}), std::invalid_argument);
    // The refused add leaves no entry behind.
    EXPECT_TRUE(job.getFeatures().getCallbacks().empty());
}

// The order vector records which handler ran when.
TEST(DcMeasurementJob, AddedCallbackComesAfterTheGivenOne) {
    std::vector<int> order;
    CvJob job(cvExample(), DcLiveDataCallback{[&](const DcLiveDataMessage&) {
                  order.push_back(1);
              }},
              StopConditionList{});
    job.addLivedataEventHandler([&](const DcLiveDataMessage&) { order.push_back(2); });
    ASSERT_EQ(job.getFeatures().getCallbacks().size(), 2u);

    // A stored finished event replayed through a copy of the feature reaches both, in list order.
    DcMeasurementJobFeatures replay = job.getFeatures();
    // A finished event passed to the copied feature runs the callback from the constructor first,
    // then the added one.
    replay.finishedEventHandler(boost::json::object{{"type", "LIVE_DATA_FINISHED"}});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Each of the twelve DC techniques reports its wire name and type code 1. The name is attached to
// the check so a failure shows which technique it was.
TEST(DcMeasurementJob, NameAndTypeOfEveryTechnique) {
    const std::vector<std::pair<std::unique_ptr<AbstractMeasurementJob>, std::string>> jobs = [] {
        std::vector<std::pair<std::unique_ptr<AbstractMeasurementJob>, std::string>> v;
        v.emplace_back(std::make_unique<OcvJob>(OcvParameters{}), "ocv");
        v.emplace_back(std::make_unique<CvJob>(CvParameters{}), "cv");
        v.emplace_back(std::make_unique<RampJob>(RampParameters{}), "ramp");
        v.emplace_back(std::make_unique<AcCvJob>(AcCvParameters{}), "ac_cv");
        v.emplace_back(std::make_unique<FastCyclingJob>(FastCyclingParameters{}), "fast_cycling");
        v.emplace_back(std::make_unique<PogaJob>(PogaParameters{}), "poga");
        v.emplace_back(std::make_unique<SteadyStairsJob>(SteadyStairsParameters{}), "steady_stairs");
        v.emplace_back(std::make_unique<DpvJob>(DpvParameters{}), "dpv");
        v.emplace_back(std::make_unique<NpvJob>(NpvParameters{}), "npv");
        v.emplace_back(std::make_unique<SwvJob>(SwvParameters{}), "swv");
        v.emplace_back(std::make_unique<WaveJob>(WaveParameters{}), "wave");
        v.emplace_back(std::make_unique<WaveFileJob>(WaveFileParameters{}), "wave_file");
        return v;
    }();
    for (const auto& [job, name] : jobs) {
        EXPECT_EQ(job->getName(), name);
        EXPECT_EQ(job->getType(), 1) << name;
    }
    // one name object per job type
    EXPECT_EQ(&CvJob(CvParameters{}).getName(), &CvJob(CvParameters{}).getName());
}
