// The parts a class is graded in, one machine each, made by a stable rule on the names.
#pragma once

#include <cstddef>
#include <string>

// The most parts a class may be graded in (--shard K/N takes N up to it).
inline constexpr std::size_t kMostParts = 100000;

// The part (from 1, of `shards`) that a submission of this name falls in: the FNV-1a hash of
// its name's bytes, modulo the parts, so that every machine makes the same parts.
std::size_t shard_of(const std::string& name, std::size_t shards);
