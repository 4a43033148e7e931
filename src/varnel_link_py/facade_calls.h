#pragma once
// The bound functions of the facade operations that wait for the workstation, made once for both facade
// classes. `Facade` is the class Python shows as self; `Result` is the result form: VarnelLink hands back
// the value or the ErrorObject, VarnelLinkExc the value alone (its native overrides raise on failure).
// Operations that return an ErrorObject return it in both forms.

#include "blockingcall.h"
#include "pyresults.h"

#include <expected>
#include <type_traits>
#include <utility>

namespace [[gnu::visibility("hidden")]] varnel_py {

struct ValueOrErrorResult {
    template <typename T> static ValueOrError<T> of(std::expected<T, ErrorObject>&& result) {
        return toUnion(std::move(result));
    }
    static ErrorObject of(ErrorObject&& error) { return std::move(error); }
};

struct ValueResult {
    template <typename T> static T of(std::expected<T, ErrorObject>&& result) {
        return valueOf(std::move(result));
    }
    static ErrorObject of(ErrorObject&& error) { return std::move(error); }
};

template <typename Facade, typename Result> struct FacadeCalls {
    // The native `operation` through facadeCall, under the method name `method`.
    template <typename R, typename... Args>
    static auto waiting(const char* method, R (VarnelLink::*operation)(Args...)) {
        return [method, operation](Facade& self, Args... args) {
            if constexpr (std::is_void_v<R>) {
                facadeCall(self, method, [&] { (self.*operation)(std::forward<Args>(args)...); });
            } else {
                return Result::of(
                    facadeCall(self, method, [&] { return (self.*operation)(std::forward<Args>(args)...); }));
            }
        };
    }

    // do_job and wait_for_job_to_finish: the job is held by this call while it runs.
    static auto job(const char* method, ErrorObject (VarnelLink::*operation)(AbstractMeasurementJob&)) {
        return [method, operation](Facade& self, AbstractMeasurementJob& job) {
            return jobCall(self, job, method, operation);
        };
    }
};

} // namespace gnu::visibility("hidden")]]varnel_py
