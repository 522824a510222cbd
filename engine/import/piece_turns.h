// Turns that the pieces of a file, parsed on several workers, take one after another in
// file order. In its turn a piece adds its new texts to the workbook's pool, so that the
// pool numbers texts as a parse in one go would, while the calling thread sets the cells
// of the pieces before it. A piece that cannot follow the one before into the sheet, or
// whose work fails, ends the turns there: no later piece adds a text.
#ifndef ENGINE_IMPORT_PIECE_TURNS_H_
#define ENGINE_IMPORT_PIECE_TURNS_H_

#include <climits>
#include <condition_variable>
#include <mutex>

namespace engine {

class PieceTurns {
 public:
  // Waits until pieces 0 to k - 1 have had their turns (at once for k <= 0). False, at
  // once, when one of them has ended the turns.
  bool WaitFor(int k);
  // Ends piece k's turn, which its caller has (WaitFor(k) was true).
  void Finish(int k);
  // No piece after k takes a turn (k = -1: none that has not had it yet); the pieces
  // waiting for one are told so.
  void EndAfter(int k);

 private:
  std::mutex mu_;
  std::condition_variable turn_cv_;
  int done_ = 0;        // pieces whose turn is over
  int last_ = INT_MAX;  // the last piece that may take a turn
};

}  // namespace engine

#endif  // ENGINE_IMPORT_PIECE_TURNS_H_
