/*
 * Folds a name's bytes into a numbered part.
 */
#include "shards.hpp"

#include <algorithm>
#include <cstdint>

std::size_t shard_of(const std::string& name, std::size_t shards)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char ch : name)
    {
        // Without the cast, bytes from 0x80 would sign-extend where char is signed.
        hash ^= static_cast<unsigned char>(ch);
        hash *= 1099511628211ULL;
    }
    // Zero shards count as one, giving part 1.
    return static_cast<std::size_t>(hash % std::max<std::size_t>(shards, 1)) + 1;
}
