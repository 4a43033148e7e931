#include "varnel_link_json/jobs/common/dataset.h"

void DataSet::mergeIncludedDatasets(const DataSet& other) {
    // Noted first: when `other` is this dataset, its list grows below.
    const bool otherWasUnmerged = other.includedDatasets.empty();
    if (includedDatasets.empty()) {
        includedDatasets.push_back(getInfo());
    }
    if (otherWasUnmerged) {
        includedDatasets.push_back(other.getInfo());
        return;
    }
    // Copy first: appending a list to itself would read through invalidated iterators.
    const std::vector<DatasetInfo> otherEntries = other.includedDatasets;
    includedDatasets.insert(includedDatasets.end(), otherEntries.begin(), otherEntries.end());
}
