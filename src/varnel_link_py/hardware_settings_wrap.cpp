// Records of a sampling configuration (HardwareSettings ... Kva4Connection). Python objects own their
// record; list attributes hand out element views (record_list_views.h), record attributes a view of the
// member that keeps its owner alive.

#include "record_list_views.h"
#include "registrations.h"

#include "json_common/configuration/impedance_configuration.h"
#include "json_common/vector.h"
#include "varnel_link_json/jobs/control/hardware_settings/hardwaresettingshelper.h"
#include "varnel_link_json/jobs/control/hardware_settings/kva4connection.h"
#include "varnel_link_json/jobs/control/jobs/get_hardware_settings/get_hardware_settingsjob.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_settings/set_hardware_settingsjob.h"

#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace {

using varnel_py::defineListProperty;

// Alias for binding a record with py::smart_holder as its holder; every type registered in this
// file goes through it, while JobInfo and the link records use plain py::class_ with its default
// holder.
template <class T> using Record = py::class_<T, py::smart_holder>;

// Docstring shared by the polynomial attribute of Channel and of Kva4Connection, so both show the
// same text.
constexpr const char* kPolynomialDoc = R"(
    * polynomial used to calculate the DC value of this channel
    * it is also included in the impedance calculation
    )";

// Any sequence of numbers; an item that does not convert raises the cast error (RuntimeError), and an
// empty sequence gives the identity.
UserPolynomial polynomialFromSequence(const py::sequence& sequence) {
    std::vector<double> coefficients;
    // The buffer is sized once from py::len. The loop then appends one converted coefficient per
    // item, in sequence order, so [1, 2.5] yields the coefficients 1.0 and 2.5.
    coefficients.reserve(py::len(sequence));
    for (py::object item : sequence)
        coefficients.push_back(py::cast<double>(item));
    return UserPolynomial(std::move(coefficients));
}

// A polynomial argument given as any sequence (texts included) or as a UserPolynomial, kept exactly.
std::vector<double> sequenceOrPolynomialToVector(const py::object& object) {
    // PySequence_Check is tried first, so lists, tuples and str all take the sequence path. A str
    // is then read character by character inside polynomialFromSequence.
    if (PySequence_Check(object.ptr()) != 0)
        return polynomialFromSequence(py::reinterpret_borrow<py::sequence>(object)).coefficients;
    // Reached only for objects that are not sequences, such as a bound UserPolynomial. Its
    // coefficients are copied out, and the argument is left untouched.
    if (py::isinstance<UserPolynomial>(object))
        return object.cast<const UserPolynomial&>().coefficients;
    // Anything else, for example an int or None, surfaces in Python as TypeError.
    throw py::type_error("Expected sequence or UserPolynomial");
}

} // namespace

