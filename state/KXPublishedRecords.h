#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

// Slots of records that the message thread and the audio thread both write and read, handed over
// without a lock and without allocating. A writer fills a spare record and publishes it into its
// slot with one atomic swap; a reader holds the record that was published when it looked. A record
// is handed out as a spare again only when no slot publishes it and no reader or writer holds it,
// so what a reader holds stays whole however often its slot is written meanwhile.
//
// Every record counts its holders: the slot that publishes it, each reader, the writer filling it.
// A free record counts zero and is claimed by the one writer whose exchange from zero succeeds.
template <typename Record, size_t NumSlots, size_t Spares>
class KXPublishedRecords
{
    static_assert(NumSlots + Spares <= 255, "record indices are bytes");

public:
    // A published record, kept whole while the handle lives.
    class Held
    {
    public:
        Held() = default;
        Held(Held&& other) noexcept : owner(std::exchange(other.owner, nullptr)), index(other.index) {}
        Held& operator=(Held&& other) noexcept
        {
            if (this != &other)
            {
                release();
                owner = std::exchange(other.owner, nullptr);
                index = other.index;
            }
            return *this;
        }
        ~Held() { release(); }

        const Record& operator*() const { return owner->pool[index]; }
        const Record* operator->() const { return &owner->pool[index]; }

    private:
        friend class KXPublishedRecords;
        Held(const KXPublishedRecords& o, uint8_t i) : owner(&o), index(i) {}
        void release()
        {
            if (owner != nullptr)
                owner->drop(index);
            owner = nullptr;
        }

        const KXPublishedRecords* owner = nullptr;
        uint8_t index = 0;
    };

    // A record claimed for filling; it holds whatever it held last. Published by publish(), or
    // handed back unpublished when the handle goes.
    class Spare
    {
    public:
        Spare(Spare&& other) noexcept : owner(std::exchange(other.owner, nullptr)), index(other.index) {}
        Spare& operator=(Spare&&) = delete;
        ~Spare()
        {
            if (owner != nullptr)
                owner->drop(index);
        }

        // False when every spare is held (more holders at once than the pool was sized for).
        explicit operator bool() const { return owner != nullptr; }
        Record& operator*() const { return owner->pool[index]; }
        Record* operator->() const { return &owner->pool[index]; }

    private:
        friend class KXPublishedRecords;
        Spare(KXPublishedRecords* o, uint8_t i) : owner(o), index(i) {}

        KXPublishedRecords* owner = nullptr;
        uint8_t index = 0;
    };

    static constexpr size_t numSlots = NumSlots;
    static constexpr size_t poolSize = NumSlots + Spares;

    KXPublishedRecords()
    {
        for (size_t s = 0; s < NumSlots; ++s)
        {
            published[s].store((uint8_t)s);
            holders[s].store(1);
        }
    }

    // The record a slot publishes now. Lock-free: it looks again only when a writer published
    // into the slot between its two looks.
    Held hold(size_t slot) const
    {
        for (;;)
        {
            const auto index = published[slot].load();
            holders[index].fetch_add(1);
            // Still published after the count went up: no writer can claim it until it is dropped.
            if (published[slot].load() == index)
                return Held(*this, index);
            drop(index);
        }
    }

    // A free record to fill, or an empty handle when none is free.
    Spare claim()
    {
        for (size_t i = 0; i < poolSize; ++i)
        {
            uint32_t expected = 0;
            if (holders[i].compare_exchange_strong(expected, 1))
                return Spare(this, (uint8_t)i);
        }
        return Spare(nullptr, 0);
    }

    // The spare replaces what the slot published; the record it replaces goes free once its last
    // reader drops it.
    void publish(size_t slot, Spare&& spare)
    {
        if (spare.owner != this)
            return;
        const auto previous = published[slot].exchange(spare.index);
        spare.owner = nullptr;
        drop(previous);
    }

    // Claims a spare, fills it with a copy of the slot's record changed by edit (Record&), and
    // publishes it. Copies the record: not for the audio thread when Record allocates on copy.
    template <typename Edit>
    bool change(size_t slot, Edit&& edit)
    {
        auto spare = claim();
        if (!spare)
            return false;
        {
            const auto current = hold(slot);
            *spare = Record(*current);
        }
        edit(*spare);
        publish(slot, std::move(spare));
        return true;
    }

private:
    void drop(uint8_t index) const { holders[index].fetch_sub(1); }

    std::array<Record, poolSize> pool{};
    mutable std::array<std::atomic<uint32_t>, poolSize> holders{};
    std::array<std::atomic<uint8_t>, NumSlots> published{};
};
