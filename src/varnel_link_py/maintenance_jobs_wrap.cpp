// Jobs that look after the workstation itself (clock, firmware update, reboot, LED colour) and the job
// that sets one property of an attached device.

#include "control_job_wrap.h"
#include "pyintegers.h"

#include "varnel_link_json/jobs/control/jobs/reboot/rebootjob.h"
#include "varnel_link_json/jobs/control/jobs/set_date_time/set_date_timejob.h"
#include "varnel_link_json/jobs/control/jobs/set_firmware_update/set_firmware_updatejob.h"
#include "varnel_link_json/jobs/control/jobs/set_hardware_property/set_hardware_propertyjob.h"
#include "varnel_link_json/jobs/control/jobs/set_led_color/set_led_colorjob.h"

#include <cstdint>
#include <string>

namespace {

using namespace varnel_py;

// Builds the "module.name" of the value's type and compares it with both spellings of numpy's
// boolean scalar. Matching by name means numpy never has to be imported. A plain Python bool has a
// different module name and is caught by PyBool_Check instead.
bool isNumpyBool(py::handle value) {
    const std::string type = py::str(py::type::handle_of(value).attr("__module__")).cast<std::string>() +
                             "." + py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
    return type == "numpy.bool" || type == "numpy.bool_";
}

// A property value by its Python kind: a flag stays a flag, an integer must fit 32 bits (OverflowError),
// other numbers (Decimal, Fraction, ...) become a finite double, texts are texts. None and anything else
// are refused, so nothing arrives at the workstation as a flag it was not meant to be.
HardwarePropertyValue toPropertyValue(const py::object& value) {
    // Flags are tested first. Python's bool is a subclass of int and would pass PyIndex_Check, so
    // True would otherwise reach the device as the integer 1.
    if (PyBool_Check(value.ptr()) != 0 || isNumpyBool(value))
        return value.cast<bool>();
    // A Python float is checked with requireFinite under the argument name "value" before it is
    // stored as a double.
    if (PyFloat_Check(value.ptr()) != 0)
        return requireFinite(value.cast<double>(), "value");
    // bytes and bytearray are accepted as texts alongside str and go through pybind11's
    // std::string cast.
    if (PyUnicode_Check(value.ptr()) != 0 || PyBytes_Check(value.ptr()) != 0 ||
        PyByteArray_Check(value.ptr()) != 0)
        return value.cast<std::string>();
    // Anything with __index__ goes through integerFrom, which raises OverflowError outside int32.
    // For example, 2**31 is refused, while -2**31 fits.
    if (PyIndex_Check(value.ptr()) != 0)
        return integerFrom<std::int32_t>(value);
    // Other numbers with __float__, such as Decimal or Fraction, become floats via float() and get
    // the same finite check. For example, Fraction(1, 4) is stored as 0.25. None is excluded
    // explicitly.
    if (!value.is_none() && py::hasattr(value, "__float__"))
        return requireFinite(py::float_(value).cast<double>(), "value");
    // Reached by None, lists, dicts and any object with none of the traits tested above.
    throw py::type_error("value must be a bool, an int, a float or a str");
}

} // namespace

void init_set_firmware_update_job_wrap(py::module_& m) {
    // The only field, resource_id, names the previously uploaded file. The example in jobDoc shows
    // it as a quoted string.
    defineControlJob<SetFirmwareUpdateJob>(
        m, "SetFirmwareUpdateParametersPy", "SetFirmwareUpdateJob",
        jobDoc({"SetFirmwareUpdate job", "",
                "Sets a previously uploaded firmware vfu file to be used on the device as an update file at "
                "next "
                "reboot.",
                "", ":param resource_id: resource id of (previously uploaded) vfu-file"},
               "set_firmware_update", {{"resource_id", "\"vfu-resource-uuid\""}}),
        field("resource_id", &SetFirmwareUpdateParameters::resource_id));
    // Reboot carries no parameters. It gets only a parameterless constructor and, unlike the other
    // job classes here, no parameters property.
    ControlJob<RebootJob> reboot(m, "RebootJob");
    defineParameterlessInit(
        reboot, jobDoc({"Reboot the KM3", "", "The KM3 will reboot after 1s after executing this job.",
                        "If you do not disconnect quickly enough after completing this job, an error may "
                        "occur because the connection is terminated by the reboot."},
                       "reboot"));
}

