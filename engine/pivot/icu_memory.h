// ICU's allocations, with a reserve for when the heap has no memory.
//
// ICU crashes, instead of reporting U_MEMORY_ALLOCATION_ERROR, where an allocation fails
// in parts of its one-time set-up (the locale cache, the root collation's cache entry).
// So ICU allocates from the heap and, when that fails, from a reserve set aside in the
// program's image: ICU finishes what it started and the run fails at its own next
// allocation, with its one "not enough memory" line. Only an exhausted reserve hands ICU a
// null pointer, as the heap would have.
#ifndef ENGINE_PIVOT_ICU_MEMORY_H_
#define ENGINE_PIVOT_ICU_MEMORY_H_

namespace engine::pivot {

// Makes ICU allocate through the reserve from now on; later calls do nothing. Called
// before anything that makes ICU allocate.
void UseIcuMemoryReserve();

}  // namespace engine::pivot

#endif  // ENGINE_PIVOT_ICU_MEMORY_H_
