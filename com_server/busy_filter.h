// The test server's busy spells: an application that answers "retry later" while it
// starts, shows a dialog or runs an add-in, modelled for the tests. With
// REPORTS_TEST_SERVER_BUSY=N:P (read from the environment, which under wine the server
// inherits from the client that started it) the server refuses the first N calls made
// to its automation objects, and after them each name look-up (GetIDsOfNames) with a
// chance of P percent (drawn from a fixed seed, so that a run refuses the same calls
// each time). Only the
// automation interfaces' calls are refused: those of COM's own bookkeeping (reference
// counts, the interfaces asked for) and of enumerators are always taken.
#ifndef COM_SERVER_BUSY_FILTER_H_
#define COM_SERVER_BUSY_FILTER_H_

#include <windows.h>

#include <cstdint>
#include <string>

namespace com_server {

struct BusySpell {
  uint64_t first = 0;   // the calls refused from the start
  unsigned chance = 0;  // the percentage of later name look-ups refused
};

// Reads "N:P" (P from 0 to 100); false for a value of another form.
bool ParseBusySpell(const std::string& text, BusySpell* spell);

// Registers a message filter on this thread's apartment that refuses calls on the
// interfaces `dispatch_iid` and `other_iid` as `spell` says.
void RegisterBusyFilter(const BusySpell& spell, REFIID dispatch_iid, REFIID other_iid);

}  // namespace com_server

#endif  // COM_SERVER_BUSY_FILTER_H_
