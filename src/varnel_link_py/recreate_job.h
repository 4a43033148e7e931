#pragma once
// Turns a dataset's job information back into a job object of the submodule `meas`, ready to run again.

#include "registrations.h"

class DcDataset;
class EisDataset;

// A new job of the technique the dataset records, with its parameters, meta data and (DC) copies of its
// stop conditions; None when the type has no job class here or the parameters are missing or of another
// technique.
py::object recreateDcJobFromDataset(const DcDataset& dataset);
py::object recreateEisJobFromDataset(const EisDataset& dataset);

inline constexpr const char* kRecreateDcJobDoc = R"(
    Recreate the original job that produced this dataset.

    Automatically detects the job type from the dataset metadata and returns
    the corresponding job object with the original parameters, metadata, and stop conditions.

    :returns: the recreated job object, or None if the job type is unknown or parameters are missing
)";

inline constexpr const char* kRecreateEisJobDoc = R"(
    Recreate the original job that produced this dataset.

    Automatically detects the job type from the dataset metadata and returns
    the corresponding job object with the original parameters and metadata.

    :returns: the recreated job object, or None if the job type is unknown or parameters are missing
)";
