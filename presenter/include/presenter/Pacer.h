#pragma once
// Lets a costly piece of screen work (a redraw, a pass of the message loop) happen at most
// once per interval of the steady clock. The import calls the window after every record, up to
// a hundred thousand times a second, while the screen changes some sixty times a second and
// the operator's clicks arrive at the pace of a hand.
#include <chrono>

namespace tarvo {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit constexpr Pacer(Clock::duration interval) : interval_(interval) {}

  // True when the interval has passed since the last Mark (and before the first one).
  bool Due(Clock::time_point now) const { return !marked_ || now - last_ >= interval_; }
  void Mark(Clock::time_point now) {
    last_ = now;
    marked_ = true;
  }

 private:
  Clock::duration interval_;
  Clock::time_point last_{};
  bool marked_ = false;
};

// How often the import window lets the screen and the message loop catch up with a run: ten
// times a second moves the gauge smoothly enough and answers a hand within the tenth of a
// second that still feels immediate. Each catching up costs the run far more than its own
// time: a pass of the message loop and a repaint find Qt's code and data gone from the
// processor's caches after the database's work, and the database's own work is measurably
// slower in a run whose window catches up more often (with the embedded engine, 25 passes a
// second cost the client stage several per cent of its speed, ten about half of that).
inline constexpr std::chrono::milliseconds kScreenInterval{100};

// When the import window passes its message loop during a run, which asks after every record:
// at once when the run has changed what the window shows (the status line, the gauge's
// setting, the button) since the last pass, and otherwise at most once per kScreenInterval,
// so that messages that wait are handled within that time and a record costs a look at the
// clock.
class MessagePacer {
 public:
  void ScreenChanged() { screenChanged_ = true; }
  // Whether a pass is due at `now`.
  bool PassDue(Pacer::Clock::time_point now) const { return screenChanged_ || passes_.Due(now); }
  // A pass was made at `now`: what the run changed before it is on the screen.
  void PassMade(Pacer::Clock::time_point now) {
    screenChanged_ = false;
    passes_.Mark(now);
  }

 private:
  Pacer passes_{kScreenInterval};
  bool screenChanged_ = false;
};

}  // namespace tarvo
