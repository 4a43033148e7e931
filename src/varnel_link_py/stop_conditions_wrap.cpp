/*
 * Exposes the stop conditions to Python as classes derived from AbstractStopCondition, each held
 * by std::shared_ptr. init_stop_conditions_wrap registers the base first, then calls
 * defineCondition once per condition type with its Python name, docstring and one field entry per
 * member of the condition's Parameters record. defineCondition gives each class a single
 * constructor: the keyword names come from the field entries, the arguments are packed into the
 * record by varnel_py::recordFrom, and the condition is built from that record. The base must be
 * registered before the derived classes, since pybind11 looks up a named base when a derived
 * class_ is created.
 */
#include "meas_job_wrap.h"

#include "varnel_link_json/jobs/common/stopcondition.h"

#include <memory>
#include <utility>

namespace {

using varnel_py::field;

// pybind11 requires a derived class and its base to use the same kind of holder, so this must stay
// std::shared_ptr, matching the base registration in init_stop_conditions_wrap.
template <class Condition>
using ConditionClass = py::class_<Condition, AbstractStopCondition, std::shared_ptr<Condition>>;

// The constructor takes the record's members in order; the condition never changes afterwards.
template <class Condition, class... T>
void defineCondition(py::module_& m, const char* name, const char* doc,
                     varnel_py::Field<typename Condition::Parameters, T>... fields) {
    using Record = typename Condition::Parameters;
    // Instantiated with the record type and the field types before the class is created; it takes
    // no run-time arguments.
    varnel_py::checkCovers<Record, T...>();
    // The class_ is a temporary and receives exactly one def, so each condition class gets one
    // constructor and nothing else here. py::arg(fields.name)... expands in the same order as
    // T..., so the keyword names line up with the lambda's parameters.
    ConditionClass<Condition>(m, name).def(
        py::init([fields = std::make_tuple(fields...)](T... values) {
            // The field tuple is captured by value, so it lives as long as the bound constructor.
            // Returning a shared_ptr matches the class's holder, letting pybind11 adopt the new
            // condition directly.
            return std::make_shared<Condition>(
                varnel_py::recordFrom<Record, T...>(fields, std::move(values)...));
        }),
        py::arg(fields.name)..., doc);
}

} // namespace