// Registration order matters where a default argument is a bound type. UserPolynomial must be
// registered before Kva4Connection, because pybind11 converts that constructor's polynomial
// default to a Python object when the constructor is defined.
void init_hardware_settings_wrap(py::module_& m) {
    // No constructor is bound, so Python code can receive HardwareSettings objects but cannot
    // create one. Its four list members are the only attributes exposed here.
    Record<HardwareSettings> settings(m, "HardwareSettings", R"(
    Class which contains the settings adopted by the KM3.

    The KM3 has sorted the channels into the synchronous and the sequential ones.
    )");
    // Lists go through defineListProperty rather than def_readwrite, so each list attribute
    // follows the element-view rule of the header comment instead of handing out a converted copy.
    defineListProperty(settings, "sync_channels", &HardwareSettings::sync_channels,
                       "channels which are sampled synchronous");
    defineListProperty(settings, "impedance_configurations", &HardwareSettings::impedance_configurations,
                       "configuration of the channels to be divided for impedance measurements");
    defineListProperty(settings, "async_channels", &HardwareSettings::async_channels, R"(
    * channels which are sampled sequentially after the synchronous channels
    * async_channels can only be measured sequentially, which slows down the internal oversampling
    )");
    defineListProperty(settings, "output_potentiostats", &HardwareSettings::output_potentiostats,
                       "output potentiostats to which the measurement methods are to be output");

    // The two constructors are tried in order. In pybind11's first, no-conversion pass, [1.0, 2.0]
    // matches the std::vector<double> overload. [1, 2] does not match it, because ints need
    // conversion to double, so it lands in polynomialFromSequence, which converts each item
    // itself. __lt__ defers to UserPolynomial's operator<, which makes lists of polynomials
    // sortable in Python.
    Record<UserPolynomial>(m, "UserPolynomial")
        .def(py::init(
                 [](std::vector<double> coefficients) { return UserPolynomial(std::move(coefficients)); }),
             py::arg("coefficients"), R"(
        Class which contains the polynomial for the channel configuration.

        :param coefficients: array containing the coefficients of the polynomial
        )")
        .def(py::init(&polynomialFromSequence))
        .def(
            "__lt__", [](const UserPolynomial& a, const UserPolynomial& b) { return a < b; },
            py::arg("other"))
        .def_readwrite("coefficients", &UserPolynomial::coefficients,
                       "Array containing the coefficients of the polynomial.");

    // All four arguments are required. The polynomial is typed as UserPolynomial, unlike
    // PotentiostatConfiguration, which takes any sequence, and it is copied into the record.
    Record<Channel>(m, "Channel")
        .def(py::init([](std::string uri, std::string dimension, std::string unit,
                         const UserPolynomial& polynomial) {
                 // Aggregate initialisation fills Channel's members in declaration order, so these
                 // four values must stay in the order uri, dimension, unit, polynomial.
                 return Channel{std::move(uri), std::move(dimension), std::move(unit), polynomial};
             }),
             py::arg("uri"), py::arg("dimension"), py::arg("unit"), py::arg("polynomial"), R"(
    Class which contains the settings of a channel.

    :param uri: identifier of the channel as URI
    :param dimension: dimension of the channel
    :param unit: unit of the channel
    :param polynomial:
        * polynomial used to calculate the DC value of this channel
        * it is also included in the impedance calculation
    )")
        .def_readwrite("uri", &Channel::uri, "identifier of the channel as URI")
        .def_readwrite("dimension", &Channel::dimension, "dimension of the channel")
        .def_readwrite("unit", &Channel::unit, "unit of the channel")
        .def_readwrite("polynomial", &Channel::polynomial, kPolynomialDoc);

    // impedance_name defaults to an empty string and is stored unchanged. Choosing a name for an
    // empty value is left to the device, as the docstring describes.
    Record<ImpedanceConfiguration>(m, "ImpedanceConfiguration")
        .def(py::init([](std::string numerator, std::string denominator, std::string impedanceName) {
                 // Aggregate order is numerator, denominator, impedance_name, and it must match
                 // the member order of ImpedanceConfiguration.
                 return ImpedanceConfiguration{std::move(numerator), std::move(denominator),
                                               std::move(impedanceName)};
             }),
             py::arg("numerator"), py::arg("denominator"), py::arg("impedance_name") = std::string(), R"(
    Class that contains the impedance configuration for a pair of channels.

    Numerator and denominator can be any parallel signal paths; the numerator does not have to be the voltage.
    The KM3 returns numerator divided by denominator as a complex number, so admittance spectra, for example,
    can be measured directly.

    :param numerator: numerator for the impedance calculation
    :param denominator: denominator for the impedance calculation
    :param impedance_name: human readable name of this impedance. If it is empty, the KM3 names the impedance
        "numerator/denominator". The name is reported back by get_hardware_settings, in the live data, in every
        dataset and in every file written from it.
    )")
        .def_readwrite("numerator", &ImpedanceConfiguration::numerator,
                       "numerator for the impedance calculation")
        .def_readwrite("denominator", &ImpedanceConfiguration::denominator,
                       "denominator for the impedance calculation")
        .def_readwrite("impedance_name", &ImpedanceConfiguration::impedance_name,
                       "human readable name of this impedance");

    // Both Kva4Connection arguments are copied into the record, so later edits to the Python
    // objects passed in do not reach it. Reading numerator or denominator afterwards refers into
    // the record itself.
    Record<Kva4ImpedanceConfiguration>(m, "Kva4ImpedanceConfiguration")
        .def(py::init([](const Kva4Connection& numerator, const Kva4Connection& denominator,
                         std::string impedanceName) {
                 return Kva4ImpedanceConfiguration{numerator, denominator, std::move(impedanceName)};
             }),
             py::arg("numerator"), py::arg("denominator"), py::arg("impedance_name") = std::string(), R"(
    Class that contains the impedance configuration for a pair of KVA4 channels.

    :param numerator: numerator for the impedance calculation
    :param denominator: denominator for the impedance calculation
    :param impedance_name: human readable name of this impedance. If it is empty, a name is derived from the
        card and connector indices of the two KVA4 channels.
    )")
        .def_readwrite("numerator", &Kva4ImpedanceConfiguration::numerator,
                       "numerator for the impedance calculation")
        .def_readwrite("denominator", &Kva4ImpedanceConfiguration::denominator,
                       "denominator for the impedance calculation")
        .def_readwrite("impedance_name", &Kva4ImpedanceConfiguration::impedance_name,
                       "human readable name of this impedance");

    // The coefficients of a default-constructed UserPolynomial, converted once at registration
    // into a Python list. That list serves as the shared default for both polynomial arguments
    // below. The constructor only reads it into a fresh vector, so no call alters the shared
    // default.
    const py::list identity = py::cast(UserPolynomial().coefficients);
    // Polynomial arguments are taken as py::object, so a number sequence and a UserPolynomial are
    // both accepted; each is reduced to a coefficient vector by sequenceOrPolynomialToVector.
    Record<PotentiostatConfiguration>(m, "PotentiostatConfiguration")
        .def(py::init([](std::string uri, const py::object& potentiostatic, const py::object& galvanostatic) {
                 // The potentiostatic argument is converted first, so when both are invalid the
                 // raised error concerns it. No record is built until both conversions succeed.
                 std::vector<double> first = sequenceOrPolynomialToVector(potentiostatic);
                 std::vector<double> second = sequenceOrPolynomialToVector(galvanostatic);
                 // Built member by member rather than aggregate-initialised, so any member not
                 // assigned here keeps its default value.
                 PotentiostatConfiguration configuration;
                 configuration.uri = std::move(uri);
                 configuration.potentiostatic_polynomial.coefficients = std::move(first);
                 configuration.galvanostatic_polynomial.coefficients = std::move(second);
                 return configuration;
             }),
             py::arg("uri"), py::arg("potentiostatic_polynomial") = identity,
             py::arg("galvanostatic_polynomial") = identity, R"(
    Class which contains the settings of an output potentiostat.

    :param uri: identifier of the potentiostat as URI
    :param potentiostatic_polynomial: polynomial to calculate potentiostatic output for reference electrode and FRA
    :param galvanostatic_polynomial: polynomial to calculate galvanostatic output for FRA
    )")
        .def("__assign__",
             [](PotentiostatConfiguration& self, std::string uri) {
                 // __assign__ changes the uri of self in place and then returns a separate copy of
                 // the updated record. The caller receives a new Python object while self is
                 // changed too.
                 self.uri = std::move(uri);
                 return PotentiostatConfiguration(self);
             })
        .def_readwrite("uri", &PotentiostatConfiguration::uri, "identifier of the potentiostat as uri")
        .def_readwrite("potentiostatic_polynomial", &PotentiostatConfiguration::potentiostatic_polynomial,
                       "polynomial to calculate potentiostatic output for reference electrode and FRA")
        .def_readwrite("galvanostatic_polynomial", &PotentiostatConfiguration::galvanostatic_polynomial,
                       "polynomial to calculate galvanostatic output for FRA");

    // Both indices are std::uint64_t, so a negative Python int matches no overload and the call
    // raises TypeError.
    Record<PotConnection>(m, "PotConnection")
        .def(py::init([](std::uint64_t card, std::uint64_t connector) {
                 return PotConnection{card, connector};
             }),
             py::arg("card_index"), py::arg("connector_index"), R"(
    Class which describes the connection of a potentiostat to an XRC card.

    :param card_index: index of the card to which the potentiostat is connected
    :param connector_index: index of the connector on the card to which the potentiostat is connected
    )")
        .def_readwrite("card_index", &PotConnection::card_index,
                       "index of the card to which the potentiostat is connected")
        .def_readwrite("connector_index", &PotConnection::connector_index,
                       "index of the connector on the card to which the potentiostat is connected");

    // Only the two indices are required. polynomial defaults to a default-constructed
    // UserPolynomial, and dimension and unit default to empty strings.
    Record<Kva4Connection>(m, "Kva4Connection")
        .def(py::init([](std::uint64_t card, std::uint64_t connector, const UserPolynomial& polynomial,
                         std::string dimension, std::string unit) {
                 // Aggregate order is card, connector, polynomial, dimension, unit, and it must
                 // match Kva4Connection's member order.
                 return Kva4Connection{card, connector, polynomial, std::move(dimension), std::move(unit)};
             }),
             py::arg("card_index"), py::arg("connector_index"), py::arg("polynomial") = UserPolynomial(),
             py::arg("dimension") = std::string(), py::arg("unit") = std::string(), R"(
    Class which contains the settings of a KVA4 channel.

    :param card_index: index of the KVA4 card
    :param connector_index: index of the connector on the KVA4 card
    :param polynomial:
        * polynomial used to calculate the DC value of this channel
        * it is also included in the impedance calculation
    :param dimension: dimension of the channel; if empty, it is filled in when the channel is added
    :param unit: unit of the channel; if empty, it is filled in when the channel is added
    )")
        .def_readwrite("card_index", &Kva4Connection::card_index, "index of the KVA4 card")
        .def_readwrite("connector_index", &Kva4Connection::connector_index,
                       "index of the connector on the KVA4 card")
        .def_readwrite("polynomial", &Kva4Connection::polynomial, kPolynomialDoc)
        .def_readwrite("dimension", &Kva4Connection::dimension, "dimension of the channel")
        .def_readwrite("unit", &Kva4Connection::unit, "unit of the channel")
        .def(
            "__lt__", [](const Kva4Connection& a, const Kva4Connection& b) { return a < b; },
            py::arg("other"))
        .def("getPath", &Kva4Connection::getPath, R"(
    Get the path of the KVA4 as string.

    :returns: the path as string
    )");
}
