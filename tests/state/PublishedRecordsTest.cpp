// Records handed between threads by publishing spares: a held record stays whole and is never
// handed out for writing, whatever the writers do meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "state/KXPublishedRecords.h"

namespace
{
// Exercises a store whose slots each publish one record out of a fixed pool. A writer claims a
// spare, fills it and publishes it into a slot, while a reader holds the slot's current record.
// The first two tests walk through that on one thread and check what stays free, and the last runs
// writers against readers. A record gets the same value in each element, so a mix of two fills
// shows as an element that differs from the first.
struct Record
{
    std::array<int, 64> values{};

    void fill(int v) { values.fill(v); }
    bool whole() const
    {
        return std::all_of(values.begin(), values.end(), [this](int v) { return v == values[0]; });
    }
};

using Records = KXPublishedRecords<Record, 3, 2>;

// ASSERT_TRUE leaves only this helper, so after a failed claim the calling test goes on with the
// slot unchanged.
void publishValue(Records& records, size_t slot, int value)
{
    auto spare = records.claim();
    ASSERT_TRUE(spare);
    spare->fill(value);
    records.publish(slot, std::move(spare));
}
} // namespace

TEST(PublishedRecords, AHeldRecordOutlivesLaterPublishesAndIsNotHandedOutMeanwhile)
{
    Records records;
    for (size_t slot = 0; slot < Records::numSlots; ++slot)
        EXPECT_EQ(records.hold(slot)->values[0], 0) << "slots start with default records";

    publishValue(records, 1, 7);
    auto held = records.hold(1);
    // Two records are free at this point. The 8 takes one and the 9 takes the other, and the
    // record of the 8 comes back once the 9 replaces it.
    publishValue(records, 1, 8);
    publishValue(records, 1, 9);
    EXPECT_EQ(held->values[0], 7) << "the held record is the one published when it was taken";
    EXPECT_TRUE(held->whole());
    EXPECT_EQ(records.hold(1)->values[0], 9);

    // Three slots publish three records, one is held: of the five only one is free.
    {
        auto spare = records.claim();
        ASSERT_TRUE(spare);
        EXPECT_FALSE(records.claim()) << "every other record is published or held";
    }
    held = Records::Held();
    auto first = records.claim();
    auto second = records.claim();
    EXPECT_TRUE(first && second) << "dropped holds and unpublished spares are free again";
}

TEST(PublishedRecords, ChangePublishesAnEditedCopyAndLeavesOtherSlots)
{
    Records records;
    publishValue(records, 0, 3);
    publishValue(records, 2, 5);
    // Slot 0 ends as 3, 4, 3 and so on, which is no longer whole, so its elements are checked one
    // by one.
    ASSERT_TRUE(records.change(0, [](Record& r) { r.values[1] = 4; }));
    EXPECT_EQ(records.hold(0)->values[0], 3);
    EXPECT_EQ(records.hold(0)->values[1], 4);
    EXPECT_EQ(records.hold(2)->values[0], 5);
    EXPECT_TRUE(records.hold(2)->whole());
}

// Under ThreadSanitizer too: two writers publish into one slot while two readers hold it; every held
// record is one writer's whole record.
TEST(PublishedRecords, ReadersSeeWholeRecordsWhileTwoWritersPublish)
{
    using Busy = KXPublishedRecords<Record, 2, 6>;
    // Eight records in all. The threads account for six at most: two published, one held by each
    // reader and one claimed by each writer.
    Busy records;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0}, failedClaims{0};

    // The sign tells the writers apart: one fills with v and the other with -v, so no two fills
    // share a value.
    auto writer = [&](int sign)
    {
        for (int v = 1; v <= 20000; ++v)
        {
            auto spare = records.claim();
            if (!spare)
            {
                ++failedClaims;
                continue;
            }
            spare->fill(sign * v);
            records.publish(0, std::move(spare));
        }
    };
    auto reader = [&]
    {
        while (!stop)
        {
            const auto held = records.hold(0);
            if (!held->whole())
                ++torn;
            ++reads;
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(reader);
    threads.emplace_back(reader);
    threads.emplace_back(writer, 1);
    threads.emplace_back(writer, -1);
    // The writers end by themselves, but the readers loop until stop is set, so joining a reader
    // first would never return.
    threads[2].join();
    threads[3].join();
    stop = true;
    threads[0].join();
    threads[1].join();

    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(failedClaims.load(), 0) << "spares cover every holder at once";
    EXPECT_GT(reads.load(), 0);
    EXPECT_TRUE(records.hold(1)->whole());
}
