/*
 * Carries parameter changes from concurrent producers to a single consumer through a bounded ring
 * without locks. When the ring is full, push leaves the change in a word kept per parameter, where
 * the newest value wins and takeOverflow collects it. Ring and overflow can deliver changes out of
 * order, so each carries a ticket, and acceptNewer tells the consumer whether a change is still
 * newer than the last one accepted.
 */
#include "processor/ParameterChangeQueue.h"

#include <algorithm>
#include <cstring>

namespace
{
// Rounds up to a power of two, so that masking a position gives its cell: 100 becomes 128, and
// anything below 2 becomes 2.
std::uint64_t ringSizeFor (int capacity)
{
    std::uint64_t size = 2;

    while (size < (std::uint64_t) std::max (capacity, 2))
        size <<= 1;

    return size;
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

float floatOf (std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// What the overflow word keeps of a ticket.
constexpr std::uint32_t ticketBitsMask = 0x7fffffffu;
// Bits 0 to 31 of the word hold the value, bit 32 the restored flag and bits 33 to 63 the ticket.
constexpr int ticketShift = 33;
constexpr std::uint64_t restoredBit = std::uint64_t { 1 } << 32;

std::uint32_t ticketBitsOf (std::uint64_t ticket)
{
    return (std::uint32_t) ticket & ticketBitsMask;
}

// Serial-number comparison of two tickets' low 31 bits that lie close
// together (less than 2^30 apart).
bool isNewerTicketBits (std::uint32_t candidate, std::uint32_t reference)
{
    // The masked difference survives wrap-around: candidate 1 against reference 0x7fffffff is 2
    // ahead, hence newer.
    const std::uint32_t ahead = (candidate - reference) & ticketBitsMask;
    return ahead != 0 && ahead < (ticketBitsMask >> 1) + 1;
}
} // namespace

ParameterChangeQueue::ParameterChangeQueue (int numParametersIn, int capacity)
    : numParameters (std::max (numParametersIn, 0)),
      mask (ringSizeFor (capacity) - 1),
      cells (new Cell[mask + 1]),
      overflow (new std::atomic<std::uint64_t>[(size_t) std::max (numParameters, 1)]),
      lastApplied (new std::uint64_t[(size_t) std::max (numParameters, 1)])
{
    // A cell whose sequence equals a position is free for that position; position + 1 marks it
    // filled.
    for (std::uint64_t i = 0; i <= mask; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);

    for (int i = 0; i < numParameters; ++i)
    {
        overflow[(size_t) i].store (0, std::memory_order_relaxed);
        lastApplied[(size_t) i] = 0;
    }
}

std::uint64_t ParameterChangeQueue::takeTicket() noexcept
{
    for (;;)
    {
        const auto ticket = nextTicket.fetch_add (1, std::memory_order_relaxed);

        // An overflow word of 0 means empty. Skipping tickets whose low bits are all zero keeps a
        // stored 0.0f without the restored flag from looking like that.
        if (ticketBitsOf (ticket) != 0)
            return ticket;
    }
}

bool ParameterChangeQueue::push (int index, float value, bool restored) noexcept
{
    // An unknown index is dropped but reported as true, because nothing went to the overflow.
    if (index < 0 || index >= numParameters)
        return true;

    const auto ticket = takeTicket();
    auto position = enqueuePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = cells[position & mask];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        // Negative means the cell still belongs to the previous lap, so the ring is full: with 4
        // cells, position 4 finding sequence 1 gives -3. Positive means another producer has
        // already taken this position.
        const auto difference = (std::int64_t) (sequence - position);

        if (difference == 0)
        {
            if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.entry = { index, value, restored, ticket };
                // Publishes the entry; the release order lets the consumer see it complete once it
                // reads this sequence.
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            storeOverflow (index, value, restored, ticket);
            return false;
        }
        else
        {
            position = enqueuePosition.load (std::memory_order_relaxed);
        }
    }
}

bool ParameterChangeQueue::pop (Entry& entry) noexcept
{
    // A plain load and store suffice for this position only while a single thread pops.
    const auto position = dequeuePosition.load (std::memory_order_relaxed);
    auto& cell = cells[position & mask];
    const auto sequence = cell.sequence.load (std::memory_order_acquire);

    // Empty, or the producer that reserved this cell has not finished.
    if (sequence != position + 1)
        return false;

    entry = cell.entry;
    // Frees the cell for the producer one lap later.
    cell.sequence.store (position + mask + 1, std::memory_order_release);
    dequeuePosition.store (position + 1, std::memory_order_relaxed);
    return true;
}

void ParameterChangeQueue::storeOverflow (int index, float value, bool restored, std::uint64_t ticket) noexcept
{
    auto& slot = overflow[(size_t) index];
    const auto low = ticketBitsOf (ticket);
    const std::uint64_t word = ((std::uint64_t) low << ticketShift) | (restored ? restoredBit : 0) | bitsOf (value);
    auto current = slot.load (std::memory_order_relaxed);

    do
    {
        // A newer value of this parameter already waits.
        if (current != 0 && ! isNewerTicketBits (low, (std::uint32_t) (current >> ticketShift)))
            break;
    } while (! slot.compare_exchange_weak (current, word, std::memory_order_release, std::memory_order_relaxed));

    // Raised after the slot is written, so a thread that sees the flag also finds the value.
    overflowPending.store (true, std::memory_order_release);
}

bool ParameterChangeQueue::takeOverflow (int index, float& value, bool& restored, std::uint64_t& ticket) noexcept
{
    auto& slot = overflow[(size_t) index];

    if (slot.load (std::memory_order_relaxed) == 0)
        return false;

    // Reads and empties the slot in one step, so a value stored afterwards stays for the next
    // call.
    const auto word = slot.exchange (0, std::memory_order_acquire);

    if (word == 0)
        return false;

    // The slot holds the low 31 bits of its ticket; the full ticket lies
    // less than 2^31 tickets behind the counter.
    const auto now = nextTicket.load (std::memory_order_relaxed);
    const auto low = (std::uint32_t) (word >> ticketShift);
    // With the counter at 2^31 + 5 and low bits 0x7fffffff, the distance is 6 and the ticket 2^31
    // - 1.
    ticket = now - (((std::uint32_t) now - low) & ticketBitsMask);
    restored = (word & restoredBit) != 0;
    value = floatOf ((std::uint32_t) word);
    return true;
}

bool ParameterChangeQueue::acceptNewer (int index, std::uint64_t ticket) noexcept
{
    auto& last = lastApplied[(size_t) index];

    if (ticket <= last)
        return false;

    last = ticket;
    return true;
}

bool ParameterChangeQueue::isIdle() const noexcept
{
    if (overflowPending.load (std::memory_order_acquire))
        return false;

    // A producer may have reserved a cell without filling it yet; pop then finds nothing, but the
    // differing positions keep the queue from counting as idle.
    const auto position = dequeuePosition.load (std::memory_order_relaxed);
    return cells[position & mask].sequence.load (std::memory_order_acquire) != position + 1
           && enqueuePosition.load (std::memory_order_relaxed) == position;
}
