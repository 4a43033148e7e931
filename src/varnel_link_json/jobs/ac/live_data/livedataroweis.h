#pragma once
// Impedance live data: one decoded measured point (LIVE_DATA_ROW_EIS event), owning its value lists.
// Depends on the standard library only; the JSON reader is in livedataroweis_json.h.

#include <vector>

class LiveDataRowEis {
public:
    LiveDataRowEis() = default;
    LiveDataRowEis(std::vector<std::vector<double>>&& impedances, std::vector<std::vector<double>>&& paths,
                   std::vector<std::vector<double>>&& pathsWaves,
                   std::vector<std::vector<double>>&& asyncPaths,
                   std::vector<std::vector<double>>&& potentiostats, std::vector<double>&& meta)
        : impedances(std::move(impedances)), paths(std::move(paths)), paths_waves(std::move(pathsWaves)),
          async_paths(std::move(asyncPaths)), potentiostats(std::move(potentiostats)), meta(std::move(meta)) {
    }

    // One list of values per impedance of the header, in header order.
    const std::vector<std::vector<double>>& getImpedances() const { return impedances; }
    // One list of values per sync path.
    const std::vector<std::vector<double>>& getPaths() const { return paths; }
    // One wave per sync path; empty lists when the wave was already sent with an earlier row.
    const std::vector<std::vector<double>>& getPathsWaves() const { return paths_waves; }
    const std::vector<std::vector<double>>& getAsyncPaths() const { return async_paths; }
    const std::vector<std::vector<double>>& getPotentiostats() const { return potentiostats; }
    // One value per meta column of the header.
    const std::vector<double>& getMeta() const { return meta; }

private:
    std::vector<std::vector<double>> impedances;
    std::vector<std::vector<double>> paths;
    std::vector<std::vector<double>> paths_waves;
    std::vector<std::vector<double>> async_paths;
    std::vector<std::vector<double>> potentiostats;
    std::vector<double> meta;
};

// Handed to callbacks by messages that carry no row; never changed.
extern const LiveDataRowEis DUMMY_ROW;
