#pragma once
// Ready-made DC live-data callback: dispatches each message to one overridable hook per kind. Derive,
// override what you need and hand the object to a DC job, e.g. through std::ref or a forwarding lambda.
// Nothing in the library creates one.

#include "varnel_link_json/jobs/common/live_data/abstractlivedatahandler.h"
#include "varnel_link_json/jobs/common/live_data/dclivedatamessage.h"

class DcLiveDataHandler : public AbstractLiveDataHandler<DcLiveDataMessage> {
public:
    ~DcLiveDataHandler() override = default;

    void operator()(const DcLiveDataMessage& message) override;

    virtual void processHeader(const LiveDataHeader& header);
    // Calls processDataRow for every row, in order.
    virtual void processDataRows(const std::vector<std::vector<double>>& rows);
    virtual void processDataRow(const std::vector<double>& row);
    virtual void processEnd();
};
