#pragma once
// Header of impedance live data and of impedance datasets: meta columns (the inherited column list),
// impedances, synchronous and asynchronous signal paths and potentiostats.
// Depends on livedataheader.h and vector.h (UserPolynomial).

#include "json_common/protocol/livedataheader.h"
#include "json_common/vector.h"

#include <string>
#include <string_view>
#include <vector>

class ImpedanceDataHeader {
public:
    ImpedanceDataHeader() = default;
    // An empty name is derived: "numerator/denominator" with every ':' turned into '.'
    // (empty when both locators are empty).
    ImpedanceDataHeader(std::string_view numerator_in, std::string_view denominator_in,
                        std::vector<ColumnHeader>&& columns_in, std::string_view impedance_name_in);

    const std::string& getNumerator() const { return numerator; }
    const std::string& getDenominator() const { return denominator; }
    const std::string& getImpedanceName() const { return impedance_name; }
    const std::vector<ColumnHeader>& getColumns() const { return columns; }
    // The impedance's locator: numerator + "/" + denominator, colons kept.
    std::string getUri() const;

    // Same impedance when the two locators agree; name and columns take no part.
    bool operator==(const ImpedanceDataHeader& other) const;

    std::string numerator;
    std::string denominator;
    std::string impedance_name;
    std::vector<ColumnHeader> columns;
};

class PathDataHeader {
public:
    const std::string& getUri() const { return uri; }
    const std::string& getName() const { return name; }
    const std::vector<ColumnHeader>& getColumns() const { return columns; }
    const UserPolynomial& getPolynomial() const { return polynomial; }

    // Same path when uri and columns agree; name and polynomial take no part.
    bool operator==(const PathDataHeader& other) const;

    std::string uri;
    std::string name; // the dimension name under which the path's data are filed
    std::vector<ColumnHeader> columns;
    UserPolynomial polynomial;
};

class PotentiostatDataHeader {
public:
    const std::string& getUri() const { return uri; }
    const std::vector<ColumnHeader>& getColumns() const { return columns; }
    const UserPolynomial& getPolynomial() const { return polynomial; }

    // Same potentiostat when uri and columns agree; the polynomial takes no part.
    bool operator==(const PotentiostatDataHeader& other) const;

    std::string uri;
    std::vector<ColumnHeader> columns;
    UserPolynomial polynomial;
};

class LiveDataHeaderEis : public LiveDataHeader {
public:
    LiveDataHeaderEis() = default;
    LiveDataHeaderEis(const LiveDataHeaderEis&) = default;
    LiveDataHeaderEis(LiveDataHeaderEis&&) = default;
    LiveDataHeaderEis& operator=(const LiveDataHeaderEis&) = default;
    LiveDataHeaderEis& operator=(LiveDataHeaderEis&&) = default;
    ~LiveDataHeaderEis() override = default;

    // The meta columns every impedance row carries (frequency and the like): the inherited column list.
    const std::vector<ColumnHeader>& getMeta() const { return columns; }
    std::vector<ColumnHeader>& getMeta() { return columns; }
    const std::vector<ImpedanceDataHeader>& getImpedances() const { return impedances; }
    const std::vector<PathDataHeader>& getPaths() const { return paths; }
    const std::vector<PathDataHeader>& getAsyncPaths() const { return async_paths; }
    const std::vector<PotentiostatDataHeader>& getPotentiostats() const { return potentiostats; }

    // Compares the four lists element by element; measurement types and meta columns take no part.
    bool operator==(const LiveDataHeaderEis& other) const;

    std::vector<ImpedanceDataHeader> impedances;
    std::vector<PathDataHeader> paths;
    std::vector<PathDataHeader> async_paths;
    std::vector<PotentiostatDataHeader> potentiostats;
};
