// The sampling configuration: the records and their wire forms, the helper's locators and ready-made
// configurations, KVA4 channels and their ordering, and reading back what the workstation adopted.
#include "controltesthelpers.h"

#include "varnel_link_json/jobs/control/hardware_settings/hardwaresettingshelper.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_settings/get_hardware_settingsjob.h"

#include <boost/json/serialize.hpp>

#include <cmath>
#include <limits>
#include <set>

using namespace control_test;
using H = HardwareSettingsHelper;

namespace {

// Quiet NaN coefficients test that ordering and set membership stay consistent, though NaN
// compares false with every number.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Parameters run card, connector, dimension, unit, polynomial. The aggregate's member order puts
// the polynomial before dimension and unit, so the arguments are rearranged.
Kva4Connection kva4(std::uint64_t card, std::uint64_t connector, std::string dimension = "",
                    std::string unit = "", UserPolynomial polynomial = {}) {
    return Kva4Connection{card, connector, std::move(polynomial), std::move(dimension), std::move(unit)};
}

// Keeps the channels' locators in list order, so tests can compare order and duplicates at a
// glance.
std::vector<std::string> uris(const std::vector<Channel>& channels) {
    std::vector<std::string> result;
    for (const Channel& channel : channels)
        result.push_back(channel.uri);
    return result;
}

// Wraps a result in a JOB_DONE message with a FINISHED job_info. This lets result readers be fed
// directly, without the double.
boost::json::object finished(const boost::json::value& result) {
    return boost::json::object{
        {"type", "JOB_DONE"},
        {"job_info", object(R"({"job_id": "j", "type": "get_hardware_settings", "status": "FINISHED"})")},
        {"result", result}};
}

} // namespace