void init_set_led_color_job_wrap(py::module_& m) {
    using P = SetLedColorParameters;
    // One field tuple feeds both the parameter class and the three-argument constructor, so their
    // names and order cannot drift apart.
    const auto fields =
        std::make_tuple(field("red", &P::red), field("green", &P::green), field("blue", &P::blue));
    defineParameterClass<SetLedColorJob::ParameterObject>(m, "SetLedColorParametersPy", fields);
    ControlJob<SetLedColorJob> cls(m, "SetLedColorJob");
    defineFieldsInit(
        cls, fields,
        jobDoc({"Set LED Colors using red green and blue values", "",
                "Only the color of the lower RGB LED can be set.", "", ":param red: red value from 0 to 255",
                ":param green: green value from 0 to 255", ":param blue: blue value from 0 to 255"},
               "set_led_color", {{"red", "255"}, {"green", "128"}, {"blue", "0"}}),
        py::arg("red"), py::arg("green"), py::arg("blue"));
    // 0xRRGGBB; bits 24 to 31 are ignored.
    cls.def(py::init([](std::uint32_t led) {
                // Unpacks the channels with shifts and masks. For 0x12FF8040: red = 0x12FF & 0xFF
                // = 0xFF, green = 0x80, blue = 0x40, and the top byte 0x12 is dropped. A Python
                // int that does not fit uint32 matches no overload.
                const P record{static_cast<std::uint8_t>((led >> 16) & 0xFF),
                               static_cast<std::uint8_t>((led >> 8) & 0xFF),
                               static_cast<std::uint8_t>(led & 0xFF)};
                // Like the three-argument constructor's job, this one is built with default
                // JobOptions.
                return std::make_unique<SetLedColorJob>(record, JobOptions{});
            }),
            py::arg("led"),
            "\n    Set LED Color using integer color values\n\n    Color examples:\n    - 0xFF0000 for red\n"
            "    - 0x00FF00 for green    \n    - 0x0000FF for blue\n    \n"
            "    :param led: integer color value for lower LED\n    ");
    // Added after both constructors so that either way of building the job exposes the same
    // parameters view.
    defineParametersProperty(cls, parametersDoc("control", "SetLedColorParametersPy"));
}

void init_set_date_time_job_wrap(py::module_& m) {
    // The datetime field is bound as it is; the docstring asks for ISO 8601 text such as the
    // example given.
    defineControlJob<SetDateTimeJob>(
        m, "SetDateTimeParametersPy", "SetDateTimeJob",
        jobDoc({"SetDateTimeJob job", "", "Sets the date and time on the device.", "",
                ":param datetime: date and time string to set on the device, in ISO 8601 format (e.g., "
                "\"2025-01-01T00:00:00\", YYYY-MM-DDTHH:MM:SS)"},
               "set_date_time", {{"datetime", "\"2025-01-01T00:00:00\""}}),
        field("datetime", &SetDateTimeParameters::datetime));
}

void init_set_hardware_property_job_wrap(py::module_& m) {
    using Object = SetHardwarePropertyJob::ParameterObject;
    // The class is written by hand rather than from field helpers, because value needs a custom
    // setter. Assigning to value later follows the same toPropertyValue rules as the constructor,
    // so a refused kind raises here too.
    py::class_<Object>(m, "SetHardwarePropertyParametersPy")
        .def_readwrite("uri", &Object::uri)
        .def_readwrite("key", &Object::key)
        .def_property(
            "value", [](const Object& self) { return self.value; },
            [](Object& self, const py::object& value) { self.value = toPropertyValue(value); });
    ControlJob<SetHardwarePropertyJob> cls(m, "SetHardwarePropertyJob");
    // The value is converted before the job exists, so a bad value raises TypeError or
    // OverflowError and no job is created.
    cls.def(py::init([](std::string uri, std::string key, const py::object& value) {
                return std::make_unique<SetHardwarePropertyJob>(
                    SetHardwarePropertyParameters{std::move(uri), std::move(key), toPropertyValue(value)},
                    JobOptions{});
            }),
            py::arg("uri"), py::arg("key"), py::arg("value"),
            jobDoc({"Set hardware property job", "",
                    "For setting a hardware property on a device like SWX or DXP channels.", "",
                    ":param uri: URI of the hardware device, e.g., DXP:1, SWX16:1",
                    ":param key: Property key to set, e.g., \"DIGITAL_OUT\", \"MUX_CHANNEL\"",
                    ":param value: Value to set, can be bool, int, double, or string"},
                   "set_hardware_property",
                   {{"uri", "\"SWX16:1\""}, {"key", "\"MUX_CHANNEL\""}, {"value", "3"}}));
    // Gives read access to the record the job holds, including value in its converted native form.
    defineParametersProperty(cls, parametersDoc("control", "SetHardwarePropertyParametersPy"));
}
