#pragma once
// Impedance live data: one fragment of the waves being recorded (LIVE_DATA_WAVES event), a preview for
// displaying a running measurement. Depends on the standard library only; JSON reader in
// livedatawaveseis_json.h.

#include <cstdint>
#include <vector>

class LiveDataWavesEis {
public:
    LiveDataWavesEis() = default;
    LiveDataWavesEis(std::vector<std::vector<double>>&& waves, uint64_t offset, uint64_t fullWaveSize)
        : offset(offset), full_wave_size(fullWaveSize), waves(std::move(waves)) {}

    // Index of the fragment's first sample inside the complete wave.
    uint64_t getOffset() const { return offset; }
    // Length of the complete wave the fragment belongs to.
    uint64_t getFullWaveSize() const { return full_wave_size; }
    // One fragment per sync path, in header order.
    const std::vector<std::vector<double>>& getWaves() const { return waves; }

private:
    uint64_t offset = 0;
    uint64_t full_wave_size = 0;
    std::vector<std::vector<double>> waves;
};

// Handed to callbacks by messages that carry no fragment; never changed.
extern const LiveDataWavesEis DUMMY_WAVES;