// Examples from the table: slot {1, 2} builds XRC:1:EXT2:POT. A bare serial 33000 gains :POT, and
// an empty text gives :POT. A text already containing MAIN:1:POT or ending in :POT stays
// unchanged. The largest uint64 card is printed in full.
TEST(HardwareSettingsHelper, LocatorsFollowTheirRules) {
    const struct {
        std::string built;
        std::string expected;
    } cases[] = {
        {H::getPotentiostatUrl({1, 2}), "XRC:1:EXT2:POT"},
        {H::getPotentiostatPath(PotConnection{1, 2}, "I", H::KVA_I), "XRC:1:EXT2:POT:I~KVA:1:KVA_I"},
        {H::getPotentiostatUrn("33000"), "33000:POT"},
        {H::getPotentiostatUrn(""), ":POT"},
        {H::getPotentiostatUrn("MAIN:1:POT"), "MAIN:1:POT"},
        {H::getPotentiostatUrn("x-MAIN:1:POT-y"), "x-MAIN:1:POT-y"},
        // a text that already names a potentiostat is kept, never "...:POT:POT"
        {H::getPotentiostatUrn("33000:POT"), "33000:POT"},
        {H::getPotentiostatUrn("XRC:1:EXT2:POT"), "XRC:1:EXT2:POT"},
        {H::getPotentiostatPath(std::string("33000"), "U", H::KVA_U), "33000:POT:U~KVA:1:KVA_U"},
        {H::getPotentiostatPath(std::string("33000:POT"), "U", H::KVA_U), "33000:POT:U~KVA:1:KVA_U"},
        {H::getPotentiostatUrl({18446744073709551615ULL, 0}), "XRC:18446744073709551615:EXT0:POT"},
        {kva4(1, 2).getChannelName(), "KVA4-1-CH2"},
        {kva4(1, 2).getPath(), "KVA4:1:CH2~KVA4:1:ADC2"},
    };
    // Each built locator is compared with its expected text.
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

TEST(HardwareSettingsHelper, BaseConfigurationsOfEachPotentiostatForm) {
    const struct {
        UserHardwareSettings settings;
        std::string pot;
    } cases[] = {
        {H::getConfigForMainPotentiostat(), "MAIN:1:POT"},
        {H::getConfigForPotentiostat(std::string("MAIN:1:POT")), "MAIN:1:POT"},
        {H::getConfigForPotentiostat(std::string("33000")), "33000:POT"},
        {H::getConfigForPotentiostat(std::string("33000:POT")), "33000:POT"},
        {H::getConfigForPotentiostat(PotConnection{1, 2}), "XRC:1:EXT2:POT"},
        {H::getConfigForMainWithSyncCurrentChannel({}), "MAIN:1:POT"},
        {H::getConfigForPotentiostatWithSyncVoltageChannel(PotConnection{1, 2}, {}), "XRC:1:EXT2:POT"},
        {H::getConfigForMainWithSyncChannelImpedance({}), "MAIN:1:POT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pot);
        // For "33000", u is 33000:POT:U~KVA:1:KVA_U and i is 33000:POT:I~KVA:1:KVA_I.
        const std::string u = c.pot + ":U~KVA:1:KVA_U";
        const std::string i = c.pot + ":I~KVA:1:KVA_I";
        const UserHardwareSettings expected(
            {{u, "voltage", "V", {0.0, 1.0}}, {i, "current", "A", {0.0, 1.0}}}, {{u, i, ""}},
            {{c.pot, {0.0, 1.0}, {0.0, 1.0}}});
        EXPECT_EQ(c.settings, expected);
    }
    // The helper's main constants must be exactly the locators the main configuration uses.
    EXPECT_EQ(H::getConfigForMainPotentiostat().channels[0].uri, H::MAIN_POT_U_KVA_U);
    EXPECT_EQ(H::getConfigForMainPotentiostat().channels[1].uri, H::MAIN_POT_I_KVA_I);
}

// An empty dimension is expected to become "current-" plus the channel name, with unit "A"; a
// given dimension and unit are kept. Each added channel gets an impedance over the potentiostat's
// voltage channel. The voltage variant mirrors this over the current channel.
TEST(UserHardwareSettings, SyncChannelsTakeDefaultsAndAnImpedanceAgainstThePotentiostat) {
    const UserPolynomial polynomial{0.5, 2.0};
    UserHardwareSettings current = H::getConfigForMainPotentiostat();
    current.addSyncCurrentChannel({kva4(1, 2, "", "", polynomial), kva4(1, 3, "flux", "Wb")});
    ASSERT_EQ(current.channels.size(), 4u);
    EXPECT_EQ(current.channels[2],
              (Channel{"KVA4:1:CH2~KVA4:1:ADC2", "current-KVA4-1-CH2", "A", polynomial}));
    EXPECT_EQ(current.channels[3], (Channel{"KVA4:1:CH3~KVA4:1:ADC3", "flux", "Wb", {}}));
    // Three impedances: the base U/I one plus one per added channel.
    ASSERT_EQ(current.impedance_configurations.size(), 3u);
    EXPECT_EQ(current.impedance_configurations[1],
              (ImpedanceConfiguration{"KVA4:1:CH2~KVA4:1:ADC2", H::MAIN_POT_U_KVA_U, "KVA4-1-CH2"}));
    EXPECT_EQ(current.impedance_configurations[2].denominator, H::MAIN_POT_U_KVA_U);

    UserHardwareSettings voltage = H::getConfigForMainPotentiostat();
    voltage.addSyncVoltageChannel({kva4(1, 2)});
    EXPECT_EQ(voltage.channels.back(), (Channel{"KVA4:1:CH2~KVA4:1:ADC2", "voltage-KVA4-1-CH2", "V", {}}));
    EXPECT_EQ(voltage.impedance_configurations.back(),
              (ImpedanceConfiguration{"KVA4:1:CH2~KVA4:1:ADC2", H::MAIN_POT_I_KVA_I, "KVA4-1-CH2"}));
    // Adding sync channels leaves the output potentiostats untouched.
    EXPECT_EQ(voltage.output_potentiostats, H::getConfigForMainPotentiostat().output_potentiostats);
}

TEST(UserHardwareSettings, PartnerChannelRules) {
    // Without the potentiostat's channel no impedance is configured: one with an empty denominator
    // could only be refused by the workstation.
    UserHardwareSettings empty;
    empty.addSyncCurrentChannel({kva4(1, 1)});
    EXPECT_EQ(uris(empty.channels), (std::vector<std::string>{"KVA4:1:CH1~KVA4:1:ADC1"}));
    EXPECT_TRUE(empty.impedance_configurations.empty());

    // Only the current channel exists. A current sync channel finds no voltage partner, but a
    // voltage sync channel finds the current one.
    UserHardwareSettings currentOnly({{H::MAIN_POT_I_KVA_I, "current", "A", {}}}, {}, {});
    currentOnly.addSyncCurrentChannel({kva4(1, 1)});
    EXPECT_TRUE(currentOnly.impedance_configurations.empty());
    currentOnly.addSyncVoltageChannel({kva4(1, 2)});
    ASSERT_EQ(currentOnly.impedance_configurations.size(), 1u);
    EXPECT_EQ(currentOnly.impedance_configurations[0].denominator, H::MAIN_POT_I_KVA_I);

    // both texts anywhere in the locator, the first such channel wins
    UserHardwareSettings two(
        {{"X:KVA_U:Y:POT:U", "voltage", "V", {}}, {H::MAIN_POT_U_KVA_U, "voltage", "V", {}}}, {}, {});
    // The first channel in list order is taken as denominator, though the second is the main
    // constant itself.
    two.addSyncCurrentChannel({kva4(2, 1)});
    EXPECT_EQ(two.impedance_configurations.at(0).denominator, "X:KVA_U:Y:POT:U");

    UserHardwareSettings unchanged = H::getConfigForMainPotentiostat();
    // An empty connection list changes nothing.
    unchanged.addSyncVoltageChannel({});
    EXPECT_EQ(unchanged, H::getConfigForMainPotentiostat());
}

// Dedup keys on the locator alone. The later "A" with dimension "three" is dropped, while the
// duplicate impedances stay.
TEST(UserHardwareSettings, DuplicateChannelsKeepTheFirstOfEachLocator) {
    UserHardwareSettings settings({{"A", "one", "V", {}}, {"B", "two", "V", {}}, {"A", "three", "A", {}}},
                                  {{"A", "B", ""}, {"A", "B", ""}}, {});
    settings.removeDuplicatesFromChannels();
    EXPECT_EQ(settings.channels, (std::vector<Channel>{{"A", "one", "V", {}}, {"B", "two", "V", {}}}));
    EXPECT_EQ(settings.impedance_configurations.size(), 2u);
    UserHardwareSettings none;
    none.removeDuplicatesFromChannels();
    EXPECT_TRUE(none.channels.empty());

    // The same connection twice: one channel and two impedances, but the slot form of the voltage
    // variant keeps both channels.
    const UserHardwareSettings current = H::getConfigForMainWithSyncCurrentChannel({kva4(1, 1), kva4(1, 1)});
    // Three channels after dedup, yet three impedances: the base one plus one per listed
    // connection.
    EXPECT_EQ(current.channels.size(), 3u);
    EXPECT_EQ(current.impedance_configurations.size(), 3u);
    // The slot form keeps four channels, while the string form below gives three.
    const UserHardwareSettings slot =
        H::getConfigForPotentiostatWithSyncVoltageChannel(PotConnection{1, 2}, {kva4(1, 1), kva4(1, 1)});
    EXPECT_EQ(slot.channels.size(), 4u);
    EXPECT_EQ(
        H::getConfigForPotentiostatWithSyncVoltageChannel(std::string("33000"), {kva4(1, 1), kva4(1, 1)})
            .channels.size(),
        3u);
}

// After the two potentiostat channels, channels follow connection order (card, then connector):
// (1,1), (1,3), (2,1). Impedances follow list order after the base one. An empty name becomes
// numerator name/denominator name, e.g. KVA4-2-CH1/KVA4-1-CH3.
TEST(HardwareSettingsHelper, ChannelImpedancesComeInConnectionOrderAndListOrder) {
    const UserHardwareSettings settings = H::getConfigForMainWithSyncChannelImpedance(
        {{kva4(2, 1), kva4(1, 3), ""}, {kva4(1, 3), kva4(1, 1), ""}, {kva4(1, 1), kva4(2, 1), "cell B"}});
    EXPECT_EQ(uris(settings.channels),
              (std::vector<std::string>{H::MAIN_POT_U_KVA_U, H::MAIN_POT_I_KVA_I, "KVA4:1:CH1~KVA4:1:ADC1",
                                        "KVA4:1:CH3~KVA4:1:ADC3", "KVA4:2:CH1~KVA4:2:ADC1"}));
    ASSERT_EQ(settings.impedance_configurations.size(), 4u);
    EXPECT_EQ(settings.impedance_configurations[1],
              (ImpedanceConfiguration{"KVA4:2:CH1~KVA4:2:ADC1", "KVA4:1:CH3~KVA4:1:ADC3",
                                      "KVA4-2-CH1/KVA4-1-CH3"}));
    EXPECT_EQ(settings.impedance_configurations[2].impedance_name, "KVA4-1-CH3/KVA4-1-CH1");
    EXPECT_EQ(settings.impedance_configurations[3].impedance_name, "cell B");
    // an empty dimension is the channel name, an empty unit stays empty
    EXPECT_EQ(settings.channels[2].dimension, "KVA4-1-CH1");
    EXPECT_EQ(settings.channels[2].unit, "");

    // Same slot, different dimension: both enter the set, the channel that sorts first is kept.
    const UserHardwareSettings twice = H::getConfigForPotentiostatWithSyncChannelImpedance(
        PotConnection{1, 1}, {{kva4(1, 1, "b"), kva4(1, 1, "a"), "x"}});
    // Both connections enter the set because their dimensions differ. "a" sorts first and is kept,
    // and the second uses the same locator, so three channels remain.
    ASSERT_EQ(twice.channels.size(), 3u);
    EXPECT_EQ(twice.channels[2].dimension, "a");
    EXPECT_EQ(twice.impedance_configurations.size(), 2u);
}

// Order: card, then connector, then coefficients lexicographically (a shorter prefix first), with
// NaN after every number. Dimension comes next, then unit. The loops check irreflexivity and that
// each earlier entry is strictly less and never greater.
TEST(Kva4Connection, OrderingIsAStrictWeakOrderingAlsoWithNaN) {
    // Ascending in the order every member decides.
    const std::vector<Kva4Connection> ascending{
        kva4(0, 9),
        kva4(1, 0),
        kva4(1, 1, "", "", {0.0}),
        kva4(1, 1, "", "", {0.0, 1.0}),
        kva4(1, 1, "", "", {0.0, 2.0}),
        kva4(1, 1, "", "", {0.0, NaN}),
        kva4(1, 1, "", "", {NaN, 0.0}),
        kva4(1, 1, "", "", {NaN, 1.0}),
        kva4(1, 1, "a", "", {NaN, 1.0}),
        kva4(1, 1, "a", "A", {NaN, 1.0}),
        kva4(1, 1, "a", "\xC3\xA4", {NaN, 1.0}), // bytes compare unsigned: after ASCII
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        EXPECT_FALSE(ascending[i] < ascending[i]) << i;
        for (std::size_t j = i + 1; j < ascending.size(); ++j) {
            EXPECT_TRUE(ascending[i] < ascending[j]) << i << " < " << j;
            EXPECT_FALSE(ascending[j] < ascending[i]) << j << " < " << i;
        }
    }
    // NaN coefficients are equal to each other: such connections are one entry of a set.
    const std::set<Kva4Connection> set{kva4(1, 1, "", "", {NaN, 1.0}), kva4(1, 1, "", "", {NaN, 1.0}),
                                       kva4(1, 1, "", "", {1.0, 1.0}), kva4(1, 1, "", "", {2.0, 1.0})};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(std::isnan(set.rbegin()->polynomial.coefficients[0]));
}

// The composed settings, with an extra async-style channel appended, must pass into the job
// unchanged by either constructor.
TEST(SetHardwareSettingsJob, BuiltFromListsOrAComposedConfigurationSendsThemUnchanged) {
    UserHardwareSettings composed = H::getConfigForMainWithSyncCurrentChannel({kva4(1, 2)});
    composed.channels.push_back({"TEMP:1", "temperature", "K", {}});
    const SetHardwareSettingsJob fromSettings(composed);
    EXPECT_EQ(fromSettings.getParameters().channels, composed.channels);
    EXPECT_EQ(fromSettings.getParameters().impedance_configurations, composed.impedance_configurations);
    EXPECT_EQ(fromSettings.getParameters().output_potentiostats, composed.output_potentiostats);
    const SetHardwareSettingsJob fromLists(composed.channels, composed.impedance_configurations,
                                           composed.output_potentiostats);
    EXPECT_EQ(fromLists.getParameters(), fromSettings.getParameters());
    // Queue bypass defaults to off for this job.
    EXPECT_FALSE(fromLists.getJobOptions().bypass_queue);

    // Empty lists are still written, in the key order output_potentiostats, channels,
    // impedance_configurations.
    EXPECT_EQ(boost::json::serialize(
                  SetHardwareSettingsJob(SetHardwareSettingsParameters{}, {}).getParameterObject()),
              R"({"output_potentiostats":[],"channels":[],"impedance_configurations":[]})");
    // Doubles appear in boost.json's exponent form, so 0.0 and 1.0 print as 0E0 and 1E0.
    const SetHardwareSettingsJob main(H::getConfigForMainPotentiostat());
    EXPECT_EQ(boost::json::serialize(main.getParameterObject()),
              R"({"output_potentiostats":[{"uri":"MAIN:1:POT","potentiostatic_polynomial":[0E0,1E0],)"
              R"("galvanostatic_polynomial":[0E0,1E0]}],"channels":[{"uri":"MAIN:1:POT:U~KVA:1:KVA_U",)"
              R"("dimension":"voltage","unit":"V","polynomial":[0E0,1E0]},{"uri":"MAIN:1:POT:I~KVA:1:KVA_I",)"
              R"("dimension":"current","unit":"A","polynomial":[0E0,1E0]}],"impedance_configurations":)"
              R"([{"numerator":"MAIN:1:POT:U~KVA:1:KVA_U","denominator":"MAIN:1:POT:I~KVA:1:KVA_I",)"
              R"("impedance_name":""}]})");
    // An empty printed text means this parameter object writes no XML element.
    EXPECT_EQ(printXml(SetHardwareSettingsJob::ParameterObject(main.getParameters())), "");
}

// A fresh job holds empty settings and sends {}.
TEST(GetHardwareSettingsJob, ReadsTheFourListsOrNothing) {
    GetHardwareSettingsJob job({}, {});
    EXPECT_EQ(job.getJobResult(), HardwareSettings{});
    EXPECT_EQ(boost::json::serialize(job.getParameterObject()), "{}");
    // Unknown keys such as "x" and "extra" are skipped. Non-object impedance entries or wrong-kind
    // fields become default records. An empty, non-array or null polynomial becomes the identity
    // {0, 1}.
    job.processJobResult(finished(object(R"({
        "sync_channels": [{"uri": "U", "dimension": "voltage", "unit": "V", "polynomial": [1, 2.5], "x": 1}],
        "impedance_configurations": [{"numerator": 5}, "text", 7, {"numerator": "U", "denominator": "I"}],
        "async_channels": [{"uri": "T", "dimension": "t", "unit": "K", "polynomial": []},
                           {"uri": "S", "dimension": "s", "unit": "", "polynomial": "x"}],
        "output_potentiostats": [{"uri": "nc:33000:POT", "potentiostatic_polynomial": [0, -1],
                                  "galvanostatic_polynomial": null}],
        "extra": true})")));
    ASSERT_TRUE(job.wasSuccessful());
    const HardwareSettings good = job.getJobResult();
    EXPECT_EQ(good.sync_channels, (std::vector<Channel>{{"U", "voltage", "V", {1.0, 2.5}}}));
    EXPECT_EQ(good.impedance_configurations,
              (std::vector<ImpedanceConfiguration>{{}, {}, {}, {"U", "I", ""}}));
    EXPECT_EQ(good.async_channels,
              (std::vector<Channel>{{"T", "t", "K", {0.0, 1.0}}, {"S", "s", "", {0.0, 1.0}}}));
    EXPECT_EQ(good.output_potentiostats,
              (std::vector<PotentiostatConfiguration>{{"nc:33000:POT", {0.0, -1.0}, {0.0, 1.0}}}));

    // absent or no object: ignored
    for (const char* ignored : {R"({"type": "JOB_DONE"})", R"({"type": "JOB_DONE", "result": null})",
                                R"({"type": "JOB_DONE", "result": [1]})"}) {
        // Calling the reader directly on a message with no result object must neither throw nor
        // replace the stored settings.
        EXPECT_NO_THROW(job.extractJobResult(object(ignored))) << ignored;
        EXPECT_EQ(job.getJobResult(), good);
    }

    // the wrong shape: the conversion error, nothing replaced (even what was read before the fault)
    const struct {
        const char* result;
        boost::json::error error;
    } malformed[] = {
        {R"({"sync_channels": [], "impedance_configurations": [], "output_potentiostats": []})",
         boost::json::error::size_mismatch},
        {R"({"sync_channels": {}, "impedance_configurations": [], "async_channels": [], "output_potentiostats": []})",
         boost::json::error::not_array},
        {R"({"sync_channels": [5], "impedance_configurations": [], "async_channels": [], "output_potentiostats": []})",
         boost::json::error::not_object},
        {R"({"sync_channels": [{"uri": 1, "dimension": "", "unit": "", "polynomial": []}],
             "impedance_configurations": [], "async_channels": [], "output_potentiostats": []})",
         boost::json::error::not_string},
        {R"({"sync_channels": [{"uri": "", "dimension": "", "unit": "", "polynomial": [1, "a"]}],
             "impedance_configurations": [], "async_channels": [], "output_potentiostats": []})",
         boost::json::error::not_number},
        {R"({"sync_channels": [], "impedance_configurations": [], "async_channels": [],
             "output_potentiostats": [{"uri": "MAIN:1:POT", "potentiostatic_polynomial": []}]})",
         boost::json::error::size_mismatch},
    };
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.result);
        // extractJobResult throws the boost.json conversion error, captured as its code by
        // thrownError. processJobResult instead records JSON_MALFORMED in the job info, and
        // neither path replaces the stored settings.
        EXPECT_EQ(thrownError([&] { job.extractJobResult(finished(object(c.result))); }),
                  boost::json::make_error_code(c.error));
        EXPECT_EQ(job.getJobResult(), good);
        job.processJobResult(finished(object(c.result)));
        EXPECT_EQ(job.getLastJobInfo().error.code, ErrorCodeEnum::JSON_MALFORMED);
        EXPECT_EQ(job.getJobResult(), good);
    }
}
