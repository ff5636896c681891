#pragma once
// The system's request that the window end: SIGTERM (a logout, a shutdown, kill), SIGHUP (the
// terminal that started it went away) and SIGINT (Ctrl-C in that terminal). The first one is
// handed to the message loop, where the window stops a run at its next row boundary and
// closes; a second one ends the program at once, as the signal's default would. A signal that
// the caller set to be ignored (nohup) stays ignored. Nothing on Windows, where the session's
// end reaches the window as a close request.
#include <QObject>

namespace tarvo {

class SystemEnd : public QObject {
  Q_OBJECT

 public:
  // Takes the signals; called once, by main, after the application is made (the request
  // travels through its message loop). The one object lives as long as the application.
  static SystemEnd& Install();
  // The object, or nullptr when Install was never called (tests of the window alone).
  static SystemEnd* Installed();

  // Puts the handlers back over those a library installed in their place: the Firebird client
  // library installs its own for SIGINT and SIGTERM at its first call (the connect), whatever
  // was there, and they shut its connections down and end nothing. Cheap: a look per signal.
  static void Reclaim();

  bool Requested() const { return requested_; }
  // Whether a signal has arrived, also before the message loop has handed it on: a run looks
  // at every row boundary, between two passes of the loop.
  static bool SignalArrived();
  // Forgets a request once the window that took it has ended, so that a later window of the
  // same process (the tests' windows) follows the next one as the first.
  void Forget();

 signals:
  void EndRequested();

 private:
  SystemEnd();
  void TakeRequest();
  bool requested_ = false;
};

}  // namespace tarvo
