/*
 * Turns a termination signal into a Qt signal by way of a pipe, since a signal handler may make
 * only async-signal-safe calls. OnSignal sets asked and writes a byte; the notifier in the message
 * loop drains the pipe, and TakeRequest emits EndRequested. SignalArrived reads asked directly, so
 * it can be true before the loop has run. On Windows no signal is taken.
 */
#include "app/SystemEnd.h"

#ifndef _WIN32
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

#endif

namespace tarvo {

namespace {

SystemEnd* installed = nullptr;

#ifndef _WIN32
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
bool taken[std::size(kSignals)] = {};  // not the ones the caller had ignored
int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t asked = 0;

// A first signal only writes a byte for the message loop to read; a second one ends the
// program as the signal's default action would (128 + its number in a shell).
void OnSignal(int signal) {
  if (asked) {
    // The signal is blocked while its own handler runs, so the raised one takes effect on return.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  asked = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
}

void Take(int signal) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}
#endif

}  // namespace

SystemEnd::SystemEnd() {
#ifndef _WIN32
  // Without a pipe no handler goes in, and taken stays false, so Reclaim installs none either.
  if (::pipe(pipeEnds) != 0) return;
  for (int end : pipeEnds) {
    ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(end, F_SETFL, O_NONBLOCK);
  }
  auto* notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // The read end is non-blocking, so the loop stops at an empty pipe instead of hanging the
    // message loop.
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
    TakeRequest();
  });
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction now {};
    if (::sigaction(kSignals[i], nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;  // nohup
    Take(kSignals[i]);
    taken[i] = true;
  }
#endif
}

SystemEnd& SystemEnd::Install() {
  if (!installed) installed = new SystemEnd;
  return *installed;
}

SystemEnd* SystemEnd::Installed() { return installed; }

void SystemEnd::Reclaim() {
#ifndef _WIN32
  if (!installed) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction now {};
    if (!taken[i] || ::sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler == OnSignal) continue;
    Take(kSignals[i]);
  }
#endif
}

bool SystemEnd::SignalArrived() {
#ifndef _WIN32
  return asked != 0;
#else
  return false;
#endif
}

void SystemEnd::Forget() {
  requested_ = false;
#ifndef _WIN32
  asked = 0;
#endif
}

void SystemEnd::TakeRequest() {
  // EndRequested goes out once until Forget clears the flag.
  if (requested_) return;
  requested_ = true;
  emit EndRequested();
}

}  // namespace tarvo
