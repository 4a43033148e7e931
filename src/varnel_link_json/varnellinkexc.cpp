/*
 * Wraps each VarnelLink operation so that a failure is thrown as a VarnelLinkException instead of
 * being returned. Three rules are used: raiseUnlessNone for operations that return a plain
 * ErrorObject, raiseIfError for those that return std::expected, and the member
 * raiseUnlessSuppressed for job outcomes, which consults the object's suppressed codes. When
 * nothing is thrown, the base class result is handed back unchanged, so code that checks return
 * values keeps working with either class.
 */
#include "varnel_link_json/varnellinkexc.h"

namespace {

// A non-throwing call therefore always returns a none ErrorObject.
ErrorObject raiseUnlessNone(ErrorObject error) {
    if (!error.isNone()) {
        throw VarnelLinkException(error);
    }
    return error;
}

// A successful expected passes through by value. An error result never reaches the caller as a
// value.
template <typename T> std::expected<T, ErrorObject> raiseIfError(std::expected<T, ErrorObject> result) {
    if (!result) {
        throw VarnelLinkException(result.error());
    }
    return result;
}

} // namespace

VarnelLinkExc::VarnelLinkExc(std::string_view host, std::string_view port, std::uint32_t flags,
                             std::string_view httpUser, std::string_view httpPassword)
    : VarnelLink(host, port, flags, httpUser, httpPassword) {}

// A none error passes whatever the set holds. A suppressed code is returned, not thrown, so after
// doJob a caller can still receive STOPPED_MANUALLY as the return value and must check it.
ErrorObject VarnelLinkExc::raiseUnlessSuppressed(ErrorObject error) const {
    if (!error.isNone() && !isDoJobExceptionSuppressed(error.getErrorCodeEnum())) {
        throw VarnelLinkException(error);
    }
    return error;
}

// Connection failures go through raiseUnlessNone, so the suppressed set can never hide them.
ErrorObject VarnelLinkExc::connect() {
    return raiseUnlessNone(VarnelLink::connect());
}

ErrorObject VarnelLinkExc::doJob(AbstractMeasurementJob& job) {
    return raiseUnlessSuppressed(VarnelLink::doJob(job));
}

std::expected<std::shared_ptr<DataSet>, ErrorObject>
VarnelLinkExc::getJobResultData(AbstractMeasurementJob& job) {
    auto result = VarnelLink::getJobResultData(job);
    if (!result) {
        // Fetch errors are never suppressed.
        throw VarnelLinkException(result.error());
    }
    // A successful fetch that holds a null pointer is turned into UNKNOWN_ERR, so a returned
    // result always holds a dataset.
    if (!*result) {
        throw VarnelLinkException(
            ErrorObject(ErrorCodeEnum::UNKNOWN_ERR, defaultErrorMessage(ErrorCodeEnum::UNKNOWN_ERR)));
    }
    // The job's own recorded error is checked only after the fetch succeeds. When that code is
    // suppressed, the dataset is still returned and the error stays in its job info. The returned
    // ErrorObject is discarded.
    raiseUnlessSuppressed((*result)->getJobInfo().error);
    return result;
}

ErrorObject VarnelLinkExc::waitForJobToFinish(AbstractMeasurementJob& job) {
    return raiseUnlessSuppressed(VarnelLink::waitForJobToFinish(job));
}

// Parameter-check failures are not suppressible, even for codes in the suppressed set.
ErrorObject VarnelLinkExc::checkJobParameters(AbstractMeasurementJob& job) {
    return raiseUnlessNone(VarnelLink::checkJobParameters(job));
}

// From here on, the queries and resource operations throw on any error, and the suppressed set
// plays no part.
std::expected<SettingsSet, ErrorObject> VarnelLinkExc::getSettings() {
    return raiseIfError(VarnelLink::getSettings());
}

std::expected<std::vector<JobInfo>, ErrorObject> VarnelLinkExc::getJobInfoList(bool excludeFinished) {
    return raiseIfError(VarnelLink::getJobInfoList(excludeFinished));
}

std::expected<JobInfo, ErrorObject> VarnelLinkExc::getJobInfo(AbstractMeasurementJob& job) {
    return raiseIfError(VarnelLink::getJobInfo(job));
}

std::expected<WorkstationInfo, ErrorObject> VarnelLinkExc::getWorkstationInfo() {
    return raiseIfError(VarnelLink::getWorkstationInfo());
}

std::expected<WorkstationStatus, ErrorObject> VarnelLinkExc::getWorkstationStatus() {
    return raiseIfError(VarnelLink::getWorkstationStatus());
}

std::expected<WebsocketConnectionInfo, ErrorObject> VarnelLinkExc::getOwnConnectionInfo() {
    return raiseIfError(VarnelLink::getOwnConnectionInfo());
}

std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> VarnelLinkExc::getEcwConnectionList() {
    return raiseIfError(VarnelLink::getEcwConnectionList());
}

ErrorObject VarnelLinkExc::dropEcwConnection(const WebsocketConnectionInfo& connection) {
    return raiseUnlessNone(VarnelLink::dropEcwConnection(connection));
}

std::expected<Resource, ErrorObject> VarnelLinkExc::createResource(ResourceTypeEnum type,
                                                                   std::string_view name) {
    return raiseIfError(VarnelLink::createResource(type, name));
}

std::expected<Resource, ErrorObject> VarnelLinkExc::createResourceFromFile(ResourceTypeEnum type,
                                                                           const std::filesystem::path& path,
                                                                           std::string_view name) {
    return raiseIfError(VarnelLink::createResourceFromFile(type, path, name));
}

ErrorObject VarnelLinkExc::appendToResource(const Resource& resource, const std::vector<char>& data) {
    return raiseUnlessNone(VarnelLink::appendToResource(resource, data));
}

ErrorObject VarnelLinkExc::retrieveResource(const Resource& resource, std::vector<char>& data,
                                            std::uint64_t limit, std::uint64_t offset) {
    return raiseUnlessNone(VarnelLink::retrieveResource(resource, data, limit, offset));
}

ErrorObject VarnelLinkExc::downloadResourceToFile(const Resource& resource,
                                                  const std::filesystem::path& path) {
    return raiseUnlessNone(VarnelLink::downloadResourceToFile(resource, path));
}

ErrorObject VarnelLinkExc::deleteResource(const Resource& resource) {
    return raiseUnlessNone(VarnelLink::deleteResource(resource));
}

std::expected<std::vector<Resource>, ErrorObject>
VarnelLinkExc::getAvailableResources(ResourceTypeEnum type) {
    return raiseIfError(VarnelLink::getAvailableResources(type));
}

ErrorObject VarnelLinkExc::getUpdatedResourceInfo(Resource& resource) {
    return raiseUnlessNone(VarnelLink::getUpdatedResourceInfo(resource));
}
