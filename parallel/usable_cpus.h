// How many processors this process may run on: the CPUs of its affinity mask where the
// system has one (`taskset -c 0,1` gives 2 on a 15-core machine), else the machine's.
// Thread counts are chosen from it, so a run confined to two cores starts two workers
// rather than one for every core it cannot use.
#ifndef PARALLEL_USABLE_CPUS_H_
#define PARALLEL_USABLE_CPUS_H_

namespace parallel {

// At least 1.
int UsableCpus();

// Workers for `pieces` pieces of work: one a piece, up to `most` and the usable CPUs;
// at least 1.
inline int WorkersFor(int pieces, int most) {
  int n = UsableCpus();
  if (pieces < n) n = pieces;
  if (most < n) n = most;
  return n < 1 ? 1 : n;
}

}  // namespace parallel

#endif  // PARALLEL_USABLE_CPUS_H_
