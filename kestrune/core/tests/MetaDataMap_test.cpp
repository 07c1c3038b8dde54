/*
 * Checks MetaDataMap's ownership rules with a Probe payload whose destructor bumps a static
 * counter, so each test can see exactly when a datum's data are freed. Data are made by datum(),
 * handed to a map by set, and read back through find, count and valueOf. Copies, merge and assign
 * hold the same MetaDatum objects, whose holders refCount shows. SetUp zeroes the counter before
 * each test because the counter is static.
 */
#include "core/MetaDataMap.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

// A payload whose destruction the tests can see.
struct Probe {
    explicit Probe(int value) : value(value) {}
    ~Probe() { ++destroyed; }
    int value;
    static int destroyed;
};
int Probe::destroyed = 0;

MetaDatum* datum(const std::string& name, int value) {
    return new MetaDatum(name, boost::any(boost::make_shared<Probe>(value)));
}

int valueOf(const MetaDatum& held) {
    return held.sharedValue<Probe>()->value;
}

class MetaDataMapTest : public ::testing::Test {
protected:
    // The counter is shared by every test, so it starts at zero for each one.
    void SetUp() override { Probe::destroyed = 0; }
};

TEST_F(MetaDataMapTest, FindAndCount) {
    MetaDataMap map;
    const MetaDatum& missing = map.find("ImageMetaData");
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(missing.getName(), "");
    EXPECT_EQ(map.count("ImageMetaData"), 0);

    // A null datum is ignored, so nothing is stored under any name.
    map.set(nullptr);
    EXPECT_EQ(map.count(""), 0);

    map.set(datum("key", 1));
    EXPECT_EQ(map.count("key"), 1);
    EXPECT_EQ(map.find("key").getName(), "key");
    EXPECT_EQ(valueOf(map.find("key")), 1);
    EXPECT_EQ(map.find("key").sharedValue<int>(), nullptr);

    MetaDataMap two;
    two.set(datum("key", 2));
    MetaDataMap other;
    other.set(datum("key", 3));
    two.merge(other);
    // map holds key 1, and two holds key 2 plus key 3 from other, so merging two brings the count
    // to 3 while find still answers the first datum, value 1.
    map.merge(two);
    EXPECT_EQ(map.count("key"), 3);
    EXPECT_EQ(valueOf(map.find("key")), 1);
}

TEST_F(MetaDataMapTest, SetReplacesOnlyTheFirstDatum) {
    MetaDataMap map;
    map.set(datum("key", 1));
    MetaDataMap source;
    source.set(datum("key", 2));
    map.merge(source);
    source.clear();

    // map now holds key 1 and then key 2 from source. set replaces only the first, freeing one
    // Probe while two data remain.
    MetaDatum* again = datum("key", 3);
    map.set(again);
    EXPECT_EQ(Probe::destroyed, 1);
    EXPECT_EQ(map.count("key"), 2);
    EXPECT_EQ(valueOf(map.find("key")), 3);

    // Set again under its own key: the datum stays alive.
    map.set(again);
    EXPECT_EQ(Probe::destroyed, 1);
    // Only map holds it, because source was cleared before.
    EXPECT_EQ(again->refCount(), 1);
    EXPECT_EQ(valueOf(map.find("key")), 3);
}

TEST_F(MetaDataMapTest, CopiesShareDataAndMutex) {
    MetaDataMap source;
    MetaDatum* held = datum("a", 1);
    source.set(held);
    {
        const MetaDataMap copy(source);
        const MetaDataMap second(copy);
        // source and both copies hold the same datum, giving three references.
        EXPECT_EQ(held->refCount(), 3);
        EXPECT_TRUE(second.sharesMutexWith(source));
        EXPECT_EQ(&second.find("a"), held);
    }
    EXPECT_EQ(held->refCount(), 1);
    EXPECT_EQ(Probe::destroyed, 0);

    source.clear();
    // source was the last holder, so clearing it frees the Probe.
    EXPECT_EQ(Probe::destroyed, 1);
}

TEST_F(MetaDataMapTest, AssignKeepsKeysOnlyTheTargetHas) {
    MetaDataMap a;
    a.set(datum("own", 1));
    a.set(datum("shared", 2));
    MetaDataMap b;
    b.set(datum("shared", 3));
    EXPECT_FALSE(a.sharesMutexWith(b));

    // a keeps own, takes b's shared datum and drops its own shared one, whose Probe is the single
    // one freed.
    a = b;
    EXPECT_TRUE(a.sharesMutexWith(b));
    EXPECT_EQ(valueOf(a.find("own")), 1);
    EXPECT_EQ(valueOf(a.find("shared")), 3);
    EXPECT_EQ(Probe::destroyed, 1);

    const MetaDatum* shared = &b.find("shared");
    // Assigning a map to itself changes nothing, so a and b still hold shared.
    a.assign(a);
    EXPECT_EQ(shared->refCount(), 2);
}

TEST_F(MetaDataMapTest, MergingWithItselfOrItsCopy) {
    MetaDataMap map;
    map.set(datum("key", 1));
    MetaDataMap copy(map);
    // copy shares map's datum (2 holders). Merging it adds a second entry (3), and merging map
    // with itself doubles its two entries to four, giving 5 references: four entries plus copy.
    map.merge(copy);
    map.merge(map);
    EXPECT_EQ(map.count("key"), 4);
    EXPECT_EQ(map.find("key").refCount(), 5);
}

TEST_F(MetaDataMapTest, LastHolderDeletesTheData) {
    {
        MetaDataMap map;
        map.set(datum("a", 1));
        map.set(datum("b", 2));
        const MetaDataMap copy(map);
    }
    // Dropping the map and its copy frees both Probes.
    EXPECT_EQ(Probe::destroyed, 2);
}

}  // namespace
