// EisDataset and its views ImpedanceData, PathData and PotentiostatData.

#include "eis_registrations.h"

void init_eis_dataset_wrap(py::module_& m) {
    register_eis_headers(m);
    register_eis_dataset(m);
    register_eis_live_data(m);
}

void register_eis_dataset(py::module_&) {}
