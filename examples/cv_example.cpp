// Runs a cyclic voltammetry job through the facade, prints the live rows as they arrive and a summary of
// the result dataset fetched afterwards.
//
//   cv_example <host> [port]
//
// Starts nothing itself; point it at a workstation (or the workstation double) that is already running.
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/jobs/dc/jobs/cvjob.h"
#include "varnel_link_json/varnellink.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using CvJob = DcMeasurementJob<CvParameters, &JobNames::CV_JOB_NAME>;

namespace {

// Prints live data as it arrives: the column layout once for the header, then each row. Both
// printf and cout write to stdout, and they stay in order while the streams are synchronised with
// stdio, which is the default.
void printRows(const DcLiveDataMessage& message) {
    switch (message.kind) {
    case DcLiveDataMessage::Kind::HEADER:
        std::cout << "live data: " << message.header.getMeasurementType() << " with columns";
        for (const ColumnHeader& column : message.header.getColumns())
            std::cout << ' ' << column.getDimension() << " [" << column.getUnit() << ']';
        std::cout << '\n';
        break;
    case DcLiveDataMessage::Kind::ROWS:
        for (const std::vector<double>& row : message.rows) {
            std::cout << "  row";
            // The fixed width of 12 with six significant digits lines the columns up.
            for (double value : row)
                std::printf(" %12.6g", value);
            std::cout << '\n';
        }
        break;
    case DcLiveDataMessage::Kind::FINISHED:
        std::cout << "live data finished\n";
        break;
    }
}

// For each header column, prints the minimum and maximum of its track in a single pass.
void printSummary(const DcDataset& dataset) {
    std::cout << "result: " << dataset.getHeader().getMeasurementType() << ", " << dataset.getRowCount()
              << " rows\n";
    for (const ColumnHeader& column : dataset.getHeader().getColumns()) {
        const DcDataset::Track& track = dataset.getDcTrack(column.getDimension());
        // minmax_element on an empty track returns end iterators that must not be dereferenced,
        // hence the skip.
        if (track.empty())
            continue;
        const auto [low, high] = std::minmax_element(track.begin(), track.end());
        std::cout << "  " << column.getDimension() << " [" << column.getUnit() << "]: " << *low << " .. "
                  << *high << '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: cv_example <host> [port]" << std::endl;
        return 2;
    }
    const std::string host = argv[1];
    const std::string port = argc == 3 ? argv[2] : "1994";

    VarnelLink link(host, port);
    if (const ErrorObject error = link.connect(); !error.isNone()) {
        std::cerr << "connect failed: " << error.getMessageFormatted() << '\n';
        return 1;
    }

    // The sweep runs from 0 to 0.8, then to -0.8, and back to 0, over one cycle.
    CvParameters parameters;
    parameters.start_value = 0.0;
    parameters.first_vertex = 0.8;
    parameters.second_vertex = -0.8;
    parameters.end_value = 0.0;
    parameters.scan_rate = 0.1;
    parameters.output_data_rate = 10.0;
    parameters.num_cycles = 1.0;
    parameters.autorange = true;
    parameters.current_range = 0.01;
    parameters.turn_limit_check = false;
    parameters.upper_turn_boundary = 0.01;
    parameters.lower_turn_boundary = -0.01;
    parameters.step_height = 0.0;
    parameters.ir_drop = 0.0;
    // No stop conditions are given, and printRows receives every live message.
    CvJob job(parameters, DcLiveDataCallback(printRows), StopConditionList{});

    int status = 0;
    // The result is fetched only after the job succeeds. Either failure sets status 1 and still
    // disconnects.
    if (const ErrorObject error = link.doJob(job); !error.isNone()) {
        std::cerr << "job failed: " << error.getMessageFormatted() << '\n';
        status = 1;
    } else if (auto result = link.getJobResultData(job); !result) {
        std::cerr << "no result: " << result.error().getMessageFormatted() << '\n';
        status = 1;
    } else if (const auto dataset = std::dynamic_pointer_cast<DcDataset>(*result)) {
        printSummary(*dataset);
    }

    link.disconnect();
    return status;
}
