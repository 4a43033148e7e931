/*
 * Tests DataSet::mergeIncludedDatasets through a small subclass whose info carries its own name as
 * job_type. A merge appends the other dataset's included list, or the other dataset itself when
 * that list is empty. A target with an empty list first records itself. The source is left
 * untouched, and nested merges come out flattened.
 */
#include "varnel_link_json/jobs/common/dataset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A dataset whose summary names it, so that the included list reads as a list of names.
class NamedDataSet : public DataSet {
public:
    // Row count and serializer carry nothing; the tests read only getInfo, through the included
    // list.
    explicit NamedDataSet(std::string name) : DataSet(JobInfo()), name(std::move(name)) {}
    std::uint64_t getRowCount() const override { return 0; }
    DatasetInfo getInfo() const override {
        DatasetInfo info;
        info.job_type = name;
        return info;
    }
    void acceptSerializer(VXml::XmlSerializer&) const override {}

    // Maps the included dataset infos to their job_type names, in stored order.
    std::vector<std::string> included() const {
        std::vector<std::string> names;
        for (const DatasetInfo& info : getIncludedDatasets()) {
            names.push_back(info.job_type);
        }
        return names;
    }

private:
    std::string name;
};

using Names = std::vector<std::string>;

TEST(DataSetMerge, RecordsEveryUnmergedDatasetOnceInJoinOrder) {
    NamedDataSet a("A"), b("B"), c("C"), d("D"), e("E"), x("X");
    EXPECT_TRUE(a.getIncludedDatasets().empty());

    a.mergeIncludedDatasets(b);
    EXPECT_EQ(a.included(), (Names{"A", "B"}));
    a.mergeIncludedDatasets(c);
    EXPECT_EQ(a.included(), (Names{"A", "B", "C"}));

    d.mergeIncludedDatasets(e); // D's list: [D, E]
    a.mergeIncludedDatasets(d);
    EXPECT_EQ(a.included(), (Names{"A", "B", "C", "D", "E"}));

    x.mergeIncludedDatasets(a); // nested merges are flattened
    EXPECT_EQ(x.included(), (Names{"X", "A", "B", "C", "D", "E"}));
    EXPECT_TRUE(b.getIncludedDatasets().empty());
}

// With an empty list, a merges itself twice, once as target and once as source, giving [A, A].
// Merging again appends that list to itself and doubles it.
TEST(DataSetMerge, MergingIntoItself) {
    NamedDataSet a("A");
    a.mergeIncludedDatasets(a);
    EXPECT_EQ(a.included(), (Names{"A", "A"}));
    // a list appended to itself
    a.mergeIncludedDatasets(a);
    EXPECT_EQ(a.included(), (Names{"A", "A", "A", "A"}));
}

} // namespace
