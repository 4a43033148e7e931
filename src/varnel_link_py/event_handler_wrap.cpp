// VarnelLinkEventHandler: one handler per event type, made from a Python callable.

#include "facadestate.h"
#include "link_job_wrap.h"
#include "pycallable.h"

#include "json_common/protocol/livedataheader.h"
#include "json_common/protocol/livedataheadereis.h"
#include "varnel_link_json/events/varnellinkeventhandler.h"
#include "varnel_link_json/jobs/ac/live_data/livedataroweis.h"
#include "varnel_link_json/jobs/ac/live_data/livedatawaveseis.h"

#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <functional>
#include <utility>

namespace {

using Handler = VarnelLinkEventHandler;
using HandlerPtr = std::shared_ptr<Handler>;

// The Python type hint of a callback parameter: the factory's own callback signature.
template <typename Callback> struct PythonCallable;
// Maps a void std::function callback type to py::typing::Callable with the same arguments, so the
// generated Python signature shows the callback's argument types; a callback type that is not a
// void std::function has no specialization and fails to compile.
template <typename... Args> struct PythonCallable<std::function<void(Args...)>> {
    using type = py::typing::Callable<void(Args...)>;
};

// Marks the thread while the callable runs, so that handler changes made from it can be refused.
class EventCallable {
public:
    explicit EventCallable(varnel_py::PyCallable callable) : callable(std::move(callable)) {}

    template <typename... Args> void operator()(Args&&... args) const {
        // The mark is constructed before the callable runs and destroyed after it, also when the
        // callable throws, so it covers exactly this call.
        const varnel_py::CallbackMark mark(varnel_py::eventCallbackDepth);
        callable(std::forward<Args>(args)...);
    }

private:
    varnel_py::PyCallable callable;
};

// Wraps the callable in the factory's own callback type; the handler keeps it for its whole life.
template <typename Callback, HandlerPtr (*Factory)(const Callback&)>
HandlerPtr makeHandler(const typename PythonCallable<Callback>::type& callback) {
    // Converts the Python callable once; the same PyCallable goes into the callback and is
    // remembered for the handler.
    const varnel_py::PyCallable callable(callback);
    // EventCallable is wrapped in the factory's own std::function type, the only parameter the
    // factory takes.
    HandlerPtr handler = Factory(Callback(EventCallable(callable)));
    // A null result is passed on unchanged, and pybind11 returns it to Python as None; in that
    // case no callable is remembered.
    if (handler) {
        // Records the callable against this handler; register_event_handler sets up the class with
        // showHandlerToCollector.
        varnel_py::rememberHandlerCallable(*handler, callable);
    }
    return handler;
}

// Every factory docstring ends with the same returns line.
template <typename Callback, HandlerPtr (*Factory)(const Callback&)>
void addFactory(py::class_<Handler, HandlerPtr>& handler, const char* name, const char* text) {
    // The text, which ends with the :param callback: line, gets a blank line and the indented
    // :returns: line appended.
    const std::string doc =
        std::string(text) +
        "\n\n    :returns: event handler to pass to :meth:`VarnelLink.set_event_handler`\n    ";
    // def_static makes each factory callable on the class itself, as
    // VarnelLinkEventHandler.make_..._handler(callback), with no instance; doc is a local of this
    // function and so outlives the def call.
    handler.def_static(name, &makeHandler<Callback, Factory>, py::arg("callback"), doc.c_str());
}

} // namespace