void init_stop_conditions_wrap(py::module_& m) {
    // No constructor is bound, so calling AbstractStopCondition() from Python raises a TypeError.
    // The docstring is set through __doc__ because no def carries it.
    py::class_<AbstractStopCondition, std::shared_ptr<AbstractStopCondition>>(m, "AbstractStopCondition")
        .attr("__doc__") = "\n        Abstract base class for stop conditions.\n";

    // Field order is the positional order of the Python constructor. For example,
    // MinLimitStopCondition("voltage", 1.0) fills for_dimension, then minimum.
    defineCondition<MinStopCondition>(m, "MinLimitStopCondition", R"(
    Minimum limit stop condition

    :param for_dimension: dimension to apply the limit to (e.g., "time", "voltage", "current")
    :param minimum: minimum value for the specified dimension

    .. collapse:: WebSocket JSON Example

       .. code-block:: json

          {
            "type": "min",
            "parameters": {
              "for_dimension": "voltage",
              "minimum": 1E0
            }
          }
)",
                                      field("for_dimension", &MinLimitStopConditionParameters::for_dimension),
                                      field("minimum", &MinLimitStopConditionParameters::minimum));
    // The Python name differs from the C++ type MaxStopCondition; the parameter record follows the
    // Python name.
    defineCondition<MaxStopCondition>(m, "MaxLimitStopCondition", R"(
    Maximum limit stop condition

    :param for_dimension: dimension to apply the limit to (e.g., "time", "voltage", "current")
    :param maximum: maximum value for the specified dimension

    .. collapse:: WebSocket JSON Example

       .. code-block:: json

          {
            "type": "max",
            "parameters": {
              "for_dimension": "voltage",
              "maximum": 3E0
            }
          }
)",
                                      field("for_dimension", &MaxLimitStopConditionParameters::for_dimension),
                                      field("maximum", &MaxLimitStopConditionParameters::maximum));
    // MinMaxLimitStopCondition("voltage", -2.0, 3.0) fills for_dimension, minimum and maximum in
    // that order, as in the JSON example.
    defineCondition<MinMaxStopCondition>(
        m, "MinMaxLimitStopCondition", R"(
    Minimum and maximum limit stop condition

    :param for_dimension: dimension to apply the limits to (e.g. "voltage", "current")
    :param minimum: minimum value for the specified dimension
    :param maximum: maximum value for the specified dimension

    .. collapse:: WebSocket JSON Example

       .. code-block:: json

          {
            "type": "min_max",
            "parameters": {
              "for_dimension": "voltage",
              "minimum": -2E0,
              "maximum": 3E0
            }
          }
)",
        field("for_dimension", &MinMaxLimitStopConditionParameters::for_dimension),
        field("minimum", &MinMaxLimitStopConditionParameters::minimum),
        field("maximum", &MinMaxLimitStopConditionParameters::maximum));
    // over_dimension sits between the two other fields, so positional calls give the integrated
    // dimension, then the one integrated over, then the threshold.
    defineCondition<IntegratingStopCondition>(
        m, "IntegratingLimitStopCondition", R"(
    Integrating limit stop condition

    The job is canceled when the integrated absolute value of one dimension over another dimension exceeds the maximum threshold.

    :param for_dimension: dimension to integrate (e.g., "current", "voltage")
    :param over_dimension: dimension to integrate over (e.g., "time")
    :param maximum: maximum integrated value for the specified dimension

    .. collapse:: WebSocket JSON Example

       .. code-block:: json

          {
            "type": "integrating",
            "parameters": {
              "for_dimension": "voltage",
              "over_dimension": "time",
              "maximum": 10E0
            }
          }
)",
        field("for_dimension", &IntegratingLimitStopConditionParameters::for_dimension),
        field("over_dimension", &IntegratingLimitStopConditionParameters::over_dimension),
        field("maximum", &IntegratingLimitStopConditionParameters::maximum));
    // The fields follow the docstring's order: stability_tolerance before minimum_duration.
    defineCondition<StabilityToleranceStopCondition>(
        m, "StabilityToleranceLimitStopCondition", R"(
    Stability tolerance limit stop condition

    This limit can be used to stop when a stability criterion is met and something has settled, for example.

    :param for_dimension: dimension to apply the limit to (e.g., "time", "voltage", "current")
    :param stability_tolerance: absolute tolerance value for a change in dimension per second below which the job stops
    :param minimum_duration: time after that the stability tolerance is checked

    .. collapse:: WebSocket JSON Example

       .. code-block:: json

          {
            "type": "stability_tolerance",
            "parameters": {
              "for_dimension": "voltage",
              "stability_tolerance": 1E-4,
              "minimum_duration": 3E0
            }
          }
)",
        field("for_dimension", &StabilityToleranceLimitStopConditionParameters::for_dimension),
        field("stability_tolerance", &StabilityToleranceLimitStopConditionParameters::stability_tolerance),
        field("minimum_duration", &StabilityToleranceLimitStopConditionParameters::minimum_duration));
    // Unlike the four classes above, this Python name has no Limit in it. The bounds pass into the
    // record unchanged.
    defineCondition<InRangeStopCondition>(
        m, "InRangeStopCondition", R"(
    In range stop condition

    The job is canceled when the value of the specified dimension is within the given range (value >= minimum && value <= maximum).

    :param for_dimension: dimension to apply the limit to (e.g., "time", "voltage", "current")
    :param minimum: lower bound of the range
    :param maximum: upper bound of the range

    .. collapse:: WebSocket JSON Example

       .. code-block:: json

          {
            "type": "in_range",
            "parameters": {
              "for_dimension": "voltage",
              "minimum": 0.1,
              "maximum": 0.5
            }
          }
)",
        field("for_dimension", &InRangeStopConditionParameters::for_dimension),
        field("minimum", &InRangeStopConditionParameters::minimum),
        field("maximum", &InRangeStopConditionParameters::maximum));
}
