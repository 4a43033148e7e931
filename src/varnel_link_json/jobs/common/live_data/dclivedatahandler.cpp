/*
 * Handles DC live data: operator() dispatches each message by its kind to hooks that do nothing
 * here. Row batches are split so that processDataRow receives one row at a time.
 */
#include "varnel_link_json/jobs/common/live_data/dclivedatahandler.h"

void DcLiveDataHandler::operator()(const DcLiveDataMessage& message) {
    switch (message.kind) {
    case DcLiveDataMessage::Kind::HEADER:
        processHeader(message.header);
        break;
    case DcLiveDataMessage::Kind::ROWS:
        processDataRows(message.rows);
        break;
    case DcLiveDataMessage::Kind::FINISHED:
        processEnd();
        break;
    default:
        break; // a kind this handler does not know
    }
}

void DcLiveDataHandler::processHeader(const LiveDataHeader&) {}

// Rows are passed on in order, and an empty batch makes no calls.
void DcLiveDataHandler::processDataRows(const std::vector<std::vector<double>>& rows) {
    for (const auto& row : rows) {
        processDataRow(row);
    }
}

void DcLiveDataHandler::processDataRow(const std::vector<double>&) {}

void DcLiveDataHandler::processEnd() {}