// Registers the handler class with one static factory per event type, plus get_type.
void register_event_handler(py::module_& m) {
    // The shared_ptr holder matches the HandlerPtr the factories return, so Python and C++ can
    // share one handler; custom_type_setup passes the heap type to showHandlerToCollector while
    // pybind11 builds it.
    py::class_<Handler, HandlerPtr> handler(m, "VarnelLinkEventHandler",
                                            py::custom_type_setup(&varnel_py::showHandlerToCollector));
    // Each addFactory call instantiates makeHandler for one callback type and factory pair, so a
    // factory whose parameter type differs from the Callback given here does not compile.
    addFactory<Handler::LiveDataHeaderCallback, &Handler::makeLiveDataHeaderEventHandler>(
        handler, "make_live_data_header_event_handler", R"(
    Create an event handler for DC live data headers.

    :param callback: callable(:class:`varnel_link.LiveDataHeader`, :class:`varnel_link.JobInfo`))");
    addFactory<Handler::LiveDataHeaderEisCallback, &Handler::makeLiveDataHeaderEisEventHandler>(
        handler, "make_live_data_header_eis_event_handler", R"(
    Create an event handler for EIS live data headers.

    :param callback: callable(:class:`varnel_link.LiveDataHeaderEis`, :class:`varnel_link.JobInfo`))");
    addFactory<Handler::LiveDataRowsCallback, &Handler::makeLiveDataRowsEventHandler>(
        handler, "make_live_data_rows_event_handler", R"(
    Create an event handler for DC live data rows.

    The rows are described by the event :meth:`VarnelLinkEventHandler.make_live_data_header_event_handler`.

    :param callback: callable(list[list[float]]))");
    addFactory<Handler::LiveDataRowEisCallback, &Handler::makeLiveDataRowEisEventHandler>(
        handler, "make_live_data_row_eis_event_handler", R"(
    Create an event handler for EIS live data rows.

    The rows are described by the event :meth:`VarnelLinkEventHandler.make_live_data_header_eis_event_handler`.

    :param callback: callable(:class:`varnel_link.LiveDataRowEis`))");
    addFactory<Handler::LiveDataWaveCallback, &Handler::makeLiveDataWaveEventHandler>(
        handler, "make_live_data_wave_event_handler", R"(
    Create an event handler for EIS live data waves.

    The events deliver fragments of the wave currently being recorded for displaying the
    running measurement, they are not needed to build the result dataset. Each fragment
    tells where it sits inside the complete wave, see :class:`varnel_link.LiveDataWavesEis`.

    :param callback: callable(:class:`varnel_link.LiveDataWavesEis`))");
    addFactory<Handler::LiveDataFinishedCallback, &Handler::makeLiveDataFinishedEventHandler>(
        handler, "make_live_data_finished_event_handler", R"(
    Create an event handler for live data finished events.

    :param callback: callable(:class:`varnel_link.JobInfo`))");
    addFactory<Handler::JobDoneCallback, &Handler::makeJobDoneEventHandler>(handler,
                                                                            "make_job_done_event_handler",
                                                                            R"(
    Create an event handler for job done events.

    The event is sent once the job has left the queue, regardless of whether it finished successfully.
    In contrast to :meth:`VarnelLinkEventHandler.make_live_data_finished_event_handler` it is also
    sent for jobs which do not produce live data.

    :param callback: callable(:class:`varnel_link.JobInfo`))");
    addFactory<Handler::JobStatusUpdateCallback, &Handler::makeJobStatusUpdateEventHandler>(
        handler, "make_job_status_update_event_handler", R"(
    Create an event handler for job status updates.

    :param callback: callable(:class:`varnel_link.JobStatusEnum`, :class:`varnel_link.JobInfo`))");
    addFactory<Handler::JobLogMessageCallback, &Handler::makeJobLogMessageEventHandler>(
        handler, "make_job_log_message_event_handler", R"(
    Create an event handler for job-specific log messages.

    :param callback: callable(str, :class:`varnel_link.LogSeverityEnum`, str, str) - (job_id, severity, datetime, message))");
    addFactory<Handler::LogMessageCallback, &Handler::makeLogMessageEventHandler>(
        handler, "make_log_message_event_handler", R"(
    Create an event handler for device log messages.

    :param callback: callable(:class:`varnel_link.LogSeverityEnum`, str, str) - (severity, datetime, message))");
    // get_type needs no wrapper and is bound straight to the member function.
    handler.def("get_type", &Handler::getType, R"(
    Get the event for which this handler was created.

    :returns: :class:`varnel_link.EventTypeEnum` of the factory method which created the handler
    )");
}
