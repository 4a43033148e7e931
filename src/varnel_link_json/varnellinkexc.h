/*
 * Declares the throwing subclass of VarnelLink, which overrides each listed virtual operation and
 * keeps one set of suppressed error codes per object. The three suppression methods only edit or
 * query that set. The overrides read it at the moment a job result is checked, so a change applies
 * from the next job call on.
 */
#pragma once
// The raising facade: VarnelLink whose failures are thrown as VarnelLinkException. The job operations
// (doJob, waitForJobToFinish, and the job error recorded in a fetched dataset) return instead of raising
// the codes the user has suppressed; STOP_CONDITION_TRIGGERED and STOPPED_MANUALLY start suppressed.
// The suppressed set is not guarded: change it only while no job operation runs on the object.

#include "varnel_link_json/varnellink.h"
#include "varnel_link_json/varnellinkexception.h"

#include <set>

class VarnelLinkExc : public VarnelLink {
public:
    // Every argument is forwarded unchanged to VarnelLink.
    explicit VarnelLinkExc(std::string_view host, std::string_view port = "1994",
                           std::uint32_t flags = VarnelLinkConnectionFlags::NONE,
                           std::string_view httpUser = "", std::string_view httpPassword = "");
    ~VarnelLinkExc() override = default;

    // Inserting a code that is already present changes nothing, so one enableDoJobException call
    // undoes any number of suppress calls.
    void suppressDoJobException(ErrorCodeEnum code) { suppressedCodes.insert(code); }
    // Erasing an absent code is harmless. Erasing STOP_CONDITION_TRIGGERED makes doJob throw when
    // a stop condition ends the job.
    void enableDoJobException(ErrorCodeEnum code) { suppressedCodes.erase(code); }
    // Only codes in the set count. A none error never reaches this check.
    bool isDoJobExceptionSuppressed(ErrorCodeEnum code) const { return suppressedCodes.contains(code); }

    ErrorObject connect() override;
    ErrorObject doJob(AbstractMeasurementJob& job) override;
    std::expected<std::shared_ptr<DataSet>, ErrorObject>
    getJobResultData(AbstractMeasurementJob& job) override;
    ErrorObject waitForJobToFinish(AbstractMeasurementJob& job) override;
    ErrorObject checkJobParameters(AbstractMeasurementJob& job) override;
    std::expected<SettingsSet, ErrorObject> getSettings() override;
    std::expected<std::vector<JobInfo>, ErrorObject> getJobInfoList(bool excludeFinished) override;
    std::expected<JobInfo, ErrorObject> getJobInfo(AbstractMeasurementJob& job) override;
    std::expected<WorkstationInfo, ErrorObject> getWorkstationInfo() override;
    std::expected<WorkstationStatus, ErrorObject> getWorkstationStatus() override;
    std::expected<WebsocketConnectionInfo, ErrorObject> getOwnConnectionInfo() override;
    std::expected<std::vector<WebsocketConnectionInfo>, ErrorObject> getEcwConnectionList() override;
    ErrorObject dropEcwConnection(const WebsocketConnectionInfo& connection) override;
    std::expected<Resource, ErrorObject> createResource(ResourceTypeEnum type,
                                                        std::string_view name) override;
    // Default arguments on virtual functions come from the static type of the call, so calling
    // through a VarnelLink reference uses the base declaration's defaults, not these.
    std::expected<Resource, ErrorObject> createResourceFromFile(ResourceTypeEnum type,
                                                                const std::filesystem::path& path,
                                                                std::string_view name = "") override;
    ErrorObject appendToResource(const Resource& resource, const std::vector<char>& data) override;
    ErrorObject retrieveResource(const Resource& resource, std::vector<char>& data, std::uint64_t limit = 0,
                                 std::uint64_t offset = 0) override;
    ErrorObject downloadResourceToFile(const Resource& resource, const std::filesystem::path& path) override;
    ErrorObject deleteResource(const Resource& resource) override;
    std::expected<std::vector<Resource>, ErrorObject> getAvailableResources(ResourceTypeEnum type) override;
    ErrorObject getUpdatedResourceInfo(Resource& resource) override;

private:
    ErrorObject raiseUnlessSuppressed(ErrorObject error) const;

    // std::set keeps each code at most once and gives ordered, logarithmic lookups.
    std::set<ErrorCodeEnum> suppressedCodes{ErrorCodeEnum::STOP_CONDITION_TRIGGERED,
                                            ErrorCodeEnum::STOPPED_MANUALLY};
};
