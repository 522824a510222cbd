// Turns that the pieces of a file, parsed on several workers, take one after another in
// file order. In its turn a piece adds its new texts to the workbook's pool, so that the
// pool numbers texts as a parse in one go would, while the calling thread sets the cells
// of the pieces before it. No worker waits for a turn: the thread that ends a turn takes
// the next one too when that piece is parsed, and otherwise the worker that parses it
// takes it when it is done. A piece that cannot follow the one before into the sheet, or
// whose work failed, ends the turns: no later piece adds a text.
#ifndef ENGINE_IMPORT_PIECE_TURNS_H_
#define ENGINE_IMPORT_PIECE_TURNS_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class PieceTurns {
 public:
  // `turn(k)` is piece k's turn; false refuses the piece and ends the turns. At most
  // `window` pieces are ready and not yet past their turn at a time.
  PieceTurns(int window, std::function<bool(int k)> turn);

  // Piece k is parsed. Its turn runs here if every piece before it has had its turn and
  // no other thread is taking turns, and so do the turns of the pieces after it that are
  // ready by then; otherwise the thread taking the turns comes to it.
  void Ready(int k);
  // Waits until piece k has had its turn; false when the turns ended before it.
  bool WaitFor(int k);
  // Ends the turns: none starts after this.
  void End();

 private:
  const int window_;
  const std::function<bool(int)> turn_;
  std::mutex mu_;
  std::condition_variable done_cv_;
  std::vector<char> ready_;  // by k % window_: piece k is parsed, its turn to come
  int done_ = 0;             // pieces whose turn is over
  bool taking_ = false;      // a thread is taking turns
  bool ended_ = false;
};

}  // namespace engine

#endif  // ENGINE_IMPORT_PIECE_TURNS_H_
