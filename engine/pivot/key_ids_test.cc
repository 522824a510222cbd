// KeyIds keeps the id each key was first given, through every growth of its table, for
// keys of any bits: the cache's numbers are keyed by their raw bits.
#include "engine/pivot/key_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace engine {
namespace {

TEST(KeyIds, EachKeyKeepsTheIdItWasFirstGiven) {
  const struct {
    const char* name;
    uint64_t (*key)(uint32_t);
  } kKinds[] = {
      {"consecutive", [](uint32_t i) -> uint64_t { return i; }},
      {"equal low bits", [](uint32_t i) -> uint64_t { return uint64_t{i} << 32; }},
      {"all bits, 0 and ~0 among them",
       [](uint32_t i) -> uint64_t { return ~uint64_t{0} - uint64_t{i} * 0x9E3779B97F4A7C15ULL; }},
  };
  constexpr uint32_t kKeys = 100000;  // far past the first table's 512 keys
  for (const auto& kind : kKinds) {
    KeyIds ids;
    for (uint32_t i = 0; i < kKeys; ++i) {
      // Each key is offered twice in a row, the second time with an id that must not be
      // taken.
      ASSERT_EQ(ids.FindOrAdd(kind.key(i), 2 * i), 2 * i) << kind.name << " key " << i;
      ASSERT_EQ(ids.FindOrAdd(kind.key(i), 2 * i + 1), 2 * i) << kind.name << " key " << i;
    }
    for (uint32_t i = 0; i < kKeys; ++i) {
      ASSERT_EQ(ids.FindOrAdd(kind.key(i), 0xFFFFFFF0u), 2 * i) << kind.name << " key " << i;
    }
  }
}

// HashIds keeps 32 bits of each hash: distinct hashes, as a hash function spreads them,
// keep the ids they were first given, in a table sized for them that does not grow.
TEST(HashIds, EachHashKeepsTheIdItWasFirstGiven) {
  constexpr uint32_t kHashes = 100000;
  auto hash = [](uint32_t i) {  // splitmix64's finalizer: well spread bits
    uint64_t z = uint64_t{i} * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  HashIds ids(kHashes + 1);
  for (uint32_t i = 0; i < kHashes; ++i) {
    ASSERT_EQ(ids.FindOrAdd(hash(i), 2 * i), 2 * i) << i;
    ASSERT_EQ(ids.FindOrAdd(hash(i), 2 * i + 1), 2 * i) << i;
  }
  for (uint32_t i = 0; i < kHashes; ++i) ASSERT_EQ(ids.FindOrAdd(hash(i), 0xFFFFFFF0u), 2 * i);
}

}  // namespace
}  // namespace engine
