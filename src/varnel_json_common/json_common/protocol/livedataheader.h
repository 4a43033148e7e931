#pragma once
// Header of DC live data and of DC datasets: measurement type and one ColumnHeader per data column.
// Polymorphic so that the impedance header can be held and destroyed through it.

#include "json_common/protocol/columnheader.h"

#include <string>
#include <utility>
#include <vector>

class LiveDataHeader {
public:
    LiveDataHeader() = default;
    LiveDataHeader(std::string measurement_type_in, std::string measurement_type_short_in,
                   std::vector<ColumnHeader> columns_in)
        : measurement_type(std::move(measurement_type_in)),
          measurement_type_short(std::move(measurement_type_short_in)), columns(std::move(columns_in)) {}
    LiveDataHeader(const LiveDataHeader&) = default;
    LiveDataHeader(LiveDataHeader&&) = default;
    LiveDataHeader& operator=(const LiveDataHeader&) = default;
    LiveDataHeader& operator=(LiveDataHeader&&) = default;
    virtual ~LiveDataHeader() = default;

    const std::string& getMeasurementType() const { return measurement_type; }
    const std::string& getMeasurementTypeShort() const { return measurement_type_short; }
    const std::vector<ColumnHeader>& getColumns() const { return columns; }

    std::string measurement_type;
    std::string measurement_type_short;
    std::vector<ColumnHeader> columns;
};
